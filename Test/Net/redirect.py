"""Crafted ICMP redirects at the firmware, run inside the test's namespace while the station sends UDP datagrams to a
far host through its gateway, one a second: redirect.py INTERFACE FIRMWARE_MAC GATEWAY STATION FAR. It prints
which link address each datagram went to, and which next hops the station asked ARP for."""

import sys

from scapy.all import ARP, ICMP, IP, UDP, AsyncSniffer, Ether, get_if_hwaddr, sendp, sniff  # python3-scapy

INTERFACE, FIRMWARE_MAC, GATEWAY, STATION, FAR = sys.argv[1:6]
OWN_MAC = get_if_hwaddr(INTERFACE)
NEW_GATEWAY, NEW_GATEWAY_MAC = "10.251.0.3", "02:56:59:58:00:33"


def datagram_to(timeout=4):
    """The link address of the station's next datagram to the far host."""
    frames = sniff(iface=INTERFACE, timeout=timeout, count=1,
                   lfilter=lambda frame: UDP in frame and frame[IP].src == STATION and frame[IP].dst == FAR)
    return frames[0][Ether].dst if frames else "none"


def redirect(source, gateway):
    """A redirect for the host, as a router sends it, about the station's datagram to the far host."""
    quoted = bytes(IP(src=STATION, dst=FAR) / UDP(sport=8080, dport=7777))[:28]
    sendp(Ether(src=OWN_MAC, dst=FIRMWARE_MAC) / IP(src=source, dst=STATION) / ICMP(type=5, code=1, gw=gateway) / quoted,
          iface=INTERFACE, verbose=False)


def asked(address):
    return lambda frame: ARP in frame and frame[ARP].op == 1 and frame[ARP].pdst == address and frame[ARP].psrc == STATION


print(f"first: {'gateway' if datagram_to(8) == get_if_hwaddr(INTERFACE) else 'elsewhere'}", flush=True)
watch = AsyncSniffer(iface=INTERFACE, lfilter=asked("10.251.0.4"))
watch.start()
redirect("10.251.0.9", "10.251.0.4")  # from a router that is not the next hop
redirect(GATEWAY, "10.9.9.9")  # to a gateway off the subnet
to = datagram_to()
watch.stop()
print(f"after the false redirects: {'gateway' if to == OWN_MAC else to}", flush=True)
print(f"asked for the false gateway: {'yes' if watch.results else 'no'}", flush=True)

watch = AsyncSniffer(iface=INTERFACE, lfilter=asked(NEW_GATEWAY), count=1, timeout=4)
watch.start()
redirect(GATEWAY, NEW_GATEWAY)
watch.join()
if watch.results:
    sendp(Ether(src=NEW_GATEWAY_MAC, dst=FIRMWARE_MAC) /
          ARP(op=2, hwsrc=NEW_GATEWAY_MAC, psrc=NEW_GATEWAY, hwdst=FIRMWARE_MAC, pdst=STATION), iface=INTERFACE,
          verbose=False)
to = datagram_to()
print(f"after the redirect: {'new gateway' if to == NEW_GATEWAY_MAC else to}", flush=True)
