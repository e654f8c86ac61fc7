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


if __name__ == "__main__":
    globals()["case_" + sys.argv[1]](*sys.argv[2:])
