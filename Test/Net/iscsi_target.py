"""tgtd in a test's namespace, serving one target whose LUN 1 is a backing file, and mtools over such files."""

import os
import subprocess
import time

TARGET = "iqn.2026-12.test:disk"
BLOCK = 512
BLOCKS = 8192  # 4 MiB


def expect(condition, message, lines=()):
    if not condition:
        print("\n".join(lines))
        raise SystemExit(f"FAIL: {message}")


class Target:
    """tgtd inside the namespace on a control port of its own, one target with the backing file as LUN 1."""

    def __init__(self, network, backing):
        self.network = network
        self.backing = backing
        self.port = str(1000 + os.getpid() % 9000)  # tgtd takes small control ports only
        self._start()

    def _start(self):
        self.process = subprocess.Popen(["ip", "netns", "exec", self.network.name, "tgtd", "-f", "-C", self.port],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(50):
            if self.admin("--op", "show", "--mode", "target", check=False).returncode == 0:
                break
            expect(self.process.poll() is None, "tgtd did not start")
            time.sleep(0.1)
        self.admin("--op", "new", "--mode", "target", "--tid", "1", "-T", TARGET)
        self.admin("--op", "new", "--mode", "logicalunit", "--tid", "1", "--lun", "1", "-b", self.backing)
        self.admin("--op", "bind", "--mode", "target", "--tid", "1", "-I", "ALL")

    def restart(self):
        """Stops tgtd and starts it again with the same target, as a reboot of the target would."""
        self.close()
        self._start()

    def admin(self, *arguments, check=True):
        return self.network.exec("tgtadm", "-C", self.port, "--lld", "iscsi", *arguments, check=check)

    def close(self):
        self.process.kill()
        self.process.wait(timeout=10)


def mtools(*command, image):
    return subprocess.run([command[0], "-i", image, *command[1:]], check=True, capture_output=True, timeout=30).stdout


def fat_image(path, files):
    """A FAT volume made by mtools on the whole of a 4 MiB file, holding files (name: bytes)."""
    with open(path, "wb") as file:
        file.truncate(BLOCK * BLOCKS)
    mtools("mformat", "-T", str(BLOCKS), "-h", "16", "-s", "32", "-v", "LUNDISK", "::", image=path)
    for name, data in files.items():
        source = f"{path}.{name}"
        with open(source, "wb") as file:
            file.write(data)
        mtools("mcopy", source, "::/" + name, image=path)
        os.remove(source)
