"""The Linux side of the IPsec test, run inside the test's namespace: esp-peer.py STATION COUNT SIZE speaks ESP
with NULL encryption and no authentication (scapy's, an implementation of its own) under the firmware's fixed
SPIs. It answers COUNT protected echo requests of the firmware's, then sends COUNT protected echo requests of
SIZE data bytes to STATION and counts the protected replies that carry them back whole."""

import socket
import sys
import time

from scapy.all import ICMP, IP, Raw  # python3-scapy, for /usr/bin/python3
from scapy.layers.ipsec import ESP, SecurityAssociation

PROTOCOL_ESP = 50
IP_MTU_DISCOVER, IP_PMTUDISC_DONT = 10, 0


def association(spi):
    return SecurityAssociation(ESP, spi=spi, crypt_algo="NULL", crypt_key=None, auth_algo="NULL", auth_key=None)


FROM_STATION, TO_STATION = association(0x100), association(0x200)


def receive(sock, deadline):
    """The next protected datagram of the station's, opened; None when the time runs out."""
    while time.monotonic() < deadline:
        try:
            datagram = IP(sock.recv(65535))
        except socket.timeout:
            continue
        if ESP in datagram and datagram[ESP].spi == FROM_STATION.spi:
            return FROM_STATION.decrypt(datagram)
    return None


def send(sock, datagram):
    sock.sendto(bytes(TO_STATION.encrypt(datagram)[ESP]), (datagram.dst, 0))


def main(station, count, size):
    # A raw socket of the protocol also keeps the kernel from answering ESP as a protocol it does not know.
    sock = socket.socket(socket.AF_INET, socket.SOCK_RAW, PROTOCOL_ESP)
    sock.setsockopt(socket.IPPROTO_IP, IP_MTU_DISCOVER, IP_PMTUDISC_DONT)  # large replies go in fragments
    sock.settimeout(0.2)
    print("peer: ready", flush=True)
    answered, deadline = 0, time.monotonic() + 40
    while answered < count:
        request = receive(sock, deadline)
        if request is None:
            break
        if ICMP in request and request[ICMP].type == 8:
            echo = request[ICMP]
            send(sock, IP(src=request.dst, dst=request.src) / ICMP(type=0, id=echo.id, seq=echo.seq) /
                 Raw(bytes(echo.payload)))
            answered += 1
    data = bytes((index * 7 + 3) & 0xFF for index in range(size))
    replies = 0
    for sequence in range(1, count + 1):
        send(sock, IP(dst=station) / ICMP(type=8, id=0x5EC, seq=sequence) / Raw(data))
        wait = time.monotonic() + 2
        while (reply := receive(sock, wait)) is not None:
            echo = reply[ICMP] if ICMP in reply else None
            if echo is not None and echo.type == 0 and echo.id == 0x5EC and echo.seq == sequence:
                replies += bytes(echo.payload) == data
                break
    print(f"peer: answered {answered}, {replies} replies", flush=True)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]))
