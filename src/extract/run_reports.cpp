/*
 * Keeps the count of a run's output for the meter and turns its failures into messages.
 * CountRunProgress adds to RunProgress, and ReportRunProgress decides whether the meter moves.
 * Texts that take an argument are composed in the shared MessageBuffer, and each failure ends in
 * ReportFatal, so none returns to its caller.
 */
#include "extract/run_reports.h"

#include "core/fatal.h"
#include "core/stub_state.h"
#include "extract/entry_plan.h"
#include "extract/run_hooks.h"
#include "fileio/files.h"
#include "platform/user.h"

RunProgressRecord RunProgress;

void CountRunProgress(uint32_t counted) {
  RunProgress.bytesDone += counted;
  ReportRunProgress();
}

void ReportRunProgress() {
  // With bytesReported at 65,536, a bytesDone of 131,071 returns here and 131,072 moves the meter.
  if (RunProgress.bytesDone - RunProgress.bytesReported < 65536) return;
  RunProgress.bytesReported = RunProgress.bytesDone;
  if (RunProgress.meterVisible) MoveMeterToProgress();
  RepaintMeter();
}

void PollRunForAbort() {
  if (PollForAbort()) AbortRun(AbortFailed);
}

void ReportReadError() { FailFileService(TextId::ReadError, ExePath); }

void ReportFileCutShort() {
  // No file service failed here, so errors left by an earlier one are cleared before
  // FailFileService appends a reason.
  LastDosError = 0;
  LastFileError = FileErrorNone;
  ReportReadError();
}

void ReportWriteError() { FailFileService(TextId::WriteError, CurrentEntry.EntryPathAnsi); }

void ReportDamagedEntry(uint32_t crc) {
  if (CurrentEntry.aesStrength) FailNaming(TextId::AesDamaged, CurrentEntry.EntryPathAnsi);
  wsprintfBounded(MessageBuffer, MessageBufferSize, CatalogueText(TextId::BadCrc), CurrentEntry.EntryPathAnsi,
                  static_cast<unsigned long>(crc), static_cast<unsigned long>(CurrentEntry.header.crc));
  ReportFatal(MessageBuffer);
}

void ReportOutOfMemory() { ReportFatal(OutOfMemoryText()); }

void ReportEntryFailure(EntryFailure failure, uint32_t crc) {
  // The cases need no break after their calls, since none of these returns; NoMemory leaves the
  // switch for the call below it.
  switch (failure) {
    case EntryFailure::Read: ReportReadError();
    case EntryFailure::Write: ReportWriteError();
    case EntryFailure::Damaged: ReportDamagedEntry(crc);
    case EntryFailure::Malformed: ReportFatal(CatalogueText(TextId::ArchiveChanged));
    case EntryFailure::NoMemory: break;
  }
  ReportOutOfMemory();
}

void FailNaming(TextId text, const char* argument) {
  wsprintfBounded(MessageBuffer, MessageBufferSize, CatalogueText(text), argument);
  ReportFatal(MessageBuffer);
}

void FailFileService(TextId text, const char* argument) {
  wsprintfBounded(MessageBuffer, MessageBufferSize, CatalogueText(text), argument);
  AppendFileErrorReason(MessageBuffer, MessageBufferSize);
  ReportFatal(MessageBuffer);
}
