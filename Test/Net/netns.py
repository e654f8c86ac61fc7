"""A network namespace per test: a TAP device for hostfw, the Linux kernel as the peer at 10.251.0.1 (on the
TAP itself or on a bridge with a multicast querier), VLAN sub-interfaces at 10.251.VID.1 (where the kernel has
802.1Q) and dnsmasq. Every
address lies inside the namespace, and everything made is removed when the test ends, also on failure."""

import os
import select
import signal
import subprocess
import time

TAP = "vyxtap0"
PEER_IP = "10.251.0.1"
STATION_IP = "10.251.0.2"
FIRMWARE_MAC = "02:56:59:58:00:10"  # hostfw's first card
HERE = os.path.dirname(os.path.abspath(__file__))


def run(*command, check=True):
    return subprocess.run(command, check=check, capture_output=True, text=True, timeout=30)


class TestNetwork:
    def __init__(self, tag, bridge=False, vlans=(), dhcp_options=None):
        self.name = f"vyxnet{os.getpid()}{tag}"
        self.bridge = bridge
        self.vlans = vlans
        self.dhcp_options = dhcp_options
        self.peer = "vyxbr0" if bridge else TAP
        self.dnsmasq = None
        self.kernel_vlans = True

    def __enter__(self):
        run("ip", "netns", "add", self.name)
        try:
            self._build()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _build(self):
        self.ip("link", "set", "lo", "up")
        self.exec("sysctl", "-q", "-w", "net.ipv6.conf.all.disable_ipv6=1")
        self.exec("sysctl", "-q", "-w", "net.ipv6.conf.default.disable_ipv6=1")
        self.ip("tuntap", "add", "dev", TAP, "mode", "tap")
        if self.bridge:
            self.ip("link", "add", self.peer, "type", "bridge", "mcast_snooping", "1", "mcast_querier", "1",
                    "mcast_query_interval", "500")
            self.ip("link", "set", TAP, "master", self.peer)
            self.ip("link", "set", self.peer, "up")
        self.ip("addr", "add", f"{PEER_IP}/24", "dev", self.peer)
        self.ip("link", "set", TAP, "up")
        for vid in self.vlans:
            made = run("ip", "-n", self.name, "link", "add", "link", self.peer, "name", f"{self.peer}.{vid}", "type",
                       "vlan", "id", str(vid), check=False)
            if made.returncode != 0 and "Unknown device type" in made.stderr:
                self.kernel_vlans = False  # a kernel without 802.1Q: the test's own tagged peer stands in
                continue
            made.check_returncode()
            self.ip("addr", "add", f"10.251.{vid}.1/24", "dev", f"{self.peer}.{vid}")
            self.ip("link", "set", f"{self.peer}.{vid}", "up")
        if self.dhcp_options is not None:
            self._start_dnsmasq()

    def _start_dnsmasq(self):
        command = ["ip", "netns", "exec", self.name, "dnsmasq", "--keep-in-foreground", "--conf-file=/dev/null",
                   "--port=0", f"--interface={self.peer}", "--bind-interfaces", "--leasefile-ro", "--log-dhcp", "--no-ping",
                   "--log-facility=-", "--dhcp-range=10.251.0.100,10.251.0.150,255.255.255.0,1h",
                   # A pid file of its own: tests run side by side, and the shared default outlives a server
                   # that has dropped the rights to remove it, so the next one would refuse to start.
                   f"--pid-file={self._pid_file()}"]
        command += [f"--dhcp-option={option}" for option in self.dhcp_options]
        self.dnsmasq = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        time.sleep(0.3)
        if self.dnsmasq.poll() is not None:
            raise RuntimeError("dnsmasq did not start: " + self.dnsmasq.stderr.read())

    def __exit__(self, *exception):
        if self.dnsmasq is not None and self.dnsmasq.poll() is None:
            self.dnsmasq.terminate()
            try:
                self.dnsmasq.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.dnsmasq.kill()
                self.dnsmasq.wait(timeout=5)
        run("ip", "netns", "del", self.name, check=False)
        if os.path.exists(self._pid_file()):
            os.remove(self._pid_file())
        return False

    def _pid_file(self):
        return f"/tmp/{self.name}-dnsmasq.pid"

    def ip(self, *arguments):
        return run("ip", "-n", self.name, *arguments).stdout

    def exec(self, *command, check=True):
        return run("ip", "netns", "exec", self.name, *command, check=check)

    def peer_mac(self):
        return self.exec("cat", f"/sys/class/net/{self.peer}/address").stdout.strip()

    def hostfw(self, hostfw, image, *arguments, check_leaks=False):
        """Starts hostfw in the namespace with a card on the TAP device; returns a Firmware to talk to."""
        command = ["ip", "netns", "exec", self.name, hostfw, "--nic", f"tap={TAP}"]
        if check_leaks:
            command.append("--check-leaks")
        command += [image, *arguments]
        return Firmware(subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT))

    def peer_script(self, *arguments, script="peer.py"):
        """Starts peer.py (or another script of this folder) inside the namespace, in the background."""
        return subprocess.Popen(["ip", "netns", "exec", self.name, "/usr/bin/python3", os.path.join(HERE, script),
                                 *arguments], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


class Firmware:
    """A running hostfw: its console lines as they come, and its end."""

    def __init__(self, process):
        self.process = process
        self.lines = []
        self.partial = b""

    def wait_for(self, text, seconds=20):
        """Reads lines until one holds text; the line, or None when the time runs out or the run ends."""
        deadline = time.monotonic() + seconds
        seen = len(self.lines)
        while True:
            for line in self.lines[seen:]:
                if text in line:
                    return line
            seen = len(self.lines)
            left = deadline - time.monotonic()
            ready, _, _ = select.select([self.process.stdout], [], [], max(0.0, left))
            if not ready:
                return None
            chunk = os.read(self.process.stdout.fileno(), 65536)
            if not chunk:
                return None
            self._take(chunk)

    def _take(self, chunk):
        *complete, self.partial = (self.partial + chunk).split(b"\n")
        self.lines += [line.decode(errors="replace").rstrip("\r") for line in complete]

    def finish(self, seconds=60):
        """The exit status and every line, once the run ends (it is killed after seconds)."""
        try:
            rest, _ = self.process.communicate(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.process.send_signal(signal.SIGKILL)
            rest, _ = self.process.communicate()
        self._take(rest + b"\n")
        if self.lines and not self.lines[-1]:
            self.lines.pop()
        return self.process.returncode, self.lines
