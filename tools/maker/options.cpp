#include "maker/options.h"

#include "maker/stub.h"
#include "startup/parameters.h"

const char MakerHelp[] =
    "Usage: stowly-mksfx [OPTION]... -o OUTPUT INPUT\n"
    "Makes OUTPUT, a self-extracting program, from INPUT: a ZIP archive (stored or deflated\n"
    "entries, ZipCrypto encryption) or a folder, which is packed with deflate. Run, OUTPUT shows\n"
    "a dialog in X11 or the terminal, or unpacks unattended with /AUTO [FOLDER].\n"
    "\n"
    "  -o, --output FILE        the self-extractor to write (made executable)\n"
    "      --folder DIR         destination offered and used by /AUTO (none: $TEMP, \".\": where it lies)\n"
    "      --run COMMAND        offer to run COMMAND in the destination after unpacking\n"
    "      --message TEXT       show TEXT in a box before the dialog\n"
    "      --caption TEXT       title of the dialog (empty: \"Setup\")\n"
    "      --auto               unpack at once without waiting (/NOAUTO shows the dialog after all)\n"
    "      --overwrite          replace existing files without asking (with --auto: into $TEMP)\n"
    "      --password-required  ask for the password first (set by itself for encrypted entries)\n"
    "      --warn-no-long-names warn at start on a system without long file names, stop unless Yes\n"
    "      --3d                 ask for three-dimensional controls (no effect on Linux)\n"
    "      --no-self-check      do not check at start that the program itself is intact\n"
    "      --no-end-check       do not check at start that the archive ends where it should\n"
    "      --no-header          write no folder, command, message or caption: the folder is $TEMP\n"
    "      --follow-links       for a folder: pack what symbolic links point to (else as links)\n"
    "      --arch ARCH          the machines it is for: x86_64 or aarch64 (default: this one's)\n"
    "      --stub FILE          the stub to build on (default: stowly-sfx-ARCH beside the maker,\n"
    "                           or in ../lib/stowly)\n"
    "  -h, --help               show this help and exit\n"
    "      --version            show the version and exit\n"
    "\n"
    "$TEMP is $HOME/TEMP where TEMP is not set. Exit status: 0 made, 1 the input or an option\n"
    "was refused (the message says why), 2 a wrong command line.\n";

namespace {
struct FlagOption {
  const char* name;
  uint16_t bit;
};
constexpr FlagOption FlagOptions[] = {{"--auto", AutoDefault}, {"--overwrite", OverwriteDefault},
                                      {"--3d", Use3dControls}, {"--warn-no-long-names", WarnNoLongNames},
                                      {"--password-required", PasswordRequired}};

std::string* ValueOf(const std::string& name, MakerOptions& o) {
  if (name == "-o" || name == "--output") return &o.output;
  if (name == "--stub") return &o.stub;
  if (name == "--arch") return &o.arch;
  if (name == "--folder") return &o.folder;
  if (name == "--run") return &o.run;
  if (name == "--message") return &o.message;
  if (name == "--caption") return &o.caption;
  return nullptr;
}

bool TakeFlag(const std::string& name, MakerOptions& o) {
  for (const FlagOption& f : FlagOptions)
    if (name == f.name) {
      o.flags |= f.bit;
      return true;
    }
  struct {
    const char* name;
    bool* field;
    bool value;
  } switches[] = {{"--follow-links", &o.followLinks, true}, {"--no-self-check", &o.selfCheck, false},
                  {"--no-end-check", &o.endCheck, false}, {"--no-header", &o.header, false}};
  for (const auto& s : switches)
    if (name == s.name) {
      *s.field = s.value;
      return true;
    }
  return false;
}

Request Wrong(std::string& error, const std::string& why) {
  error = why;
  return Request::Wrong;
}
}  // namespace

Request ParseOptions(int argc, char** argv, MakerOptions& o, std::string& error) {
  bool optionsEnd = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (optionsEnd || a.empty() || a[0] != '-' || a == "-") {
      if (!o.input.empty()) return Wrong(error, "more than one input: \"" + o.input + "\" and \"" + a + "\"");
      o.input = a;
      continue;
    }
    if (a == "--") {
      optionsEnd = true;
      continue;
    }
    if (a == "-h" || a == "--help") return Request::Help;
    if (a == "--version") return Request::Version;
    size_t equals = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
    std::string name = a.substr(0, equals);
    if (std::string* value = ValueOf(name, o)) {
      if (equals == std::string::npos && i + 1 >= argc) return Wrong(error, "option " + name + " needs an argument");
      *value = equals == std::string::npos ? argv[++i] : a.substr(equals + 1);
      if (name == "--caption") o.hasCaption = true;
    } else if (equals != std::string::npos || !TakeFlag(name, o)) {
      return Wrong(error, "unknown option " + a);
    }
  }
  if (!o.header && (!o.folder.empty() || !o.run.empty() || !o.message.empty() || o.hasCaption))
    return Wrong(error, "--no-header leaves no place for --folder, --run, --message or --caption");
  if (!o.arch.empty() && !IsKnownArchitecture(o.arch))
    return Wrong(error, "unknown architecture \"" + o.arch + "\" (available: " + KnownArchitectures + ")");
  if (o.output.empty()) return Wrong(error, "no output given (-o OUTPUT)");
  if (o.input.empty()) return Wrong(error, "no input given (a ZIP archive or a folder)");
  return Request::Make;
}

std::string Summary(const MakerOptions& o, const SelfExtractor& made) {
  std::string line = o.output + ": " + std::to_string(made.entries) + (made.entries == 1 ? " entry, " : " entries, ") +
                     std::to_string(made.file.size()) + " bytes, for " + o.arch + "; unpacks ";
  line += made.flags & AutoDefault ? "unattended" : "after a dialog";
  line += " into " + (FolderIgnored(o) || o.folder.empty() ? std::string("$TEMP") : "\"" + o.folder + "\"");
  if (made.flags & OverwriteDefault) line += ", overwriting without asking";
  if (made.flags & PasswordRequired) line += ", asking for a password";
  if (!o.run.empty()) line += ", offering to run \"" + o.run + "\"";
  if (!o.message.empty()) line += ", with a message first";
  if (o.hasCaption) line += ", titled \"" + (o.caption.empty() ? std::string("Setup") : o.caption) + "\"";
  if (made.flags & WarnNoLongNames) line += ", warning without long names";
  if (made.flags & Use3dControls) line += ", 3-D controls";
  line += o.selfCheck ? ", self-check" : ", no self-check";
  if (!o.endCheck) line += ", no end check";
  return line;
}
