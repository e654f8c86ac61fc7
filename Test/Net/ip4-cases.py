"""The IPv4 driver in hostfw against the Linux kernel: ip4-cases.py CASE HOSTFW IPVANE IP4PROBE."""

import os
import subprocess
import sys
import tempfile
import time

from netns import FIRMWARE_MAC, PEER_IP, STATION_IP, TAP, TestNetwork, run


def expect(condition, message, lines=()):
    if not condition:
        print("\n".join(lines))
        raise SystemExit(f"FAIL: {message}")


def received(output):
    """The packets received of a Linux ping's summary."""
    for line in output.splitlines():
        if "packets transmitted" in line:
            return int(line.split(",")[1].split()[0])
    return -1


def case_ping(hostfw, ipvane, probe):
    """Pings both ways, whole and in fragments (3000 bytes need three, 65000 bytes forty-five)."""
    with TestNetwork("p") as network:
        for size in ("56", "3000"):
            firmware = network.hostfw(hostfw, "--driver", ipvane, probe, STATION_IP, "255.255.255.0", PEER_IP, "3",
                                      size, "10")
            expect(firmware.wait_for("ip4: serving", 30) is not None, "the probe did not come up", firmware.lines)
            answers = {}
            for kernel_size in ("56", "3000", "65000"):
                answers[kernel_size] = network.exec("ping", "-c", "2", "-W", "2", "-s", kernel_size, STATION_IP,
                                                    check=False).stdout
            code, lines = firmware.finish()
            print("\n".join(lines))
            expect(code == 0, f"hostfw ended with {code}", lines)
            expect("ip4: 3 sent, 3 received" in lines, f"the peer did not answer our {size}-byte pings", lines)
            expect(f"ip4: reply 3, {int(size) + 8} bytes, ttl 64" in lines, "a reply came back changed", lines)
            for kernel_size, output in answers.items():
                print(output)
                expect(received(output) == 2, f"the kernel's {kernel_size}-byte pings went unanswered")
                expect(f"{int(kernel_size) + 8} bytes from {STATION_IP}: icmp_seq=1 ttl=64" in output,
                       f"the reply to {kernel_size} bytes is not whole")


def case_dhcp(hostfw, ipvane, probe):
    """ifconfig -s eth0 dhcp's path: the lease from dnsmasq, then pings both ways on the leased address."""
    with TestNetwork("d", dhcp_options=["3,10.251.0.1", "6,10.251.0.1"]) as network:
        firmware = network.hostfw(hostfw, "--driver", ipvane, probe, "dhcp", "255.255.255.0", PEER_IP, "2", "56",
                                  "8")
        line = firmware.wait_for("ip4: dhcp address ", 30)
        expect(line is not None, "no lease", firmware.lines)
        address = line.split()[-1]
        last = int(address.rsplit(".", 1)[1])
        expect(address.startswith("10.251.0.") and 100 <= last <= 150, f"not a lease of dnsmasq's: {address}")
        expect(firmware.wait_for("ip4: serving", 30) is not None, "the probe did not come up", firmware.lines)
        answer = network.exec("ping", "-c", "2", "-W", "2", address, check=False).stdout
        code, lines = firmware.finish()
        print("\n".join(lines))
        print(answer)
        expect(code == 0, f"hostfw ended with {code}", lines)
        for text in ("ip4: dhcp mask 255.255.255.0", "ip4: route via 10.251.0.1", "ip4: dns 10.251.0.1",
                     "ip4: 2 sent, 2 received"):
            expect(text in lines, f"no '{text}'", lines)
        expect(received(answer) == 2, "the kernel's pings of the leased address went unanswered")


def case_reboot(hostfw, ipvane, probe):
    """A static address set in one run answers in the next, from the variables file alone."""
    with TestNetwork("r") as network, tempfile.TemporaryDirectory() as directory:
        variables = os.path.join(directory, "vars")
        for station in (STATION_IP, "kept"):
            firmware = network.hostfw(hostfw, "--vars", variables, "--driver", ipvane, probe, station,
                                      "255.255.255.0", PEER_IP, "1", "56", "5")
            expect(firmware.wait_for("ip4: serving", 30) is not None, "the probe did not come up", firmware.lines)
            answer = network.exec("ping", "-c", "2", "-W", "2", STATION_IP, check=False).stdout
            code, lines = firmware.finish()
            print("\n".join(lines))
            print(answer)
            expect(code == 0 and "ip4: 1 sent, 1 received" in lines, f"{station}: the peer was not reached", lines)
            expect(received(answer) == 2, f"{station}: the kernel's pings went unanswered")


def case_fragments(hostfw, ipvane, probe):
    """Our 3000-byte echo requests on the wire: three well-formed fragments, the last piece first."""
    from scapy.all import IP, rdpcap  # python3-scapy, for /usr/bin/python3
    with TestNetwork("f") as network, tempfile.TemporaryDirectory() as directory:
        capture = os.path.join(directory, "wire.pcap")
        dump = subprocess.Popen(["ip", "netns", "exec", network.name, "tcpdump", "--immediate-mode", "-i", TAP, "-U", "-w", capture,
                                 "ether", "src", FIRMWARE_MAC, "and", "ip"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(1)
            firmware = network.hostfw(hostfw, "--driver", ipvane, probe, STATION_IP, "255.255.255.0", PEER_IP, "2",
                                      "3000", "0")
            code, lines = firmware.finish()
            print("\n".join(lines))
            expect(code == 0 and "ip4: 2 sent, 2 received" in lines, "the fragmented pings were not answered", lines)
            time.sleep(0.5)
        finally:
            dump.terminate()
            dump.wait(timeout=10)
        datagrams = {}
        for frame in rdpcap(capture):
            if IP in frame and frame[IP].proto == 1:
                datagrams.setdefault(frame[IP].id, []).append(frame[IP])
        requests = [pieces for pieces in datagrams.values() if len(pieces) > 1]
        expect(len(requests) == 2, f"expected two fragmented requests, saw {len(requests)}")
        for pieces in requests:
            layout = [(piece.frag * 8, piece.flags.MF, len(piece.payload)) for piece in pieces]
            expect(layout == [(2960, 0, 48), (1480, 1, 1480), (0, 1, 1480)], f"fragments out of shape: {layout}")
            for piece in pieces:
                recomputed = IP(bytes(piece))
                del recomputed.chksum
                expect(IP(bytes(recomputed)).chksum == piece.chksum, "a fragment's header checksum is wrong")
                expect(piece.ttl == 64 and piece.src == STATION_IP and piece.dst == PEER_IP, "a header field is wrong")


def case_ifconfig(hostfw, ipvane, shell):
    """ifconfig at the Shell: a lease from dnsmasq, a static address the kernel then pings, errors, and the
    static address listed again after a reboot from the variables file."""
    static = "10.251.0.7"
    with TestNetwork("s", dhcp_options=["3,10.251.0.1"]) as network, tempfile.TemporaryDirectory() as directory:
        variables = os.path.join(directory, "vars")
        keys = os.path.join(directory, "keys")
        with open(keys, "w") as script:
            script.write("ifconfig -s eth0 dhcp\n{pause 8000}ifconfig -l\n"
                         f"ifconfig -s eth0 static {static} 255.255.255.0 10.251.0.1\n"
                         "ifconfig\nifconfig -s eth0 static 10.251.0.8 255.255.255.0 10.251.0.0\n"
                         "ifconfig -s eth0 permanent dhcp\n{pause 6000}")
        firmware = network.hostfw(hostfw, "--vars", variables, "--keys", keys, "--driver", ipvane, shell,
                                  "-nostartup")
        expect(firmware.wait_for("permanent dhcp", 30) is not None, "the script did not run", firmware.lines)
        answer = network.exec("ping", "-c", "2", "-W", "2", static, check=False).stdout
        code, lines = firmware.finish()
        print("\n".join(lines))
        print(answer)
        expect(code == 6, f"hostfw ended with {code}, not at the end of its key script", lines)
        leased = [line for line in lines if line.startswith("ipv4 address : 10.251.0.1")]
        expect(len(leased) == 1 and 100 <= int(leased[0].rsplit(".", 1)[1]) <= 150, "no lease listed", lines)
        for text in ("policy       : dhcp", "Flags lack. Please type 'ifConfig -?' for help info.",
                     "Invalid gateway address: '10.251.0.0'", "The option 'PERMANENT' is unsupported now."):
            expect(text in lines, f"no '{text}'", lines)
        expect(received(answer) == 2, "the kernel's pings of the static address went unanswered")

        with open(keys, "w") as script:
            script.write("ifconfig -l eth0\n")
        code, lines = network.hostfw(hostfw, "--vars", variables, "--keys", keys, "--driver", ipvane, shell,
                                     "-nostartup").finish()
        print("\n".join(lines))
        for text in ("policy       : static", f"ipv4 address : {static}", "default gateway: 10.251.0.1"):
            expect(text in lines, f"after the reboot: no '{text}'", lines)


def case_shellping(hostfw, ipvane, shell):
    """ping at the Shell: replies with their times and the summary, 3000-byte requests in fragments both
    ways, a host that does not answer, argument errors, and Ctrl-C mid-run."""
    with TestNetwork("g") as network, tempfile.TemporaryDirectory() as directory:
        keys = os.path.join(directory, "keys")
        with open(keys, "w") as script:
            # Each pause outlasts its ping with room to spare: keys typed while a ping runs would be taken by it.
            script.write(f"ifconfig -s eth0 static {STATION_IP} 255.255.255.0 {PEER_IP}\n{{pause 500}}"
                         f"ping -n 3 {PEER_IP}\n{{pause 8000}}ping -n 5 -l 3000 {PEER_IP}\n{{pause 11000}}"
                         "ping -n 2 10.251.0.99\n{pause 13000}ping\nping -n 0 1.2.3.4\nping -l 32769 1.2.3.4\n"
                         f"ping -n 20 -l 100 {PEER_IP}\n{{pause 2500}}{{ctrl-c}}{{pause 500}}echo interrupted\n")
        code, lines = network.hostfw(hostfw, "--keys", keys, "--driver", ipvane, shell, "-nostartup").finish(90)
        print("\n".join(lines))
        expect(code == 6, f"hostfw ended with {code}, not at the end of its key script", lines)
        replies = [line for line in lines if line.startswith(f"16 bytes from {PEER_IP} : icmp_seq=")]
        expect(len(replies) == 3 and "ttl=64 time" in replies[0], "not three replies of the peer's", lines)
        big = [line for line in lines if line.startswith(f"3000 bytes from {PEER_IP} : icmp_seq=")]
        expect(len(big) == 5, "not five replies to the 3000-byte requests", lines)
        for text in ("3 packets transmitted, 3 received, 0% packet loss, time",
                     "5 packets transmitted, 5 received, 0% packet loss, time",
                     "Echo request sequence 1 timeout.", "Echo request sequence 2 timeout.",
                     "2 packets transmitted, 0 received, 100% packet loss, time 0ms",
                     "ping: Too few arguments.", "ping: Invalid argument - '0'", "ping: Invalid argument - '32769'"):
            expect(any(line.startswith(text) for line in lines), f"no '{text}'", lines)
        expect(sum(line.startswith("Rtt(round trip time) min=") for line in lines) == 3, "not three round-trip lines",
               lines)
        # Ctrl-C ends the run early with its summary, and the Shell goes on.
        interrupted = lines[lines.index(f"Ping {PEER_IP} 100 data bytes."):]
        summary = [line for line in interrupted if "packets transmitted" in line]
        expect(summary and 0 < int(summary[0].split()[0]) < 20 and ", 0% packet loss" in summary[0],
               "Ctrl-C did not end the ping with its summary", lines)
        expect("interrupted" in interrupted, "the Shell did not go on after Ctrl-C", lines)


def case_crafted(hostfw, ipvane, probe):
    """Crafted frames from scapy: fragments in and out of order, duplicated, overlapping or never completed, and
    broken headers. The good ones are answered whole, the bad ones dropped, and the station still answers after."""
    with TestNetwork("c") as network:
        firmware = network.hostfw(hostfw, "--driver", ipvane, probe, STATION_IP, "255.255.255.0", PEER_IP, "1", "56",
                                  "60")
        expect(firmware.wait_for("ip4: serving", 30) is not None, "the probe did not come up", firmware.lines)
        crafted = subprocess.run(["ip", "netns", "exec", network.name, "/usr/bin/python3",
                                  os.path.join(os.path.dirname(os.path.abspath(__file__)), "crafted.py"), TAP,
                                  FIRMWARE_MAC, PEER_IP, STATION_IP], capture_output=True, text=True, timeout=120)
        verdicts = crafted.stdout
        print(crafted.stderr)
        after = network.exec("ping", "-c", "2", "-W", "2", "-s", "3000", STATION_IP, check=False).stdout
        firmware.process.terminate()
        code, lines = firmware.finish()
        print(verdicts)
        print(after)
        for name in ("whole", "in order", "out of order", "duplicate", "overlapping", "options"):
            expect(f"{name}: answered" in verdicts, f"'{name}' was not answered whole", lines)
        for name in ("never completed", "bad header checksum", "header length below 20",
                     "header length past the data", "total length past the frame", "bad icmp checksum"):
            expect(f"{name}: silent" in verdicts, f"'{name}' was not dropped", lines)
        expect(received(after) == 2, "the station stopped answering after the crafted frames", lines)


class Capture:
    """tcpdump on the TAP while a test runs; its frames parsed by scapy afterwards."""

    def __init__(self, network, directory, *expression):
        self.path = os.path.join(directory, "wire.pcap")
        self.dump = subprocess.Popen(["ip", "netns", "exec", network.name, "tcpdump", "--immediate-mode", "-i", TAP, "-U",
                                      "-w", self.path, *expression], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)

    def frames(self):
        from scapy.all import rdpcap  # python3-scapy, for /usr/bin/python3
        time.sleep(0.5)
        self.dump.terminate()
        self.dump.wait(timeout=10)
        return rdpcap(self.path)


def case_groups(hostfw, ipvane, probe):
    """Two children join a group behind a Linux bridge with a multicast querier: one report on joining, a report
    within the response time of every query, the bridge's snooping table listing the group on our port, the
    kernel's datagram to the group received, and one leave when the last child goes."""
    from scapy.all import IP, Ether
    from scapy.contrib.igmp import IGMP
    group = "239.1.2.3"
    with TestNetwork("q", bridge=True) as network, tempfile.TemporaryDirectory() as directory:
        network.ip("link", "set", network.peer, "type", "bridge", "mcast_query_response_interval", "200",
                   "mcast_startup_query_interval", "100")
        capture = Capture(network, directory, "igmp", "or", "udp", "port", "5000")
        firmware = network.hostfw(hostfw, "--driver", ipvane, probe, "groups", STATION_IP, "255.255.255.0", group, "9")
        expect(firmware.wait_for("ip4: child 1 joined", 30) is not None, "the children did not join", firmware.lines)
        time.sleep(6)
        snooped = run("bridge", "-n", network.name, "mdb", "show").stdout
        network.exec("/usr/bin/python3", "-c", "import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); "
                     f"s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton('{PEER_IP}')); "
                     f"s.sendto(b'x' * 100, ('{group}', 5000))")
        code, lines = firmware.finish()
        frames = capture.frames()
    print("\n".join(lines))
    print(snooped)
    expect(code == 0, f"hostfw ended with {code}", lines)
    for text in ("ip4: child 0 joined: Success", "ip4: child 1 joined: Success", f"ip4: group datagram to {group}",
                 "ip4: group datagram of 108 bytes", "ip4: child 0 left: Success", "ip4: child 1 left: Success"):
        expect(text in lines, f"no '{text}'", lines)
    expect(f"dev {network.peer} port {TAP} grp {group}" in snooped, "the bridge did not learn the group", [snooped])
    ours = [frame for frame in frames if IGMP in frame and frame[Ether].src == FIRMWARE_MAC]
    queries = [frame for frame in frames if IGMP in frame and frame[IGMP].type == 0x11]
    reports = [frame for frame in ours if frame[IGMP].type == 0x16]
    leaves = [frame for frame in ours if frame[IGMP].type == 0x17]
    for frame in ours:
        expect(frame[IP].ttl == 1 and bytes(frame[IP].options[0]) == b"\x94\x04\x00\x00" and frame[IGMP].gaddr == group,
               f"a malformed message: {frame.summary()}")
    expect(reports and reports[0][IP].dst == group, "no report on joining")
    expect(len([frame for frame in reports if frame.time < reports[0].time + 0.5]) == 1, "two children, two reports")
    answered = [query for query in queries if reports[0].time < query.time < leaves[-1].time - 2.5] if leaves else []
    expect(answered, "the querier sent no query while the group was joined")
    for query in answered:
        expect(any(query.time < report.time <= query.time + 2.2 for report in reports),
               "a query was not answered within its response time")
    expect(len(leaves) == 1 and leaves[0][IP].dst == "224.0.0.2", f"not one leave to 224.0.0.2: {len(leaves)}")


def case_redirect(hostfw, ipvane, probe):
    """ICMP from outside: redirects crafted by scapy move the station's next hop only when they come from its current
    gateway and name a gateway on its subnet; the kernel's port-unreachable reaches the UDP child that accepts ICMP
    errors, and not the one that does not."""
    far = "10.99.0.1"
    with TestNetwork("x") as network:
        firmware = network.hostfw(hostfw, "--driver", ipvane, probe, "redirect", STATION_IP, "255.255.255.0", PEER_IP,
                                  far, "8")
        crafted = subprocess.run(["ip", "netns", "exec", network.name, "/usr/bin/python3",
                                  os.path.join(os.path.dirname(os.path.abspath(__file__)), "redirect.py"), TAP,
                                  FIRMWARE_MAC, PEER_IP, STATION_IP, far], capture_output=True, text=True, timeout=60)
        code, lines = firmware.finish()
    print("\n".join(lines))
    print(crafted.stdout, crafted.stderr)
    expect(code == 0, f"hostfw ended with {code}", lines)
    for verdict in ("first: gateway", "after the false redirects: gateway", "asked for the false gateway: no",
                    "after the redirect: new gateway"):
        expect(verdict in crafted.stdout, f"no '{verdict}'", lines)
    for text in ("ip4: child 0 heard: ICMP Error", "ip4: child 0: icmp type 3 code 3", "ip4: child 1 heard: Not Ready"):
        expect(text in lines, f"no '{text}'", lines)


def case_raw(hostfw, ipvane, probe):
    """A raw-data child's echo request goes out with the header it wrote (seen on the wire), and the kernel's reply
    reaches it and a normal ICMP child, each reading the header and data as they came."""
    from scapy.all import ICMP, IP
    with TestNetwork("w") as network, tempfile.TemporaryDirectory() as directory:
        capture = Capture(network, directory, "ether", "src", FIRMWARE_MAC, "and", "icmp")
        code, lines = network.hostfw(hostfw, "--driver", ipvane, probe, "raw", STATION_IP, "255.255.255.0",
                                     PEER_IP).finish()
        frames = capture.frames()
    print("\n".join(lines))
    expect(code == 0, f"hostfw ended with {code}", lines)
    for text in ("ip4: raw request: Success", "ip4: raw reply of 60 bytes, normal reply of 40 bytes",
                 "ip4: headers agree: yes, data agree: yes, header sum verifies"):
        expect(text in lines, f"no '{text}'", lines)
    requests = [frame[IP] for frame in frames if ICMP in frame and frame[ICMP].type == 8]
    expect(len(requests) == 1, f"not one request on the wire: {len(requests)}")
    expect(requests[0].id == 0x5151 and requests[0].ttl == 33 and requests[0].flags.DF, "the child's header was not kept")


def case_release(hostfw, ipvane, probe):
    """The card disconnected and connected again, then the DHCP4 driver unloaded, while the DHCP policy runs with no
    server to answer: the IPv4 driver lets its DHCP4 child go each time, goes on to a static address the peer
    answers on, and leaves nothing behind."""
    with TestNetwork("l") as network:
        code, lines = network.hostfw(hostfw, "--driver", ipvane, probe, "release", STATION_IP, "255.255.255.0",
                                     PEER_IP, check_leaks=True).finish()
    print("\n".join(lines))
    expect(code == 0, f"hostfw ended with {code}", lines)
    for text in ("ip4: dhcp policy: Success", "ip4: disconnect while dhcp runs: Success, connect Success",
                 "ip4: dhcp4 driver unloaded: Success", "ip4: 1 sent, 1 received"):
        expect(text in lines, f"no '{text}'", lines)


def case_timeout(hostfw, ipvane, probe):
    """A datagram whose first fragment has waited 119 s of machine time is still completed and answered; one whose
    first fragment waited 121 s was freed at its 120 s time-out, and its other fragments alone are not answered."""
    rounds = ("119", "121")
    with TestNetwork("t") as network:
        firmware = network.hostfw(hostfw, "--clock", "virtual", "--driver", ipvane, probe, "hold", STATION_IP,
                                  "255.255.255.0", *rounds)
        expect(firmware.wait_for("ip4: holding: Success", 30) is not None, "the probe did not come up", firmware.lines)
        peer = subprocess.Popen(["ip", "netns", "exec", network.name, "/usr/bin/python3",
                                 os.path.join(os.path.dirname(os.path.abspath(__file__)), "held.py"), TAP, FIRMWARE_MAC,
                                 PEER_IP, STATION_IP], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        verdicts = []
        try:
            for seconds in rounds:
                peer.stdin.write(f"first {seconds}\n")
                peer.stdin.flush()
                expect(firmware.wait_for(f"ip4: {seconds} s passed", 30) is not None, "machine time did not pass",
                       firmware.lines)
                peer.stdin.write(f"rest {seconds}\n")
                peer.stdin.flush()
                verdicts.append(peer.stdout.readline().strip())
        finally:
            peer.stdin.close()
            peer.wait(timeout=30)
        code, lines = firmware.finish()
    print("\n".join(lines))
    print(verdicts)
    expect(code == 0, f"hostfw ended with {code}", lines)
    expect(verdicts == ["119: answered", "121: silent"], f"not kept for 120 s of machine time: {verdicts}", lines)


# Into the boot menu, then the device manager, its network device list, the card and its IPv4 form.
OPEN_FORM = "{esc}{pause 1000}{down}{enter}{pause 300}{enter}{pause 300}{enter}{pause 300}{enter}{pause 300}"


def case_form(hostfw, ipvane, shell, formvista, menudeck, pcdstore, tokens):
    """The IPv4 form of the device manager: a static address without a gateway saved (its DNS server too), kept
    across a reboot and answering the kernel; a bad address refused; the form filled from what is set; DHCP."""
    static = "10.251.0.7"
    with TestNetwork("m", dhcp_options=["3,10.251.0.1"]) as network, tempfile.TemporaryDirectory() as directory:
        variables, keys, screen = (os.path.join(directory, name) for name in ("vars", "keys", "screen"))

        def menu(script):
            with open(keys, "w") as text:
                text.write(script)
            code, lines = network.hostfw(hostfw, "--vars", variables, "--keys", keys, "--clock", "virtual",
                                         "--keys-idle", "300", "--screen", screen, "--driver", formvista, "--driver",
                                         ipvane, "--menu", menudeck, "--pcdstore", f"{pcdstore},{tokens}",
                                         "--boot").finish()
            with open(screen, encoding="utf-8") as shown:
                rows = [row.rstrip() for row in shown.read().split("\n")]
            print("\n".join(lines + rows))
            expect(code == 6, f"hostfw ended with {code}, not at the end of its key script", lines)
            return rows

        def listed(after):
            with open(keys, "w") as text:
                text.write("ifconfig -l eth0\n" + after)
            return network.hostfw(hostfw, "--vars", variables, "--keys", keys, "--driver", ipvane, shell, "-nostartup")

        rows = menu(OPEN_FORM)
        expect(any(row.startswith("   Configured                 [ ]") for row in rows) and not any("Local IP Address" in row for row in rows),
               "a fresh card's form is not unconfigured", rows)
        rows = menu(OPEN_FORM + " {down}{down}{enter}" + static + "{enter}{down}{enter}255.255.255.0{enter}{down}"
                    "{enter}0.0.0.0{enter}{down}{enter}10.251.0.1{enter}{down}{enter}{pause 500}")
        expect(any(row.startswith("   Local Gateway              0.0.0.0") for row in rows), "the static settings were not typed", rows)

        firmware = listed("{pause 4000}")
        expect(firmware.wait_for("DNS server", 30) is not None, "ifconfig did not list the card", firmware.lines)
        answer = network.exec("ping", "-c", "2", "-W", "2", static, check=False).stdout
        code, lines = firmware.finish()
        print("\n".join(lines))
        print(answer)
        dns = lines.index("DNS server   :") if "DNS server   :" in lines else len(lines) - 1
        for text in ("policy       : static", f"ipv4 address : {static}", "subnet mask  : 255.255.255.0",
                     "default gateway: 0.0.0.0"):
            expect(text in lines, f"after the reboot: no '{text}'", lines)
        expect(lines[dns + 1].strip() == "10.251.0.1", "the DNS server after a form without a gateway is lost", lines)
        expect(received(answer) == 2, "the kernel's pings of the form's address went unanswered")

        rows = menu(OPEN_FORM + "{down}{down}{enter}" + "{backspace}" * 15 + "255.255.255.255{enter}")
        expect(any("Invalid IP address!" in row for row in rows), "a broadcast station address was taken", rows)

        rows = menu(OPEN_FORM)
        for text in ("   Configured                 [X]", f"   Local IP Address           {static}",
                     "   Local NetMask              255.255.255.0", "   Local DNS Servers          10.251.0.1"):
            expect(any(row.startswith(text) for row in rows), f"the form does not show '{text}'", rows)
        menu(OPEN_FORM + "{down} {down}{enter}{pause 500}")

        code, lines = listed("{pause 8000}ifconfig -l eth0\n").finish()
        print("\n".join(lines))
        leased = [line for line in lines if line.startswith("ipv4 address : 10.251.0.1")]
        expect("policy       : dhcp" in lines and leased, "the form's DHCP policy brought no lease", lines)



def case_ipsec(hostfw, ipvane, probe, espnull):
    """Pings both ways through a test-only IPsec (ESP with NULL encryption and no authentication) against scapy's
    ESP, whole and in fragments, while the kernel's unprotected ping goes unanswered."""
    with TestNetwork("s") as network:
        for size in ("56", "2000"):
            peer = network.peer_script(STATION_IP, "3", size, script="esp-peer.py")
            try:
                started = peer.stdout.readline()
                expect(started.startswith("peer: ready"), f"the ESP peer did not start: {started}")
                firmware = network.hostfw(hostfw, "--driver", ipvane, "--driver", espnull, probe, STATION_IP,
                                          "255.255.255.0", PEER_IP, "3", size, "10")
                expect(firmware.wait_for("ip4: serving", 30) is not None, "the probe did not come up", firmware.lines)
                plain = network.exec("ping", "-c", "1", "-W", "2", STATION_IP, check=False).stdout
                told, _ = peer.communicate(timeout=60)
            finally:
                if peer.poll() is None:
                    peer.kill()
                    peer.wait(timeout=10)
            code, lines = firmware.finish()
            print("\n".join(lines))
            print(told)
            print(plain)
            expect(code == 0, f"hostfw ended with {code}", lines)
            expect("ip4: 3 sent, 3 received" in lines, f"the ESP peer did not answer our {size}-byte pings", lines)
            expect(f"ip4: reply 3, {int(size) + 8} bytes, ttl 64" in lines, "a reply came back changed", lines)
            expect("peer: answered 3, 3 replies" in told, f"the {size}-byte pings did not go both ways protected")
            expect(received(plain) == 0, "an unprotected ping was answered")

if __name__ == "__main__":
    globals()["case_" + sys.argv[1]](*sys.argv[2:])
