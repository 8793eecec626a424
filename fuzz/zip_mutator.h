// Changes to a ZIP archive as an attacker makes them, for libFuzzer's custom mutator: the input
// is read as records (zip_records.h); one to three changes are made to them (sizes, offsets
// and counts at the edges of 31, 32, 63 and 64 bits or wrapping round to a record, ZIP64 blocks
// and end records added, cut short or doubled, names that climb out or stand for folders of
// files, links, records reordered, doubled, overlapping, encryption headers), what points
// between records is mostly made to agree again, and now and then libFuzzer's byte mutations
// follow. Each returns the new size (at most maxSize).
#pragma once
#include <cstddef>
#include <cstdint>

size_t MutateArchive(uint8_t* data, size_t size, size_t maxSize, unsigned seed);
// Records of both inputs, spliced at record boundaries.
size_t CrossArchives(const uint8_t* first, size_t firstSize, const uint8_t* second, size_t secondSize, uint8_t* out,
                     size_t maxSize, unsigned seed);
