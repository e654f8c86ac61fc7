"""The peer of the reassembly time-out test, run inside the test's namespace and driven by lines on its standard
input: held.py INTERFACE FIRMWARE_MAC PEER STATION. "first N" sends the first fragment of echo request N and then
a UDP datagram to the station's child; "rest N" sends the other fragments, prints whether the station answered
the whole request, and sends the UDP datagram again."""

import sys

from scapy.all import ICMP, IP, UDP, AsyncSniffer, Ether, Raw, defragment, fragment, get_if_hwaddr, sendp  # python3-scapy

INTERFACE, FIRMWARE_MAC, PEER, STATION = sys.argv[1:5]
OWN_MAC = get_if_hwaddr(INTERFACE)


def send(*datagrams):
    sendp([Ether(src=OWN_MAC, dst=FIRMWARE_MAC) / datagram for datagram in datagrams], iface=INTERFACE, verbose=False)


def pieces(ident):
    data = bytes((ident + index) & 0xFF for index in range(2992))
    request = IP(src=PEER, dst=STATION, id=ident) / ICMP(type=8, id=ident, seq=1) / Raw(data)
    return fragment(request, fragsize=1480), data


def nudge():
    send(IP(src=PEER, dst=STATION) / UDP(sport=9, dport=9) / Raw(b"go"))


for line in sys.stdin:
    word, number = line.split()
    ident = 0x5200 + int(number)
    parts, data = pieces(ident)
    if word == "first":
        send(parts[0])
    else:
        sniffer = AsyncSniffer(iface=INTERFACE, timeout=3,
                               lfilter=lambda frame: IP in frame and frame[IP].src == STATION and frame[IP].proto == 1)
        sniffer.start()
        sniffer.join(0.3)
        send(*parts[1:])
        sniffer.join()
        replies = [datagram for datagram in defragment([frame[IP] for frame in sniffer.results or []])
                   if ICMP in datagram and datagram[ICMP].type == 0 and datagram[ICMP].id == ident]
        print(f"{number}: {'answered' if replies and bytes(replies[0][ICMP].payload) == data else 'silent'}",
              flush=True)
    nudge()
