"""Archives that a self-extractor must refuse without harm, made at test time.

hostile_zip.py KIND OUT NAME    writes OUT with one entry NAME of the kind:
  damaged      deflate whose first block has the invalid type 3
  checksum     stored, with a CRC that the data do not have
  lying        deflate of 4 MiB that declares 1,000 bytes
  huge         deflate of 128 MiB of zeros (about 128 KiB in the archive)
hostile_zip.py wrong-password ZIP   prints a password other than the right one that passes the
                                    one-byte check of the first encrypted entry of ZIP
hostile_zip.py records KIND SFX OUT  writes OUT: the self-extractor SFX with its archive replaced by
                                    records made by hand, at absolute offsets, with the parameter
                                    block (end record where SFX checks one, total, self-check) to match:
  backwards     a folder entry whose size, taken as a signed 32-bit number, reaches back to its own header
  many-folders  a million entries of the folder d/ where the end record counts one
  same-folder   65,535 entries of the folder d/, as many as the end record counts
  past-end      a folder entry whose data reach over the end record to a local header in its comment
  big-declined  big.bin of 2 GiB and a little, its data beginning with the local header of planted.txt
                (a hole in the file), then after.txt
  wrapping      first.txt, then w.bin whose ZIP64 compressed size wraps the position behind it round
                to its own header, then after.txt
  wrapping-in   the same, the position wrapping round into w.bin's extra field, where planted.txt's
                local header stands
  many-counted  first.txt, its ZIP64 end record counting 2^40 entries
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


def unix_block(mode):
    rest = struct.pack("<HIHH", mode, 0, 0, 0)
    return struct.pack("<HHI", 0x756E, 4 + len(rest), zlib.crc32(rest)) + rest


class Records:
    """An archive at an absolute offset: local entries, then their central records and the end
    record. Data may be a number of zero bytes, left as a hole in the file."""

    def __init__(self, base):
        self.base, self.parts, self.size, self.central, self.count = base, [], 0, [], 0

    def add(self, part):
        self.parts.append(part)
        self.size += part if isinstance(part, int) else len(part)

    def local(self, name, data=b"", size=None, extra=b"", listed=True):
        name = name.encode()
        length = len(data) if size is None else size
        crc = zlib.crc32(data) if isinstance(data, bytes) and size is None else 0
        offset = self.base + self.size
        self.add(struct.pack("<4s5H3I2H", b"PK\x03\x04", 20, 0, 0, 0, 0x21, crc, length, length, len(name), len(extra))
                 + name + extra)
        if data:
            self.add(data)
        if listed:
            self.central.append(struct.pack("<4s6H3I5H2I", b"PK\x01\x02", 0x031E, 20, 0, 0, 0, 0x21, crc, length, length,
                                            len(name), len(extra), 0, 0, 0, 0, offset) + name + extra)
            self.count += 1

    def local64(self, name, compressed, data=b"", extra=b""):
        """A local entry whose ZIP64 block (first in its extra field) gives its sizes, listed
        with them."""
        name = name.encode()
        offset = self.base + self.size
        extra = struct.pack("<HHQQ", 1, 16, len(data), compressed) + extra
        self.add(struct.pack("<4s5H3I2H", b"PK\x03\x04", 45, 0, 0, 0, 0x21, 0, 0xFFFFFFFF, 0xFFFFFFFF, len(name),
                             len(extra)) + name + extra + data)
        central = struct.pack("<HHQQQ", 1, 24, len(data), compressed, offset)
        self.central.append(struct.pack("<4s6H3I5H2I", b"PK\x01\x02", 0x031E, 45, 0, 0, 0, 0x21, 0, 0xFFFFFFFF,
                                        0xFFFFFFFF, len(name), len(central), 0, 0, 0, 0, 0xFFFFFFFF) + name + central)
        self.count += 1
        return 30 + len(name) + len(extra)

    def directory64(self, count):
        """The central directory, a ZIP64 end record counting `count` entries, its locator and an
        end record whose fields are saturated."""
        start = self.base + self.size
        for record in self.central:
            self.add(record)
        size = self.base + self.size - start
        zip64 = self.base + self.size
        self.add(struct.pack("<4sQ2H2I4Q", b"PK\x06\x06", 44, 45, 45, 0, 0, count, count, size, start))
        self.add(struct.pack("<4sIQI", b"PK\x06\x07", 0, zip64, 1))
        end = self.base + self.size
        self.add(struct.pack("<4s4H2IH", b"PK\x05\x06", 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0))
        return end

    def directory(self, count=None, comment=b""):
        start = self.base + self.size
        for record in self.central:
            self.add(record)
        count = self.count if count is None else count
        end = self.base + self.size
        self.add(struct.pack("<4s4H2IH", b"PK\x05\x06", 0, 0, count, count, end - start, start, len(comment)) + comment)
        return end


def backwards(r):
    extra = unix_block(0o40755)
    r.local("d/", size=(1 << 32) - (30 + 2 + len(extra)), extra=extra)
    return r.directory()


def many_folders(r, copies, count):
    extra = unix_block(0o40755)
    for _ in range(copies):
        r.local("d/", extra=extra, listed=len(r.central) < count)
    return r.directory(count)


def past_end(r):
    planted = Records(0)
    planted.local("planted.txt", b"planted", listed=False)
    planted.directory(0)
    comment = b"".join(planted.parts)
    central = 46 + len("skip/")
    r.local("skip/", size=central + 22, listed=True)
    return r.directory(comment=comment)


def big_declined(r):
    planted = Records(0)
    planted.local("planted.txt", b"planted", listed=False)
    head = b"".join(planted.parts)
    size = (2 << 30) + 4096
    r.local("big.bin", head, size=size)
    r.add(size - len(head))
    r.local("after.txt", b"after")
    return r.directory()


def wrapping(r, into_header):
    """The size that wraps: the record behind w.bin would begin at its own header, or inside it,
    where a local header is planted in an extra block of its own."""
    r.local("first.txt", b"first")
    planted = Records(0)
    planted.local("planted.txt", b"planted", listed=False)
    head = b"".join(planted.parts)
    extra = struct.pack("<HH", 0xCAFE, len(head)) + head if into_header else b""
    fixed = 30 + len("w.bin") + 20 + len(extra)
    into = 30 + len("w.bin") + 20 + 4 if into_header else 0
    r.local64("w.bin", (1 << 64) - fixed + into, extra=extra)
    r.local("after.txt", b"after")
    return r.directory()


def many_counted(r):
    r.local("first.txt", b"first")
    return r.directory64(1 << 40)


def records(kind, sfx, out):
    raw = bytearray(open(sfx, "rb").read())
    block = raw.index(b"QDX\x01sfx\x02")
    stub_crc, zip_offset, _, end_check, _ = struct.unpack_from("<5I", raw, block + 8)
    r = Records(zip_offset)
    made = {"backwards": backwards, "past-end": past_end, "big-declined": big_declined,
            "many-folders": lambda r: many_folders(r, 1000000, 1),
            "same-folder": lambda r: many_folders(r, 65535, 65535),
            "wrapping": lambda r: wrapping(r, False), "wrapping-in": lambda r: wrapping(r, True),
            "many-counted": many_counted}
    end = made[kind](r)
    prefix = raw[:zip_offset]
    total = (2 << 30) + 4096 + 5 if kind == "big-declined" else 0
    struct.pack_into("<2I", prefix, block + 20, end if end_check else 0, total)
    if stub_crc:
        struct.pack_into("<I", prefix, block + 8, 0)
        struct.pack_into("<I", prefix, block + 8, zlib.crc32(prefix))
    with open(out, "wb") as f:
        f.write(prefix)
        for part in r.parts:
            if isinstance(part, int):
                f.seek(part, 1)
            else:
                f.write(part)


if __name__ == "__main__":
    kind = sys.argv[1]
    if kind == "wrong-password":
        print(wrong_password(sys.argv[2]))
    elif kind == "records":
        records(sys.argv[2], sys.argv[3], sys.argv[4])
    elif kind == "huge":
        write(sys.argv[2], sys.argv[3], b"\0" * (128 << 20), zipfile.ZIP_DEFLATED)
    else:
        {"damaged": damaged, "checksum": checksum, "lying": lying}[kind](sys.argv[2], sys.argv[3])
