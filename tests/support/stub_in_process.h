// What start-up prepares, made in the test process: the buffers, the catalogue, the message
// buffer and the meter class, without a self-extractor file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

void PrepareStubInProcess();
// The catalogue of another of the build's languages in place of the one unpacked, and the
// interface's texts in it (0: German, as a test starts).
void UseLanguageInProcess(size_t language);
// An unnamed file in /tmp holding `contents`, at its start.
int TemporaryFile(const Bytes& contents);
// The stub's file path for one deflated entry of `size` bytes at the start of `input`: read by
// position in chunks, decoded, each output buffer checksummed and written to `output`. The
// decoder's result.
int InflateOnTheFilePath(int input, uint32_t size, int output);
