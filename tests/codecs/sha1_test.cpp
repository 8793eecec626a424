#include <gtest/gtest.h>

#include <fstream>

#include "codecs/sha1.h"
#include "codecs/sha1_checks.h"

namespace {
// The paths this machine has: the SHA instructions where the processor has them, and the
// portable block function everywhere.
std::vector<bool> Paths() {
  if (Sha1ProcessorHasInstructions()) return {true, false};
  return {false};
}

// Runs the code in its scope on one path, then goes back to the one chosen at start-up.
class OnPath {
 public:
  explicit OnPath(bool instructions) : chosen_(Sha1InstructionsEnabled) { Sha1InstructionsEnabled = instructions; }
  ~OnPath() { Sha1InstructionsEnabled = chosen_; }

 private:
  bool chosen_;
};

const char* PathName(bool instructions) { return instructions ? "the SHA instructions" : "the portable block function"; }

std::string CpuFlags() {
  std::ifstream info("/proc/cpuinfo");
  std::string line;
  while (std::getline(info, line))
    if (line.rfind("flags", 0) == 0 || line.rfind("Features", 0) == 0) return line + " ";
  return "";
}

TEST(Sha1, TheInstructionsAreChosenWhereTheProcessorHasThem) {
#if defined(__x86_64__)
  bool listed = CpuFlags().find(" sha_ni ") != std::string::npos;
#elif defined(__aarch64__)
  bool listed = CpuFlags().find(" sha1 ") != std::string::npos;
#else
  bool listed = false;
#endif
  EXPECT_EQ(Sha1ProcessorHasInstructions(), listed);
  EXPECT_EQ(Sha1InstructionsEnabled, listed);
  if (!listed) std::printf("this processor has no SHA instructions: only the portable path runs\n");
}

TEST(Sha1, PublishedVectorsMatchOnEveryPath) {
  for (bool instructions : Paths()) {
    SCOPED_TRACE(PathName(instructions));
    OnPath path(instructions);
    for (const std::string& failure : Sha1VectorFailures(true)) ADD_FAILURE() << failure;
  }
}

TEST(Sha1, HashesCodesAndDerivedKeysAgreeWithTheLibraryOnEveryPath) {
  for (bool instructions : Paths()) {
    SCOPED_TRACE(PathName(instructions));
    OnPath path(instructions);
    for (const std::string& failure : Sha1DisagreementsWithLibrary()) ADD_FAILURE() << failure;
  }
}
}  // namespace
