// Runs of the self-extractor in this process, for the harnesses. The input is the archive behind
// a stub whose parameter block asks for no self-check, so that inputs reach the walk; every
// question is answered by its default, the password "fuzz" is given. The file and the
// destination lie in a scratch folder on a tmpfs (TMPDIR, else /dev/shm), and nothing a run
// wrote is left for the next. The input's length chooses between ways of running: an odd one
// with the overwrite question, an even one without; one that leaves 2 or 3 when divided by 4
// with the offset of its last end record given, as the maker gives it (the end check at start-up,
// the walk bounded by the end record and the counts it gives), else none (no end check, the walk
// bounded by the file's end). A harness uses one of the two kinds of run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RunOutcome {
  int exitCode;
  std::vector<std::string> lines;  // boxes, dialogs, status lines, started commands
  bool meterShown;                 // the meter hid the status line for a while
  std::string tree;                // ListTree of the destination (RunSelfExtractor)
  bool reachedWalk;                // the run came as far as the extraction's walk
  bool reachedEntry;               // and the walk as far as an entry's extraction
};

// The whole program as a user starts it unattended (StubMain), with a command after unpacking
// named (found, never started), on `threads` threads as STOWLY_THREADS gives them.
RunOutcome RunSelfExtractor(const uint8_t* data, size_t size, int threads);
// The extraction run alone, as the main dialog starts it, on the threads the environment asks
// for: the faster kind.
RunOutcome RunExtractionAlone(const uint8_t* data, size_t size);

// The harness's figures, printed at exit (or before a harness aborts): the inputs, those whose
// (first) run reached the walk, and those whose walk reached an entry.
void CountInput(const RunOutcome& first);
void PrintFigures();
