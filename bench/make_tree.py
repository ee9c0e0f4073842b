#!/usr/bin/env python3
"""Writes a generated game tree and its hash list for the benchmarks.
   make_tree.py ROOT HASH_LIST COUNT SIZE [COUNT SIZE ...]
Each COUNT/SIZE pair adds COUNT files of SIZE bytes in their own folder."""
import hashlib, json, os, sys

root, hash_list = sys.argv[1], sys.argv[2]
pairs = list(zip(sys.argv[3::2], sys.argv[4::2]))
files = []
block = os.urandom(1 << 20)


def rotated(off, size):
    """`size` bytes of the block read cyclically from `off`, without building
    the whole rotated block for every small file."""
    out = bytearray()
    while len(out) < size:
        take = min(len(block) - off, size - len(out))
        out += block[off:off + take]
        off = 0
    return bytes(out)


for group, (count, size) in enumerate(pairs):
    count, size = int(count), int(size)
    for i in range(count):
        rel = f"g{group}/d{i % 100:02d}/f{i:06d}.dat"
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        # Distinct content per file: a rotating slice of a random block.
        off = (i * 7919) % len(block)
        data = rotated(off, size - 8) + i.to_bytes(8, "little") if size >= 8 else rotated(off, size)
        with open(path, "wb") as f:
            f.write(data)
        files.append({"path": rel, "hash": hashlib.sha256(data).hexdigest(), "size": size,
                      "url": "http://127.0.0.1/VELMOR/files/" + rel})
with open(hash_list, "w") as f:
    json.dump({"files": files}, f, separators=(",", ":"))
