"""A scripted iSCSI target for the initiator's negative paths: fake-target.py ADDRESS PORT MODE. It logs
every initiator in without authentication, answers TEST UNIT READY, and answers every other command as
MODE says: "wrap" sends Data-In whose offset plus length wraps 32 bits, "r2t" an R2T whose range wraps,
"oversize" a data segment longer than the initiator accepts; "digest" and "digests" answer the login's
HeaderDigest with CRC32 and with a list; "media" serves a write-protected removable disk of 2048 blocks that
reports a reset at its first TEST UNIT READY and, at the first read of block 100, a medium changed to one of
4096 blocks; "redirect" sends a login on PORT to PORT + 1 (after items that name no usable address), where it is
let in, and "redirect-loop" sends it back from there too. It serves at most a few connections and stops after a
minute."""

import select
import socket
import struct
import sys


def receive(connection, length):
    data = b""
    while len(data) < length:
        chunk = connection.recv(length - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def pdu(connection):
    header = receive(connection, 48)
    length = int.from_bytes(header[5:8], "big")
    data = receive(connection, header[4] * 4 + (length + 3) // 4 * 4)
    return header, data[header[4] * 4:][:length]


def send(connection, header, data=b""):
    header = bytearray(header)
    header[5:8] = len(data).to_bytes(3, "big")
    connection.sendall(bytes(header) + data + b"\0" * (-len(data) % 4))


def sense(key, code):
    """Fixed-format sense data with its length, as a SCSI Response carries it."""
    data = bytearray(18)
    data[0], data[2], data[7], data[12] = 0x70, key, 10, code
    return len(data).to_bytes(2, "big") + bytes(data)


class Disk:
    """The "media" mode's disk: its answer to each command, as (status, data) with data to read or sense."""

    def __init__(self):
        self.blocks = 2048
        self.reset_reported = False
        self.changed = False

    def answer(self, cdb):
        operation = cdb[0]
        if operation == 0x00:  # TEST UNIT READY
            if not self.reset_reported:
                self.reset_reported = True
                return 2, sense(6, 0x29)  # power on or reset
            return 0, b""
        if operation == 0x12:  # INQUIRY: a removable direct-access device
            data = bytes([0, 0x80, 5, 2, 31, 0, 0, 0]) + b"FAKE    MEDIA CHANGE    0001"
            return 0, data[:cdb[4]]
        if operation == 0x25:  # READ CAPACITY(10)
            return 0, struct.pack(">II", self.blocks - 1, 512)
        if operation == 0x1A:  # MODE SENSE(6): write-protected
            return 0, bytes([3, 0, 0x80, 0])[:cdb[4]]
        if operation == 0x28:  # READ(10)
            lba, count = struct.unpack(">I", cdb[2:6])[0], struct.unpack(">H", cdb[7:9])[0]
            if lba == 100 and not self.changed:
                self.changed, self.blocks = True, 4096
                return 2, sense(6, 0x28)  # not ready to ready: the medium may have changed
            return 0, bytes((lba + index // 512 + index) & 0xFF for index in range(count * 512))
        return 2, sense(5, 0x20)  # invalid command operation code


def respond(connection, itt, stat_sn, cmd_sn, status, data, read):
    """Read data goes in Data-In PDUs with the status in the last; sense data in a SCSI Response."""
    answer = bytearray(48)
    answer[16:20] = itt
    struct.pack_into(">III", answer, 24, stat_sn, cmd_sn + 1, cmd_sn + 16)
    if status == 0 and read and data:
        answer[0], answer[1] = 0x25, 0x81
        send(connection, answer, data)
        return
    answer[0], answer[1], answer[3] = 0x21, 0x80, status
    send(connection, answer, data if status != 0 else b"")


def redirection(header, address, port):
    """A login answer of status class 1 that names the other port, after values the initiator must pass over."""
    answer = bytearray(48)
    answer[0], answer[1] = 0x23, header[1] & 0x0C
    answer[8:14], answer[16:20] = header[8:14], header[16:20]
    answer[36], answer[37] = 1, 1  # target moved temporarily
    keys = f"TargetAddress=disk.example:{port}\0TargetAddress={address},1\0TargetAddress={address}:{port},1\0"
    print(f"sent redirect to {port}", flush=True)
    return answer, keys.encode()


def serve(connection, mode, redirect_to=None):
    stat_sn = 0
    disk = Disk()
    while True:
        header, data = pdu(connection)
        opcode = header[0] & 0x3F
        itt = header[16:20]
        cmd_sn = int.from_bytes(header[24:28], "big")
        if opcode == 0x03 and redirect_to is not None:
            send(connection, *redirection(header, *redirect_to))
            return
        if opcode == 0x03:  # login: always on, without digests unless the mode asks for them
            stage, next_stage = (header[1] >> 2) & 3, header[1] & 3
            keys = b"AuthMethod=None\0" if stage == 0 else b"HeaderDigest=None\0DataDigest=None\0"
            if stage != 0 and mode in ("digest", "digests"):
                keys = b"HeaderDigest=" + (b"CRC32" if mode == "digest" else b"None,CRC32") + b"\0DataDigest=None\0"
                print(f"sent {mode}", flush=True)
            answer = bytearray(48)
            answer[0], answer[1] = 0x23, 0x80 | stage << 2 | next_stage
            answer[8:14], answer[14:16] = header[8:14], b"\0\1"
            answer[16:20] = itt
            struct.pack_into(">III", answer, 24, stat_sn, cmd_sn, cmd_sn + 16)
            stat_sn += 1
            send(connection, answer, keys)
        elif opcode == 0x01 and mode == "media":
            status, data = disk.answer(header[32:48])
            respond(connection, itt, stat_sn, cmd_sn, status, data, read=(header[1] & 0x40) != 0)
            stat_sn += 1
            if status != 0:
                print(f"sent {mode} sense {data[4]:x}/{data[14]:x}", flush=True)
        elif opcode == 0x01 and header[32] == 0x00:  # TEST UNIT READY: good status
            answer = bytearray(48)
            answer[0], answer[1] = 0x21, 0x80
            answer[16:20] = itt
            struct.pack_into(">III", answer, 24, stat_sn, cmd_sn + 1, cmd_sn + 16)
            stat_sn += 1
            send(connection, answer)
        elif opcode == 0x01:
            answer = bytearray(48)
            answer[0], answer[1] = 0x25, 0x81
            answer[16:20] = itt
            struct.pack_into(">III", answer, 24, stat_sn, cmd_sn + 1, cmd_sn + 16)
            print(f"sent {mode}", flush=True)  # the initiator may reset the connection before all is sent
            if mode == "r2t":
                answer[0], answer[1] = 0x31, 0x80
                struct.pack_into(">II", answer, 40, 0xFFFFFF00, 512)  # the range wraps to 256
                send(connection, answer)
            elif mode == "wrap":
                struct.pack_into(">I", answer, 40, 0xFFFFFF00)  # offset + 512 bytes wraps to 256
                send(connection, answer, b"\xAA" * 512)
            else:
                send(connection, answer, b"\xAA" * 0x100000)


def listener(address, port):
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((address, port))
    server.listen(2)
    return server


def main(address, port, mode):
    port = int(port)
    servers = {listener(address, port): port}
    if mode.startswith("redirect"):
        servers[listener(address, port + 1)] = port + 1
    print("listening", flush=True)
    for _ in range(4):
        ready, _, _ = select.select(list(servers), [], [], 60)
        if not ready:
            return
        connection, _ = ready[0].accept()
        at = servers[ready[0]]
        print(f"connection on {at}", flush=True)
        redirect_to = None
        if mode == "redirect-loop" or (mode == "redirect" and at == port):
            redirect_to = (address, port + 1 if at == port else port)
        connection.settimeout(30)
        try:
            serve(connection, mode, redirect_to)
        except (EOFError, ConnectionError, socket.timeout):
            pass
        connection.close()


if __name__ == "__main__":
    main(*sys.argv[1:])
