// The mutator's reading of records must lose nothing: the seed archives read and written again
// are the same bytes, and making a sound archive consistent changes none of them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zip_records.h"

namespace {
std::vector<uint8_t> Seed(const std::string& name) {
  std::ifstream in(std::string(STOWLY_FUZZ_SEEDS) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SeedArchives : public testing::TestWithParam<const char*> {};

TEST_P(SeedArchives, AreWrittenAgainAsTheyWereRead) {
  std::vector<uint8_t> seed = Seed(GetParam());
  ASSERT_FALSE(seed.empty());
  ZipArchive archive = ParseArchive(seed.data(), seed.size());
  EXPECT_EQ(WriteArchive(archive), seed);
  MakeConsistent(archive);
  EXPECT_EQ(WriteArchive(archive), seed);
  for (const ZipRecord& r : archive.records) EXPECT_NE(r.kind, RecordKind::Other);
}

// Made by zip tools: stored, deflated, streamed with descriptors, traditional and AES
// encryption, several entries.
INSTANTIATE_TEST_SUITE_P(Corpus, SeedArchives,
                         testing::Values("zip-aes", "zip-aes-ae1", "zip-aes-descriptor", "zip-deflated", "zip-empty",
                                         "zip-enc", "zip-enc-several", "zip-stored", "zip-stream", "zip-two"));

TEST(Records, BytesThatAreNoRecordStayAsTheyAre) {
  std::vector<uint8_t> seed = Seed("zip-stored");
  std::vector<uint8_t> input = {'j', 'u', 'n', 'k', 'P', 'K'};
  input.insert(input.end(), seed.begin(), seed.end());
  input.insert(input.end(), {'P', 'K', 3, 4, 1});  // a local header cut short
  ZipArchive archive = ParseArchive(input.data(), input.size());
  EXPECT_EQ(WriteArchive(archive), input);
  EXPECT_EQ(archive.records.front().kind, RecordKind::Other);
  EXPECT_EQ(archive.records.back().kind, RecordKind::Other);
}
}  // namespace
