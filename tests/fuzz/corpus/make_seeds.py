#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets from real frames of the service port and real scenarios.

Run from anywhere: python3 tests/fuzz/corpus/make_seeds.py (rewrites the seed folders next to it)."""
import pathlib
import shutil
import struct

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


for target in ('scenario_fuzz', 'image_fuzz', 'service_reply_fuzz'):
    shutil.rmtree(here / target, ignore_errors=True)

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
