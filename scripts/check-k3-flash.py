#!/usr/bin/env python3
"""Checks a flash dump of a virtual K3 (the simulator's "dump" command) against what an update
should have left: the information sector's version and validity mark, and the firmware image at
the address the sector names, followed by its end mark.

Usage: check-k3-flash.py DUMP [--version X.Y.Z] [--firmware FILE] [--boot-mode N]
Prints one line per check and exits 1 when any of them fails.
"""

import argparse
import struct
import sys

FLASH_BASE = 0x08000000
INFO = 0x4000          # information sector, offset in the dump
VALIDITY_MARK = 0xAA55
FIRMWARE_END_MARK = 0xAA55


def read_info(flash):
    info = flash[INFO:INFO + 0x4000]
    if len(info) < 0x4000:
        raise ValueError("dump is shorter than the information sector")
    version = "%d.%d.%d" % (info[1], info[2], info[3])
    address, size = struct.unpack_from("<II", info, 4)
    validity, = struct.unpack_from("<H", info, 0x40)
    return {"version": version, "address": address, "size": size, "validity": validity, "boot_mode": info[0x82]}


def check(flash, version=None, firmware=None, boot_mode=None):
    """Returns a list of (ok, text) pairs."""
    results = []
    info = read_info(flash)
    results.append((info["validity"] == VALIDITY_MARK,
                    "information sector valid (mark 0x%04X)" % info["validity"]))
    if version is not None:
        results.append((info["version"] == version,
                        "version %s (expected %s)" % (info["version"], version)))
    if boot_mode is not None:
        results.append((info["boot_mode"] == boot_mode,
                        "boot mode %d (expected %d)" % (info["boot_mode"], boot_mode)))
    if firmware is not None:
        offset = info["address"] - FLASH_BASE
        inside = 0 <= offset and offset + len(firmware) + 2 <= len(flash)
        stored = flash[offset:offset + len(firmware)] if inside else b""
        results.append((info["size"] == len(firmware),
                        "firmware size %d recorded (file has %d)" % (info["size"], len(firmware))))
        results.append((stored == firmware,
                        "firmware at 0x%08X equals the %d-byte file" % (info["address"], len(firmware))))
        end = struct.unpack_from("<H", flash, offset + len(firmware))[0] if inside else None
        results.append((end == FIRMWARE_END_MARK,
                        "end mark after the firmware (%s)" % ("0x%04X" % end if end is not None else "outside flash")))
    return results


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dump")
    parser.add_argument("--version")
    parser.add_argument("--firmware", help="firmware file that should be in flash")
    parser.add_argument("--boot-mode", type=int)
    args = parser.parse_args(argv)
    with open(args.dump, "rb") as f:
        flash = f.read()
    firmware = None
    if args.firmware:
        with open(args.firmware, "rb") as f:
            firmware = f.read()
    try:
        results = check(flash, args.version, firmware, args.boot_mode)
    except ValueError as e:
        print("FAIL", e)
        return 1
    for ok, text in results:
        print("ok  " if ok else "FAIL", text)
    return 0 if all(ok for ok, _ in results) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
