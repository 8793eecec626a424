#include "extract/walker.h"

#include <cstring>

#include "codecs/crc32.h"
#include "extract/entry.h"
#include "extract/links.h"
#include "extract/streams.h"
#include "fileio/files.h"
#include "platform/keyboard.h"
#include "platform/user.h"
#include "startup/catalogue.h"
#include "startup/fatal.h"
#include "startup/parameters.h"
#include "startup/stub_state.h"
#include "ui/abort_poll.h"
#include "ui/main_dialog.h"
#include "ui/meter.h"

CurrentEntryRecord CurrentEntry;

namespace {
void ReadExactly(void* buffer, uint16_t count) {
  if (FileRead(ArchiveFile, buffer, count) != count) ReportReadError();
}

void Skip(uint32_t bytes) {
  if (bytes) FileSeek(ArchiveFile, static_cast<int32_t>(bytes), 1);
}

uint16_t Word(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

// A name longer than its buffer fits no path below the folder: the run ends, naming its start.
[[noreturn]] void RefuseLongName() {
  constexpr uint16_t Shown = 60;
  ReadExactly(CurrentEntry.EntryPath, Shown);
  CurrentEntry.EntryPath[Shown] = 0;
  OemToAnsi(CurrentEntry.EntryPath, CurrentEntry.EntryPathAnsi);
  std::strcat(CurrentEntry.EntryPathAnsi, "...");
  wsprintfBounded(MessageBuffer, MessageBufferSize, CatalogueText(TextId::CannotCreate), CurrentEntry.EntryPathAnsi);
  ReportFatal(MessageBuffer);
}

// The Unix block among the extra field's first bytes: CRC-32 of the rest, the mode, the
// target's length, user and group, the target.
void TakeUnixBlock(const uint8_t* field, uint16_t length) {
  constexpr uint16_t UnixTag = 0x756E, FixedPart = 14;
  for (uint32_t at = 0; at + 4 <= length; at += 4u + Word(field + at + 2)) {
    uint16_t size = Word(field + at + 2);
    const uint8_t* block = field + at + 4;
    if (at + 4u + size > length) return;
    if (Word(field + at) != UnixTag || size < FixedPart) continue;
    uint32_t saved = CrcValue;
    CrcValue = 0xFFFFFFFFu;
    UpdateCrc(block + 4, static_cast<uint16_t>(size - 4));
    bool intact = ~CrcValue == (Word(block) | static_cast<uint32_t>(Word(block + 2)) << 16);
    CrcValue = saved;
    if (!intact) return;
    CurrentEntry.hasUnixMode = true;
    CurrentEntry.unixMode = Word(block + 4);
    uint16_t targetLength = static_cast<uint16_t>(size - FixedPart);
    if (targetLength >= sizeof CurrentEntry.linkTarget) return;
    std::memcpy(CurrentEntry.linkTarget, block + FixedPart, targetLength);
    CurrentEntry.linkTarget[targetLength] = 0;
    return;
  }
}

// Read as far as a Unix block with the longest target fits (the maker writes it first), the
// rest skipped.
void ReadExtraField(uint16_t length) {
  uint8_t field[4 + 14 + EntryPathSize];
  uint16_t taken = length < sizeof field ? length : static_cast<uint16_t>(sizeof field);
  ReadExactly(field, taken);
  Skip(length - taken);
  CurrentEntry.hasUnixMode = false;
  CurrentEntry.linkTarget[0] = 0;
  TakeUnixBlock(field, taken);
}

void ReadLocalEntry() {
  ReadExactly(&CurrentEntry.header, sizeof CurrentEntry.header);
  CurrentEntry.encrypted = CurrentEntry.header.flags & 1;
  CurrentEntry.hasDescriptor = CurrentEntry.header.flags & 8;
  if (CurrentEntry.header.nameLength >= EntryPathSize) RefuseLongName();
  ReadExactly(CurrentEntry.EntryPath, CurrentEntry.header.nameLength);
  CurrentEntry.EntryPath[CurrentEntry.header.nameLength] = 0;
  ReadExtraField(CurrentEntry.header.extraLength);
  ExtractEntry();
  if (CurrentEntry.hasDescriptor) Skip(16);
}

void ReadCentralRecord() {
  uint8_t fixed[42];
  ReadExactly(fixed, sizeof fixed);
  uint16_t nameLength = Word(fixed + 24), extraLength = Word(fixed + 26), commentLength = Word(fixed + 28);
  char name[256];
  for (uint16_t left = nameLength; left > 0;) {
    uint16_t piece = left < sizeof name ? left : sizeof name;
    ReadExactly(name, piece);
    left -= piece;
  }
  Skip(extraLength);
  Skip(commentLength);
}

void ReadEndRecord() {
  uint8_t fixed[18];
  ReadExactly(fixed, sizeof fixed);
  Skip(Word(fixed + 16));
}

void Walk() {
  for (;;) {
    uint8_t signature[4];
    ReadExactly(signature, 4);
    if (std::memcmp(signature, "PK\x03\x04", 4) == 0) ReadLocalEntry();
    else if (std::memcmp(signature, "PK\x01\x02", 4) == 0) ReadCentralRecord();
    else if (std::memcmp(signature, "PK\x05\x06", 4) == 0) return ReadEndRecord();
    else if (std::memcmp(signature, "PK00", 4) != 0) ReportFatal(CatalogueText(TextId::BadHeader));
  }
}
}  // namespace

void ReportReadError() {
  wsprintfBounded(MessageBuffer, MessageBufferSize, CatalogueText(TextId::ReadError), ExePath);
  ReportFatal(MessageBuffer);
}

void ReportWriteError() {
  wsprintfBounded(MessageBuffer, MessageBufferSize, CatalogueText(TextId::WriteError), CurrentEntry.EntryPathAnsi);
  ReportFatal(MessageBuffer);
}

void ReportRunProgress() {
  if (RunProgress.bytesDone - RunProgress.bytesReported < 65536) return;
  RunProgress.bytesReported = RunProgress.bytesDone;
  if (RunProgress.meterVisible) MoveMeterToProgress();
  InvalidateRect(GetDlgItem(MainDialog, MeterControl), nullptr, FALSE);
}

void PollRunForAbort() {
  if (PollForAbort()) AbortRun(AbortFailed);
}

int RunExtraction() {
  RunProgress.running = true;
  int code = Catch([] {
    SetCursor(WaitCursor);
    char ansiFolder[TargetFolderSize];
    OemToAnsi(TargetFolder, ansiFolder);
    ConfineFilesToFolder(ansiFolder);
    PrepareEntries();
    int32_t start = static_cast<int32_t>(SfxParameters.ZipOffset);
    if (FileSeek(ArchiveFile, start, 0) != start) ReportFatal(CatalogueText(TextId::SeekError));
    Walk();
    ApplyPendingAttributes();
  });
  ForgetPendingAttributes();
  if (code != 0) {
    SetCursor(WaitCursor);
    DiscardOutputFile();
  }
  SetCursor(ArrowCursor);
  RunProgress.running = false;
  return code;
}
