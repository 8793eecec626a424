// The maker's encryption of an entry: a transformation of its compressed bytes, chunk by chunk,
// with the header fields it changes. AES-256 as AE-2 (method 99 with the AES extra block, which
// holds the real method; CRC-32 0, as the authentication code stands in for it), or the
// traditional ZIP encryption (its 12-byte header in front).
#pragma once
#include "codecs/zip_aes.h"
#include "codecs/zipcrypt.h"
#include "maker/files.h"
#include "maker/password.h"
#include "maker/zip_records.h"

enum class Encryption { None, Aes256, ZipCrypto };

struct EntryEncryption {
  Encryption kind;
  ZipAesRecord aes;
  ZipKeysRecord keys;
};

// Whether the maker encrypts the entry: a file not encrypted yet. Folders hold nothing, and a
// link's target travels in the clear in its Unix block.
bool WillEncrypt(Encryption kind, const ZipEntry& e);
// Changes the entry's header fields to its encrypted form (flag bit 0, sizes, and for AES the
// method, the extra fields and the CRC-32) and returns the bytes in front of its data: the salt
// and the password verifier, or the encryption header. Salts and headers come from getrandom.
Bytes BeginEncryption(EntryEncryption& s, Encryption kind, const Password& password, ZipEntry& e);
void EncryptChunk(EntryEncryption& s, uint8_t* bytes, size_t count);
// The bytes behind the data (the authentication code; none for the traditional kind); the keys wiped.
Bytes FinishEncryption(EntryEncryption& s);

// Whether an entry that was encrypted already (AES or traditional) takes the password, as far
// as its verifier or check byte tells.
bool PasswordFits(const InputFile& file, const ZipEntry& e, const Password& password);
