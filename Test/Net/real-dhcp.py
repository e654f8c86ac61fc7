"""real-dhcp.py ARCH LAUNCHER FILE...: boots the launcher on U-Boot under QEMU with a virtio card on the TAP
device of a test namespace; launch.txt loads the network service drivers over U-Boot's simple network and
starts NetProbe for a lease from dnsmasq there."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "Real"))
import qemu_boot  # noqa: E402
from netns import TAP, TestNetwork  # noqa: E402

ROOT_PATH = "iscsi:10.251.0.1::3260:0:iqn.2026-12.test.vyx:disk"
EXPECTED = ["dhcp: mask 255.255.255.0", "dhcp: router 10.251.0.1", f"dhcp: root path {ROOT_PATH}",
            "NetProbe: dhcp: Success", "Launcher: \\NetProbe.efi returned Success"]

arch, launcher, *files = sys.argv[1:]
with TestNetwork("q", dhcp_options=["3,10.251.0.1", "17," + ROOT_PATH]) as network:
    result = qemu_boot.boot_application(arch, launcher, [*files, os.path.join(HERE, "launch.txt")], timeout=240,
                                        netns=network.name, tap=TAP)
output = result.application_output()
sys.stdout.write(output)
lines = [line.rstrip() for line in output.splitlines()]
missing = [line for line in EXPECTED if line not in lines]
address = [line for line in lines if line.startswith("dhcp: address 10.251.0.")]
if missing or not address or not result.ok:
    print(f"real-dhcp: missing {missing}, address {address}, returned {result.returned}", file=sys.stderr)
    print("---- whole transcript ----\n" + result.transcript, file=sys.stderr)
    sys.exit(1)
