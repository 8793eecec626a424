"""The split index of a self-extractor's entries, read and made to lie, at test time.

split_index.py parts SFX NAME           prints the parts of NAME's index (compressed offset,
                                        uncompressed offset, CRC-32), one a line; nothing for none
split_index.py lie KIND SFX NAME OUT    writes OUT: SFX with NAME's index changed, every part
                                        behind the first alike where the kind concerns them:
  overlapping   each part begins 1,000 compressed bytes early, inside the part before
  gaps          each begins 1,000 compressed bytes late, a gap behind the part before
  past-end      the last part begins behind the end of the entry's data
  elsewhere     each part's plain bytes begin a buffer (64 KiB) later than its compressed ones do
  crc           each part's CRC-32 has a bit changed
  unaligned     each part's plain bytes begin a byte off a buffer's boundary
"""
import struct
import sys
import zipfile

TAG = 0x7453


def index_at(raw, info):
    """Where the index block's data begin in the local header of the entry, and its part count."""
    at = info.header_offset
    name_length, extra_length = struct.unpack("<HH", raw[at + 26:at + 30])
    extra = at + 30 + name_length
    end = extra + extra_length
    while extra + 4 <= end:
        tag, size = struct.unpack("<HH", raw[extra:extra + 4])
        if tag == TAG:
            return extra + 4, struct.unpack("<H", raw[extra + 6:extra + 8])[0]
        extra += 4 + size
    return None, 0


def parts(raw, data, count):
    return [list(struct.unpack("<QQI", raw[data + 4 + 20 * i:data + 24 + 20 * i])) for i in range(count)]


def lie(kind, sfx, name, out):
    raw = bytearray(open(sfx, "rb").read())
    info = zipfile.ZipFile(sfx).getinfo(name)
    data, count = index_at(raw, info)
    p = parts(raw, data, count)
    for i in range(1, count):
        if kind == "overlapping":
            p[i][0] -= 1000
        elif kind == "gaps":
            p[i][0] += 1000
        elif kind == "elsewhere":
            p[i][1] += 65536
        elif kind == "crc":
            p[i][2] ^= 1
        elif kind == "unaligned":
            p[i][1] += 1
    if kind == "past-end":
        p[-1][0] = info.compress_size + 1
    for i, (compressed, uncompressed, crc) in enumerate(p):
        raw[data + 4 + 20 * i:data + 24 + 20 * i] = struct.pack("<QQI", compressed, uncompressed, crc)
    open(out, "wb").write(raw)


if __name__ == "__main__":
    if sys.argv[1] == "parts":
        raw = open(sys.argv[2], "rb").read()
        data, count = index_at(raw, zipfile.ZipFile(sys.argv[2]).getinfo(sys.argv[3]))
        for part in parts(raw, data, count) if data else []:
            print(*part)
    else:
        lie(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5])
