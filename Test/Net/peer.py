"""The Linux side of the frame and multicast tests, run inside the test's namespace."""

import socket
import struct
import sys
import time

PROBE_TYPE = 0x88B5
LARGEST = 1500
SO_RCVBUFFORCE = 33
SOL_PACKET = 263
PACKET_AUXDATA = 8
TP_STATUS_VLAN_VALID = 0x10


def payload(size):
    data = bytearray((index + size) & 0xFF for index in range(size))
    data[0] = size >> 8
    if size > 1:
        data[1] = size & 0xFF
    return bytes(data)


def frames(interface, firmware_mac):
    """Checks the firmware's frames of every size, then sends it one of every size it must take in."""
    raw = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(PROBE_TYPE))
    raw.setsockopt(socket.SOL_SOCKET, SO_RCVBUFFORCE, 16 << 20)  # room for the whole burst
    raw.bind((interface, PROBE_TYPE))
    raw.settimeout(1.0)
    seen, bad = set(), 0
    deadline = time.monotonic() + 40
    while len(seen) < LARGEST and time.monotonic() < deadline:
        try:
            frame = raw.recv(4096)
        except socket.timeout:
            continue
        # A payload carries its size in its first two bytes; one of a single byte has only the high one, 0.
        size = (struct.unpack(">H", frame[14:16])[0] if len(frame) >= 16 else 0) or 1
        good = frame[14:14 + size] == payload(size) and len(frame) == max(60, 14 + size)
        if good and size not in seen:
            seen.add(size)
        elif not good:
            bad += 1
    print(f"peer: got {len(seen)} sizes, {bad} bad", flush=True)
    ours = bytes.fromhex(open(f"/sys/class/net/{interface}/address").read().strip().replace(":", ""))
    theirs = bytes.fromhex(firmware_mac.replace(":", ""))
    for size in range(46, LARGEST + 1):
        raw.send(theirs + ours + struct.pack(">H", PROBE_TYPE) + payload(size))
        time.sleep(0.002)
    print("peer: sent 46..1500", flush=True)


def vlan_arp(interface, vid, address, firmware_address):
    """Where the kernel has no 802.1Q: answers tagged ARP requests for address on VLAN vid, then asks for the
    firmware's address there and reports the answer."""
    raw = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(0x0003))
    raw.setsockopt(SOL_PACKET, PACKET_AUXDATA, 1)  # the kernel takes the tag off and reports it here
    raw.bind((interface, 0))
    raw.settimeout(0.2)
    ours = bytes.fromhex(open(f"/sys/class/net/{interface}/address").read().strip().replace(":", ""))
    mine, theirs = socket.inet_aton(address), socket.inet_aton(firmware_address)

    def arp(destination, operation, target_mac, target_ip):
        body = struct.pack(">HHBBH", 1, 0x0800, 6, 4, operation) + ours + mine + target_mac + target_ip
        return destination + ours + struct.pack(">HHH", 0x8100, vid, 0x0806) + body

    answered = learned = None
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and learned is None:
        if answered is not None:
            raw.send(arp(b"\xff" * 6, 1, b"\0" * 6, theirs))
        try:
            frame, ancillary, _, _ = raw.recvmsg(2048, socket.CMSG_SPACE(20))
        except socket.timeout:
            continue
        tci = None
        for level, kind, data in ancillary:
            if level == SOL_PACKET and kind == PACKET_AUXDATA and len(data) >= 20:
                status, _, _, _, _, vlan_tci = struct.unpack("=IIIHHH", data[:18])
                tci = vlan_tci if status & TP_STATUS_VLAN_VALID else None
        if tci is None or tci & 0x0FFF != vid or len(frame) < 42 or frame[12:14] != b"\x08\x06":
            continue
        operation = struct.unpack(">H", frame[20:22])[0]
        sender_mac, sender_ip, target_ip = frame[22:28], frame[28:32], frame[38:42]
        if operation == 1 and target_ip == mine:
            raw.send(arp(sender_mac, 2, sender_mac, sender_ip))
            answered = sender_mac
        elif operation == 2 and sender_ip == theirs:
            learned = sender_mac
    print(f"peer: answered {answered.hex(':') if answered else None}, learned {learned.hex(':') if learned else None}",
          flush=True)


def offers(interface, count):
    """Answers the first DHCPDISCOVER with count offers from servers that do not exist, once the real
    server's offer has gone out."""
    raw = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(0x0003))  # outgoing frames too
    raw.bind((interface, 0))
    raw.settimeout(0.5)
    ours = bytes.fromhex(open(f"/sys/class/net/{interface}/address").read().strip().replace(":", ""))
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        try:
            frame = raw.recv(2048)
        except socket.timeout:
            continue
        ip = frame[14:]
        if frame[12:14] != b"\x08\x00" or len(ip) < 28 + 240 or ip[9] != 17 or ip[28] != 2 or ip[12:16] != socket.inet_aton("10.251.0.1"):
            continue
        xid, chaddr = ip[32:36], ip[56:62]
        for index in range(count):
            server = bytes([10, 251, 0, 200 + index % 50])
            bootp = (struct.pack(">BBBB", 2, 1, 6, 0) + xid + struct.pack(">HH", 0, 0x8000) + bytes(4) +
                     bytes([10, 251, 0, 160 + index % 50]) + server + bytes(4) + chaddr + bytes(10 + 192) +
                     bytes([99, 130, 83, 99]))
            message = bootp + bytes([53, 1, 2, 54, 4]) + server + bytes([1, 4, 255, 255, 255, 0, 255])
            udp = struct.pack(">HHHH", 67, 68, 8 + len(message), 0) + message
            header = bytearray(struct.pack(">BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), index, 0, 64, 17, 0, server,
                                           b"\xff" * 4))
            header[10:12] = struct.pack(">H", checksum(bytes(header)))
            raw.send(b"\xff" * 6 + ours + b"\x08\x00" + bytes(header) + udp)
        print(f"peer: sent {count} offers", flush=True)
        return


def checksum(data):
    total = sum(struct.unpack(f">{len(data) // 2}H", data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def vlan_echo(interface, vid, address, seconds):
    """Where the kernel has no 802.1Q: a host at address on VLAN vid that answers ARP requests and echo requests
    for a while, then reports what it answered."""
    raw = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(0x0003))
    raw.setsockopt(SOL_PACKET, PACKET_AUXDATA, 1)
    raw.bind((interface, 0))
    raw.settimeout(0.2)
    ours = bytes.fromhex(open(f"/sys/class/net/{interface}/address").read().strip().replace(":", ""))
    mine = socket.inet_aton(address)
    tag = struct.pack(">HH", 0x8100, vid)
    arps = echoes = 0
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            frame, ancillary, _, _ = raw.recvmsg(2048, socket.CMSG_SPACE(20))
        except socket.timeout:
            continue
        tci = None
        for level, kind, data in ancillary:
            if level == SOL_PACKET and kind == PACKET_AUXDATA and len(data) >= 20:
                status, _, _, _, _, vlan_tci = struct.unpack("=IIIHHH", data[:18])
                tci = vlan_tci if status & TP_STATUS_VLAN_VALID else None
        if tci is None or tci & 0x0FFF != vid or len(frame) < 42:
            continue
        sender = frame[6:12]
        if frame[12:14] == b"\x08\x06" and frame[20:22] == b"\x00\x01" and frame[38:42] == mine:
            body = struct.pack(">HHBBH", 1, 0x0800, 6, 4, 2) + ours + mine + frame[22:32]
            raw.send(sender + ours + tag + b"\x08\x06" + body)
            arps += 1
        elif frame[12:14] == b"\x08\x00" and frame[30:34] == mine and frame[23] == 1 and frame[14 + (frame[14] & 15) * 4] == 8:
            header_length = (frame[14] & 15) * 4
            total_length = struct.unpack(">H", frame[16:18])[0]
            header = bytearray(frame[14:14 + header_length])
            header[12:16], header[16:20] = frame[30:34], frame[26:30]
            header[10:12] = b"\0\0"
            header[10:12] = struct.pack(">H", checksum(bytes(header)))
            icmp = bytearray(frame[14 + header_length:14 + total_length])
            icmp[0], icmp[2:4] = 0, b"\0\0"
            icmp[2:4] = struct.pack(">H", checksum(bytes(icmp) + bytes(len(icmp) % 2)))
            raw.send(sender + ours + tag + b"\x08\x00" + bytes(header) + bytes(icmp))
            echoes += 1
    print(f"peer: answered {arps} ARP requests and {echoes} echo requests on VLAN {vid}", flush=True)


def mcast(interface_address, group, seconds):
    """Sends a datagram to the group every 200 ms."""
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sender.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(interface_address))
    sender.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
    for _ in range(int(seconds * 5)):
        sender.sendto(b"vyx multicast", (group, 5000))
        time.sleep(0.2)


if __name__ == "__main__":
    if sys.argv[1] == "frames":
        frames(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "vlan-arp":
        vlan_arp(sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5])
    elif sys.argv[1] == "vlan-echo":
        vlan_echo(sys.argv[2], int(sys.argv[3]), sys.argv[4], float(sys.argv[5]))
    elif sys.argv[1] == "offers":
        offers(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "mcast":
        mcast(sys.argv[2], sys.argv[3], float(sys.argv[4]))
