"""real-vlan.py ARCH IMAGES: Vlanset's form on U-Boot under QEMU with a virtio card on the TAP device of a test
namespace. The launcher loads the complement, the network services over U-Boot's simple network, Formvista,
Vlanset and Ipvane, then the Shell; VLAN 10 is added through `drvcfg -s`, the form is left, and a ping on
VLAN 10's interface is answered (by the kernel's sub-interface or the test's own tagged host)."""

import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "Real"))
import qemu_boot  # noqa: E402
from netns import TAP, TestNetwork  # noqa: E402

DRIVERS = ("Dpc.efi", "ManagedNetwork.efi", "Arp.efi", "Dhcp4.efi", "Formvista.efi", "Vlanset.efi", "Ipvane.efi")
QUIET = 3.0  # seconds without output that mean the firmware waits for keys
# Each batch goes once the console has been quiet: the form, its configuration menu, VLAN 10 with priority 3
# added, the form left (Esc twice; a lone Esc byte is told from a sequence by the pause after it), the ping.
BATCHES = [b"drvcfg -s\r", b"\r", b"\r10\r", b"\x1b[B\r3\r", b"\x1b[B\r", b"\x1b", b"\x1b",
           b"ifconfig -s eth1 static 10.251.10.2 255.255.255.0 10.251.10.1\r", b"ping -n 2 10.251.10.1\r"]


def session(arch, images, network):
    with tempfile.TemporaryDirectory(prefix="vyx-vlan-real-") as folder:
        os.makedirs(os.path.join(folder, "EFI", "BOOT"))
        shutil.copy(os.path.join(images, "Launcher.efi"), os.path.join(folder, "EFI", "BOOT", qemu_boot.BOOT_FILE[arch]))
        for image in ("Complement.efi", "Shell.efi", *DRIVERS):
            shutil.copy(os.path.join(images, image), folder)
        with open(os.path.join(folder, "launch.txt"), "w", encoding="ascii") as plan:
            plan.write("driver \\Complement.efi\n")
            plan.writelines(f"driver \\{name}\n" for name in DRIVERS)
            plan.write("start \\Shell.efi -nostartup\n")
        disk = os.path.join(folder, "..", os.path.basename(folder) + ".img")
        qemu_boot.make_disk(folder, disk)
        command = ["ip", "netns", "exec", network.name, *qemu_boot.qemu_command(arch, disk, TAP)]
        proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        raw, batch, last = b"", 0, time.monotonic()
        deadline = time.monotonic() + int(os.environ.get("VYX_QEMU_TIMEOUT", "300"))
        try:
            while time.monotonic() < deadline:
                ready, _, _ = select.select([proc.stdout], [], [], 0.5)
                if ready:
                    chunk = os.read(proc.stdout.fileno(), 65536)
                    if not chunk:
                        break
                    raw += chunk
                    last = time.monotonic()
                text = raw.decode("utf-8", "replace")
                started = qemu_boot.STARTED.search(text)
                if not started or "Shell> " not in text[started.end():] or time.monotonic() - last < QUIET:
                    continue
                if batch == len(BATCHES):
                    break
                proc.stdin.write(BATCHES[batch])
                proc.stdin.flush()
                batch, last = batch + 1, time.monotonic()
        finally:
            proc.kill()
            proc.wait()
            os.remove(disk)
    return qemu_boot.ANSI.sub("", raw.decode("utf-8", "replace")).replace("\r", ""), batch


def main():
    arch, images = sys.argv[1:]
    with TestNetwork("r", vlans=(10,)) as network:
        peer = None if network.kernel_vlans else network.peer_script("vlan-echo", TAP, "10", "10.251.10.1", "400")
        try:
            text, batches = session(arch, images, network)
        finally:
            if peer is not None:
                peer.terminate()
                peer.communicate(timeout=30)
    wanted = ["  VLAN ID:  10, Priority:3", "2 packets transmitted, 2 received, 0% packet loss"]
    missing = [line for line in wanted if line not in text]
    if missing or batches < len(BATCHES):
        print(f"real-vlan: missing {missing} after {batches} batches\n---- transcript ----\n{text}", file=sys.stderr)
        sys.exit(1)
    print(text[text.rfind("ping -n 2"):])


main()
