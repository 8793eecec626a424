// libFuzzer harness: any input is the archive part of a self-extractor, extracted below a
// scratch folder in $TMPDIR (or /tmp) with every question answered by its default and the
// password "fuzz" given, so that encrypted entries (and those read ahead of them) are decoded;
// with STOWLY_THREADS above 1, file entries are decoded by workers beside the walk.
// Nothing may crash, hang or be written outside the folder. Run it as an unprivileged user.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codecs/crc32.h"
#include "core/catalogue.h"
#include "core/parameters.h"
#include "core/stub_state.h"
#include "extract/archive_reader.h"
#include "extract/program_streams.h"
#include "extract/run_reports.h"
#include "extract/walker.h"
#include "fileio/files.h"
#include "platform/display/headless.h"
#include "startup/unpack_catalogue.h"
#include "ui/password_dialog.h"

namespace {
std::string scratch;

void Prepare() {
  const char* temporary = std::getenv("TMPDIR");
  std::string folder = std::string(temporary && *temporary ? temporary : "/tmp") + "/stowly-fuzz-XXXXXX";
  scratch = mkdtemp(folder.data());
  SetDisplayForTests(MakeHeadlessDisplay("", "/dev/null"));
  BuildCrcTable();
  AllocateStreamBuffers();
  static char message[MessageBufferSize];
  MessageBuffer = message;
  UnpackCatalogue();
  OverwriteWithoutPrompt = 1;
  static char password[] = "fuzz";
  Password = password;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool prepared = (Prepare(), true);
  (void)prepared;
  std::string archive = scratch + "/archive";
  std::FILE* f = std::fopen(archive.c_str(), "wb");
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::snprintf(TargetFolder, sizeof TargetFolder, "%s/out", scratch.c_str());
  ArchiveFile = FileOpen(archive.c_str(), OpenRaw, 0);
  SfxParameters.ZipOffset = 0;
  RunProgress = {};
  RunExtraction();
  FileClose(ArchiveFile);
  ArchiveFile = HFILE_ERROR;
  return 0;
}
