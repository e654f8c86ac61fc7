"""real-iscsi.py ARCH LAUNCHER FILE...: boots the launcher on U-Boot under QEMU with a virtio card on the TAP
device of a test namespace running tgtd; launch-iscsi.txt loads the network drivers and the iSCSI initiator,
then the probe logs in and reads and writes the LUN, checked against the target's backing file as in hostfw,
and unloads the driver."""

import importlib.util
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "Real"))
import qemu_boot  # noqa: E402
from netns import PEER_IP, STATION_IP, TAP, TestNetwork  # noqa: E402

# The target and what the probe must print are those of the hostfw cases.
spec = importlib.util.spec_from_file_location("iscsi_cases", os.path.join(HERE, "iscsi-cases.py"))
cases = importlib.util.module_from_spec(spec)
spec.loader.exec_module(cases)

arch, launcher, *files = sys.argv[1:]
with TestNetwork("q") as network, tempfile.TemporaryDirectory() as directory:
    backing = cases.make_backing(directory)
    target = cases.Target(network, backing)
    try:
        launch = os.path.join(directory, "launch.txt")  # the name the launcher reads
        shutil.copy(os.path.join(HERE, "launch-iscsi.txt"), launch)
        with open(launch, "a") as text:
            text.write(f"start \\ScsiProbe.efi {STATION_IP} 255.255.255.0 {PEER_IP} 3260 {cases.TARGET}\n")
        result = qemu_boot.boot_application(arch, launcher, [*files, launch], timeout=280, netns=network.name,
                                            tap=TAP)
    finally:
        target.close()
    with open(backing, "rb") as file:
        data = file.read()
output = result.application_output()
sys.stdout.write(output)
try:
    cases.expect_probe([line.rstrip() for line in output.splitlines()], data)
except SystemExit:
    print("---- whole transcript ----\n" + result.transcript, file=sys.stderr)
    raise
