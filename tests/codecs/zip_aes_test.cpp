#include "codecs/zip_aes.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <thread>

#include "format/extra_field.h"
#include "support/deflate_streams.h"
#include "support/inflate_runner.h"
#include "support/tools.h"

namespace {
const uint8_t* Text(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// An AES entry's data taken apart.
struct AesEntry {
  AesExtraRecord field;
  Bytes salt, verifier, data, code;
};

AesEntry Split(const ZipMember& m) {
  AesEntry e{};
  bool found = false;
  for (size_t at = 0; at + 4 <= m.extra.size(); at += 4 + (m.extra[at + 2] | m.extra[at + 3] << 8))
    if ((m.extra[at] | m.extra[at + 1] << 8) == AesExtraTag)
      found = ReadAesExtra(m.extra.data() + at + 4, m.extra[at + 2] | m.extra[at + 3] << 8, e.field);
  EXPECT_TRUE(found);
  size_t salt = AesSaltSize(e.field.strength);
  EXPECT_GE(m.data.size(), salt + AesVerifierSize + AesCodeSize);
  auto at = m.data.begin();
  e.salt.assign(at, at + salt);
  e.verifier.assign(at + salt, at + salt + AesVerifierSize);
  e.data.assign(at + salt + AesVerifierSize, m.data.end() - AesCodeSize);
  e.code.assign(m.data.end() - AesCodeSize, m.data.end());
  return e;
}

// Chunks of changing sizes, none a whole number of AES blocks, so that the keystream must go
// on across every boundary.
template <typename Work>
void InChunks(Bytes& data, size_t firstChunk, Work work) {
  size_t chunk = firstChunk;
  for (size_t at = 0; at < data.size(); at += chunk, chunk = chunk * 3 + 7)
    work(data.data() + at, std::min(chunk, data.size() - at));
}

struct Decrypted {
  bool verifierMatches, codeMatches;
  Bytes plain;
};

Decrypted Decrypt(const AesEntry& e, const std::string& password, size_t firstChunk = 1) {
  ZipAesRecord r;
  ZipAesInit(r);
  EXPECT_TRUE(ZipAesDeriveKeys(r, Text(password), password.size(), e.salt.data(), e.field.strength));
  Decrypted d{Bytes(r.verifier, r.verifier + AesVerifierSize) == e.verifier, false, e.data};
  InChunks(d.plain, firstChunk, [&](uint8_t* at, size_t n) { ZipAesDecrypt(r, at, n); });
  d.codeMatches = ZipAesCodeMatches(r, e.code.data());
  ZipAesWipe(r);
  return d;
}

// Encrypted as the maker does, with a salt made from `saltSeed`; the stored form of the entry.
AesEntry Encrypt(const Bytes& plain, const std::string& password, uint8_t strength, uint32_t saltSeed, size_t firstChunk = 5) {
  AesEntry e{{AesVendorAe2, AesVendorId, strength, MethodStored}, RandomSample(AesSaltSize(strength), saltSeed), {}, plain,
             Bytes(AesCodeSize)};
  ZipAesRecord r;
  ZipAesInit(r);
  EXPECT_TRUE(ZipAesDeriveKeys(r, Text(password), password.size(), e.salt.data(), strength));
  e.verifier.assign(r.verifier, r.verifier + AesVerifierSize);
  InChunks(e.data, firstChunk, [&](uint8_t* at, size_t n) { ZipAesEncrypt(r, at, n); });
  ZipAesFinishCode(r, e.code.data());
  ZipAesWipe(r);
  return e;
}

// A published AE-2 entry: "Hello World" and a line end, stored, AES-256, password "golang".
TEST(ZipAes, APublishedEntryDecryptsAndAuthenticates) {
  AesEntry e{{AesVendorAe2, AesVendorId, AesStrength256, MethodStored}, FromHex("0989b46306bd8f8293a389613db826d1"),
             FromHex("a3e6"), FromHex("e0ba876cd116a6df91cf7f8a14"), FromHex("b89f23e399cb17d5651a")};
  Decrypted d = Decrypt(e, "golang");
  EXPECT_TRUE(d.verifierMatches);
  EXPECT_TRUE(d.codeMatches);
  EXPECT_EQ(d.plain, ToBytesOf("Hello World\r\n"));
  EXPECT_FALSE(Decrypt(e, "golang!").verifierMatches);
}

// What the other tools make: 7-Zip writes AE-2 (no CRC), bsdtar AE-1 (with the CRC; AE-2 below
// 20 bytes, where the CRC would tell too much) and a data descriptor; stored and deflated
// entries, an empty one, one of many chunks.
TEST(ZipAes, EntriesOfOtherToolsDecryptToTheirFiles) {
  if (!ToolAvailable("7zz") || !ToolAvailable("bsdtar")) GTEST_SKIP() << "7zz or bsdtar is not installed";
  ScratchFolder dir;
  std::map<std::string, Bytes> files = {
      {"text.txt", TextSample(300000)}, {"random.bin", RandomSample(7001)}, {"empty", {}}, {"one", ToBytesOf("1")}};
  ASSERT_TRUE(RunShell("mkdir '" + dir.Path("in") + "'"));
  for (const auto& f : files) WriteFile(dir.Path("in/" + f.first), f.second);
  const std::string in = "cd '" + dir.Path("in") + "' && ", password = "geheim 1 & 2";  // 7-Zip takes no other than ASCII for ZIP
  const struct {
    std::string archive, command;
    uint16_t vendorVersion;
    uint8_t strength;
  } cases[] = {
      {"7z-128.zip", "7zz a -tzip -mem=AES128 '-p" + password + "' ../7z-128.zip . >/dev/null", AesVendorAe2, AesStrength128},
      {"7z-192.zip", "7zz a -tzip -mem=AES192 '-p" + password + "' ../7z-192.zip . >/dev/null", AesVendorAe2, AesStrength192},
      {"7z-256.zip", "7zz a -tzip -mem=AES256 '-p" + password + "' ../7z-256.zip . >/dev/null", AesVendorAe2, AesStrength256},
      {"bsdtar-128.zip", "bsdtar --format zip --options zip:encryption=aes128 --passphrase '" + password + "' -cf ../bsdtar-128.zip *",
       AesVendorAe1, AesStrength128},
      {"bsdtar-256.zip", "bsdtar --format zip --options zip:encryption=aes256 --passphrase '" + password + "' -cf ../bsdtar-256.zip *",
       AesVendorAe1, AesStrength256},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(RunShell(in + c.command)) << c.command;
    size_t decrypted = 0;
    for (const ZipMember& m : ReadZipMembers(ReadFile(dir.Path(c.archive)))) {
      SCOPED_TRACE(c.archive + " " + m.name);
      if (m.method != MethodAes) continue;  // bsdtar leaves an empty file unencrypted
      AesEntry e = Split(m);
      uint16_t vendorVersion = files[m.name].size() < 20 ? uint16_t{AesVendorAe2} : c.vendorVersion;
      EXPECT_EQ(e.field.vendorVersion, vendorVersion);
      EXPECT_EQ(e.field.vendorId, AesVendorId);
      EXPECT_EQ(e.field.strength, c.strength);
      for (size_t firstChunk : {size_t(1), size_t(65536)}) {
        Decrypted d = Decrypt(e, password, firstChunk);
        EXPECT_TRUE(d.verifierMatches);
        EXPECT_TRUE(d.codeMatches);
        Bytes plain = e.field.method == MethodDeflated ? InflateInMemory(d.plain).output : d.plain;
        EXPECT_EQ(plain, files[m.name]);
        uint32_t crc = static_cast<uint32_t>(crc32(0, plain.data(), static_cast<uInt>(plain.size())));
        EXPECT_EQ(m.crc, vendorVersion == AesVendorAe1 ? crc : 0u);
      }
      // A wrong password may pass the verifier (1 in 65,536), never the code.
      Decrypted wrong = Decrypt(e, password + "x");
      EXPECT_FALSE(wrong.verifierMatches && wrong.codeMatches);
      decrypted++;
    }
    EXPECT_GE(decrypted, 3u) << c.archive;
  }
}

TEST(ZipAes, WhatIsEncryptedInOneChunkingDecryptsInAnotherAndAnyChangeFailsTheCode) {
  Bytes plain = BinarySample(100003);
  for (uint8_t strength : {AesStrength128, AesStrength192, AesStrength256}) {
    SCOPED_TRACE(int(strength));
    AesEntry e = Encrypt(plain, "pw", strength, 1);
    EXPECT_NE(e.data, plain);
    Decrypted d = Decrypt(e, "pw", 17);
    EXPECT_TRUE(d.verifierMatches && d.codeMatches);
    EXPECT_EQ(d.plain, plain);
    for (Bytes* part : {&e.data, &e.code}) {
      (*part)[part->size() / 2] ^= 0x20;
      EXPECT_FALSE(Decrypt(e, "pw").codeMatches);
      (*part)[part->size() / 2] ^= 0x20;
    }
    EXPECT_TRUE(Decrypt(e, "pw").codeMatches);
    // The same password and salt give the same keystream, however chunked; a new salt, a new one.
    EXPECT_EQ(Encrypt(plain, "pw", strength, 1, 4096).data, e.data);
    EXPECT_NE(Encrypt(plain, "pw", strength, 2).data, e.data);
  }
  ZipAesRecord r;
  ZipAesInit(r);
  for (uint8_t unknown : {0, 4, 255}) EXPECT_FALSE(ZipAesDeriveKeys(r, Text("pw"), 2, plain.data(), unknown));
  ZipAesWipe(r);
}

// Each thread has its records; nothing else is shared (the thread sanitizer's build checks it).
TEST(ZipAes, EntriesDecryptSideBySideOnThreads) {
  std::vector<AesEntry> entries;
  std::vector<Bytes> plains;
  for (size_t i = 0; i < 8; i++) {
    plains.push_back(TextSample(50000 + 1000 * i, static_cast<uint32_t>(i)));
    entries.push_back(Encrypt(plains.back(), "pw", AesStrength256, static_cast<uint32_t>(i)));
  }
  std::vector<Decrypted> results(entries.size());
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 4; t++)
    threads.emplace_back([&, t] {
      for (size_t i = t; i < entries.size(); i += 4) results[i] = Decrypt(entries[i], "pw", 100 + t);
    });
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < entries.size(); i++) {
    EXPECT_TRUE(results[i].verifierMatches && results[i].codeMatches) << i;
    EXPECT_EQ(results[i].plain, plains[i]) << i;
  }
}

// One entry's data decrypted in ranges on threads, each from its own offset (mid-block too) with
// the keys of one derivation, and its authentication code taken over the whole apart: the same
// plain bytes and the same code as decrypting it from its start.
TEST(ZipAes, RangesOfOneEntryDecryptSideBySideAtTheirOffsets) {
  Bytes plain = BinarySample(200000, 8);
  AesEntry e = Encrypt(plain, "pw", AesStrength256, 3);
  ZipAesRecord keys;
  ZipAesInit(keys);
  ASSERT_TRUE(ZipAesDeriveKeys(keys, Text("pw"), 2, e.salt.data(), AesStrength256));
  const size_t starts[] = {0, 15, 16, 40001, 123456, e.data.size()};
  ZipAesRecord code;
  ZipAesDecryptorAt(keys, 0, code);
  Bytes out = e.data;
  std::vector<std::thread> threads;
  for (size_t i = 0; i + 1 < std::size(starts); i++)
    threads.emplace_back([&, i] {
      ZipAesRecord part;
      ZipAesDecryptorAt(keys, starts[i], part);
      ZipAesKeystream(part, out.data() + starts[i], starts[i + 1] - starts[i]);
      ZipAesWipe(part);
    });
  ZipAesCodeOnly(code, e.data.data(), e.data.size());
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(out, plain);
  EXPECT_TRUE(ZipAesCodeMatches(code, e.code.data()));
  ZipAesWipe(code);
  ZipAesWipe(keys);
}
}  // namespace
