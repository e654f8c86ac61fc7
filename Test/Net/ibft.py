"""A decoder of the iSCSI boot firmware table written from the format's published layout, independent of the
firmware's code, and iasl's reading of the same bytes: iasl -d knows no iBFT (and refuses its lower-case
signature), so it is handed a copy named IBFT, with the checksum moved to keep its verdict; its header fields
and its raw dump are what the decoder reads."""

import ipaddress
import os
import re
import struct
import subprocess
import tempfile

BANNER = re.compile(r"^ -+ (\S{4}) Table -+$")
DUMP = re.compile(r"^([0-9A-F]{8}) : ((?:[0-9A-F]{2}(?: - | ))+)")
RAW = re.compile(r"^\s+([0-9A-F]{4}): ((?:[0-9A-F]{2} ){1,16})")
FIELD = re.compile(r"^\[[0-9A-F]{3}h \d{4} +\d+\] +(.+?) : (.*)$")


def dumped_tables(lines):
    """The bytes of each table acpiview dumps, by signature, and its checksum verdict under SIG.checksum."""
    tables, signature = {}, None
    for line in lines:
        match = BANNER.match(line)
        if match:
            signature = match.group(1)
            tables[signature] = b""
            continue
        match = DUMP.match(line)
        if match and signature is not None and int(match.group(1), 16) == len(tables[signature]):
            tables[signature] += bytes.fromhex(match.group(2).replace("-", ""))
        elif line.startswith("Table Checksum : ") and signature is not None:
            tables[signature + ".checksum"] = line.split(": ", 1)[1]
            signature = None
    return tables


def iasl(table):
    """iasl's header fields, its checksum complaint if any, and the bytes of its raw dump."""
    copy = bytearray(table)
    copy[0:1] = b"I"
    copy[9] = (copy[9] + ord("i") - ord("I")) & 0xFF
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "ibft.dat")
        with open(path, "wb") as file:
            file.write(copy)
        subprocess.run(["iasl", "-d", path], cwd=directory, capture_output=True, check=True, timeout=30)
        with open(os.path.join(directory, "ibft.dsl")) as file:
            text = file.read()
    fields, raw = {}, bytearray()
    for line in text.splitlines():
        match = FIELD.match(line)
        if match:
            fields[match.group(1).strip()] = match.group(2).strip()
        match = RAW.match(line)
        if match and int(match.group(1), 16) == len(raw):
            raw += bytes.fromhex(match.group(2))
    raw[0:1] = b"i"
    raw[9] = table[9]
    return fields, "Incorrect checksum" in text, bytes(raw)


def u16(data, offset):
    return struct.unpack_from("<H", data, offset)[0]


def mapped(data, offset):
    """An IPv4-mapped address field as dotted text; anything else as the IPv6 text."""
    address = ipaddress.IPv6Address(data[offset:offset + 16])
    return str(address.ipv4_mapped) if address.ipv4_mapped else str(address)


def string(data, offset):
    length, at = u16(data, offset), u16(data, offset + 2)
    if length == 0:
        return None
    assert data[at + length] == 0, f"no NUL after the string at {at}"
    return data[at:at + length].decode()


def structure(data, offset, kind, length):
    assert data[offset] == kind, f"structure {kind} expected at {offset}, found {data[offset]}"
    assert u16(data, offset + 2) == length, f"structure {kind} at {offset} is {u16(data, offset + 2)} bytes long"
    return {"index": data[offset + 4], "flags": data[offset + 5]}


def decode(data):
    """The table's initiator and its sessions (NIC and target), as dictionaries."""
    assert data[0:4] == b"iBFT" and struct.unpack_from("<I", data, 4)[0] == len(data), "not an iBFT"
    assert sum(data) % 256 == 0, "the checksum is wrong"
    control = 48
    control_length = u16(data, control + 2)
    structure(data, control, 1, control_length)
    initiator = u16(data, control + 8)
    result = {"oem": data[10:16], "oem_table": data[16:24], "control_length": control_length,
              "initiator_offset": initiator, "initiator": structure(data, initiator, 2, 74), "sessions": []}
    result["initiator"]["name"] = string(data, initiator + 70)
    for pair in range((control_length - 10) // 4):
        nic, target = u16(data, control + 10 + 4 * pair), u16(data, control + 12 + 4 * pair)
        if nic == 0 or target == 0:
            continue
        session = {"nic": structure(data, nic, 3, 102), "target": structure(data, target, 4, 54)}
        session["nic"].update(ip=mapped(data, nic + 6), prefix=data[nic + 22], origin=data[nic + 23],
                              gateway=mapped(data, nic + 24), dns=(mapped(data, nic + 40), mapped(data, nic + 56)),
                              dhcp=mapped(data, nic + 72), vlan=u16(data, nic + 88),
                              mac=":".join(f"{b:02x}" for b in data[nic + 90:nic + 96]))
        session["target"].update(ip=mapped(data, target + 6), port=u16(data, target + 22),
                                 lun=data[target + 24:target + 32], chap=data[target + 32], nic=data[target + 33],
                                 name=string(data, target + 34), chap_name=string(data, target + 38),
                                 chap_secret=string(data, target + 42), reverse_name=string(data, target + 46),
                                 reverse_secret=string(data, target + 50))
        result["sessions"].append(session)
    return result
