"""real-iscsi-disk.py ARCH LAUNCHER FILE...: boots the launcher on U-Boot under QEMU with a virtio card on the
TAP device of a test namespace where tgtd serves a FAT image made by mtools; launch-iscsi-disk.txt loads the
network drivers, the iSCSI initiator and the SCSI drivers, and the Shell has the probe write the session's
settings, connects the LUN, maps it and lists and types its files."""

import importlib.util
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "Real"))
import qemu_boot  # noqa: E402
from netns import PEER_IP, STATION_IP, TAP, TestNetwork  # noqa: E402

spec = importlib.util.spec_from_file_location("iscsi_cases", os.path.join(HERE, "iscsi-cases.py"))
cases = importlib.util.module_from_spec(spec)
spec.loader.exec_module(cases)

# The firmware offers a controller to each driver once per connect, so every level of handles below the card
# takes a round of its own: the session's pass-thru, the LUN's SCSI device, then its block device for the file
# system. map -r then names the LUN's volume fs0, ahead of the boot volume.
SCRIPT = (f"fs0:\\ScsiProbe.efi -settings {STATION_IP} 255.255.255.0 {PEER_IP} 3260 {cases.TARGET}\r\n"
          "connect -r\r\nconnect -r\r\nconnect -r\r\nmap -r\r\nls fs0:\\\r\ntype fs0:\\hello.txt\r\n")

arch, launcher, *files = sys.argv[1:]
with TestNetwork("q") as network, tempfile.TemporaryDirectory() as directory:
    backing = cases.fat_backing(directory, {"HELLO.TXT": cases.TEXT})
    target = cases.Target(network, backing)
    try:
        launch = os.path.join(directory, "launch.txt")  # the name the launcher reads
        shutil.copy(os.path.join(HERE, "launch-iscsi-disk.txt"), launch)
        script = os.path.join(directory, "iscsi-disk.nsh")
        with open(script, "w") as text:
            text.write(SCRIPT)
        result = qemu_boot.boot_application(arch, launcher, [*files, script, launch], timeout=280,
                                            netns=network.name, tap=TAP)
    finally:
        target.close()
output = result.application_output()
sys.stdout.write(output)
lines = [line.rstrip() for line in output.splitlines()]
try:
    mapped = [after for line, after in zip(lines, lines[1:]) if line.strip().startswith("FS0:")]
    cases.expect(any(f"/iSCSI({cases.TARGET},0x1," in path for path in mapped), "map -r did not map the LUN as fs0",
                 lines)
    cases.expect(any(line.endswith(" HELLO.TXT") for line in lines), "ls did not list the LUN's file", lines)
    cases.expect(cases.TEXT.decode().strip() in lines, "type did not show the LUN's file", lines)
except SystemExit:
    print("---- whole transcript ----\n" + result.transcript, file=sys.stderr)
    raise
