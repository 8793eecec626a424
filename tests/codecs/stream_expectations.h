// What the decoder tests expect of an entry's stream: its answer in every chunking, its bytes
// where it ends, and never more memory held than reserved; or the memory it takes.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "support/stream_decoding.h"

// `contents`: the bytes an ended stream gives, or none to leave them unchecked. `memoryTaken`
// false: refused before any memory was taken.
inline void ExpectInEveryChunking(const std::string& what, const StreamEntry& entry, StreamResult expected,
                                  const Bytes* contents, bool memoryTaken = true) {
  for (const auto& chunking : Chunkings) {
    SCOPED_TRACE(what + " in chunks of " + std::to_string(chunking[0]) + " into " + std::to_string(chunking[1]));
    Decoding d = Decode(entry, chunking[0], chunking[1]);
    EXPECT_EQ(d.result, expected);
    if (contents && expected == StreamResult::Ended) {
      EXPECT_TRUE(d.output == *contents);
    }
    if (!memoryTaken) {
      EXPECT_EQ(d.peak, 0u);
    }
    EXPECT_LE(d.peak, d.reserved);
  }
}

// A row of a table of streams and what each answers.
struct AnswerCase {
  const char* what;
  StreamEntry entry;
  StreamResult expected;
  bool memoryTaken;
};

struct MemoryCase {
  const char* what;
  StreamEntry entry;
  uint64_t least, most;  // of the decoder's peak
};

inline void ExpectMemoryTaken(const MemoryCase& c) {
  SCOPED_TRACE(c.what);
  Decoding d = Decode(c.entry, 65536, 65536);
  EXPECT_EQ(d.result, StreamResult::Ended);
  EXPECT_EQ(d.output.size(), c.entry.uncompressedSize);
  EXPECT_GE(d.peak, c.least);
  EXPECT_LE(d.peak, c.most);
  EXPECT_LE(d.peak, d.reserved);
}
