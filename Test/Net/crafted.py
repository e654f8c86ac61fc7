"""Crafted IPv4 frames at the firmware, run inside the test's namespace: crafted.py INTERFACE FIRMWARE_MAC PEER
STATION. Each case sends an echo request (whole, in fragments, or malformed) and prints whether the station
answered it with the request's own data."""

import sys

from scapy.all import ICMP, IP, AsyncSniffer, Ether, IPOption, Raw, defragment, fragment, get_if_hwaddr, sendp  # python3-scapy

INTERFACE, FIRMWARE_MAC, PEER, STATION = sys.argv[1:5]
OWN_MAC = get_if_hwaddr(INTERFACE)


def request(ident, size, **header):
    data = bytes((ident + index) & 0xFF for index in range(size))
    return IP(src=PEER, dst=STATION, id=ident, **header) / ICMP(type=8, id=ident, seq=1) / Raw(data), data


def single(ident):
    datagram, data = request(ident, 56)
    return [datagram], data


def pieces(ident, size, order):
    datagram, data = request(ident, size)
    parts = fragment(datagram, fragsize=1480)
    return [parts[index] for index in order], data


def overlapping(ident):
    """Pieces that each repeat part of the one before."""
    datagram, data = request(ident, 3000)
    whole = bytes(datagram[IP].payload)
    pieces = []
    for start, end in ((0, 1480), (1000, 2000), (1480, 2960), (2000, len(whole))):
        more = 1 if end < len(whole) else 0
        pieces.append(IP(src=PEER, dst=STATION, id=ident, proto=1, frag=start // 8, flags=more) / Raw(whole[start:end]))
    return pieces, data


def corrupt(ident, change):
    datagram, data = request(ident, 56)
    raw = bytearray(bytes(datagram))
    change(raw)
    return [IP(bytes(raw))], data


def bad_ip_checksum(raw):
    raw[10] ^= 0xFF


def short_ihl(raw):
    raw[0] = 0x44


def long_ihl(raw):
    raw[0] = 0x4F


def long_total(raw):
    raw[2:4] = (len(raw) + 40).to_bytes(2, "big")


def bad_icmp_checksum(raw):
    raw[22] ^= 0xFF


def with_options(ident):
    datagram, data = request(ident, 56, options=[IPOption(b"\x01\x01\x01\x00")])
    return [datagram], data


CASES = [
    ("whole", single),
    ("in order", lambda ident: pieces(ident, 3000, [0, 1, 2])),
    ("out of order", lambda ident: pieces(ident, 3000, [2, 0, 1])),
    ("duplicate", lambda ident: pieces(ident, 3000, [0, 1, 1, 0, 2])),
    ("overlapping", overlapping),
    ("never completed", lambda ident: pieces(ident, 3000, [0, 2])),
    ("bad header checksum", lambda ident: corrupt(ident, bad_ip_checksum)),
    ("header length below 20", lambda ident: corrupt(ident, short_ihl)),
    ("header length past the data", lambda ident: corrupt(ident, long_ihl)),
    ("total length past the frame", lambda ident: corrupt(ident, long_total)),
    ("bad icmp checksum", lambda ident: corrupt(ident, bad_icmp_checksum)),
    ("options", with_options),
]

for number, (name, build) in enumerate(CASES, 1):
    ident = 0x4100 + number
    frames, data = build(ident)

    def answer(frame):
        return IP in frame and frame[IP].src == STATION and frame[IP].proto == 1

    sniffer = AsyncSniffer(iface=INTERFACE, lfilter=answer, timeout=3)
    sniffer.start()
    sniffer.join(0.3)
    sendp([Ether(src=OWN_MAC, dst=FIRMWARE_MAC) / frame for frame in frames], iface=INTERFACE, verbose=False)
    sniffer.join()
    replies = [datagram for datagram in defragment([frame[IP] for frame in sniffer.results or []])
               if ICMP in datagram and datagram[ICMP].type == 0 and datagram[ICMP].id == ident]
    whole = replies and bytes(replies[0][ICMP].payload) == data
    print(f"{name}: {'answered' if whole else ('changed' if replies else 'silent')}", flush=True)
