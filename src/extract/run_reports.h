// What a run shows of itself, on the program's thread: how far it has come (RunProgress, the
// meter every 65,536 bytes, the abort poll after every output buffer), and the message of each
// failure that ends it. The failures leave through the run's abort point.
#pragma once
#include <cstdint>

#include "core/catalogue.h"

// How an entry's decoding failed. Damaged: its data are not what its checks say (text 24, or
// AES's); Malformed: its stream breaks its own format (an LZMA or Zstandard stream: text 33).
enum class EntryFailure : uint8_t { Read, Write, Damaged, Malformed, NoMemory };

struct RunProgressRecord {
  uint64_t bytesDone;      // output passed on in this run, in whole steps of ProgressStep (buffers.h)
  uint64_t bytesReported;  // bytesDone when the meter last moved
  uint32_t filesDone;      // entries written; a 32-bit archive cannot hold 2^31 of them
  bool running;
  bool meterVisible;
};
extern RunProgressRecord RunProgress;

// `counted` more bytes passed on: the meter follows bytesDone every 65,536 bytes.
void CountRunProgress(uint32_t counted);
void ReportRunProgress();
// A key or a click may end the run here.
void PollRunForAbort();

// Reading the stub's own file failed (text 30, with the system's reason).
[[noreturn]] void ReportReadError();
// The stub's own file ends before a record or an entry's data do (text 30, no reason given).
[[noreturn]] void ReportFileCutShort();
// Writing the current entry's file failed (text 29).
[[noreturn]] void ReportWriteError();
// The current entry's data are damaged: the checksum text with `crc`, the checksum of what
// was written so far, or for an AES entry the text that its encrypted data are damaged.
[[noreturn]] void ReportDamagedEntry(uint32_t crc);
[[noreturn]] void ReportOutOfMemory();
// The failure's message for the current entry, `crc` the checksum of what was passed on.
[[noreturn]] void ReportEntryFailure(EntryFailure failure, uint32_t crc);
// `text` with its argument; the same for a file service that failed, with the system's reason
// appended.
[[noreturn]] void FailNaming(TextId text, const char* argument);
[[noreturn]] void FailFileService(TextId text, const char* argument);
