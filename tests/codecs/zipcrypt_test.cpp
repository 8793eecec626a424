/*
 * Checks traditional ZIP decryption against archives made by the zip tool. The CRC table is built
 * first, then DecryptMember sets the shared keys from the password and runs a member's 12-byte
 * header and its data through them. The result is inflated if the method is 8 and compared with
 * the original file.
 */
#include "codecs/zipcrypt.h"

#include <gtest/gtest.h>

#include "codecs/crc32.h"
#include "support/deflate_streams.h"
#include "support/inflate_runner.h"
#include "support/tools.h"

namespace {
// Decrypts a member the way the stub does: header first, then the data in 2,048-byte chunks.
Bytes DecryptMember(const ZipMember& m, const char* password, uint8_t* checkByte) {
  // The keys change with every decrypted byte, so each member starts them anew and its bytes must
  // go through in stored order.
  InitKeys(password);
  Bytes header(m.data.begin(), m.data.begin() + 12);
  DecryptBytes(header.data(), 12);
  *checkByte = header[11];
  Bytes data(m.data.begin() + 12, m.data.end());
  for (size_t at = 0; at < data.size(); at += 2048)
    DecryptBytes(data.data() + at, static_cast<uint32_t>(std::min<size_t>(2048, data.size() - at)));
  return data;
}

// The high byte of either field: a crc of 0xAB123456 gives 0xAB, a modTime of 0x6A3C gives 0x6A.
uint8_t CheckValue(const ZipMember& m) { return (m.flags & 8) ? m.modTime >> 8 : m.crc >> 24; }

TEST(ZipDecryption, KeysStartFromThePublishedValuesAndTheKeystreamLeavesThemAlone) {
  BuildCrcTable();
  InitKeys("");
  EXPECT_EQ(ZipKeys.key0, 0x12345678u);
  EXPECT_EQ(ZipKeys.key1, 0x23456789u);
  EXPECT_EQ(ZipKeys.key2, 0x34567890u);
  DecryptByte();
  EXPECT_EQ(ZipKeys.key2, 0x34567890u);
}

TEST(ZipDecryption, InfoZipEncryptedFilesDecryptToTheirBytes) {
  if (!ToolAvailable("zip")) GTEST_SKIP() << "zip is not installed";
  BuildCrcTable();
  ScratchFolder dir;
  Bytes text = TextSample(70000), random = RandomSample(5000);
  WriteFile(dir.Path("text.txt"), text);
  WriteFile(dir.Path("random.bin"), random);
  // To a file (check byte from the CRC) and through a pipe (bit 3: from the time).
  ASSERT_TRUE(RunShell("cd " + dir.path() + " && zip -q -e -P 'geheim 1' plain.zip text.txt random.bin"));
  ASSERT_TRUE(RunShell("cd " + dir.path() + " && zip -q -e -P 'geheim 1' - text.txt random.bin > piped.zip"));
  for (const char* archive : {"plain.zip", "piped.zip"}) {
    for (const ZipMember& m : ReadZipMembers(ReadFile(dir.Path(archive)))) {
      SCOPED_TRACE(std::string(archive) + " " + m.name);
      ASSERT_TRUE(m.flags & 1);
      uint8_t check;
      Bytes plain = DecryptMember(m, "geheim 1", &check);
      EXPECT_EQ(check, CheckValue(m));
      Bytes original = m.name == "text.txt" ? text : random;
      EXPECT_EQ(m.method == 8 ? InflateInMemory(plain).output : plain, original);
      Bytes wrong = DecryptMember(m, "geheim 2", &check);
      // The check byte is not compared here, since a wrong password can match a single byte by
      // chance.
      EXPECT_NE(wrong, plain);
    }
  }
}
}  // namespace
