"""The iSCSI initiator over the TCP4 and IPv4 drivers in hostfw against tgtd, each case in a namespace and
with a backing file of its own: iscsi-cases.py CASE HOSTFW IPVANE TCP4 SCSIWIRE SCSIPROBE."""

import os
import subprocess
import sys
import tempfile
import zlib

from iscsi_target import BLOCK, BLOCKS, TARGET, Target, expect, fat_image, mtools
from netns import PEER_IP, STATION_IP, TestNetwork

READ_BLOCKS = 300  # the probe's long read from block 0, and its write
WRITE_BLOCK = 1000
SECRET = "initiatorsecret1"
TARGET_SECRET = "targetsecret22"
WRONG = "wrongsecret333"


def run(hostfw, images, *probe_arguments, setup=None):
    """The probe against a fresh target; hostfw's lines and the backing file's bytes."""
    ipvane, tcp4, scsiwire, probe = images
    with TestNetwork("i") as network, tempfile.TemporaryDirectory() as directory:
        backing = os.path.join(directory, "disk.img")
        with open(backing, "wb") as file:
            file.write(os.urandom(BLOCK * BLOCKS))
        target = Target(network, backing)
        try:
            if setup is not None:
                setup(target)
            firmware = network.hostfw(hostfw, "--driver", ipvane, "--driver", tcp4, "--driver", scsiwire, probe,
                                      STATION_IP, "255.255.255.0", PEER_IP, "3260", TARGET, *probe_arguments)
            code, lines = firmware.finish(120)
        finally:
            target.close()
        with open(backing, "rb") as file:
            data = file.read()
    print("\n".join(lines))
    return code, lines, data


def crc(data):
    return f"{zlib.crc32(data):08X}"


def expect_reads(code, lines, data):
    """INQUIRY, READ CAPACITY, two READ(10)s whose bytes match the backing file, a WRITE(10) found in it and
    read back, then the driver unloaded."""
    expect(code == 0, f"hostfw ended with {code}", lines)
    length = READ_BLOCKS * BLOCK
    pattern = bytes((index * 7 + (index >> 9)) & 0xFF for index in range(length))
    written = data[WRITE_BLOCK * BLOCK:WRITE_BLOCK * BLOCK + length]
    expect(written == pattern, "the written blocks are not in the backing file", lines)
    for text in ("iscsi: eui name: Protocol Error", "iscsi: initiator iqn.2026-12.test:probe",
                 "Scsiwire: logged in to " + TARGET, "iscsi: pass-thru: Success", "iscsi: ready: Success",
                 "iscsi: inquiry type 0 vendor 'IET",
                 f"iscsi: capacity last {BLOCKS - 1} block {BLOCK}",
                 f"iscsi: read {READ_BLOCKS} blocks at 0: Success, {length} bytes, "
                 f"crc {crc(data[:length])}",
                 f"iscsi: read 1 blocks at {BLOCKS - 1}: Success, {BLOCK} bytes, crc {crc(data[-BLOCK:])}",
                 f"iscsi: wrote {READ_BLOCKS} blocks at {WRITE_BLOCK}: Success, {length} bytes, crc {crc(pattern)}",
                 f"iscsi: read {READ_BLOCKS} blocks at {WRITE_BLOCK}: Success, {length} bytes, crc {crc(pattern)}",
                 "iscsi: unload: Success", "iscsi: after stop: Not Found", "ScsiProbe: Success"):
        expect(any(text in line for line in lines), f"no '{text}'", lines)


def expect_no_secret(lines):
    for secret in (SECRET, TARGET_SECRET, WRONG):
        expect(not any(secret in line for line in lines), "a CHAP secret was printed", lines)


def accounts(incoming, outgoing=None):
    """tgtd asks the initiator for CHAP (incoming), and answers our challenge (outgoing)."""
    def setup(target):
        target.admin("--op", "new", "--mode", "account", "--user", "probe", "--password", incoming)
        target.admin("--op", "bind", "--mode", "account", "--tid", "1", "--user", "probe")
        if outgoing is not None:
            target.admin("--op", "new", "--mode", "account", "--user", "disk", "--password", outgoing)
            target.admin("--op", "bind", "--mode", "account", "--tid", "1", "--user", "disk", "--outgoing")
    return setup


def case_plain(hostfw, *images):
    """Login without CHAP."""
    expect_reads(*run(hostfw, images))


def case_chap(hostfw, *images):
    """One-way CHAP: the right secret logs in; a wrong one is refused clearly and nothing is published."""
    code, lines, data = run(hostfw, images, "probe", SECRET, setup=accounts(SECRET))
    expect_reads(code, lines, data)
    expect_no_secret(lines)
    code, lines, _ = run(hostfw, images, "probe", WRONG, setup=accounts(SECRET))
    expect(any("login refused by the target: status class 2 detail 1 (authentication failed)" in line
               for line in lines), "a wrong secret was not refused clearly", lines)
    expect(any("iscsi: pass-thru: Not Found" in line for line in lines), "a refused login published a disk", lines)
    expect_no_secret(lines)


def case_mutual(hostfw, *images):
    """Mutual CHAP: the target proves its secret and name; a target that does not know ours is refused."""
    code, lines, data = run(hostfw, images, "probe", SECRET, "disk", TARGET_SECRET,
                            setup=accounts(SECRET, TARGET_SECRET))
    expect_reads(code, lines, data)
    expect_no_secret(lines)
    code, lines, _ = run(hostfw, images, "probe", SECRET, "disk", TARGET_SECRET, setup=accounts(SECRET, WRONG))
    expect(any("Scsiwire: CHAP: the target's answer is wrong" in line for line in lines),
           "a target with the wrong secret was not refused", lines)
    expect(any("iscsi: pass-thru: Not Found" in line for line in lines), "a refused target published a disk", lines)
    code, lines, _ = run(hostfw, images, "probe", SECRET, "other", TARGET_SECRET,
                         setup=accounts(SECRET, TARGET_SECRET))
    expect(any("Scsiwire: CHAP: the target did not name itself as configured" in line for line in lines),
           "a target with another name was not refused", lines)
    expect_no_secret(lines)


TEXT = b"a file on the LUN\r\n"


def disk_session(hostfw, images, commands, files, during=None):
    """A FAT image made with mtools holding files (name: bytes) as the LUN; the probe writes the settings,
    then the Shell runs commands on it (during(firmware, target) runs beside it). The Shell's lines and the
    backing file's path, in a directory that lives until the caller's block ends."""
    ipvane, tcp4, scsiwire, probe, shell = images
    drivers = ("--driver", ipvane, "--driver", tcp4, "--driver", scsiwire)
    with TestNetwork("d") as network, tempfile.TemporaryDirectory() as directory:
        backing = os.path.join(directory, "disk.img")
        fat_image(backing, files)
        variables = os.path.join(directory, "vars")
        keys = os.path.join(directory, "keys")
        with open(keys, "w") as script:
            script.write(commands)
        target = Target(network, backing)
        try:
            code, lines = network.hostfw(hostfw, "--vars", variables, *drivers, probe, "-settings", STATION_IP,
                                         "255.255.255.0", PEER_IP, "3260", TARGET).finish(60)
            print("\n".join(lines))
            expect(code == 0, f"the settings were not written ({code})", lines)
            firmware = network.hostfw(hostfw, "--vars", variables, "--keys", keys, *drivers, shell, "-nostartup")
            if during is not None:
                during(firmware, target)
            code, lines = firmware.finish(120)
        finally:
            target.close()
        print("\n".join(lines))
        expect(code == 6, f"hostfw ended with {code}, not at the end of its key script", lines)
        checked = subprocess.run(["fsck.fat", "-n", backing], capture_output=True, text=True, timeout=30)
        expect(checked.returncode == 0, "fsck found the volume damaged", [checked.stdout, checked.stderr])
        yield lines, backing


def case_disk(hostfw, *images):
    """The LUN as a disk: a FAT image made with mtools is mapped by the Shell, which lists, types and copies
    its files and writes one; mtools and fsck then find the Shell's files in the backing file, whole."""
    large = os.urandom(300 * 1024)  # over many clusters and several commands
    commands = ("map -r\nls fs0:\\\ntype fs0:\\hello.txt\ncp fs0:\\large.bin fs0:\\copy.bin\n"
                "echo written by the shell >a fs0:\\shell.txt\nls fs0:\\\n")
    for lines, backing in disk_session(hostfw, images, commands, {"HELLO.TXT": TEXT, "LARGE.BIN": large}):
        expect(any(line.strip().startswith("FS0:") and "BLK0" in line for line in lines) and
               any(f"/iSCSI({TARGET},0x1,0x0001000000000000,None,None,None,TCP)" in line for line in lines),
               "map -r did not map the LUN's volume, named as logged in without CHAP", lines)
        for name in ("HELLO.TXT", "LARGE.BIN", "COPY.BIN", "SHELL.TXT"):
            expect(any(name.lower() in line.lower() for line in lines), f"ls did not list {name}", lines)
        expect(TEXT.decode().strip() in lines, "type did not show the file", lines)
        expect(mtools("mtype", "::/COPY.BIN", image=backing) == large, "the copy differs in the backing file")
        expect(mtools("mtype", "::/SHELL.TXT", image=backing).strip() == b"written by the shell",
               "the Shell's file is not in the backing file")


def case_restart(hostfw, *images):
    """tgtd stopped and started again between two Shell commands: the next command logs in again, and the
    file it writes reaches the backing file."""
    def restart(firmware, target):
        expect(firmware.wait_for("HELLO.TXT", 60) is not None, "the LUN was not listed", firmware.lines)
        target.restart()

    commands = "ls fs0:\\\n{pause 4000}cp fs0:\\hello.txt fs0:\\after.txt\nls fs0:\\\n"
    for lines, backing in disk_session(hostfw, images, commands, {"HELLO.TXT": TEXT}, during=restart):
        expect(any("Scsiwire: logging in again" in line for line in lines), "no second login", lines)
        expect(sum("Scsiwire: logged in to" in line for line in lines) >= 2, "the second login failed", lines)
        expect(any("after.txt" in line.lower() for line in lines), "ls did not list the copy", lines)
        expect(mtools("mtype", "::/AFTER.TXT", image=backing) == TEXT, "the copy is not in the backing file")


def hostile(hostfw, images, mode, logs_in=True, options=()):
    """The probe against fake-target.py in MODE; hostfw's lines and what the fake target said."""
    ipvane, tcp4, scsiwire, probe = images
    with TestNetwork("h") as network:
        fake = subprocess.Popen(["ip", "netns", "exec", network.name, "/usr/bin/python3",
                                 os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake-target.py"), PEER_IP,
                                 "3260", mode], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        try:
            expect(fake.stdout.readline().strip() == "listening", "the fake target did not start")
            firmware = network.hostfw(hostfw, "--driver", ipvane, "--driver", tcp4, "--driver", scsiwire, probe,
                                      *options, STATION_IP, "255.255.255.0", PEER_IP, "3260", TARGET)
            code, lines = firmware.finish(120)
        finally:
            fake.kill()
            heard, _ = fake.communicate(timeout=10)
    print("\n".join(lines))
    print(heard)
    expect(f"sent {mode}" in heard, "the fake target never sent its hostile PDU", [heard])
    if logs_in:
        expect(any("iscsi: ready: Success" in line for line in lines), "the login to the fake target failed", lines)
        expect(any("ScsiProbe: Device Error" in line for line in lines), "the hostile PDU was not refused", lines)
    return lines


def case_wrap(hostfw, *images):
    """Data-In whose offset plus length wraps 32 bits is refused, and the session dropped, nothing written."""
    lines = hostile(hostfw, images, "wrap")
    expect(any("Scsiwire: Data-In out of place (offset -256, 512 bytes" in line for line in lines),
           "the wrapping Data-In was not named", lines)


def case_r2t(hostfw, *images):
    """An R2T whose offset plus length wraps 32 bits is refused: no byte from outside the buffer is sent."""
    lines = hostile(hostfw, images, "r2t")
    expect(any("Scsiwire: R2T out of place (offset -256, 512 bytes" in line for line in lines),
           "the wrapping R2T was not named", lines)


def case_oversize(hostfw, *images):
    """A data segment over what the login declared is refused before any of it is read."""
    lines = hostile(hostfw, images, "oversize")
    expect(any("Scsiwire: receiving: Protocol Error" in line for line in lines), "the oversize segment was taken",
           lines)


def case_digest(hostfw, *images):
    """A target that answers the login with header digests (alone, or as a list, which is no answer) is
    refused with a clear message, and no disk is published: this initiator offers no digests."""
    for mode in ("digest", "digests"):
        lines = hostile(hostfw, images, mode, logs_in=False)
        expect(any("Scsiwire: login: the target wants HeaderDigest=" in line for line in lines),
               f"{mode}: the digests were not refused clearly", lines)
        expect(any("iscsi: pass-thru: Not Found" in line for line in lines), f"{mode}: a disk was published", lines)


def case_media(hostfw, *images):
    """The SCSI disk driver against a scripted disk: a reset reported at the first command is waited out; a
    read that meets a changed medium says so, and the medium (now twice the size) gets a new id under which
    the read succeeds; the disk's write protection refuses a write before it is sent."""
    lines = hostile(hostfw, images, "media", logs_in=False, options=("-blockio",))
    for text in ("blockio: media 1 last 2047 block 512 removable 1 read-only 1",
                 "blockio: read at 100: Media changed, bytes 00 00",
                 "blockio: media 2 last 4095 block 512 removable 1 read-only 1",
                 "blockio: read at 100: Success, bytes 64 63", "blockio: write: Write Protected"):
        expect(any(text in line for line in lines), f"no '{text}'", lines)


if __name__ == "__main__":
    globals()["case_" + sys.argv[1]](sys.argv[2], *sys.argv[3:])
