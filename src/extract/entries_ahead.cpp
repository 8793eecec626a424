#include "extract/entries_ahead.h"

#include <algorithm>
#include <cstring>

#include "codecs/crc32.h"
#include "core/catalogue.h"
#include "core/fatal.h"
#include "core/stub_state.h"
#include "extract/encrypted_input.h"
#include "extract/entry.h"
#include "extract/paths.h"
#include "extract/run_hooks.h"
#include "extract/streams.h"
#include "extract/walker.h"
#include "fileio/files.h"

namespace {
constexpr int JobsPerWorker = 4;
// Records looked at in one step, so that a run of entries no worker takes (folders, links)
// is looked at a little at a time.
constexpr int RecordsPerLook = 64;

// The jobs in work, in archive order (a ring), and where the look stands.
struct EntriesAheadRecord {
  DecodeJob jobs[MostJobs];
  char composed[MostJobs][EntryPathSize];  // each job's path, as the walk composes it
  bool taken[MostJobs];                    // its temporary is OutputFile's now
  int first, count;
  int limit;             // jobs at once; 0 where no worker runs
  uint64_t current;      // the record of the entry the walk is at
  uint64_t lookFrom;     // the first record not looked at
  uint64_t lookFailedAt; // where a look found no local entry to go on with
};
EntriesAheadRecord ahead;

int Index(int i) { return (ahead.first + i) % MostJobs; }
DecodeJob& Front() { return ahead.jobs[ahead.first]; }

// A job's file has no name until its entry takes it: letting go of it leaves no trace.
void LetGo(int index) {
  DecodeJob& job = ahead.jobs[index];
  CancelJob(job);
  if (!ahead.taken[index]) FileClose(job.file);
}

void DropFront() {
  ahead.first = Index(1);
  ahead.count--;
}

// Whether a worker may decode the entry: a file (neither a folder nor a link) of stored or
// deflated data, with the password where it is encrypted, whose path lies below the target
// folder (in a folder that is there already, or its file cannot be made).
bool ForWorkers(const CurrentEntryRecord& e, char* composed) {
  size_t length = std::strlen(e.EntryPath);
  if (length == 0 || IsSeparator(e.EntryPath[length - 1])) return false;
  if (e.hasUnixMode && (e.unixMode & UnixTypeBits) == UnixLinkType && UnixAttributesSupported()) return false;
  if (e.header.method != MethodStored && e.header.method != MethodDeflated) return false;
  uint64_t overhead = !e.encrypted ? 0 : e.aesStrength ? AesOverhead(e.aesStrength) : EncryptionHeaderSize;
  if (e.compressedSize <= overhead || (e.encrypted && !RunPassword())) return false;
  return !HasDotDotComponent(e.EntryPath) && ComposePath(TargetFolder, e.EntryPath, composed, EntryPathSize);
}

// False where the entry's file cannot be made (yet): its folder is made only once the walk
// comes to the entries before it.
bool Dispatch(uint64_t record, const CurrentEntryRecord& e) {
  int index = Index(ahead.count);
  char* composed = ahead.composed[index];
  if (!ForWorkers(e, composed)) return true;
  DecodeJob& job = ahead.jobs[index];
  job = DecodeJob{};
  job.file = FileCreateUnnamed(composed);
  if (job.file == HFILE_ERROR) return false;
  job.record = record;
  job.dataOffset = record + LocalHeaderSize + e.header.nameLength + e.header.extraLength;
  job.compressedSize = e.compressedSize;
  job.uncompressedSize = e.uncompressedSize;
  job.method = e.header.method;
  job.encrypted = e.encrypted;
  job.aesStrength = e.aesStrength;
  job.checkByte = static_cast<uint8_t>(e.hasDescriptor ? e.header.modTime >> 8 : e.header.crc >> 24);
  job.password = RunPassword();
  job.modDate = e.header.modDate;
  job.modTime = e.header.modTime;
  job.mode = OutputFileMode(e);
  ahead.taken[index] = false;
  ahead.count++;
  QueueJob(job);
  return true;
}

bool Ended(JobState state) { return state == JobState::Done || state == JobState::Failed || state == JobState::Cancelled; }
bool Ended(const DecodeJob& job) { return Ended(job.state); }

// Every job behind the one in front let go: a disk the worker found full is then as full as a
// run on one thread finds it.
void LetGoJobsBehindFront() {
  for (int i = ahead.count - 1; i >= 1; i--) LetGo(Index(i));
  ahead.count = std::min(ahead.count, 1);
}

void PassReplayed(uint32_t counted) {
  RunProgress.bytesDone += counted;
  ReportRunProgress();
  PollRunForAbort();
}

// The reason of the worker's failure, for the message made on this thread.
void TakeReasonOf(const DecodeJob& job) {
  LastDosError = job.dosError;
  LastFileError = job.fileError;
}

// What the worker published, taken at once.
struct JobView {
  JobState state;
  uint32_t fullPasses;
  bool blocked;  // on a write, not yet told to try it again
};

// The full buffers' passes, as the worker makes them; a write it could not make is tried once
// more when nothing stands behind the entry.
void PassFullBuffersOn(DecodeJob& job) {
  for (uint32_t passed = 0;;) {
    JobView v = AwaitWorkers(
        [&] { return job.fullPasses > passed || (job.state == JobState::WriteBlocked && !job.retryWrite) || Ended(job); },
        [&] { return JobView{job.state, job.fullPasses, job.state == JobState::WriteBlocked && !job.retryWrite}; });
    for (; passed < v.fullPasses; passed++) PassReplayed(OutputBufferSize);
    if (v.blocked) {
      LetGoJobsBehindFront();
      RetryJobWrite(job);
    } else if (Ended(v.state) && passed == v.fullPasses) {
      return;
    }
  }
}

// The failure where the worker met it, after the passes a run on one thread makes before it.
[[noreturn]] void ReportJobFailure(DecodeJob& job) {
  if (job.failedAt == FailedAt::InFullPass) {
    RunProgress.bytesDone += OutputBufferSize;
    ReportRunProgress();
  } else if (job.failedAt == FailedAt::InFinalPass) {
    RunProgress.filesDone++;
    RunProgress.bytesDone += job.finalCounted;
    ReportRunProgress();
  } else if (job.failedAt == FailedAt::AfterFinalPass) {
    RunProgress.filesDone++;
    if (job.finalPass) PassReplayed(job.finalCounted);
  }
  CrcValue = ~job.crc;
  TakeReasonOf(job);
  switch (job.failure) {
    case JobFailure::Read: ReportReadError();
    case JobFailure::Write: ReportWriteError();
    case JobFailure::Damaged: ReportDamagedEntry();
    default: ReportFatal(OutOfMemoryText);
  }
}
}  // namespace

void StartEntriesAhead() {
  int wanted = WorkersWanted();
  // Without long names an entry's path is known only as the walk makes it: it goes on here.
  bool workers = wanted > 0 && LongNamesSupported() && UnnamedFilesNamed() && StartWorkers(wanted);
  ahead.limit = workers ? std::min(MostJobs, JobsPerWorker * wanted) : 0;
  ahead.lookFrom = ahead.lookFailedAt = 0;
  EncryptedInput.entriesByWorkers = ahead.limit > 0;
}

bool LetGoEntriesAhead() {
  int jobs = ahead.count;
  ForgetEntriesAhead();
  return jobs > 0;
}

void ForgetEntriesAhead() {
  for (int i = ahead.count - 1; i >= 0; i--) LetGo(Index(i));
  ahead.count = 0;
}

void LookAheadForWorkers(uint64_t record, uint64_t nextRecord) {
  ahead.current = record;
  while (ahead.count && Front().record < record) {
    LetGo(ahead.first);
    DropFront();
  }
  if (!ahead.limit) return;
  ahead.lookFrom = std::max(ahead.lookFrom, nextRecord);
  for (int looked = 0; ahead.count < ahead.limit && looked < RecordsPerLook && ahead.lookFrom != ahead.lookFailedAt; looked++) {
    CurrentEntryRecord e;
    if (!PeekLocalEntry(ahead.lookFrom, &e)) {
      ahead.lookFailedAt = ahead.lookFrom;
      break;
    }
    if (!Dispatch(ahead.lookFrom, e)) break;
    ahead.lookFrom = e.nextRecord;
  }
}

DecodeJob* CurrentEntryJob() {
  if (!ahead.count || Front().record != ahead.current) return nullptr;
  return std::strcmp(ahead.composed[ahead.first], CurrentEntry.EntryPath) == 0 ? &Front() : nullptr;
}

bool JobPasswordMatches(DecodeJob& job) {
  AwaitWorkers([&] { return job.headerChecked || Ended(job); }, [] {});
  if (job.headerChecked) return job.passwordMatches;
  TakeReasonOf(job);
  if (job.failure == JobFailure::Read) ReportReadError();
  ReportFatal(OutOfMemoryText);
}

void PassJobOutputOn(DecodeJob& job) {
  MakeAnsiPath();
  RefuseReadOnlyFile();
  // It has no name until it is complete: a run that ends before leaves nothing of it.
  ahead.taken[ahead.first] = true;
  OutputFile = job.file;
  OutputTemporary[0] = 0;
  if (CurrentEntry.compressedSize != 0) {
    CheckEntryMethod();
    ShowEntryStatus();
    PassFullBuffersOn(job);
  } else {
    AwaitWorkers([&] { return Ended(job); }, [] {});
  }
  if (job.state == JobState::Failed) ReportJobFailure(job);
  RunProgress.filesDone++;
  if (job.finalPass) PassReplayed(job.finalCounted);
  CrcValue = ~job.crc;
  DropFront();
  FileSeekLarge(ArchiveFile, job.dataOffset + job.compressedSize, 0);
}
