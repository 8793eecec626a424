"""Archives beyond 4 GiB made cheaply, and where the maker wrote ZIP64 fields into a self-extractor.

  large_archives.py zip OUT NAME=SIZE...   stored entries of SIZE zeros each (sizes in C notation)
                                           and a short after.txt, by Python's zipfile with
                                           force_zip64, into a sparse file: the zeros are holes
  large_archives.py layout SFX             one line per entry (its data a hole where they are),
                                           one for the end records, one for the parameters and one
                                           for their extension; inconsistent fields end it with exit 1
"""
import io
import mmap
import os
import struct
import sys
import zipfile

SATURATED = 0xFFFFFFFF
ZERO = bytes(1 << 24)


class Sparse(io.RawIOBase):
    """A file into which runs of zeros are written as holes."""

    def __init__(self, path):
        self.file = open(path, "wb")
        self.end = 0

    def writable(self):
        return True

    def seekable(self):
        return True

    def write(self, b):
        if b is ZERO or (len(b) >= 4096 and bytes(b) == ZERO[:len(b)]):
            self.file.seek(len(b), io.SEEK_CUR)
        else:
            self.file.write(b)
        self.end = max(self.end, self.file.tell())
        return len(b)

    def seek(self, at, whence=io.SEEK_SET):
        return self.file.seek(at, whence)

    def tell(self):
        return self.file.tell()

    def flush(self):
        if not self.file.closed:
            self.file.flush()

    def close(self):
        if not self.file.closed:
            self.file.truncate(self.end)
            self.file.close()
        super().close()


def make_zip(out, specs):
    sparse = Sparse(out)
    with zipfile.ZipFile(sparse, "w", zipfile.ZIP_STORED) as z:
        for spec in specs:
            name, size = spec.split("=")
            size = int(size, 0)
            with z.open(name, "w", force_zip64=True) as f:
                while size > 0:
                    f.write(ZERO if size >= len(ZERO) else ZERO[:size])
                    size -= len(ZERO)
        z.writestr("after.txt", b"behind the large entries\n")
    sparse.close()


def fail(why):
    sys.exit(f"large_archives.py: {why}")


def zip64_values(extra, wanted):
    """The values of the ZIP64 block of an extra field; exactly `wanted` of them, or none."""
    at = 0
    while at + 4 <= len(extra):
        tag, length = struct.unpack_from("<HH", extra, at)
        if tag == 1:
            if length != 8 * wanted:
                fail(f"a ZIP64 block of {length} bytes for {wanted} values")
            return list(struct.unpack_from(f"<{wanted}Q", extra, at + 4))
        at += 4 + length
    if wanted:
        fail("no ZIP64 block for saturated fields")
    return []


def is_hole(fd, start, end):
    """Whether the file holds no data from start to end (reading them would give zeros), but in
    the 64 KiB at either end, which may share blocks with the records around them."""
    start, end = start + 65536, end - 65536
    try:
        return end > start and os.lseek(fd, start, os.SEEK_DATA) >= end
    except OSError:  # no data behind start
        return end > start


def describe_entries(data, fd, directory, count):
    at = directory
    for _ in range(count):
        (made, version, flags, method, _, _, crc, compressed, size, name_length, extra_length, comment_length, _, _, _,
         offset) = struct.unpack_from("<HHHHHHIIIHHHHHII", data, at + 4)
        name = data[at + 46:at + 46 + name_length].decode()
        fields = [("uncompressed", size), ("compressed", compressed), ("offset", offset)]
        saturated = [label for label, value in fields if value == SATURATED]
        values = zip64_values(data[at + 46 + name_length:at + 46 + name_length + extra_length], len(saturated))
        real = dict(fields, **dict(zip(saturated, values)))
        local_version, = struct.unpack_from("<H", data, real["offset"] + 4)
        local_compressed, local_size, local_name, local_extra = struct.unpack_from("<IIHH", data, real["offset"] + 18)
        extra_at = real["offset"] + 30 + local_name
        local_zip64 = local_size == SATURATED or local_compressed == SATURATED
        if local_zip64 and (local_size, local_compressed) != (SATURATED, SATURATED):
            fail(f"{name}: one local size saturated")
        local_values = zip64_values(data[extra_at:extra_at + local_extra], 2 if local_zip64 else 0)
        if local_zip64 and local_values != [real["uncompressed"], real["compressed"]]:
            fail(f"{name}: local ZIP64 sizes {local_values}")
        if not local_zip64 and (local_size, local_compressed) != (real["uncompressed"], real["compressed"]):
            fail(f"{name}: local sizes disagree")
        if local_version != version:
            fail(f"{name}: version {local_version} in the local header, {version} in the directory")
        kind = "stored" if method == 0 else "deflated"
        data_at = extra_at + local_extra
        hole = "; its data a hole" if is_hole(fd, data_at, data_at + real["compressed"]) else ""
        print(f"{name}: at {real['offset']:#x}, {real['uncompressed']} bytes {kind}, "
              f"local {'ZIP64 sizes' if local_zip64 else 'plain'}, "
              f"central {'ZIP64 ' + ' '.join(saturated) if saturated else 'plain'}, version {version}{hole}")
        at += 46 + name_length + extra_length + comment_length


def find_record(data, marker, fields):
    at = data.find(marker)
    return None if at < 0 else struct.unpack_from(fields, data, at + len(marker))


def describe(path):
    f = open(path, "rb")
    data = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    end = data.rfind(b"PK\x05\x06")
    count, size32, offset32 = struct.unpack_from("<HII", data, end + 10)
    ends = f"end record at {end:#x} ({count:#x} entries, directory at {offset32:#x})"
    directory = offset32
    if data[end - 20:end - 16] == b"PK\x06\x07":
        zip64_end, = struct.unpack_from("<Q", data, end - 12)
        if zip64_end != end - 76 or data[zip64_end:zip64_end + 4] != b"PK\x06\x06":
            fail("the locator does not point at the ZIP64 end record")
        count, _, size, directory = struct.unpack_from("<QQQQ", data, zip64_end + 24)
        ends = f"ZIP64 end record at {zip64_end:#x} (directory at {directory:#x}), locator, " + ends
    elif offset32 == SATURATED or count == 0xFFFF:
        fail("saturated end record without ZIP64")
    describe_entries(data, f.fileno(), directory, count)
    print(ends)
    stub_crc, zip_offset, _, end_offset, total, _ = find_record(data, b"QDX\x01sfx\x02", "<IIIIIH")
    print(f"parameters: end record {end_offset:#x}, total {total:#x}")
    extension = find_record(data[:zip_offset], b"QDX\x01x64\x02", "<QQ")
    print("extension: " + (f"end record {extension[0]:#x}, total {extension[1]:#x}" if extension else "none"))


if __name__ == "__main__":
    if sys.argv[1] == "zip":
        make_zip(sys.argv[2], sys.argv[3:])
    else:
        describe(sys.argv[2])
