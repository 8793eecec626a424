#include "extract/program_streams.h"

#include "extract/entries_ahead.h"
#include "extract/run_reports.h"

StreamsRecord ProgramStreams;

namespace {
// The program thread's helper decrypts an entry of more than one chunk ahead of its decoding:
// the keystream (and AES's authentication code) takes about as long as the decoding.
ChunksAheadRecord programChunksAhead;

void NothingBeforeAChunk(StreamsRecord&) {}

// The files that workers fill take room on the disk too: where it is full, they are let go
// first, so that the disk is as full as a run on one thread finds it.
void PassProgramOutputOn(StreamsRecord& s, uint32_t counted) {
  bool shown = s.output.passesShown > 0;
  if (shown) s.output.passesShown--;
  else CountRunProgress(counted);
  UpdateOutputCrc(s);
  TakeOutputRoom(s);
  if (!WriteCollected(s) && (!LetGoEntriesAhead() || !WriteCollected(s))) ReportWriteError();
  if (!shown) PollRunForAbort();
  EmptyOutputBuffer(s);
}

[[noreturn]] void FailProgramEntry(StreamsRecord& s, EntryFailure failure) { ReportEntryFailure(failure, ~s.output.crc); }

const StreamCallsRecord ProgramCalls = {NothingBeforeAChunk, PassProgramOutputOn, FailProgramEntry};
}  // namespace

bool AllocateStreamBuffers() {
  ProgramStreams.input.ahead = &programChunksAhead;
  ProgramStreams.input.aheadFrom = InputChunkSize + 1;
  InflateWindow = GlobalBuffer(InflateWindowAllocation);
  return AllocateStreams(ProgramStreams, ProgramCalls, InflateWindow) && InflateWindow;
}

void FreeStreamBuffers() {
  FreeStreams(ProgramStreams);
  InflateWindow = nullptr;
}
