#include "startup/archive.h"

#include <algorithm>
#include <cstring>

#include "codecs/crc32.h"
#include "codecs/inflate.h"
#include "core/catalogue.h"
#include "core/fatal.h"
#include "core/parameters.h"
#include "core/stub_state.h"
#include "extract/archive_reader.h"
#include "extract/placing.h"
#include "extract/program_streams.h"
#include "extract/zip64.h"
#include "fileio/files.h"
#include "format/zip_format.h"
#include "platform/language.h"
#include "platform/user.h"
#include "startup/unpack_catalogue.h"

namespace {
constexpr unsigned HeaderBlockArea = HeaderBlockLimit;

// Copies the NUL-terminated string at `from` (within `end`) into a field of `size` bytes, or
// steps over it without a field; a string that is missing or does not fit makes the header
// block invalid.
const char* TakeString(const char* from, const char* end, char* field, size_t size) {
  const char* nul = static_cast<const char*>(std::memchr(from, 0, end - from));
  size_t length = nul ? static_cast<size_t>(nul - from) : 0;
  // The length leaves out the NUL, so a field of 8 bytes takes at most 7 characters.
  if (!nul || (field && length >= size)) ReportHeaderInvalid();
  if (field) std::memcpy(field, from, length + 1);
  return nul + 1;
}

// The whole part in front of the archive, read in pieces: the stub here is far larger than
// one 16-bit read.
void ReadPrefix(uint8_t* block, uint32_t length) {
  for (uint32_t done = 0; done < length;) {
    uint16_t piece = static_cast<uint16_t>(std::min<uint32_t>(length - done, 32768));
    if (FileRead(ArchiveFile, block + done, piece) != piece) ReportHeaderInvalid();
    done += piece;
  }
}
// Not the header's fault: the file could not be named or opened at all.
[[noreturn]] void ReportSelfUnreadable() {
  wsprintfBounded(MessageBuffer, MessageBufferSize, SelfUnreadableText(),
                  *ExePath ? ExePath : InterfaceTextOf(InterfaceText::NameUnknown));
  AppendFileErrorReason(MessageBuffer, MessageBufferSize);
  ReportFatal(MessageBuffer);
}
}  // namespace

void VerifyStub() {
  uint32_t length = SfxParameters.ZipOffset;
  uint8_t* block = length ? static_cast<uint8_t*>(GlobalAlloc(GMEM_FIXED, length)) : nullptr;
  if (!block) ReportHeaderInvalid();
  if (FileSeek(ArchiveFile, 0, 0) != 0) ReportHeaderInvalid();
  ReadPrefix(block, length);
  uint8_t marker[8];
  for (int i = 0; i < 8; i++) marker[i] = SfxParameters.Marker[i];
  uint8_t* match = nullptr;
  // Testing the length first keeps length - 8 from wrapping below zero.
  for (uint32_t at = 0; length >= 8 && at <= length - 8 && !match; at++)
    if (std::memcmp(block + at, marker, 8) == 0) match = block + at;
  if (!match || match + 12 > block + length) ReportHeaderInvalid();
  // These four bytes count as zero in the checksum whatever the file holds, so StubCrc must have
  // been computed the same way.
  std::memset(match + 8, 0, 4);
  CrcValue = 0xFFFFFFFFu;
  for (uint32_t at = 0; at < length; at += 32768) UpdateCrc(block + at, static_cast<uint16_t>(std::min<uint32_t>(length - at, 32768)));
  uint32_t crc = ~CrcValue;
  GlobalFree(block);
  if (crc != SfxParameters.StubCrc) ReportHeaderInvalid();
}

void ReadHeaderBlock() {
  uint32_t offset = SfxParameters.HeaderBlockOffset;
  if (offset == 0) return;
  if (offset >= SfxParameters.ZipOffset || SfxParameters.ZipOffset - offset > HeaderBlockArea) ReportHeaderInvalid();
  uint16_t length = static_cast<uint16_t>(SfxParameters.ZipOffset - offset);
  if (FileSeekLarge(ArchiveFile, offset, 0) != offset) ReportHeaderInvalid();
  uint8_t input[HeaderBlockArea];
  char output[HeaderBlockArea];
  if (FileRead(ArchiveFile, input, length) != length) ReportHeaderInvalid();
  uint32_t filled = 0;
  if (InflateMemory(input, length, reinterpret_cast<uint8_t*>(output), HeaderBlockArea, &filled) != InflateOk) ReportHeaderInvalid();
  const char* end = output + filled;
  const char* at = TakeString(output, end, TargetFolder, TargetFolderSize);
  at = TakeString(at, end, RunCommand, RunCommandSize);
  at = TakeString(at, end, nullptr, 0);
  char message[StartupMessageSize];
  at = TakeString(at, end, message, StartupMessageSize);
  if (message[0]) {
    StartupMessage = static_cast<char*>(LocalAlloc(LPTR, StartupMessageSize));
    if (StartupMessage) std::memcpy(StartupMessage, message, std::strlen(message) + 1);
  }
  if (FlagSet(CaptionInHeader)) TakeString(at, end, DialogCaption, DialogCaptionSize);
}

void CheckEndRecord() {
  uint64_t offset = EndRecordOffsetOfFile();
  EndOfArchiveRecord end;
  // An offset of 0 skips the check.
  if (offset != 0 && !ReadEndOfArchive(ArchiveFile, SfxParameters.ZipOffset, offset, &end))
    ReportFatal(CatalogueText(TextId::ArchiveChanged));
}

void OpenArchive() {
  BuildCrcTable();
  ArchiveFile = FileOpen(ExePath, OpenRaw, 0);
  if (ArchiveFile == HFILE_ERROR) ReportSelfUnreadable();
  // A StubCrc of 0 turns the check off.
  if (SfxParameters.StubCrc != 0) VerifyStub();
  if (!AllocateStreamBuffers()) ReportHeaderInvalid();
  UnpackCatalogue();
  ReadHeaderBlock();
  CheckEndRecord();
}

void CloseArchive() {
  FreeStreamBuffers();
  if (ArchiveFile != HFILE_ERROR) FileClose(ArchiveFile);
  // Resetting the handle keeps a second call from closing it twice.
  ArchiveFile = HFILE_ERROR;
  if (OutputFile != HFILE_ERROR) FileClose(OutputFile);
  OutputFile = HFILE_ERROR;
}
