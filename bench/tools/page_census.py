#!/usr/bin/env python3
"""Where the bytes of a disk database file go: pages by kind, and for B-tree
pages the bytes their entries take, grouped by key size and level.

Usage: page_census.py FILE

Reads the file directly (an unencrypted database of its own, not one inside
a larger file). Pages in use are the ones the PFS bitmaps mark; a page in use
without the "QBSP" signature is a B-tree page. For B-tree pages it prints,
per key size K and level (leaf or node): pages, entries, the bytes the
entries take against the bytes of the pages, and how many key bytes are a
trailing run of zero bytes (the padding of a fixed-width text key, or the
high bytes of a small little-endian number).
"""
import collections
import struct
import sys

FILE_PREFIX = 298          # file header, lock-byte count, lock bytes
PAGE_HEADER = 40           # disk page header of every page but B-tree pages
BTREE_HEADER = 18
PAGE_TYPES = {
    1: "empty", 2: "GAM", 3: "SGAM", 4: "PFS", 5: "file system directory",
    6: "active sessions", 7: "table list", 8: "table PFS map", 9: "table locks",
    10: "small data items", 11: "large data items", 12: "rows", 13: "table PFS",
    14: "table metadata", 15: "most updated",
}


def main(path):
    with open(path, "rb") as f:
        data = f.read()
    page_size, = struct.unpack_from("<H", data, 14)
    page_count, = struct.unpack_from("<i", data, 18)
    bits_per_bitmap = 8 * (page_size - PAGE_HEADER)

    def page(n):
        start = FILE_PREFIX + n * page_size
        return data[start:start + page_size]

    def in_use(n):
        pfs = page(n - n % bits_per_bitmap)
        bit = n % bits_per_bitmap
        return pfs[PAGE_HEADER + bit // 8] >> (bit % 8) & 1

    kinds = collections.Counter()
    btree = collections.defaultdict(lambda: [0, 0, 0, 0])  # pages, entries, entry bytes, zero tail
    free = 0
    for n in range(page_count):
        if not in_use(n):
            free += 1
            continue
        p = page(n)
        if p[:4] == b"QBSP":
            kinds[PAGE_TYPES.get(struct.unpack_from("<H", p, 8)[0], "other")] += 1
            continue
        kinds["B-tree"] += 1
        leaf = p[1] != 0
        key_size, count, extra = struct.unpack_from("<HHH", p, 12)
        entry = key_size + (6 if leaf else 4) + (6 if p[11] else 0)
        row = btree[(key_size, "leaf" if leaf else "node")]
        row[0] += 1
        row[1] += count
        row[2] += count * entry
        for i in range(count):
            key = p[BTREE_HEADER + extra + i * entry:][:key_size]
            row[3] += key_size - len(key.rstrip(b"\0"))

    mb = 1024 * 1024
    print(f"{path}: {page_count} pages of {page_size} bytes, {len(data) / mb:.1f} MB")
    print(f"  free pages: {free} ({free * page_size / mb:.1f} MB)")
    for kind, pages in kinds.most_common():
        print(f"  {kind}: {pages} pages ({pages * page_size / mb:.1f} MB)")
    print("  B-tree pages by key size K and level:")
    print("    K      level  pages     entries      entries MB  fill   zero-tail key MB")
    for (key_size, level), (pages, entries, used, zero_tail) in sorted(
            btree.items(), key=lambda item: -item[1][0]):
        print(f"    {key_size:<6} {level:<6} {pages:<9} {entries:<12} {used / mb:<11.1f} "
              f"{used / (pages * page_size):<6.0%} {zero_tail / mb:.1f}")


if __name__ == "__main__":
    main(sys.argv[1])
