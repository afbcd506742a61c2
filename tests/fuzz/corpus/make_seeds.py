#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets from real frames of the service port and real scenarios.

Run from anywhere: python3 tests/fuzz/corpus/make_seeds.py (rewrites the seed folders next to it)."""
import pathlib
import shutil
import struct
import sys

if sys.argv[1:] in (["-h"], ["--help"]):
    print(__doc__)
    sys.exit(0)

here = pathlib.Path(__file__).resolve().parent
tree = here.parents[2]


def write(target, name, data):
    folder = here / target
    folder.mkdir(exist_ok=True)
    (folder / name).write_bytes(data)


def upload_frame(cmd, image, bag, bag_sum, data):
    body = bytes([ord(cmd), ord(image)]) + struct.pack('<HHH', bag, bag_sum, len(data)) + data
    return b'GIAP' + struct.pack('<I', sum(body) & 0xFFFFFFFF) + body


def maint_reply(cmd, data):
    return bytes([0x55, 0x7A, cmd, len(data) >> 8, len(data) & 0xFF, 0]) + data


def maint_request(cmd, record=b'', data=b''):
    block = record + data
    return bytes([0xAA, 0x75, cmd, len(block) >> 8, len(block) & 0xFF, 0]) + block + b'\x00'


def access(type_, rw, ds=b'\x00', addr=0, length=0):
    return type_ + b'\x00' + rw + ds + struct.pack('<HH', addr, length)


def line(check, *chunks):
    """An input of serial_line_fuzz: the check request's byte, then chunks (control, 16-bit length, bytes)."""
    out = bytes([check])
    for chunk in chunks:
        control, data = chunk if isinstance(chunk, tuple) else (2, chunk)
        out += bytes([control]) + struct.pack('<H', len(data)) + data
    return out


for target in ('serial_line_fuzz', 'scenario_fuzz', 'image_fuzz', 'service_reply_fuzz'):
    shutil.rmtree(here / target, ignore_errors=True)

# Serial line: the service computer's real requests in both dialects, alone and in sequences. The check byte
# picks a FRAM read (even) or an upload read-back (odd).
fram_read = maint_request(0x28, access(b'S', b'R', addr=0x10, length=4))
fram_write = maint_request(0x28, access(b'S', b'W', addr=0x20, length=4), b'\xde\xad\xbe\xef')
nor_page = maint_request(0x2A, access(b'F', b'R', b'D', addr=3))
nor_status = maint_request(0x2A, access(b'F', b'R', b'S'))
nor_program = maint_request(0x2A, access(b'F', b'W', addr=5), bytes(range(256)))
nor_erase = maint_request(0x2A, access(b'F', b'E', addr=31))
image = bytes((i * 7) & 0xFF for i in range(2048))
write('serial_line_fuzz', 'fram_read', line(0x00, fram_read))
write('serial_line_fuzz', 'fram_write_read', line(0x04, fram_write, maint_request(0x28, access(b'S', b'R', addr=0x20, length=4))))
write('serial_line_fuzz', 'nor_page', line(0x01, nor_page))
write('serial_line_fuzz', 'nor_status', line(0x02, nor_status))
write('serial_line_fuzz', 'nor_program', line(0x03, nor_program, nor_page))
write('serial_line_fuzz', 'nor_erase', line(0x7F, nor_erase, nor_status))
write('serial_line_fuzz', 'no_device', line(0x06, maint_request(0x28, access(b'I', b'R', length=16))))
write('serial_line_fuzz', 'no_action', line(0x08, maint_request(0x28, access(b'E', b'\x00'))))
write('serial_line_fuzz', 'errors', line(0x0A, bytes([0xAA, 0x75, 0x10, 0, 0, 0]), bytes([0xAA, 0x75, 0x82, 0, 0, 0]),
                                         maint_request(0x2A, access(b'X', b'R'))))
write('serial_line_fuzz', 'noise', line(0x0C, b'\x01\x02\x03', fram_read))
# Two requests 15 ms apart arrive as one frame: only the first is served.
write('serial_line_fuzz', 'joined', line(0x0E, (1, fram_read), nor_status))
write('serial_line_fuzz', 'split_request', line(0x10, (0, fram_read[:5]), (1, fram_read[5:9]), fram_read[9:]))
write('serial_line_fuzz', 'overlong', line(0x12, maint_request(0x28, access(b'S', b'W', length=256), bytes(2200))))
write('serial_line_fuzz', 'handshake', line(0x05, upload_frame('1', '1', 0, 0, b''), upload_frame('2', '1', 0, 0, b'')))
write('serial_line_fuzz', 'upload', line(0x01, upload_frame('1', '2', 0, 0, b''), upload_frame('2', '2', 0, 0, b''),
                                         upload_frame('3', '2', 1, 2, image[:1024]),
                                         upload_frame('3', '2', 2, 2, image[1024:])))
write('serial_line_fuzz', 'upload_area1', line(0x03, upload_frame('1', '1', 0, 0, b''), upload_frame('2', '1', 0, 0, b''),
                                               upload_frame('3', '1', 2, 3, image[:1024]), upload_frame('4', '1', 2, 3, b'')))
write('serial_line_fuzz', 'read_back', line(0x07, upload_frame('4', '1', 1, 0, b'')))
write('serial_line_fuzz', 'upload_refused', line(0x09, upload_frame('5', '1', 0, 0, b''), upload_frame('3', '3', 1, 1, b'')))
bad_sum = bytearray(upload_frame('1', '1', 0, 0, b''))
bad_sum[4] ^= 1
write('serial_line_fuzz', 'bad_sum', line(0x0B, bytes(bad_sum), upload_frame('1', '1', 0, 0, b'')[:12]))

# Scenarios: the tour and every word of the T60 board and the runner.
write('scenario_fuzz', 'tour.txt', (tree / 'scenarios' / 'tour.txt').read_bytes())
write('scenario_fuzz', 'words.txt', b'''0    press POWER        # keys
1    release POWER
+2   tap NEXT 0.3
5    charger on
6    battery 3600
7    temperature -5
8    serial AA 75 01 00
9    supply off
9.5  supply on
20   stop
''')
# Times past the end of virtual time (once a fault of the parser).
write('scenario_fuzz', 'huge_times.txt', b'1e300 stop\n9e8 stop\n+2e8 stop\n1 tap NEXT 7.7e50\n')

# Image files: the control byte (bit 0 FRAM, bit 1 stretched to the chip's size), then the contents.
write('image_fuzz', 'nor_short', b'\x00' + bytes(range(16)))
write('image_fuzz', 'nor_whole', b'\x02' + b'\xff' * 64)
write('image_fuzz', 'fram_short', b'\x01' + b'\xde\xad\xbe\xef')
write('image_fuzz', 'fram_whole', b'\x03' + bytes(range(32)))

# Replies: the control byte (which request; see the target), then what the unit sent.
start = b'T60 start\r\n'
write('service_reply_fuzz', 'fram_read', b'\x00' + start + maint_reply(0x28, b'\xde\xad\xbe\xef'))
write('service_reply_fuzz', 'nor_status', b'\x02' + maint_reply(0x2A, b'\x00\xef\x40\x15\x00'))
write('service_reply_fuzz', 'nor_page', b'\x03' + maint_reply(0x2A, bytes(range(256))))
write('service_reply_fuzz', 'error_fa', b'\x04' + bytes([0x55, 0x7A, 0xFA, 0x00, 0xD5]))
write('service_reply_fuzz', 'error_fb', b'\x05' + bytes([0x55, 0x7A, 0xFB, 0x00, 0xD4]))
write('service_reply_fuzz', 'handshake', b'\x00' + upload_frame('1', '1', 0, 0, b'T60_APP V1.00 2026-01-01'.ljust(28, b'\0')))
write('service_reply_fuzz', 'store_ok', b'\x20' + upload_frame('3', '1', 0x20, 0, b'OK'))
write('service_reply_fuzz', 'store_er', b'\x28' + upload_frame('3', '2', 0x28, 0, b'ER'))
write('service_reply_fuzz', 'read_back', b'\x30' + upload_frame('4', '1', 0x30, 0, bytes(i & 0xFF for i in range(1024))))
