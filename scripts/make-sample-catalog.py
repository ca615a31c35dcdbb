#!/usr/bin/env python3
"""Writes a sample firmware store: a catalog "index.json" and the K3 firmware files it lists.

The output folder is laid out as the store keeps objects (key = path below the folder), so it
can seed the local S3 server directly:

    <out>/<store dir>/index.json
    <out>/<store dir>/K3_v<version>.bin

Firmware bytes are derived from the version alone, so every run gives identical files and
checksums. Usage: make-sample-catalog.py --out DIR [--store-dir firmware]
"""

import argparse
import hashlib
import json
import os
import sys

# Newest first: the catalog's array order is the order the version list shows.
SAMPLES = {
    "K3": [
        ("5.6.1", 61440, "Faster reconnection after sleep;Rumble strength follows the console setting"),
        ("5.5.2", 49152, "New flash layout;;Macro slots kept across updates"),
        ("5.4.9", 40960, "Last release in the old flash layout"),
    ],
}

DATETIME = "2026-01-15 10:30:00"


def firmware_bytes(model, version, size):
    """A deterministic pseudo-random image: SHA-256 in counter mode over model and version."""
    seed = f"{model}-{version}".encode()
    out = bytearray()
    counter = 0
    while len(out) < size:
        out += hashlib.sha256(seed + counter.to_bytes(8, "little")).digest()
        counter += 1
    return bytes(out[:size])


def build(out_dir, store_dir):
    folder = os.path.join(out_dir, store_dir)
    os.makedirs(folder, exist_ok=True)
    catalog = {}
    for model, releases in SAMPLES.items():
        entries = []
        for version, size, info in releases:
            name = f"{model}_v{version}.bin"
            data = firmware_bytes(model, version, size)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
            entries.append({
                "version": version,
                "info": info,
                "datetime": DATETIME,
                "checksum": hashlib.md5(data).hexdigest(),
                "download": name,
                "url": "",
            })
        catalog[model] = entries
    # Compact, keys in ascending order: the form the tool itself writes.
    text = json.dumps(catalog, separators=(",", ":"), sort_keys=True, ensure_ascii=False)
    with open(os.path.join(folder, "index.json"), "w", encoding="utf-8") as f:
        f.write(text)
    return os.path.join(folder, "index.json")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="folder to write the store objects into")
    parser.add_argument("--store-dir", default="firmware", help="store directory inside the bucket")
    args = parser.parse_args(argv)
    print(build(args.out, args.store_dir))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
