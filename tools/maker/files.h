// The maker's own files: the stub read whole, an input archive read by position, and the output
// written by position into a temporary file that becomes the output only when it is complete.
#pragma once
#include <string>

#include "maker/zip_records.h"

Bytes ReadInputFile(const std::string& path);

struct InputFile {
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  std::string path;
  int fd;
  uint64_t size;
};
// Where the hole (a run of zeros that the file system keeps without blocks) that begins at `at`
// ends, at most `end`; `at` where data follow. Moves the descriptor's position.
uint64_t HoleEnd(int fd, uint64_t at, uint64_t end);
// `length` bytes from `at`; refuses, as damage, a range that runs past the end of the file.
Bytes ReadAt(const InputFile& in, uint64_t at, uint64_t length);
// As many as fit into `length` bytes from `at`, fewer only at the end of the file.
size_t ReadSome(const InputFile& in, uint64_t at, uint8_t* into, size_t length);

// Written beside the output (through a symbolic link, beside what it leads to) and renamed onto it
// by CommitOutput, made executable; dropped when it is not committed.
struct OutputFile {
  explicit OutputFile(const std::string& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  std::string path, destination, temporary;
  int fd;
  uint64_t untouched = 0;  // where the bytes never written so far begin
};
// Zeros written where nothing was written before are left as a hole: a sparse input stays sparse.
void WriteAt(OutputFile& out, const uint8_t* data, size_t length, uint64_t at);
// The file ends at `size`; it replaces the output.
void CommitOutput(OutputFile& out, uint64_t size);
// The file's device and inode, which a folder being packed leaves out.
std::pair<uint64_t, uint64_t> FileIdentity(int fd);
