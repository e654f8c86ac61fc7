"""The VLAN form of Vlanset in hostfw, typed through drvcfg -s in key-script sessions on a card in a test namespace:
VLANs added, refused and removed, their handles and interfaces in dh and ifconfig -l, their tagged frames seen on
the Linux side of the TAP, and the setting kept across a reboot.

usage: vlan-form.py HOSTFW SHELL FORMVISTA VLANSET IPVANE PROBE"""

import os
import struct
import subprocess
import sys
import tempfile
import time
import uuid
import zlib

import netns

ENTER_FORM = "drvcfg -s{enter}{enter}"
LEAVE_FORM = "{esc}{esc}"


def add(vlan, priority=0):
    """From VLAN ID in the configuration form: the id, the priority, Add VLAN, and back to VLAN ID."""
    return f"{{enter}}{vlan}{{enter}}{{down}}{{enter}}{priority}{{enter}}{{down}}{{enter}}{{up}}{{up}}"


# The managed network keeps a card's VLANs in a variable named by its MAC address: {id, priority, 0} records.
VLAN_VARIABLE = uuid.UUID("2b6e84c1-5d0f-4e9a-931c-7a440ed26b18").bytes_le
FIRMWARE_MAC_NAME = netns.FIRMWARE_MAC.replace(":", "").upper()


def seed_vlans(path, vlans):
    """A variables file of hostfw's layout holding the card's VLAN list alone."""
    name = FIRMWARE_MAC_NAME.encode("utf-16-le") + b"\0\0"
    data = b"".join(struct.pack("<HBB", vlan, 0, 0) for vlan in vlans)
    body = b"VYXVARS1" + struct.pack("<I", 1) + VLAN_VARIABLE + struct.pack("<III", 3, len(name), len(data))
    body += name + data
    with open(path, "wb") as out:
        out.write(body + struct.pack("<I", zlib.crc32(body)))


class Session:
    def __init__(self, net, tools, store, ipv4=True):
        self.net, self.tools, self.store, self.ipv4 = net, tools, store, ipv4

    def run(self, keys):
        """One boot with the key script; the console text and the final screen's rows."""
        script, screen = os.path.join(self.store, "keys"), os.path.join(self.store, "screen")
        with open(script, "w", encoding="utf-8") as out:
            out.write(keys)
        command = ["ip", "netns", "exec", self.net.name, self.tools["hostfw"], "--nic", f"tap={netns.TAP}",
                   "--keys", script, "--keys-idle", "1500", "--screen", screen,
                   "--vars", os.path.join(self.store, "vars"), "--driver", self.tools["formvista"],
                   "--driver", self.tools["vlanset"]]
        command += ["--driver", self.tools["ipvane"]] if self.ipv4 else []
        command += [self.tools["shell"], "-nostartup"]
        done = subprocess.run(command, capture_output=True, text=True, timeout=90)
        with open(screen, encoding="utf-8") as shown:
            rows = shown.read().split("\n--\n")[0]
        return done.stdout + done.stderr, rows


failures = []

PROBE_LINES = [
    "vlanprobe: binding version A",
    "vlanprobe: second start: Already started",
    "vlanprobe: stop two children: Device Error",
    "vlanprobe: stop another child: Device Error",
    "vlanprobe: help VLAN Configuration (MAC:" + netns.FIRMWARE_MAC.replace(":", "").upper() + ")",
    "vlanprobe: extract all: Success, progress none, 104 bytes",
    "vlanprobe: route other: Not Found, progress at start",
    "vlanprobe: retrieve: Unsupported",
    "vlanprobe: form open: Success",
    "vlanprobe: disconnect: Success",
    "vlanprobe: after disconnect: tag Unsupported, form Invalid Parameter",
    "vlanprobe: reconnect: Success",
    "vlanprobe: started again: Success",
    "vlanprobe: unload: Success",
    "vlanprobe: after unload: tag Unsupported, binding Invalid Parameter",
]


def check(name, condition, detail):
    if not condition:
        failures.append(f"{name}: {detail}")


def tagged_frames(net, session, keys, vid):
    """The frames tagged with vid that the peer's side of the TAP saw while the session ran."""
    dump = subprocess.Popen(["ip", "netns", "exec", net.name, "tcpdump", "-l", "-e", "-n", "-i", netns.TAP,
                             "vlan", str(vid)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        time.sleep(1.0)
        text, rows = session.run(keys)
        time.sleep(0.5)
    finally:
        dump.terminate()
        seen = dump.communicate(timeout=10)[0]
    return text, rows, [line for line in seen.splitlines() if netns.FIRMWARE_MAC in line]


def main():
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    tools = dict(zip(("hostfw", "shell", "formvista", "vlanset", "ipvane", "probe"), sys.argv[1:]))
    with netns.TestNetwork("v", vlans=(10,)) as net, tempfile.TemporaryDirectory() as store:
        session = Session(net, tools, store)

        # VLAN 10 and 20 through the form: listed there, new handles in dh, new interfaces in ifconfig -l.
        text, rows = session.run(ENTER_FORM + add(10, 3) + add(20) + "{pause 500}")
        check("add", "  VLAN ID:  10, Priority:3" in rows and "  VLAN ID:  20, Priority:0" in rows, rows)
        text, rows = session.run("dh{enter}ifconfig -l{enter}")
        check("dh", "/Vlan(10))" in text and "/Vlan(20))" in text, text)
        check("ifconfig -l", "name         : eth1" in text and "name         : eth2" in text, text)

        # A ping on VLAN 10's interface goes out tagged and is answered there: by the kernel's sub-interface, or
        # where the kernel has no 802.1Q by a tagged host of the test's own on the TAP.
        peer = None if net.kernel_vlans else net.peer_script("vlan-echo", netns.TAP, "10", "10.251.10.1", "15")
        try:
            text, rows, seen = tagged_frames(net, session, "ifconfig -s eth1 static 10.251.10.2 255.255.255.0 "
                                             "10.251.10.1{enter}ping -n 2 10.251.10.1{enter}{pause 3000}", 10)
        finally:
            answered = peer.communicate(timeout=30)[0] if peer is not None else ""
        check("tagged frames", any("vlan 10" in line for line in seen), f"{seen}\n{text}")
        check("ping", "2 packets transmitted, 2 received, 0% packet loss" in text, f"{answered}\n{text}")

        # Refusals: the reserved id 0 in a pop-up; an id past 4094 cannot be typed; a known id is updated instead.
        text, rows = session.run(ENTER_FORM + "{enter}0{enter}{down}{down}{enter}")
        check("id 0", "VLAN ID 0 is reserved: a VLAN ID is from 1 to 4094." in rows, rows)
        text, rows = session.run(ENTER_FORM + "{enter}5000")
        check("id 5000", "[500]" in rows, rows)
        text, rows = session.run(ENTER_FORM + add(20, 5) + "{pause 500}")
        check("update", "  VLAN ID:  20, Priority:5" in rows and rows.count("VLAN ID:  20") == 1, rows)

        # VLAN 10 selected, but the form left (its change saved) without Remove VLAN: nothing removed, nothing
        # selected when the form opens again.
        text, rows = session.run(ENTER_FORM + "{down}{down}{down}{enter}{esc}{pause 300}{esc}{pause 300}Y{pause 300}" +
                                 ENTER_FORM + "{pause 500}")
        check("left unremoved", "  VLAN ID:  10, Priority:3 [ ]" in rows and "  VLAN ID:  20, Priority:5 [ ]" in rows,
              rows)

        # VLAN 10 selected and removed: gone from the list and from dh.
        text, rows = session.run(ENTER_FORM + "{down}{down}{down}{enter}{down}{down}{enter}{pause 500}")
        check("remove", "VLAN ID:  10" not in rows and "  VLAN ID:  20, Priority:5" in rows, rows)
        text, rows = session.run("dh{enter}")
        check("removed handle", "/Vlan(10))" not in text and "/Vlan(20))" in text, text)

        # The next boot has VLAN 20 alone.
        text, rows = session.run(ENTER_FORM + "{pause 500}")
        check("reboot", "VLAN ID:  10" not in rows and "  VLAN ID:  20, Priority:5" in rows, rows)

    # With 120 VLANs on the card (more than the form lists) a new one is refused, a listed one still updated.
    with netns.TestNetwork("m") as net, tempfile.TemporaryDirectory() as store:
        seed_vlans(os.path.join(store, "vars"), range(1, 121))
        session = Session(net, tools, store, ipv4=False)
        text, rows = session.run(ENTER_FORM + add(500))
        check("too many", "Too many VLANs: the form lists at most 100." in rows, rows)
        text, rows = session.run(ENTER_FORM + add(1, 6) + "{pause 500}")
        check("update at the limit", "  VLAN ID:   1, Priority:6" in rows and "Too many" not in rows, rows)

    # The driver model and the storage's answers, from a probe on the started card.
    with netns.TestNetwork("p") as net:
        code, lines = net.hostfw(tools["hostfw"], "--clock", "virtual", "--driver", tools["vlanset"],
                                 tools["probe"]).finish(60)
        check("probe", code == 0 and [line for line in lines if line.startswith("vlanprobe:")] == PROBE_LINES,
              f"status {code}\n" + "\n".join(lines))

    for failure in failures:
        print("FAIL", failure)
    sys.exit(1 if failures else 0)


main()
