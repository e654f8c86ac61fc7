"""real-ip4.py ARCH LAUNCHER FILE...: boots the launcher on U-Boot under QEMU with a virtio card on the TAP
device of a test namespace; launch-ip4.txt loads the network service drivers and the IPv4 driver and runs
ip4.nsh in the Shell: a lease from dnsmasq with ifconfig, then pings of the Linux peer."""

import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "Real"))
import qemu_boot  # noqa: E402
from netns import PEER_IP, TAP, TestNetwork  # noqa: E402

EXPECTED = ["policy       : dhcp", "3 packets transmitted, 3 received, 0% packet loss, time"]

arch, launcher, *files = sys.argv[1:]
with TestNetwork("u", dhcp_options=[f"3,{PEER_IP}"]) as network, tempfile.TemporaryDirectory() as directory:
    launch = os.path.join(directory, "launch.txt")  # the name the launcher reads
    shutil.copy(os.path.join(HERE, "launch-ip4.txt"), launch)
    result = qemu_boot.boot_application(arch, launcher, [*files, os.path.join(HERE, "ip4.nsh"), launch],
                                        timeout=240, netns=network.name, tap=TAP)
output = result.application_output()
sys.stdout.write(output)
lines = [line.rstrip() for line in output.splitlines()]
missing = [text for text in EXPECTED if not any(line.startswith(text) for line in lines)]
leased = [line for line in lines if line.startswith("ipv4 address : 10.251.0.1")]
replies = [line for line in lines if line.startswith(f"16 bytes from {PEER_IP} : icmp_seq=")]
if missing or len(leased) != 1 or len(replies) != 3:
    print(f"real-ip4: missing {missing}, leased {leased}, {len(replies)} replies", file=sys.stderr)
    print("---- whole transcript ----\n" + result.transcript, file=sys.stderr)
    sys.exit(1)
