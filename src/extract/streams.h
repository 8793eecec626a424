// The byte streams between the archive, the decoders and the output file. Input comes in
// chunks of at most InputChunkSize bytes, never past the entry's data; output leaves in
// buffers of OutputBufferSize bytes. In MemoryMode both sides are blocks of the caller's.
#pragma once
#include <cstdint>

#include "codecs/inflate_io.h"
#include "extract/encrypted_input.h"
#include "fileio/files.h"

constexpr uint32_t InputChunkSize = 65536;
constexpr uint32_t OutputBufferSize = 65536;
constexpr unsigned StreamBufferAllocation = 65556;

// The buffers are larger than the local heap takes: global blocks, locked once; nullptr where
// there is none. The free takes nullptr too, and leaves it.
uint8_t* GlobalBuffer(DWORD size = StreamBufferAllocation);
void FreeGlobalBuffer(uint8_t*& buffer);
// bytesDone grows in steps of the buffers of 16-bit systems, 2,048 bytes: an entry's last,
// partial buffer counts in whole steps, so that the meter moves as it did with them.
constexpr uint32_t ProgressStep = 2048;

struct OutputStreamRecord {
  uint8_t* writePos;   // where the next byte is put
  uint32_t collected;  // bytes collected in OutputBuffer
  uint64_t room;       // bytes the caller's block (MemoryMode) or the entry's declared size still takes
  bool endsInHole;     // the last buffer passed on was zeros, skipped over in OutputFile
  uint64_t passed;     // bytes passed on to OutputFile: where the next buffer goes
};

struct RunProgressRecord {
  uint64_t bytesDone;      // output passed on in this run, in whole steps of ProgressStep
  uint64_t bytesReported;  // bytesDone when the meter last moved
  uint32_t filesDone;      // entries written; a 32-bit archive cannot hold 2^31 of them
  bool running;
  bool meterVisible;
};

extern thread_local OutputStreamRecord OutputStream;
extern RunProgressRecord RunProgress;
extern thread_local bool MemoryMode;
extern thread_local uint8_t* InputBuffer;
extern thread_local uint8_t* OutputBuffer;
extern HFILE ArchiveFile;
extern thread_local HFILE OutputFile;
// The program's encrypted input: the chunks of the entry being decoded and of those ahead.
extern EncryptedInputRecord EncryptedInput;
// Where OutputFile is written until the entry is complete ("" when there is none), OEM.
extern char OutputTemporary[TemporaryPathSize];

// The window and both buffers, from the local heap; false when one is not to be had.
bool AllocateStreamBuffers();
void FreeStreamBuffers();
uint32_t RefillInput();
// Whether all of the bytes are 0.
bool AllZeros(const uint8_t* bytes, uint32_t count);
// The next chunk's length: InputChunkSize, or what is left of the entry's data.
uint32_t NextInputChunkLength();
void FlushOutput();
// The entry's last, partial buffer.
void FlushLastOutput();
void WriteOutputBuffer();
// The collected bytes counted against the room the entry declared; more is damage.
void TakeOutputRoom();
// The collected bytes into OutputFile behind those passed before (a whole buffer of zeros a
// hole); false where the write failed. A failed one may be made again, from where it began.
bool WriteCollected();
bool WriteCollectedAgain();
// Closes OutputFile and removes its temporary: the entry's old file, if any, stays as it was.
void DiscardOutputFile();
// Both streams at the start of an entry, reading `compressedSize` bytes of data; the output
// takes any number of bytes until `room` is set. An encrypted entry's first chunk is read and
// its decryption started here (a failed read is reported only where the decoder needs it),
// unless it was read and decrypted ahead while the entries before were extracted.
void ResetStreams(uint64_t compressedSize, bool encrypted);

// Inflates a block in memory into another; nothing is written past outSize bytes.
int InflateMemory(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t outSize);
