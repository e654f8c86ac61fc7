"""The TCP4 driver over the IPv4 driver in hostfw against the Linux kernel's TCP:
tcp4-cases.py CASE HOSTFW IPVANE TCP4 TCP4PROBE."""

import subprocess
import sys

from netns import PEER_IP, STATION_IP, TestNetwork

PORT = 3260

# The kernel's side: echoes the first connection until its FIN and closes, then reads the second until
# the firmware's reset; port PORT + 1 has no listener, so the kernel refuses it.
LISTENER = r"""
import socket, sys
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind((sys.argv[1], int(sys.argv[2])))
server.listen(2)
server.settimeout(60)
print("listening", flush=True)
connection, _ = server.accept()
connection.settimeout(30)
total = 0
while True:
    data = connection.recv(65536)
    if not data:
        break
    connection.sendall(data)
    total += len(data)
connection.close()
print(f"echoed {total}", flush=True)
connection, _ = server.accept()
connection.settimeout(30)
try:
    while connection.recv(65536):
        pass
    print("second: fin", flush=True)
except ConnectionResetError:
    print("second: reset", flush=True)
"""


def expect(condition, message, lines=()):
    if not condition:
        print("\n".join(lines))
        raise SystemExit(f"FAIL: {message}")


def case_echo(hostfw, ipvane, tcp4, probe):
    """A megabyte each way in short reads, an orderly close, an abort seen as a reset, and a refusal."""
    total = 1000000
    with TestNetwork("t") as network:
        listener = subprocess.Popen(["ip", "netns", "exec", network.name, "/usr/bin/python3", "-c", LISTENER, PEER_IP,
                                     str(PORT)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        try:
            expect(listener.stdout.readline().strip() == "listening", "the listener did not start")
            firmware = network.hostfw(hostfw, "--driver", ipvane, "--driver", tcp4, probe, STATION_IP,
                                      "255.255.255.0", PEER_IP, str(PORT), str(total))
            code, lines = firmware.finish(120)
            print("\n".join(lines))
            heard, _ = listener.communicate(timeout=30)
        finally:
            if listener.poll() is None:
                listener.kill()
                listener.wait()
        print(heard)
        expect(code == 0, f"hostfw ended with {code}", lines)
        for text in ("tcp4: connected: Success",
                     f"tcp4: path {STATION_IP}:", f" to {PEER_IP}:{PORT} protocol 6 static 1",
                     f"tcp4: echoed {total} of {total} bytes", "tcp4: short reads", "tcp4: closed: Success",
                     "tcp4: aborted: Success", "tcp4: unheard port: refused"):
            expect(any(text in line for line in lines), f"no '{text}'", lines)
        expect(f"echoed {total}" in heard, "the kernel did not see all the bytes and the FIN", [heard])
        expect("second: reset" in heard, "the abort did not reach the kernel as a reset", [heard])


if __name__ == "__main__":
    globals()["case_" + sys.argv[1]](*sys.argv[2:])
