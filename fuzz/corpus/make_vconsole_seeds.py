#!/usr/bin/env python3
# Seeds of the console's two network readers: command datagrams (first byte
# the sender: 0 loopback, 1 allowed, 2 a stranger) and console-server
# messages (4-byte time stamp, 16-bit length, text); and the same sent to
# the console's ports (first byte: 0 the command port, 1 the console
# server, 2 the ping port, 3 the command port and the server).
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def write(folder, name, data):
    os.makedirs(os.path.join(here, folder), exist_ok=True)
    with open(os.path.join(here, folder, name), "wb") as f:
        f.write(data)


datagrams = {
    "ping": b"\x00ping",
    "echo": b"\x01echo hello\nworld",
    "stranger": b"\x02ini resolution.width=1",
    "long": b"\x00" + b"x" * 300,
    "newlines": b"\x00a\nbc\n\nd\n" + b"y" * 100,
    "run": b"\x00run ../../etc/passwd",
}
for name, data in datagrams.items():
    write("vconsole_datagram", name, data)

def message(text, length=None):
    body = text.encode()
    n = len(body) if length is None else length
    return struct.pack("<iH", 1234, n) + body

write("vconsole_message", "ping", message("ping"))
write("vconsole_message", "echo", message("echo from client"))
write("vconsole_message", "short_length", message("abc", 2))
write("vconsole_message", "long_length", message("abc", 4000))
write("vconsole_message", "too_long", message("z" * 300))
write("vconsole_message", "stamp_only", struct.pack("<i", 7))

ports = {
    "udp_echo": b"\x00echo hello",
    "udp_newlines": b"\x00a\nbc\n\nd",
    "server_echo": b"\x01" + message("echo from client"),
    "server_long_length": b"\x01" + message("abc", 4000),
    "ping": b"\x02ping",
    "info": b"\x02info",
    "ping_too_long": b"\x02" + b"p" * 300,
    "both": b"\x03" + message("echo both"),
}
for name, data in ports.items():
    write("vconsole_ports", name, data)
