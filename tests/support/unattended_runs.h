// One table of unattended runs of an encrypted self-extractor, for every display: --target,
// /AUTO and --test, quiet or not, with the password given or not, and what each run must end
// with. The tests of each display run the table their way and judge the runs by it.
#pragma once
#include <string>
#include <vector>

#include "support/self_extractor_run.h"

enum class Seat { Headless, Terminal, X11 };

struct UnattendedRun {
  std::string arguments;  // the switches, the folder "t" below the workspace where there is one
  bool quiet, password;
  int exitCode;
  std::string err;       // standard error, whole
  std::string stays;     // a line left on standard output ("": none)
  bool passwordAsked;    // a person is there: the password dialog shows, and the test cancels it
  bool filesWritten;     // "t" holds the archive's files; else it is not made
};

// The self-extractor in the workspace ("enc-sfx", its password in the file "password").
std::string MakeEncryptedSelfExtractor(SfxWorkspace& w);
// The files "t" holds after a run that wrote them.
std::vector<std::string> EncryptedFiles();
std::vector<UnattendedRun> UnattendedRuns(Seat seat, const SfxWorkspace& w);
