"""Archives that ZIP tools read but whose local headers, directory or end record are unusual.

Usage: odd_archives.py FOLDER. Each archive holds readme.txt (and sometimes more); the names
of the files made are the keys of ARCHIVES.
"""
import io
import struct
import sys
import zipfile
import zlib

TEXT = b"Hallo Welt, " * 400


def plain(entries=(("readme.txt", TEXT),), method=zipfile.ZIP_DEFLATED, comment=b""):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", method) as z:
        for name, data in entries:
            if isinstance(name, zipfile.ZipInfo):
                name.compress_type = method
            z.writestr(name, data)
        z.comment = comment
    return bytearray(buffer.getvalue())


def offsets(data, signature):
    found, at = [], data.find(signature)
    while at >= 0:
        found.append(at)
        at = data.find(signature, at + 1)
    return found


def local(data, n=0):
    return offsets(data, b"PK\x03\x04")[n]


def central(data, n=0):
    return offsets(data, b"PK\x01\x02")[n]


def disagreeing_local():
    # The local header names another file and claims another method, CRC and sizes.
    data = plain()
    at = local(data)
    data[at + 30:at + 40] = b"evilsh.txt"
    struct.pack_into("<HHIII", data, at + 6, 0, 12, 0xDEADBEEF, 3, 0xFFFF)
    return data


def central_descriptor_only():
    # Flag bit 3 in the directory over a local header without it, and no descriptor.
    data = plain()
    at = central(data)
    data[at + 8] |= 0x08
    return data


def local_descriptor_only(streamed):
    data = bytearray(streamed)
    for at in offsets(data, b"PK\x01\x02"):
        data[at + 8] &= ~0x08
    return data


def zip64_locals():
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        with z.open("readme.txt", "w", force_zip64=True) as f:
            f.write(TEXT)
        with z.open("second.txt", "w", force_zip64=True) as f:
            f.write(b"zweite Datei\n")
    return buffer.getvalue()


def zip64_everywhere():
    # Sizes and offsets of the directory in ZIP64 fields though they are small.
    limit = zipfile.ZIP64_LIMIT
    zipfile.ZIP64_LIMIT = 16
    try:
        return plain((("readme.txt", TEXT), ("second.txt", b"zweite Datei, lang genug\n")))
    finally:
        zipfile.ZIP64_LIMIT = limit


def zip64_disagreeing_sizes():
    # The directory's ZIP64 block says 5 GiB, the local header's 4800 bytes.
    data = zip64_everywhere()
    at = central(data)
    extra = at + 46 + struct.unpack_from("<H", data, at + 28)[0]
    assert struct.unpack_from("<H", data, extra)[0] == 1
    struct.pack_into("<Q", data, extra + 4, 5 << 30)
    return data


def with_central_zip64(block, saturate):
    # A ZIP64 block in front of the first central record's extra field, its sizes saturated or not.
    data = plain()
    at = central(data)
    name_length, extra_length = struct.unpack_from("<HH", data, at + 28)
    field = struct.pack("<HH", 1, len(block)) + block
    if saturate:
        struct.pack_into("<I", data, at + 24, 0xFFFFFFFF)
    struct.pack_into("<H", data, at + 30, extra_length + len(field))
    data[at + 46 + name_length:at + 46 + name_length] = field
    end = data.find(b"PK\x05\x06")
    struct.pack_into("<I", data, end + 12, struct.unpack_from("<I", data, end + 12)[0] + len(field))
    return data


def zip64_short_local():
    # Both local sizes saturated, but a ZIP64 block of 8 bytes: the second size is missing.
    data = bytearray(zip64_locals())
    at = local(data)
    block = at + 30 + struct.unpack_from("<H", data, at + 26)[0]
    assert struct.unpack_from("<HH", data, block) == (1, 16)
    struct.pack_into("<H", data, block + 2, 8)
    return data


def zip64_locator_outside():
    data = zip64_everywhere()
    locator = data.find(b"PK\x06\x07")
    struct.pack_into("<Q", data, locator + 8, len(data) + 100)
    return data


def comment_length(stated):
    data = plain(comment=b"Kommentar")
    struct.pack_into("<H", data, len(data) - 9 - 2, stated)
    return data + (b"Schrott hinter dem Archiv" if stated < 9 else b"")


def folders_by_attributes():
    dos = zipfile.ZipInfo("dosfolder")
    dos.external_attr = 0x10
    dos.create_system = 0
    unix = zipfile.ZipInfo("unixfolder")
    unix.external_attr = 0o40755 << 16
    unix.create_system = 3
    return plain(((dos, b""), ("dosfolder/a.txt", b"a\n"), (unix, b""), ("unixfolder/b.txt", b"b\n")))


def overlapping():
    data = plain((("readme.txt", TEXT), ("copy.txt", TEXT)))
    struct.pack_into("<I", data, central(data, 1) + 42, 0)
    return data


def outside():
    data = plain()
    struct.pack_into("<I", data, central(data) + 20, 1 << 20)
    return data


def no_local_header():
    data = plain()
    struct.pack_into("<I", data, central(data) + 42, 7)
    return data


def strong_encryption():
    data = plain()
    at = central(data)
    data[at + 8] |= 0x41
    return data


def unicode_path_field():
    # A name in code page 850 with Info-ZIP's field for its UTF-8 form, in the directory only.
    raw = "Gr\u00fc\u00dfe.txt".encode("cp850")
    utf8 = "Gr\u00fc\u00dfe.txt".encode("utf-8")
    data = plain((("Gr__e.txt", b"gruss\n"),))
    data = data.replace(b"Gr__e.txt", raw)
    field = struct.pack("<HHBI", 0x7075, 5 + len(utf8), 1, zlib.crc32(raw)) + utf8
    at = central(data)
    name_length = struct.unpack_from("<H", data, at + 28)[0]
    struct.pack_into("<H", data, at + 30, len(field))
    data[at + 46 + name_length:at + 46 + name_length] = field
    end = data.find(b"PK\x05\x06")
    struct.pack_into("<I", data, end + 12, struct.unpack_from("<I", data, end + 12)[0] + len(field))
    return data


def aes_block(vendor_version=2, strength=3, method=8, size=7):
    return struct.pack("<HHHHBH", 0x9901, size, vendor_version, 0x4541, strength, method)[:4 + size]


def aes(extra=None, data_size=16 + 2 + 100 + 10, encrypted=True):
    # An AES entry in form only: method 99, flag bit 0, the AES block in both extra fields,
    # data that nothing decrypts here.
    info = zipfile.ZipInfo("readme.txt")
    info.extra = aes_block() if extra is None else extra
    data = plain(((info, bytes(data_size)),), method=zipfile.ZIP_STORED)
    for at, fields in ((local(data), 4), (central(data), 6)):
        struct.pack_into("<H", data, at + fields + 4, 99)
        if encrypted:
            data[at + fields + 2] |= 1
    return data


class Unseekable(io.RawIOBase):
    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def streamed():
    # Written to a pipe: flag bit 3 and a data descriptor behind each entry.
    out = Unseekable()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("readme.txt", TEXT)
    return bytes(out.data)


ARCHIVES = {
    "stored.zip": lambda: plain(method=zipfile.ZIP_STORED),
    "deflated.zip": plain,
    "disagreeing-local.zip": disagreeing_local,
    "central-descriptor-only.zip": central_descriptor_only,
    "local-descriptor-only.zip": lambda: local_descriptor_only(streamed()),
    "zip64-locals.zip": zip64_locals,
    "zip64-everywhere.zip": zip64_everywhere,
    "zip64-disagreeing-sizes.zip": zip64_disagreeing_sizes,
    "zip64-short-central.zip": lambda: with_central_zip64(struct.pack("<I", len(TEXT)), True),
    "zip64-unsaturated.zip": lambda: with_central_zip64(struct.pack("<Q", len(TEXT)), False),
    "zip64-short-local.zip": zip64_short_local,
    "zip64-locator-outside.zip": zip64_locator_outside,
    "trailing-bytes.zip": lambda: plain() + b"\0angeh\xe4ngter Schrott" * 30,
    "comment-too-long.zip": lambda: comment_length(200),
    "comment-too-short.zip": lambda: comment_length(3),
    "folders-by-attributes.zip": folders_by_attributes,
    "overlapping.zip": overlapping,
    "outside.zip": outside,
    "no-local-header.zip": no_local_header,
    "strong-encryption.zip": strong_encryption,
    "unicode-path-field.zip": unicode_path_field,
    "aes-whole.zip": aes,
    "aes-no-extra.zip": lambda: aes(extra=b""),
    "aes-extra-cut-off.zip": lambda: aes(extra=aes_block(size=5)),
    "aes-unknown-vendor.zip": lambda: aes(extra=aes_block(vendor_version=3)),
    "aes-unknown-strength.zip": lambda: aes(extra=aes_block(strength=4)),
    "aes-bzip2.zip": lambda: aes(extra=aes_block(method=12)),
    "aes-not-encrypted.zip": lambda: aes(encrypted=False),
    "aes-salt-cut-off.zip": lambda: aes(data_size=17),
    "aes-code-cut-off.zip": lambda: aes(data_size=16 + 2 + 9),
}

if __name__ == "__main__":
    for name, make in ARCHIVES.items():
        with open(f"{sys.argv[1]}/{name}", "wb") as f:
            f.write(make())
