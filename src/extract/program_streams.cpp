#include "extract/program_streams.h"

#include "extract/entries_ahead.h"
#include "extract/run_reports.h"

StreamsRecord ProgramStreams;

namespace {
void NothingBeforeAChunk(StreamsRecord&) {}

// The files that workers fill take room on the disk too: where it is full, they are let go
// first, so that the disk is as full as a run on one thread finds it.
void PassProgramOutputOn(StreamsRecord& s, uint32_t counted) {
  CountRunProgress(counted);
  UpdateOutputCrc(s);
  TakeOutputRoom(s);
  if (!WriteCollected(s) && (!LetGoEntriesAhead() || !WriteCollectedAgain(s))) ReportWriteError();
  PollRunForAbort();
  EmptyOutputBuffer(s);
}

[[noreturn]] void FailProgramEntry(StreamsRecord& s, StreamFailure failure) {
  switch (failure) {
    case StreamFailure::Read: ReportReadError();
    case StreamFailure::Write: ReportWriteError();
    case StreamFailure::Damaged: ReportDamagedEntry(~s.output.crc);
    case StreamFailure::NoMemory: break;
  }
  ReportOutOfMemory();
}

const StreamCallsRecord ProgramCalls = {NothingBeforeAChunk, PassProgramOutputOn, FailProgramEntry};
}  // namespace

bool AllocateStreamBuffers() {
  InflateWindow = GlobalBuffer(InflateWindowAllocation);
  return AllocateStreams(ProgramStreams, ProgramCalls, InflateWindow) && InflateWindow;
}

void FreeStreamBuffers() {
  FreeStreams(ProgramStreams);
  InflateWindow = nullptr;
}
