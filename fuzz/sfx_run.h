// Runs of the self-extractor in this process, for the harnesses. The input is the archive behind
// a stub whose parameter block asks for no self-check and no end check, so that every input
// reaches the walk; every question is answered by its default, the password "fuzz" is given.
// The file and the destination lie in a scratch folder on a tmpfs (TMPDIR, else /dev/shm), and
// nothing a run wrote is left for the next. An input of odd length is run with the overwrite
// question, one of even length without. A harness uses one of the two kinds of run.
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
};

// The whole program as a user starts it unattended (StubMain), with a command after unpacking
// named (found, never started), on `threads` threads as STOWLY_THREADS gives them.
RunOutcome RunSelfExtractor(const uint8_t* data, size_t size, int threads);
// The extraction run alone, as the main dialog starts it, on the threads the environment asks
// for: the faster kind.
RunOutcome RunExtractionAlone(const uint8_t* data, size_t size);

// The harness's figures, printed at exit: inputs, runs, and the runs that reached the walk.
void CountInput();
