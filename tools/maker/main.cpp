// stowly-mksfx: builds a self-extractor from the stub and a ZIP archive or a folder.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "maker/files.h"
#include "maker/folder_archive.h"
#include "maker/options.h"
#include "platform/text.h"

namespace {
std::string MakerFolder() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path = n > 0 ? std::string(self, n) : "";
  return path.substr(0, path.find_last_of('/') + 1);
}

// Beside the maker in the build, or where the installation puts it.
std::string DefaultStub() {
  std::string folder = MakerFolder();
  for (const std::string& candidate : {folder + "stowly-sfx", folder + "../lib/stowly/stowly-sfx"})
    if (access(candidate.c_str(), R_OK) == 0) return candidate;
  throw Refusal("no stub found (neither " + folder + "stowly-sfx nor " + folder +
                "../lib/stowly/stowly-sfx); name one with --stub");
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The self-extractor splits the command as a shell would; an open quotation it could not.
void CheckRunCommand(const std::string& command) {
  std::vector<std::string> words;
  if (!SplitCommandLine(command, &words)) throw Refusal("--run: a quotation in \"" + command + "\" is not closed");
}

void Make(MakerOptions& options) {
  CheckRunCommand(options.run);
  if (options.stub.empty()) options.stub = DefaultStub();
  Bytes stub = ReadInputFile(options.stub);
  Bytes zip = IsDirectory(options.input) ? ZipOfFolder(options.input, options.followLinks, options.output) : ReadInputFile(options.input);
  SelfExtractor made = BuildSelfExtractor(stub, zip, options);
  if (FolderIgnored(options) && !options.folder.empty())
    std::fputs("stowly-mksfx: warning: with --auto and --overwrite the self-extractor ignores --folder (and a folder "
               "after /AUTO) and unpacks into $TEMP, else $TMPDIR, else $HOME/TEMP; a script's --target still counts\n", stderr);
  for (const std::string& link : made.outsideLinks)
    std::fprintf(stderr, "stowly-mksfx: warning: the link %s leads outside the destination; the self-extractor will not "
                 "make it\n", link.c_str());
  WriteExecutable(options.output, made.file);
  std::printf("%s\n", Summary(options, made).c_str());
}
}  // namespace

int main(int argc, char** argv) {
  MakerOptions options;
  std::string error;
  switch (ParseOptions(argc, argv, options, error)) {
    case Request::Help: std::fputs(MakerHelp().c_str(), stdout); return 0;
    case Request::Version: std::printf("stowly-mksfx %s\n", STOWLY_VERSION); return 0;
    case Request::Wrong:
      std::fprintf(stderr, "stowly-mksfx: %s\nTry 'stowly-mksfx --help' for more information.\n", error.c_str());
      return 2;
    case Request::Make: break;
  }
  try {
    Make(options);
  } catch (const Refusal& refusal) {
    std::fprintf(stderr, "stowly-mksfx: %s\n", refusal.what());
    return 1;
  } catch (const std::bad_alloc&) {
    std::fputs("stowly-mksfx: not enough memory\n", stderr);
    return 1;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "stowly-mksfx: %s\n", failure.what());
    return 1;
  }
  return 0;
}
