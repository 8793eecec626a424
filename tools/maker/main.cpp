// stowly-mksfx: builds a self-extractor from the stub and a ZIP archive or a folder.
#include <cctype>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "maker/options.h"
#include "maker/password.h"
#include "maker/progress.h"
#include "platform/text.h"

namespace {
// The self-extractor splits the command as a shell would; an open quotation it could not.
void CheckRunCommand(const std::string& command) {
  // The words are dropped; only whether the command can be split matters here.
  std::vector<std::string> words;
  if (!SplitCommandLine(command, &words)) throw Refusal("--run: a quotation in \"" + command + "\" is not closed");
}

bool EndsInExe(const std::string& name) {
  // Without this, size() - 4 would wrap around for a shorter name and substr would throw.
  if (name.size() < 4) return false;
  std::string ending = name.substr(name.size() - 4);
  // tolower is undefined for negative values other than EOF, which a plain char of a UTF-8 name
  // can hold; hence the cast.
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ending == ".exe";
}

void TakePassword(const MakerOptions& options, Password& password) {
  if (options.hasPasswordFile) ReadPasswordFile(options.passwordFile, password);
  else AskPassword(password);
  if (options.zipCrypto)
    std::fputs("stowly-mksfx: warning: ZipCrypto is weak: a known-plaintext attack recovers its keys from 12 known bytes "
               "of one file; without --zipcrypto the files are encrypted with AES-256\n", stderr);
}

// Runs the whole job and reports failure by throwing, which main turns into a message and an exit
// status. The run command is checked first, so that a wrong one is refused before the stub is read
// or a password asked for.
void Make(MakerOptions& options) {
  CheckRunCommand(options.run);
  Stub stub = ReadStub(options.stub, options.arch);
  // From here on the architecture is the one the stub reports, so the check for .exe below and the
  // summary go by the stub in use.
  options.arch = stub.arch;
  Password password;
  if (options.encrypt) TakePassword(options, password);
  ProgressLine progress;
  SelfExtractor made = MakeSelfExtractor(stub, options, options.encrypt ? &password : nullptr, &progress);
  // Cleared before the first warning, so that the messages do not mix with the progress line.
  progress.Clear();
  if (FolderIgnored(options) && !options.folder.empty())
    std::fputs("stowly-mksfx: warning: with --auto and --overwrite the self-extractor ignores --folder (and a folder "
               "after /AUTO) and unpacks into $TEMP, else $TMPDIR, else $HOME/TEMP; a script's --target still counts\n", stderr);
  if (!made.fromFolder && (!options.method.empty() || !options.level.empty()))
    std::fputs("stowly-mksfx: warning: --method and the level are for a folder's files; the entries of a ZIP archive "
               "are taken as they are\n", stderr);
  // The self-extractor has been made by now: this and the other warnings go to stderr and leave
  // the exit status at 0.
  for (const std::string& special : made.leftOut)
    std::fprintf(stderr, "stowly-mksfx: warning: %s; it is left out\n", special.c_str());
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  if (options.arch.rfind("windows-", 0) == 0 && !EndsInExe(options.output))
    std::fprintf(stderr, "stowly-mksfx: warning: %s does not end in .exe, and Windows runs a program only by such a "
                 "name\n", options.output.c_str());
  for (const std::string& link : made.outsideLinks)
    std::fprintf(stderr, "stowly-mksfx: warning: the link %s leads outside the destination; the self-extractor will not "
                 "make it\n", link.c_str());
  for (const std::string& name : made.otherPasswords)
    std::fprintf(stderr, "stowly-mksfx: warning: entry \"%s\" was encrypted already, with another password; the "
                 "self-extractor asks for one password and will refuse it\n", name.c_str());
  // The summary alone goes to stdout, apart from the warnings.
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
      // Status 2 means a wrong command line, 1 a failure while making the self-extractor.
      return 2;
    case Request::Make: break;
  }
  try {
    Make(options);
  } catch (const Refusal& refusal) {
    std::fprintf(stderr, "stowly-mksfx: %s\n", refusal.what());
    return 1;
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its handler has to stand before the general one to
    // be reached.
    std::fputs("stowly-mksfx: not enough memory\n", stderr);
    return 1;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "stowly-mksfx: %s\n", failure.what());
    return 1;
  }
  return 0;
}
