"""ZIP archives with LZMA (14) and Zstandard (93) entries made by hand, between two stored ones.

method_streams.py KIND OUT    writes OUT: before.txt, x.bin of the kind, after.txt
  lzma-tiny            Python's LZMA entry of five bytes, with its dictionary of 8 MiB
  lzma-dictionary      an LZMA stream whose properties ask for a dictionary of 256 MiB
  lzma-cut             an LZMA stream cut off half-way (its sizes say it is complete)
  lzma-past-size       an LZMA stream that decodes to twice the size its entry declares
  lzma-no-end          an LZMA stream without its end marker but flag bit 1 set, and more data
  zstd-window          a Zstandard frame whose window is 256 MiB
  zstd-cut             a Zstandard frame cut off half-way
"""
import lzma
import struct
import subprocess
import sys
import zlib

TEXT = b"".join(b"line %d of the sample text, which LZMA shrinks\n" % i for i in range(6000))


def lzma_data(plain, dict_size=1 << 20, end_marker=True):
    filters = [{"id": lzma.FILTER_LZMA1, "dict_size": dict_size, "lc": 3, "lp": 0, "pb": 2}]
    raw = lzma.compress(plain, format=lzma.FORMAT_RAW, filters=filters)
    if not end_marker:  # the same stream without its end marker: a stream of the exact size
        raw = lzma.LZMACompressor(lzma.FORMAT_RAW, filters=filters).compress(plain)
    properties = struct.pack("<BI", (2 * 5 + 0) * 9 + 3, dict_size)
    return struct.pack("<BBH", 9, 4, len(properties)) + properties + raw


def zstd_data(plain, *options):
    return subprocess.run(["zstd", "-q", "-c", *options], input=plain, stdout=subprocess.PIPE, check=True).stdout


def archive(entries):
    """entries: (name, method, flags, data as stored, plain the CRC-32 and size are of)"""
    out, central = b"", b""
    for name, method, flags, data, plain in entries:
        name = name.encode()
        fields = (20, flags, method, 0, 0x21, zlib.crc32(plain), len(data), len(plain), len(name), 0)
        central += struct.pack("<4s6H3I5H2I", b"PK\x01\x02", 0x031E, *fields[:8], len(name), 0, 0, 0, 0, 0o100644 << 16,
                               len(out)) + name
        out += struct.pack("<4s5H3I2H", b"PK\x03\x04", *fields) + name + data
    end = struct.pack("<4s4H2IH", b"PK\x05\x06", 0, 0, len(entries), len(entries), len(central), len(out), 0)
    return out + central + end


def hostile(kind):
    if kind == "lzma-tiny":
        return 14, 2, lzma_data(b"tiny!", 8 << 20), b"tiny!"
    if kind == "lzma-dictionary":
        data = bytearray(lzma_data(TEXT))
        struct.pack_into("<I", data, 5, 256 << 20)
        return 14, 2, bytes(data), TEXT
    if kind == "lzma-cut":
        data = lzma_data(TEXT)
        return 14, 2, data[: len(data) // 2], TEXT
    if kind == "lzma-past-size":
        return 14, 2, lzma_data(TEXT + TEXT), TEXT
    if kind == "lzma-no-end":
        return 14, 2, lzma_data(TEXT, end_marker=False) + b"more bytes behind the stream", TEXT
    if kind == "zstd-window":
        return 93, 0, zstd_data(TEXT, "--long=28", "--no-content-size"), TEXT
    if kind == "zstd-cut":
        data = zstd_data(TEXT)
        return 93, 0, data[: len(data) // 2], TEXT
    raise SystemExit("unknown kind " + kind)


if __name__ == "__main__":
    method, flags, data, plain = hostile(sys.argv[1])
    entries = [("before.txt", 0, 0, b"before\n", b"before\n"), ("x.bin", method, flags, data, plain),
               ("after.txt", 0, 0, b"after\n", b"after\n")]
    open(sys.argv[2], "wb").write(archive(entries))
