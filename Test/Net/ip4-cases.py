"""The IPv4 driver in hostfw against the Linux kernel: ip4-cases.py CASE HOSTFW IPVANE IP4PROBE."""

import sys

from netns import PEER_IP, STATION_IP, TestNetwork


def expect(condition, message, lines=()):
    if not condition:
        print("\n".join(lines))
        raise SystemExit(f"FAIL: {message}")


def received(output):
    """The packets received of a Linux ping's summary."""
    for line in output.splitlines():
        if "packets transmitted" in line:
            return int(line.split(",")[1].split()[0])
    return -1


def case_ping(hostfw, ipvane, probe):
    """Pings both ways, whole and in fragments (3000 bytes need three, 65000 bytes forty-five)."""
    with TestNetwork("p") as network:
        for size in ("56", "3000"):
            firmware = network.hostfw(hostfw, "--driver", ipvane, probe, STATION_IP, "255.255.255.0", PEER_IP, "3",
                                      size, "10")
            expect(firmware.wait_for("ip4: serving", 30) is not None, "the probe did not come up", firmware.lines)
            answers = {}
            for kernel_size in ("56", "3000", "65000"):
                answers[kernel_size] = network.exec("ping", "-c", "2", "-W", "2", "-s", kernel_size, STATION_IP,
                                                    check=False).stdout
            code, lines = firmware.finish()
            print("\n".join(lines))
            expect(code == 0, f"hostfw ended with {code}", lines)
            expect("ip4: 3 sent, 3 received" in lines, f"the peer did not answer our {size}-byte pings", lines)
            expect(f"ip4: reply 3, {int(size) + 8} bytes, ttl 64" in lines, "a reply came back changed", lines)
            for kernel_size, output in answers.items():
                print(output)
                expect(received(output) == 2, f"the kernel's {kernel_size}-byte pings went unanswered")
                expect(f"{int(kernel_size) + 8} bytes from {STATION_IP}: icmp_seq=1 ttl=64" in output,
                       f"the reply to {kernel_size} bytes is not whole")


def case_dhcp(hostfw, ipvane, probe):
    """ifconfig -s eth0 dhcp's path: the lease from dnsmasq, then pings both ways on the leased address."""
    with TestNetwork("d", dhcp_options=["3,10.251.0.1", "6,10.251.0.1"]) as network:
        firmware = network.hostfw(hostfw, "--driver", ipvane, probe, "dhcp", "255.255.255.0", PEER_IP, "2", "56",
                                  "8")
        line = firmware.wait_for("ip4: dhcp address ", 30)
        expect(line is not None, "no lease", firmware.lines)
        address = line.split()[-1]
        last = int(address.rsplit(".", 1)[1])
        expect(address.startswith("10.251.0.") and 100 <= last <= 150, f"not a lease of dnsmasq's: {address}")
        expect(firmware.wait_for("ip4: serving", 30) is not None, "the probe did not come up", firmware.lines)
        answer = network.exec("ping", "-c", "2", "-W", "2", address, check=False).stdout
        code, lines = firmware.finish()
        print("\n".join(lines))
        print(answer)
        expect(code == 0, f"hostfw ended with {code}", lines)
        for text in ("ip4: dhcp mask 255.255.255.0", "ip4: route via 10.251.0.1", "ip4: dns 10.251.0.1",
                     "ip4: 2 sent, 2 received"):
            expect(text in lines, f"no '{text}'", lines)
        expect(received(answer) == 2, "the kernel's pings of the leased address went unanswered")


if __name__ == "__main__":
    globals()["case_" + sys.argv[1]](*sys.argv[2:])
