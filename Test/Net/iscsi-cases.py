"""The iSCSI initiator over the TCP4 and IPv4 drivers in hostfw against tgtd, each case in a namespace and
with a backing file of its own: iscsi-cases.py CASE HOSTFW IPVANE TCP4 SCSIWIRE SCSIPROBE [SHELL [FORMVISTA
MENUDECK PCDSTORE TOKENS]]."""

import os
import struct
import subprocess
import sys
import tempfile
import time
import uuid
import zlib

import ibft
from netns import FIRMWARE_MAC, PEER_IP, STATION_IP, TestNetwork

TARGET = "iqn.2026-12.test:disk"
BLOCK = 512
BLOCKS = 8192  # 4 MiB
READ_BLOCKS = 300  # the probe's long read from block 0, and its write
WRITE_BLOCK = 1000
SECRET = "initiatorsecret1"
TARGET_SECRET = "targetsecret22"
WRONG = "wrongsecret333"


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


def make_backing(directory):
    backing = os.path.join(directory, "disk.img")
    with open(backing, "wb") as file:
        file.write(os.urandom(BLOCK * BLOCKS))
    return backing


def run(hostfw, images, *probe_arguments, setup=None, link=True):
    """The probe against a fresh target (over a link that is up, or down); hostfw's lines and the backing file's
    bytes."""
    ipvane, tcp4, scsiwire, probe = images[:4]
    with TestNetwork("i") as network, tempfile.TemporaryDirectory() as directory:
        backing = make_backing(directory)
        target = Target(network, backing)
        try:
            if setup is not None:
                setup(target)
            if not link:
                network.ip("link", "set", network.peer, "down")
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


def expect_probe(lines, data, unloaded=True):
    """What the probe printed: INQUIRY, READ CAPACITY, two READ(10)s whose bytes match the backing file, a
    WRITE(10) found in it and read back, then (when asked) the driver unloaded."""
    length = READ_BLOCKS * BLOCK
    pattern = bytes((index * 7 + (index >> 9)) & 0xFF for index in range(length))
    written = data[WRITE_BLOCK * BLOCK:WRITE_BLOCK * BLOCK + length]
    expect(written == pattern, "the written blocks are not in the backing file", lines)
    texts = ["iscsi: eui name: Protocol Error", "iscsi: initiator iqn.2026-12.test:probe",
             "iscsi: pass-thru: Success",
             f"iscsi: path local {STATION_IP} port 0 static 1 gateway 0.0.0.0 mask 255.255.255.0",
             "iscsi: ready: Success",
             "iscsi: inquiry type 0 vendor 'IET",
             f"iscsi: capacity last {BLOCKS - 1} block {BLOCK}",
             f"iscsi: read {READ_BLOCKS} blocks at 0: Success, {length} bytes, crc {crc(data[:length])}",
             f"iscsi: read 1 blocks at {BLOCKS - 1}: Success, {BLOCK} bytes, crc {crc(data[-BLOCK:])}",
             f"iscsi: wrote {READ_BLOCKS} blocks at {WRITE_BLOCK}: Success, {length} bytes, crc {crc(pattern)}",
             f"iscsi: read {READ_BLOCKS} blocks at {WRITE_BLOCK}: Success, {length} bytes, crc {crc(pattern)}",
             "ScsiProbe: Success"]
    if unloaded:
        texts += ["iscsi: unload: Success", "iscsi: after stop: Not Found"]
    for text in texts:
        expect(any(text in line for line in lines), f"no '{text}'", lines)


def expect_reads(code, lines, data):
    """The probe's run in hostfw, whose debug port shows the login too."""
    expect(code == 0, f"hostfw ended with {code}", lines)
    expect(any("Scsiwire: logged in to " + TARGET in line for line in lines), "no login", lines)
    expect_probe(lines, data)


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


def case_nolink(hostfw, *images):
    """Without a link the login is not tried: the controller is refused at once, with the reason."""
    code, lines, _ = run(hostfw, images, link=False)
    expect(any("Scsiwire: no link on the network controller: No Media" in line for line in lines) and
           any("iscsi: pass-thru: Not Found" in line for line in lines) and
           not any("Scsiwire: no connection to the target" in line for line in lines), "the missing link was not named",
           lines)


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


def mtools(*command, image):
    return subprocess.run([command[0], "-i", image, *command[1:]], check=True, capture_output=True, timeout=30).stdout


TEXT = b"a file on the LUN\r\n"


def disk_session(hostfw, images, commands, files, during=None):
    """A FAT image made with mtools holding files (name: bytes) as the LUN; the probe writes the settings,
    then the Shell runs commands on it (during(firmware, target) runs beside it). The Shell's lines and the
    backing file's path, in a directory that lives until the caller's block ends."""
    ipvane, tcp4, scsiwire, probe, shell = images
    drivers = ("--driver", ipvane, "--driver", tcp4, "--driver", scsiwire)
    with TestNetwork("d") as network, tempfile.TemporaryDirectory() as directory:
        backing = os.path.join(directory, "disk.img")
        with open(backing, "wb") as file:
            file.truncate(BLOCK * BLOCKS)
        mtools("mformat", "-T", str(BLOCKS), "-h", "16", "-s", "32", "-v", "LUNDISK", "::", image=backing)
        for name, data in files.items():
            with open(os.path.join(directory, name), "wb") as file:
                file.write(data)
            mtools("mcopy", os.path.join(directory, name), "::/" + name, image=backing)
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



def dump_tables(network, hostfw, images, variables):
    """Boots the Shell with the drivers on the settings kept in variables and runs acpiview; the console's
    lines, and the bytes of each table's hex dump by signature."""
    ipvane, tcp4, scsiwire, _, shell = images[:5]
    code, lines = network.hostfw(hostfw, "--vars", variables, "--driver", ipvane, "--driver", tcp4, "--driver",
                                 scsiwire, shell, "-nomap", "-nostartup", "-noversion", "-exit",
                                 "acpiview").finish(120)
    print("\n".join(lines))
    expect(code == 0, f"hostfw ended with {code}", lines)
    return lines, ibft.dumped_tables(lines)


def case_ibft(hostfw, *images):
    """The boot table of a session that logged in with mutual CHAP, as acpiview shows it, read by iasl and by a
    decoder of the format's own: its header, its checksum, the initiator, the NIC and the target as configured
    (the secrets only there: the format carries them); after the target stops knowing our secret, no table."""
    ipvane, tcp4, scsiwire, probe, _ = images
    with TestNetwork("b") as network, tempfile.TemporaryDirectory() as directory:
        target = Target(network, make_backing(directory))
        try:
            accounts(SECRET, TARGET_SECRET)(target)
            variables = os.path.join(directory, "variables")
            code, lines = network.hostfw(hostfw, "--vars", variables, "--driver", ipvane, "--driver", tcp4,
                                         "--driver", scsiwire, probe, STATION_IP, "255.255.255.0", PEER_IP, "3260",
                                         TARGET, "probe", SECRET, "disk", TARGET_SECRET).finish(120)
            expect(any("iscsi: ready: Success" in line for line in lines), "the probe did not log in", lines)
            expect_no_secret(lines)
            lines, tables = dump_tables(network, hostfw, images, variables)
            expect("iBFT" in tables and "XSDT" in tables, "no iBFT beside the XSDT", lines)
            expect(len(tables["iBFT"]) == 2048 and tables["iBFT.checksum"] == "OK", "acpiview finds the iBFT bad")
            fields, bad_checksum, raw = ibft.iasl(tables["iBFT"])
            expect(raw == tables["iBFT"], "iasl's dump is not the table's bytes")
            expect(not bad_checksum, "iasl finds the checksum wrong")
            expect(fields.get("Table Length") == "00000800" and fields.get("Revision") == "01",
                   f"iasl reads the header as {fields}")
            expect(fields.get("Oem ID") == '"' + tables["XSDT"][10:16].decode() + '"',
                   f"OEM ID {fields.get('Oem ID')} is not the root table's")
            table = ibft.decode(raw)
            expect(table["oem_table"] == tables["XSDT"][16:24], "the OEM table ID is not the root table's")
            expect((table["control_length"], table["initiator_offset"]) == (18, 72), f"layout {table}")
            expect(table["initiator"]["name"] == "iqn.2026-12.test:probe", f"initiator {table['initiator']}")
            expect(len(table["sessions"]) == 1, f"sessions {table['sessions']}")
            nic, disk = table["sessions"][0]["nic"], table["sessions"][0]["target"]
            expected_nic = {"index": 0, "flags": 7, "ip": STATION_IP, "prefix": 24, "origin": 1, "vlan": 0,
                            "mac": FIRMWARE_MAC}
            expect(all(nic[key] == value for key, value in expected_nic.items()), f"NIC {nic}")
            expected_target = {"index": 0, "flags": 3, "ip": PEER_IP, "port": 3260, "lun": bytes([0, 1, 0, 0, 0, 0, 0, 0]),
                               "chap": 2, "nic": 0, "name": TARGET, "chap_name": "probe", "chap_secret": SECRET,
                               "reverse_name": "disk", "reverse_secret": TARGET_SECRET}
            expect(all(disk[key] == value for key, value in expected_target.items()), f"target {disk}")

            target.admin("--op", "unbind", "--mode", "account", "--tid", "1", "--user", "probe")
            target.admin("--op", "delete", "--mode", "account", "--user", "probe")
            accounts(WRONG)(target)
            lines, tables = dump_tables(network, hostfw, images, variables)
            expect("XSDT" in tables and "iBFT" not in tables, "a session that did not log in is in the iBFT", lines)
            expect_no_secret(lines)
        finally:
            target.close()


def field(text, old=0):
    """Edits the highlighted text field: its old characters rubbed out, the new text typed."""
    return "{enter}" + "{backspace}" * old + text + "{enter}{pause 200}"


# Into the boot menu, the device manager and the iSCSI form; from its initiator name to the port's form.
OPEN_FORM = "{esc}{pause 1000}{down}{enter}{pause 300}{enter}{pause 300}"
TO_PORT = "{down}{enter}{pause 300}"


def static_port(target_ip, gateway=None):
    """On the port's form: enabled, a static address (and gateway), the target (its port left 0), LUN 1."""
    return (" {down}{down}" + field(STATION_IP, 7) + "{down}" + field("255.255.255.0", 7) + "{down}" +
            (field(gateway, 7) if gateway else "") + "{down}" + field(TARGET) + "{down}" + field(target_ip, 7) +
            "{down}{down}" + field("1", 1))


# Then mutual CHAP, the ISID's last three bytes, and saved.
CONFIGURE = (static_port(PEER_IP) + "{down}{enter}{down}{down}{enter}{pause 200}" +
             "{down}" + field("probe") + "{down}{enter}" + SECRET + "{enter}" + SECRET + "{enter}{pause 200}" +
             "{down}" + field("disk") + "{down}{enter}" + TARGET_SECRET + "{enter}" + TARGET_SECRET +
             "{enter}{pause 200}{down}" + field("F07901", 12) + "{down}{enter}{pause 500}")
SAVE_WITHOUT_CHAP = "{down}{down}{down}{enter}{pause 500}"


def form_session(network, hostfw, images, directory, script):
    """One boot into the device manager driven by the key script; the final screen's rows. Nothing of a CHAP
    secret may reach the console or the screen."""
    ipvane, tcp4, scsiwire, _, _, formvista, menudeck, pcdstore, tokens = images
    variables, keys, screen = (os.path.join(directory, name) for name in ("vars", "keys", "screen"))
    with open(keys, "w") as text:
        text.write(script)
    code, lines = network.hostfw(hostfw, "--vars", variables, "--keys", keys, "--clock", "virtual", "--keys-idle",
                                 "300", "--screen", screen, "--driver", formvista, "--driver", ipvane, "--driver", tcp4,
                                 "--driver", scsiwire, "--menu", menudeck, "--pcdstore", f"{pcdstore},{tokens}",
                                 "--boot").finish(120)
    with open(screen, encoding="utf-8") as shown:
        rows = [row.rstrip() for row in shown.read().split("\n")]
    print("\n".join(lines + rows))
    expect(code == 6, f"hostfw ended with {code}, not at the end of its key script", lines)
    expect_no_secret(lines + rows)
    return rows


def case_form(hostfw, *images):
    """The iSCSI form in the device manager: a mask that is not contiguous refused, a port configured with mutual
    CHAP and saved (its secrets typed unseen), and after a reboot the session logs in to tgtd with those
    settings, as the boot table shows them: the target port left 0 became 3260, the secrets only there."""
    with TestNetwork("f") as network, tempfile.TemporaryDirectory() as directory:
        target = Target(network, make_backing(directory))
        try:
            accounts(SECRET, TARGET_SECRET)(target)
            rows = form_session(network, hostfw, images, directory,
                                OPEN_FORM + TO_PORT + " {down}{down}{down}" + field("255.0.255.0", 7))
            expect(any("Invalid Subnet Mask!" in row for row in rows), "a mask with a hole was taken", rows)
            rows = form_session(network, hostfw, images, directory,
                                OPEN_FORM + TO_PORT + " {down}{down}{down}" + field("255.0.255.0", 7) + "{enter}")
            expect(any(row.startswith("     Initiator Subnet Mask    0.0.0.0") for row in rows) and
                   not any("255.0.255.0" in row for row in rows), "the refused mask stayed in the form", rows)
            rows = form_session(network, hostfw, images, directory,
                                OPEN_FORM + field("IQN.2026-12.test:Probe") + TO_PORT + CONFIGURE)
            expect(any(row.startswith("   CHAP Type                  <Mutual>") for row in rows) and
                   any(row.startswith("     Boot LUN                 1") for row in rows) and
                   any(row.startswith("   ISID                       025659F07901") for row in rows),
                   "the port was not typed", rows)
            lines, tables = dump_tables(network, hostfw, images, os.path.join(directory, "vars"))
        finally:
            target.close()
    expect(any("Scsiwire: logged in to " + TARGET in line for line in lines), "no login after the reboot", lines)
    expect("iBFT" in tables, "no iBFT after the reboot", lines)
    table = ibft.decode(tables["iBFT"])
    expect(table["initiator"]["name"] == "iqn.2026-12.test:probe", f"initiator {table['initiator']}")
    nic, disk = table["sessions"][0]["nic"], table["sessions"][0]["target"]
    expect((nic["ip"], nic["prefix"], nic["origin"]) == (STATION_IP, 24, 1), f"NIC {nic}")
    expected = {"ip": PEER_IP, "port": 3260, "lun": bytes([0, 1, 0, 0, 0, 0, 0, 0]), "chap": 2, "name": TARGET,
                "chap_name": "probe", "chap_secret": SECRET, "reverse_name": "disk", "reverse_secret": TARGET_SECRET}
    expect(all(disk[key] == value for key, value in expected.items()), f"target {disk}")


def case_gateway(hostfw, *images):
    """A target off the link, reached through the gateway the form names; without the gateway no connection."""
    off_link = "10.252.0.1"
    with TestNetwork("g") as network, tempfile.TemporaryDirectory() as directory:
        network.ip("addr", "add", f"{off_link}/24", "dev", network.peer)
        target = Target(network, make_backing(directory))
        try:
            form_session(network, hostfw, images, directory, OPEN_FORM + field("iqn.2026-12.test:probe") + TO_PORT +
                         static_port(off_link) + SAVE_WITHOUT_CHAP)
            lines, _ = dump_tables(network, hostfw, images, os.path.join(directory, "vars"))
            expect(any("Scsiwire: no connection to the target" in line for line in lines) and
                   not any("Scsiwire: logged in" in line for line in lines), "an off-link target without a route",
                   lines)
            form_session(network, hostfw, images, directory, OPEN_FORM + TO_PORT + "{down}{down}{down}{down}" +
                         field(PEER_IP, 7) + "{down}{down}{down}{down}{down}{down}{down}{enter}{pause 500}")
            lines, tables = dump_tables(network, hostfw, images, os.path.join(directory, "vars"))
        finally:
            target.close()
    expect(any("Scsiwire: logged in to " + TARGET in line for line in lines), "no login through the gateway", lines)
    session = ibft.decode(tables["iBFT"])["sessions"][0]
    expect(session["nic"]["gateway"] == PEER_IP and session["target"]["ip"] == off_link, f"session {session}")


SESSION_GUID = uuid.UUID("59324945-ec44-4c0d-b1cd-9db139df070c").bytes_le  # the initiator-name protocol's
CHAP_GUID = uuid.UUID("786ec0ac-65ae-4d1b-b137-0d110a483797").bytes_le
LIST_GUID = uuid.UUID("6456ed61-3579-41c9-8a26-0a0bd62b78fc").bytes_le


def write_variables(path, variables):
    """A variables file of hostfw's layout holding (GUID, name, data) records, non-volatile and boot-time."""
    body = b"VYXVARS1" + struct.pack("<I", len(variables))
    for guid, name, data in variables:
        encoded = name.encode("utf-16-le") + b"\0\0"
        body += guid + struct.pack("<III", 3, len(encoded), len(data)) + encoded + data
    with open(path, "wb") as out:
        out.write(body + struct.pack("<I", zlib.crc32(body)))


def read_variables(path):
    """The records of a variables file of hostfw's layout: {(GUID, name): data}."""
    with open(path, "rb") as file:
        body = file.read()[:-4]
    count, at, found = struct.unpack_from("<I", body, 8)[0], 12, {}
    for _ in range(count):
        guid = body[at:at + 16]
        _, name_size, data_size = struct.unpack_from("<III", body, at + 16)
        name = body[at + 28:at + 28 + name_size].decode("utf-16-le").rstrip("\0")
        found[(guid, name)] = body[at + 28 + name_size:at + 28 + name_size + data_size]
        at += 28 + name_size + data_size
    return found


def nic_entry(mac):
    return bytes.fromhex(mac.replace(":", "")).ljust(32, b"\0") + struct.pack("<BH", 6, 0)


def case_stale(hostfw, *images):
    """The settings of a controller that is gone (its CHAP secret among them) are deleted the first time the
    form is looked at; those of the card there is stay, and the list names that card alone."""
    gone, here = "02-00-00-00-00-99", FIRMWARE_MAC.replace(":", "-").upper()
    stale_secret = b"stalesecret12345"
    with TestNetwork("s") as network, tempfile.TemporaryDirectory() as directory:
        variables = os.path.join(directory, "vars")
        write_variables(variables, [
            (LIST_GUID, "iSCSIDeviceList", bytes([2]) + nic_entry(gone.replace("-", ":")) + nic_entry(FIRMWARE_MAC)),
            (SESSION_GUID, gone, bytes(259)), (CHAP_GUID, gone, b"\1probe".ljust(128, b"\0") + stale_secret.ljust(161, b"\0")),
            (SESSION_GUID, here, bytes(259))])
        form_session(network, hostfw, images, directory, OPEN_FORM)
        kept = read_variables(variables)
        with open(variables, "rb") as file:
            expect(stale_secret not in file.read(), "the gone card's secret is still stored")
    expect((SESSION_GUID, gone) not in kept and (CHAP_GUID, gone) not in kept, "the gone card's settings stayed")
    expect((SESSION_GUID, here) in kept, "the card's own settings were deleted")
    expect(kept.get((LIST_GUID, "iSCSIDeviceList")) == bytes([1]) + nic_entry(FIRMWARE_MAC),
           f"the list is {kept.get((LIST_GUID, 'iSCSIDeviceList'))}")


def case_dhcp(hostfw, *images):
    """Addresses and target from dnsmasq: the port's form asks for both by DHCP, and after a reboot the session
    logs in to the target of the root path (option 17, its name holding a ':'), the lease's address, the DNS
    server and the DHCP server in the boot table."""
    root_path = f"iscsi:{PEER_IP}::3260:1:{TARGET}"
    with TestNetwork("d", dhcp_options=[f"17,{root_path}", f"6,{PEER_IP}"]) as network, \
            tempfile.TemporaryDirectory() as directory:
        target = Target(network, make_backing(directory))
        try:
            rows = form_session(network, hostfw, images, directory,
                                OPEN_FORM + field("iqn.2026-12.test:probe") + TO_PORT +
                                " {down} {down} " + SAVE_WITHOUT_CHAP)
            expect(any(row.startswith("   Get target info via DHCP   [X]") for row in rows), "DHCP was not asked for",
                   rows)
            lines, tables = dump_tables(network, hostfw, images, os.path.join(directory, "vars"))
        finally:
            target.close()
    expect(any("Scsiwire: logged in to " + TARGET in line for line in lines), "no login to the root path's target",
           lines)
    expect("iBFT" in tables, "no iBFT", lines)
    session = ibft.decode(tables["iBFT"])["sessions"][0]
    nic, disk = session["nic"], session["target"]
    expect(nic["origin"] == 3 and nic["ip"].startswith("10.251.0.1") and nic["prefix"] == 24 and
           nic["dns"][0] == PEER_IP and nic["dhcp"] == PEER_IP, f"NIC {nic}")
    expect((disk["ip"], disk["port"], disk["lun"], disk["name"]) == (PEER_IP, 3260, bytes([0, 1, 0, 0, 0, 0, 0, 0]),
                                                                     TARGET), f"target {disk}")


def against_fake(hostfw, images, mode, options=()):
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
    return lines, heard


def hostile(hostfw, images, mode, logs_in=True, options=()):
    """The probe against a fake target that sends a hostile PDU in MODE; hostfw's lines."""
    lines, heard = against_fake(hostfw, images, mode, options)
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

def case_redirect(hostfw, *images):
    """A target that redirects the login is left for the first usable TargetAddress it names, and the login
    there succeeds; one that redirects again is left after that one further attempt."""
    lines, heard = against_fake(hostfw, images, "redirect")
    expect(heard.count("sent redirect to 3261") == 1 and "connection on 3261" in heard,
           "the initiator did not follow the redirection", [heard])
    expect(any(f"Scsiwire: login: redirected to {PEER_IP} port 3261" in line for line in lines) and
           any("iscsi: ready: Success" in line for line in lines), "no login at the new address", lines)
    lines, heard = against_fake(hostfw, images, "redirect-loop")
    expect(heard.count("sent redirect") == 2 and heard.count("connection on") == 2,
           "the redirections were not bounded to one further login", [heard])
    expect(any("iscsi: pass-thru: Not Found" in line for line in lines), "a disk was published", lines)


if __name__ == "__main__":
    globals()["case_" + sys.argv[1]](sys.argv[2], *sys.argv[3:])
