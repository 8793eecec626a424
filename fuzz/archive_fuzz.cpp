// libFuzzer harness: any input is the archive part of a self-extractor, extracted unattended in
// this process (sfx_run.h); with STOWLY_THREADS above 1, file entries are decoded by workers
// beside the walk. Nothing may crash, hang, leak or be written outside the scratch folder. Run
// it as an unprivileged user. The inputs are changed as ZIP records (zip_mutator.h).
#include <cstddef>
#include <cstdint>

#include "sfx_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CountInput(RunExtractionAlone(data, size));
  return 0;
}
