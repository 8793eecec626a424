// libFuzzer harness: each input is extracted unattended as a whole program run (sfx_run.h) on
// one thread and on three (two workers beside the walk). What the user sees and gets must be
// the same: the boxes, dialogs, status lines, started commands, exit code and the tree written
// (the meter's lines depend on time and are not compared; where the meter was shown, it hid the
// status line for a while, so status lines are then not compared either). A difference aborts,
// so that libFuzzer keeps the input. Run it as an unprivileged user.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sfx_run.h"

namespace {
std::vector<std::string> Compared(const RunOutcome& run, bool withStatus) {
  std::vector<std::string> lines;
  for (const std::string& line : run.lines)
    if (withStatus || line.rfind("status ", 0) != 0) lines.push_back(line);
  return lines;
}

void Show(const char* title, const RunOutcome& run) {
  std::fprintf(stderr, "--- %s: exit %d\n", title, run.exitCode);
  for (const std::string& line : run.lines) std::fprintf(stderr, "  %s\n", line.c_str());
  std::fprintf(stderr, "  tree:\n%s", run.tree.c_str());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunOutcome one = RunSelfExtractor(data, size, 1), three = RunSelfExtractor(data, size, 3);
  CountInput(one);
  bool withStatus = !one.meterShown && !three.meterShown;
  if (one.exitCode == three.exitCode && one.tree == three.tree && Compared(one, withStatus) == Compared(three, withStatus))
    return 0;
  std::fprintf(stderr, "==== the runs on one thread and on three differ\n");
  Show("one thread", one);
  Show("three threads", three);
  PrintFigures();
  std::abort();
}
