// The ZIP records as the stub reads them and the maker writes them: signatures, flag bits,
// methods, extra-field tags and the sizes of the fixed parts. All numbers are little-endian.
#pragma once
#include <cstdint>

#include "format/little_endian.h"

enum : uint32_t {
  LocalHeaderSignature = 0x04034B50,   // "PK\3\4"
  CentralRecordSignature = 0x02014B50, // "PK\1\2"
  EndRecordSignature = 0x06054B50,     // "PK\5\6"
  DescriptorSignature = 0x08074B50,    // "PK\7\10"
  Zip64EndSignature = 0x06064B50,      // "PK\6\6"
  Zip64LocatorSignature = 0x07064B50,  // "PK\6\7"
  SpanningMarkerSignature = 0x30304B50 // "PK00"
};

// General purpose flag bits.
enum : uint16_t {
  FlagEncrypted = 0x0001,
  FlagLzmaEndMarker = 0x0002,  // method 14: the stream ends with its end-of-stream marker
  FlagDescriptor = 0x0008,
  FlagStrongEncryption = 0x0040,
  FlagUtf8 = 0x0800,
};

// MethodAes: the data are AES-encrypted; the real method is in the AES extra block.
enum : uint16_t { MethodStored = 0, MethodDeflated = 8, MethodLzma = 14, MethodZstd = 93, MethodAes = 99 };
// "Version needed to extract" of an entry of methods 14 and 93.
constexpr uint16_t LzmaZstdVersionNeeded = 63;

enum : uint16_t {
  Zip64ExtraTag = 0x0001,
  UnicodePathTag = 0x7075,
  UnixExtraTag = 0x756E,  // "nu": CRC-32 of the rest, mode, target length, user, group, target
  AesExtraTag = 0x9901,   // vendor version, vendor "AE", strength, the real method
};

// Fixed parts, signature included.
constexpr uint32_t LocalHeaderSize = 30;
constexpr uint32_t CentralRecordSize = 46;
constexpr uint32_t EndRecordSize = 22;
// Behind an entry's data where FlagDescriptor is set: signature, CRC-32 and both sizes, each
// 64 bits wide where the local header carries a ZIP64 extra block.
constexpr uint32_t DescriptorSize = 16;
constexpr uint32_t Zip64DescriptorSize = 24;

// ZIP64: a 32-bit size or offset that holds Saturated32 (a count that holds Saturated16) stands
// for the 64-bit value in the ZIP64 extra block (tag Zip64ExtraTag) or, in the end record, in the
// ZIP64 end record, which the locator in front of the end record points to. The extra block holds
// only the values whose fields are saturated, in the order uncompressed size, compressed size,
// local header offset, disk number; the local header's block holds both sizes.
constexpr uint32_t Saturated32 = 0xFFFFFFFF;
constexpr uint16_t Saturated16 = 0xFFFF;
constexpr uint16_t Zip64Version = 45;  // "version needed" of records with ZIP64 fields
constexpr uint32_t Zip64EndRecordSize = 56;
constexpr uint32_t Zip64LocatorSize = 20;
// The Unix extra block's data before a link's target: CRC-32, mode, target length, user, group.
constexpr uint16_t UnixBlockFixedSize = 14;
constexpr uint32_t UnixTypeBits = 0170000, UnixLinkType = 0120000;

// AES encryption (AE-1 and AE-2). An entry's data are the salt, the password verifier, the
// encrypted data and the authentication code (the first 10 bytes of an HMAC-SHA1 over the
// encrypted data). AE-1 entries carry the CRC-32 of the plain data, AE-2 entries 0.
enum : uint16_t { AesVendorAe1 = 1, AesVendorAe2 = 2, AesVendorId = 0x4541 /* "AE" */ };
enum : uint8_t { AesStrength128 = 1, AesStrength192 = 2, AesStrength256 = 3 };
constexpr uint16_t AesExtraSize = 7;
constexpr uint16_t AesVersionNeeded = 51;  // "version needed to extract" of an AES entry
constexpr uint32_t AesVerifierSize = 2;
constexpr uint32_t AesCodeSize = 10;
constexpr uint32_t AesKeyIterations = 1000;  // PBKDF2-HMAC-SHA1
constexpr uint32_t AesLargestKeySize = 32, AesLargestSaltSize = 16;
// 16, 24 or 32 bytes for strengths 1, 2 and 3 (the authentication key is as long); 0 for others.
constexpr uint32_t AesKeySize(uint8_t strength) { return strength >= 1 && strength <= 3 ? 8 + 8 * strength : 0; }
// 8, 12 or 16 bytes.
constexpr uint32_t AesSaltSize(uint8_t strength) { return AesKeySize(strength) / 2; }
// The bytes besides the encrypted data: salt, verifier and authentication code.
constexpr uint32_t AesOverhead(uint8_t strength) { return AesSaltSize(strength) + AesVerifierSize + AesCodeSize; }

inline uint32_t SignatureAt(const uint8_t* at) { return Read32(at); }

// The last byte of a traditionally encrypted entry's header, which checks the password: the
// CRC-32's high byte, or where a data descriptor follows (the CRC-32 not yet known when the
// header is written) the time's.
inline uint8_t PasswordCheckByte(uint16_t flags, uint16_t modTime, uint32_t crc) {
  return static_cast<uint8_t>(flags & FlagDescriptor ? modTime >> 8 : crc >> 24);
}
