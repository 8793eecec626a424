/*
 * Encrypts an entry's compressed bytes with AES-256 or the traditional ZIP cipher, and tests a
 * password against an entry encrypted earlier. BeginEncryption rewrites the entry's fields and
 * sets up the keys in EntryEncryption; EncryptChunk then takes the data in file order, since the
 * cipher state carries over from chunk to chunk; FinishEncryption yields any closing bytes and
 * wipes the keys.
 */
#include "maker/entry_encryption.h"

#include <mbedtls/platform_util.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "codecs/crc32.h"

namespace {
constexpr uint8_t Strength = AesStrength256;

void FillRandom(uint8_t* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = getrandom(bytes, count, 0);
    // A signal may interrupt the call before it gives any bytes; it is simply made again. A short
    // count is made up by the loop.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Refusal(std::string("cannot get random bytes for the encryption: ") + std::strerror(errno));
    bytes += n;
    count -= static_cast<size_t>(n);
  }
}

Bytes AesBlock(uint16_t method) {
  Bytes block;
  Append16(block, AesExtraTag);
  Append16(block, AesExtraSize);
  Append16(block, AesVendorAe2);
  Append16(block, AesVendorId);
  block.push_back(Strength);
  Append16(block, method);
  return block;
}

// At `at` of the extra field.
void AddToExtra(Bytes& extra, size_t at, const Bytes& block, const ZipEntry& e) {
  // ZIP records give an extra field's length in 16 bits, so 65535 bytes is the most it can hold.
  if (extra.size() + block.size() > 0xFFFF)
    throw Refusal("entry \"" + e.name + "\": its extra field leaves no room for the encryption's block");
  extra.insert(extra.begin() + at, block.begin(), block.end());
}

// Where the local extra field's Unix block, which comes first, ends: the stub reads the
// blocks among the field's first bytes.
size_t BehindUnixBlock(const Bytes& extra) {
  bool first = extra.size() >= 4 && (extra[0] | extra[1] << 8) == UnixExtraTag;
  // A block is a two-byte tag, a two-byte size and the content: size bytes 13 and 0 put its end at
  // 4 + 13 = 17. Without a leading Unix block the AES block goes to the very front.
  return first ? 4 + (extra[2] | extra[3] << 8) : 0;
}

// The byte readers compare with the last byte of the traditional encryption header: the CRC-32's
// high byte, or with a data descriptor the time's.
uint8_t CheckByte(const ZipEntry& e) { return PasswordCheckByte(e.flags, e.time, e.crc); }

ZipKeysRecord PasswordKeys(const Password& password) {
  // The traditional cipher steps its keys with the CRC table. The static builds it at the first
  // call, and once only even if threads arrive together.
  static const bool tableBuilt = (BuildCrcTable(), true);
  (void)tableBuilt;
  return KeysOf(password.text);
}

const uint8_t* PasswordBytes(const Password& password) { return reinterpret_cast<const uint8_t*>(password.text); }

void DeriveKeys(ZipAesRecord& r, const Password& password, const uint8_t* salt, uint8_t strength) {
  ZipAesInit(r);
  if (!ZipAesDeriveKeys(r, PasswordBytes(password), password.length, salt, strength))
    throw Refusal("the AES strength " + std::to_string(strength) + " is unknown");
}
}  // namespace

bool WillEncrypt(Encryption kind, const ZipEntry& e) {
  return kind != Encryption::None && !(e.flags & FlagEncrypted) && !IsFolder(e) && !e.isLink;
}

Bytes BeginEncryption(EntryEncryption& s, Encryption kind, const Password& password, ZipEntry& e) {
  s.kind = kind;
  e.flags |= FlagEncrypted;
  if (kind == Encryption::Aes256) {
    // Made before e.method becomes MethodAes below, as the block must keep the real compression
    // method for unpacking.
    Bytes block = AesBlock(e.method);
    AddToExtra(e.localExtra, BehindUnixBlock(e.localExtra), block, e);
    AddToExtra(e.centralExtra, e.centralExtra.size(), block, e);
    e.method = MethodAes;
    e.crc = 0;
    // Added at once, so the ZIP64 test in BeginEntry already sees the size with the encryption's
    // own bytes.
    e.compressedSize += AesOverhead(Strength);
    Bytes front(AesSaltSize(Strength));
    FillRandom(front.data(), front.size());
    DeriveKeys(s.aes, password, front.data(), Strength);
    // The verifier comes out of the key derivation, so it can only be added after DeriveKeys.
    front.insert(front.end(), s.aes.verifier, s.aes.verifier + AesVerifierSize);
    return front;
  }
  e.compressedSize += EncryptionHeaderSize;
  Bytes header(EncryptionHeaderSize);
  FillRandom(header.data(), header.size() - 1);
  // The check byte depends on the flags, so BeginEntry sets the descriptor flag before calling
  // here; a later change of flag, time or CRC-32 could make the right password look wrong.
  header.back() = CheckByte(e);
  s.keys = PasswordKeys(password);
  // This also moves the keys on by the header's bytes, and the entry's data must continue from
  // that state.
  EncryptWith(s.keys, header.data(), EncryptionHeaderSize);
  return header;
}

void EncryptChunk(EntryEncryption& s, uint8_t* bytes, size_t count) {
  if (s.kind == Encryption::Aes256) ZipAesEncrypt(s.aes, bytes, count);
  else EncryptWith(s.keys, bytes, static_cast<uint32_t>(count));
}

Bytes FinishEncryption(EntryEncryption& s) {
  if (s.kind != Encryption::Aes256) {
    // Unlike a plain memset, this is not dropped by the compiler when the keys are not read again.
    mbedtls_platform_zeroize(&s.keys, sizeof s.keys);
    return {};
  }
  Bytes code(AesCodeSize);
  ZipAesFinishCode(s.aes, code.data());
  ZipAesWipe(s.aes);
  return code;
}

bool PasswordFits(const InputFile& file, const ZipEntry& e, const Password& password) {
  // The salt and the verifier, or the encryption header, which the entry's checks made sure of.
  Bytes head = ReadAt(file, e.dataOffset, std::min<uint64_t>(e.compressedSize, AesLargestSaltSize + AesVerifierSize));
  const uint8_t* data = head.data();
  if (e.method == MethodAes) {
    AesExtraRecord aes{};
    FindAesExtra(e.centralExtra, aes);
    ZipAesRecord r;
    DeriveKeys(r, password, data, aes.strength);
    // The result is kept before the record is wiped, as the verifier lies in it.
    bool fits = std::memcmp(r.verifier, data + AesSaltSize(aes.strength), AesVerifierSize) == 0;
    ZipAesWipe(r);
    return fits;
  }
  ZipKeysRecord keys = PasswordKeys(password);
  uint8_t header[EncryptionHeaderSize];
  std::memcpy(header, data, EncryptionHeaderSize);
  DecryptWith(keys, header, EncryptionHeaderSize);
  // Only one byte is compared, so about one wrong password in 256 fits as well.
  bool fits = header[EncryptionHeaderSize - 1] == CheckByte(e);
  mbedtls_platform_zeroize(&keys, sizeof keys);
  return fits;
}
