"""Archives that a self-extractor must refuse without harm, made at test time.

hostile_zip.py KIND OUT NAME    writes OUT with one entry NAME of the kind:
  damaged      deflate whose first block has the invalid type 3
  checksum     stored, with a CRC that the data do not have
  lying        deflate of 4 MiB that declares 1,000 bytes
  huge         deflate of 128 MiB of zeros (about 128 KiB in the archive)
hostile_zip.py wrong-password ZIP   prints a password other than the right one that passes the
                                    one-byte check of the first encrypted entry of ZIP
"""
import struct
import sys
import zipfile
import zlib


def write(out, name, data, method):
    with zipfile.ZipFile(out, "w", method) as z:
        z.writestr(name, data)


def patch(out, local_offset, central_offset, value):
    """Sets a 32-bit field of the local header and of the central record alike."""
    raw = bytearray(open(out, "rb").read())
    local = raw.index(b"PK\x03\x04")
    central = raw.index(b"PK\x01\x02")
    struct.pack_into("<I", raw, local + local_offset, value)
    struct.pack_into("<I", raw, central + central_offset, value)
    open(out, "wb").write(raw)


def damaged(out, name):
    write(out, name, b"data that deflate makes smaller " * 100, zipfile.ZIP_DEFLATED)
    raw = bytearray(open(out, "rb").read())
    local = raw.index(b"PK\x03\x04")
    name_length, extra_length = struct.unpack_from("<HH", raw, local + 26)
    raw[local + 30 + name_length + extra_length] |= 0x06
    open(out, "wb").write(raw)


def checksum(out, name):
    write(out, name, b"stored data " * 100, zipfile.ZIP_STORED)
    info = zipfile.ZipFile(out).infolist()[0]
    patch(out, 14, 16, info.CRC ^ 1)


def lying(out, name):
    write(out, name, b"\0" * (4 << 20), zipfile.ZIP_DEFLATED)
    patch(out, 22, 24, 1000)


def crc_byte(crc, byte):
    return ~zlib.crc32(bytes([byte]), ~crc & 0xFFFFFFFF) & 0xFFFFFFFF


def check_byte_after(password, header):
    k0, k1, k2 = 0x12345678, 0x23456789, 0x34567890

    def update(k0, k1, k2, byte):
        k0 = crc_byte(k0, byte)
        k1 = ((k1 + (k0 & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        return k0, k1, crc_byte(k2, k1 >> 24)

    for c in password.encode():
        k0, k1, k2 = update(k0, k1, k2, c)
    plain = 0
    for c in header:
        t = (k2 | 2) & 0xFFFF
        plain = c ^ (((t * (t ^ 1)) >> 8) & 0xFF)
        k0, k1, k2 = update(k0, k1, k2, plain)
    return plain


def wrong_password(archive):
    raw = open(archive, "rb").read()
    local = raw.index(b"PK\x03\x04")
    flags, _, time, _, crc, _, _, name_length, extra_length = struct.unpack_from("<HHHHIIIHH", raw, local + 6)
    header = raw[local + 30 + name_length + extra_length:][:12]
    wanted = (time >> 8) if flags & 8 else (crc >> 24)
    for i in range(100000):
        candidate = "wrong%d" % i
        if check_byte_after(candidate, header) == wanted:
            return candidate
    raise SystemExit("no password passes the check")


if __name__ == "__main__":
    kind = sys.argv[1]
    if kind == "wrong-password":
        print(wrong_password(sys.argv[2]))
    elif kind == "huge":
        write(sys.argv[2], sys.argv[3], b"\0" * (128 << 20), zipfile.ZIP_DEFLATED)
    else:
        {"damaged": damaged, "checksum": checksum, "lying": lying}[kind](sys.argv[2], sys.argv[3])
