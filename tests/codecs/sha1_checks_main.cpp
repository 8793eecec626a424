// The SHA-1 checks (sha1_checks.h) on every path this processor has, without a test
// framework: for a copy built for another architecture and run under an emulator
// (sha1_aarch64_test.sh). Exit 1 on a failure, or with --expect-instructions where the
// processor's SHA instructions are not found.
#include <cstdio>
#include <cstring>

#include "codecs/sha1.h"
#include "codecs/sha1_checks.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--expect-instructions") == 0 && !Sha1ProcessorHasInstructions()) {
    std::printf("the processor's SHA instructions were not found\n");
    return 1;
  }
  int failures = 0;
  for (bool instructions : {true, false}) {
    if (instructions && !Sha1ProcessorHasInstructions()) continue;
    Sha1InstructionsEnabled = instructions;
    const char* path = instructions ? "SHA instructions" : "portable block function";
    int failed = 0;
    for (const auto& checks : {Sha1VectorFailures(false), Sha1DisagreementsWithLibrary()})
      for (const std::string& failure : checks) {
        std::printf("%s: %s\n", path, failure.c_str());
        failed++;
      }
    std::printf("%s: %s\n", path, failed == 0 ? "every check passes" : "checks failed");
    failures += failed;
  }
  return failures == 0 ? 0 : 1;
}
