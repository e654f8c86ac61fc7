"""The network services in hostfw against the Linux kernel and dnsmasq: net-cases.py CASE HOSTFW NETPROBE."""

import sys
import time

from netns import FIRMWARE_MAC, PEER_IP, STATION_IP, TAP, TestNetwork

ROOT_PATH = "iscsi:10.251.0.1::3260:0:iqn.2026-12.test.vyx:disk"


def expect(condition, message, lines=()):
    if not condition:
        print("\n".join(lines))
        raise SystemExit(f"FAIL: {message}")


def finished(firmware, status=0):
    code, lines = firmware.finish()
    print("\n".join(lines))
    expect(code == status, f"hostfw ended with {code}, not {status}", ())
    return lines


def resolved_to(lines, address, mac):
    return f"arp: {address} is at {mac}".lower() in (line.lower() for line in lines)


def neighbour_of(network, address, device):
    """The kernel's neighbour entry for address after it asked for it (the ping itself gets no answer)."""
    network.exec("ping", "-c", "1", "-W", "1", "-I", device, address, check=False)
    return network.ip("neigh", "show", address, "dev", device)


def case_arp(hostfw, probe):
    with TestNetwork("a") as network:
        firmware = network.hostfw(hostfw, probe, "arp", PEER_IP, STATION_IP, "3", check_leaks=True)
        resolved = firmware.wait_for("arp: serving")
        expect(resolved is not None, "no resolution", firmware.lines)
        expect(resolved_to(firmware.lines, PEER_IP, network.peer_mac()), "our cache has the wrong address",
               firmware.lines)
        entry = neighbour_of(network, STATION_IP, TAP)
        lines = finished(firmware)
        expect(FIRMWARE_MAC in entry, f"the kernel's neighbour table has no entry for us: {entry!r}", lines)


def case_dhcp(hostfw, probe):
    options = ["3,10.251.0.1", "17," + ROOT_PATH]
    with TestNetwork("d", dhcp_options=options) as network:
        for mode in ("sync", "async"):
            lines = finished(network.hostfw(hostfw, probe, "dhcp", mode, check_leaks=True))
            text = "\n".join(lines)
            for line in ("dhcp: mask 255.255.255.0", "dhcp: router 10.251.0.1", "dhcp: server 10.251.0.1",
                         f"dhcp: root path {ROOT_PATH}", "lease 3600 s"):
                expect(line in text, f"{mode}: no '{line}'", lines)
            address = next(line for line in lines if line.startswith("dhcp: address "))
            last = int(address.rsplit(".", 1)[1])
            expect(address.startswith("dhcp: address 10.251.0.") and 100 <= last <= 150, address, lines)


def case_offers(hostfw, probe):
    """A flood of offers from servers that do not exist: the client keeps a few, still leases from the real
    one, and leaves nothing behind."""
    with TestNetwork("o", dhcp_options=["3,10.251.0.1"]) as network:
        peer = network.peer_script("offers", TAP, "300")
        time.sleep(0.5)
        lines = finished(network.hostfw(hostfw, probe, "dhcp", "collect", check_leaks=True))
        heard, _ = peer.communicate(timeout=30)
        print(heard)
        expect("peer: sent 300 offers" in heard, "the flood was not sent", lines)
        counted = next((line for line in lines if line.startswith("dhcp: ") and " offers, lease " in line), "")
        expect(counted and int(counted.split()[1]) > 100, f"the offers were not seen: {counted!r}", lines)
        expect("dhcp: server 10.251.0.1" in lines, "the lease is not the real server's", lines)


def case_frames(hostfw, probe):
    with TestNetwork("f") as network:
        peer = network.peer_script("frames", TAP, FIRMWARE_MAC)
        time.sleep(0.5)
        lines = finished(network.hostfw(hostfw, probe, "frames"))
        heard, _ = peer.communicate(timeout=60)
        print(heard)
        expect("peer: got 1500 sizes, 0 bad" in heard, "the kernel did not get every size", lines)
        expect("frames: received 1455 sizes, 0 others" in lines, "the firmware did not get every size", lines)


def case_vlan(hostfw, probe):
    with TestNetwork("v", vlans=(5,)) as network:
        peer = None
        if not network.kernel_vlans:
            print("net.vlan: this kernel has no 802.1Q; the test's tagged peer stands in for a VLAN interface")
            peer = network.peer_script("vlan-arp", TAP, "5", "10.251.5.1", "10.251.5.2")
            time.sleep(0.5)
        firmware = network.hostfw(hostfw, probe, "vlan", "5", "10.251.5.1", "10.251.5.2", "3", check_leaks=True)
        expect(firmware.wait_for("arp: serving") is not None, "no resolution over the VLAN", firmware.lines)
        expect(resolved_to(firmware.lines, "10.251.5.1", network.peer_mac()), "wrong address", firmware.lines)
        if peer is None:
            learned = neighbour_of(network, "10.251.5.2", f"{TAP}.5")
        else:
            learned, _ = peer.communicate(timeout=30)
        lines = finished(firmware)
        expect(FIRMWARE_MAC in learned, f"the VLAN peer did not learn us: {learned!r}", lines)
        expect("vlan: 1 configured, first 5 priority 3" in lines, "Find did not list the VLAN", lines)
        expect("vlan: removed 5: Success, handle gone" in lines, "the VLAN handle stayed", lines)


def case_mcast(hostfw, probe):
    group = "239.1.2.3"
    with TestNetwork("m", bridge=True) as network:
        firmware = network.hostfw(hostfw, probe, "mcast", group, STATION_IP, check_leaks=True)
        expect(firmware.wait_for(f"mcast: joined {group}: Success") is not None, "no join", firmware.lines)
        groups = ""
        for _ in range(50):
            groups = network.exec("bridge", "mdb", "show").stdout
            if group in groups:
                break
            time.sleep(0.1)
        expect(group in groups and TAP in groups, f"the bridge did not see the join: {groups!r}", firmware.lines)
        sender = network.peer_script("mcast", PEER_IP, group, "10")
        lines = finished(firmware)
        sender.kill()
        sender.wait()
        expect("mcast: joining twice: Already started" in lines, "a second join was taken", lines)
        expect(f"mcast: received from {PEER_IP}" in lines, "no datagram to the group arrived", lines)
        expect("mcast: left: Success, leaving again: Not Found" in lines, "leaving went wrong", lines)


def case_media(hostfw, probe):
    with TestNetwork("e") as network:
        firmware = network.hostfw(hostfw, probe, "media", "4", check_leaks=True)
        expect(firmware.wait_for("media: present, adapter says Success") is not None, "no media", firmware.lines)
        network.ip("link", "set", TAP, "down")
        expect(firmware.wait_for("media: absent, adapter says No Media") is not None, "the carrier went unseen",
               firmware.lines)
        network.ip("link", "set", TAP, "up")
        expect(firmware.wait_for("media: present, adapter says Success") is not None, "the carrier came back unseen",
               firmware.lines)
        finished(firmware)


def case_deferred(hostfw, probe):
    with TestNetwork("p") as network:
        lines = finished(network.hostfw(hostfw, probe, "deferred", check_leaks=True))
        for member in ("managed network Cancel", "managed network Transmit", "ARP Cancel"):
            expect(f"deferred: {member} ran its work" in lines, f"{member} returned before its deferred work", lines)


def case_cycle(hostfw, probe):
    with TestNetwork("c") as network:
        lines = finished(network.hostfw(hostfw, probe, "cycle", "3", check_leaks=True))
        expect(lines.count("cycle: disconnect Success, connect Success") == 3, "a cycle failed", lines)
        for driver in ("ARP Driver", "DHCP4 Driver", "Managed Network Driver"):
            expect(f"cycle: unload {driver}: Success" in lines, f"{driver} did not unload cleanly", lines)


if __name__ == "__main__":
    globals()["case_" + sys.argv[1]](sys.argv[2], sys.argv[3])
