#!/usr/bin/python3
"""Zips no honest program writes, for the tests of what a reader refuses.

  hostile_zip.py bomb OUT PART PREFIX FILLER SIZE SUFFIX [NAME DATA]...
      A zip whose PART is PREFIX, then FILLER repeated to SIZE bytes (whole
      copies, at least SIZE), then SUFFIX, the three given as text; each
      further NAME DATA pair is one more entry. A mebibyte of filler is
      deflated once and its compressed bytes repeated, so gigabytes cost a
      second and a few megabytes of file.
  hostile_zip.py bad-crc IN MEMBER OUT
      IN with the checksum of MEMBER changed in both of its headers: every
      byte still inflates, and `unzip -t` says "bad CRC".
"""

import struct
import sys
import zipfile
import zlib


def deflated_block(data):
    """Raw deflate of data ending in a full flush: it refers to nothing
    before it, so copies of it can follow one another in one stream."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    return compressor.compress(data) + compressor.flush(zlib.Z_FULL_FLUSH)


def write_entry(out, name, pieces, directory):
    """pieces: (bytes, times) in order. Writes a local header, the deflated
    data and notes the central directory entry."""
    crc = 0
    size = 0
    compressed = []
    for data, times in pieces:
        block = deflated_block(data)
        for _ in range(times):
            crc = zlib.crc32(data, crc)
        size += len(data) * times
        compressed.append((block, times))
    compressed.append((zlib.compressobj(9, zlib.DEFLATED, -15).flush(), 1))
    compressed_size = sum(len(block) * times for block, times in compressed)
    if size >= 1 << 32 or compressed_size >= 1 << 32:
        raise SystemExit("entries stay below 4 GiB: no zip64 here")
    encoded = name.encode()
    offset = out.tell()
    out.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0x800, 8, 0, 0x21,
                          crc, compressed_size, size, len(encoded), 0) + encoded)
    for block, times in compressed:
        for _ in range(times):
            out.write(block)
    directory.append((encoded, crc, compressed_size, size, offset))


def bomb(out_path, part, prefix, filler, size, suffix, extra):
    unit = filler.encode()
    block = unit * max(1, (1 << 20) // len(unit))
    blocks = size // len(block)
    rest = unit * -(-(size - blocks * len(block)) // len(unit))
    directory = []
    with open(out_path, "wb") as out:
        for name, data in extra:
            write_entry(out, name, [(data.encode(), 1)], directory)
        write_entry(out, part, [(prefix.encode(), 1), (block, blocks), (rest, 1),
                                (suffix.encode(), 1)], directory)
        start = out.tell()
        for encoded, crc, compressed_size, size, offset in directory:
            out.write(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 3 << 8 | 20, 20, 0x800, 8, 0, 0x21,
                                  crc, compressed_size, size, len(encoded), 0, 0, 0, 0,
                                  0o100600 << 16, offset) + encoded)
        end = out.tell()
        out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(directory), len(directory),
                              end - start, start, 0))


def bad_crc(in_path, member, out_path):
    data = bytearray(open(in_path, "rb").read())
    info = zipfile.ZipFile(in_path).getinfo(member)
    wrong = info.CRC ^ 0x00010000
    struct.pack_into("<I", data, info.header_offset + 14, wrong)
    entry = data.find(b"PK\x01\x02")
    found = False
    while entry >= 0:
        length = struct.unpack_from("<H", data, entry + 28)[0]
        if bytes(data[entry + 46:entry + 46 + length]).decode() == member:
            struct.pack_into("<I", data, entry + 16, wrong)
            found = True
        entry = data.find(b"PK\x01\x02", entry + 4)
    if not found:
        raise SystemExit("no such member: " + member)
    open(out_path, "wb").write(data)


def main(arguments):
    if arguments[:1] == ["bomb"] and len(arguments) >= 7 and len(arguments) % 2 == 1:
        _, out, part, prefix, filler, size, suffix, *rest = arguments
        bomb(out, part, prefix, filler, int(size), suffix, list(zip(rest[::2], rest[1::2])))
    elif arguments[:1] == ["bad-crc"] and len(arguments) == 4:
        bad_crc(*arguments[1:])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
