"""What the viewer tests share: running one Shell command in hostfw on a machine of their choosing, and reading
the hex dumps the viewers print."""
import re
import subprocess

DUMP_LINE = re.compile(r"^( *)([0-9A-F]{8}): ((?:[0-9A-F]{2}[ -]){1,16})")


def shell(hostfw, shell_image, machine, *command, timeout=60):
    """The console lines of one command (machine: hostfw options), and the run's exit status."""
    run = subprocess.run([hostfw, "--clock", "virtual", "--check-leaks", *machine, shell_image, "-nomap", "-nostartup",
                          "-noversion", "-exit", *command], capture_output=True, text=True, timeout=timeout)
    return run.stdout.splitlines(), run.returncode, run.stderr


def dumped_bytes(lines, indent=2):
    """The bytes of the hex dump lines of that indentation among lines, by their offsets."""
    data = {}
    for line in lines:
        match = DUMP_LINE.match(line)
        if match and len(match.group(1)) == indent:
            offset = int(match.group(2), 16)
            for index, byte in enumerate(re.findall(r"[0-9A-F]{2}", match.group(3))):
                data[offset + index] = int(byte, 16)
    return data


class Checks:
    """Collects mismatches so that one run reports all of them."""

    def __init__(self):
        self.failures = []

    def equal(self, what, expected, got):
        if expected != got:
            self.failures.append(f"{what}: expected {expected!r}, got {got!r}")

    def true(self, what, condition):
        if not condition:
            self.failures.append(what)

    def finish(self):
        for failure in self.failures:
            print("FAIL", failure)
        return 1 if self.failures else 0
