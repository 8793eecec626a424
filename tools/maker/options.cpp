/*
 * Turns argv into MakerOptions in two steps. The loop matches each argument against the option
 * table, lets the row's function store the value, and takes what is no option as the single input.
 * The checks behind it then judge the options together, so their order on the command line doesn't
 * matter there. The first error found ends the call with Request::Wrong and a message, and the
 * options may then be partly filled.
 */
#include "maker/options.h"

#include "maker/stub.h"

namespace {
// `value` is what a short name holds in itself ("-5"), else left empty.
const MakerOptionSpec* FindOption(const std::string& name, std::string& value) {
  for (size_t i = 0; i < MakerOptionCount; i++)
    if (name == MakerOptionTable[i].name || IsShortName(MakerOptionTable[i], name, value)) return &MakerOptionTable[i];
  return nullptr;
}

// The method and level as given, checked.
bool ReadCompression(MakerOptions& o, std::string& error) {
  if (!o.method.empty() && !MethodNamed(o.method, o.compression.method)) {
    error = "unknown method \"" + o.method + "\" (available: " + MethodNames + ")";
    return false;
  }
  if (o.level.empty()) return true;
  if (o.level.size() != 1 || o.level[0] < '0' || o.level[0] > '9') {
    error = "the level is a digit from 0 to 9, not \"" + o.level + "\"";
    return false;
  }
  // '5' becomes 5; an empty level has returned above and left compression.level untouched.
  o.compression.level = o.level[0] - '0';
  return true;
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
    // Only a long name is split, at its first '=': "--output=a=b" gives the value "a=b".
    size_t equals = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
    std::string inName;
    const MakerOptionSpec* spec = FindOption(a.substr(0, equals), inName);
    if (!spec || (equals != std::string::npos && !spec->argument)) return Wrong(error, "unknown option " + a);
    // --help and --version return here, before the checks below, so they need no input or output.
    if (!spec->apply) return spec->request;
    // "-5" brought its digit along, so the next argument must not be consumed as its value.
    if (!inName.empty()) {
      spec->apply(o, inName);
      continue;
    }
    if (spec->argument && equals == std::string::npos && i + 1 >= argc)
      return Wrong(error, "option " + std::string(spec->name) + " needs an argument");
    // The next argument is taken as it is, even if it starts with '-'.
    spec->apply(o, !spec->argument ? "" : equals == std::string::npos ? argv[++i] : a.substr(equals + 1));
  }
  if (!o.header && (!o.folder.empty() || !o.run.empty() || !o.message.empty() || o.hasCaption))
    return Wrong(error, "--no-header leaves no place for --folder, --run, --message or --caption");
  if ((o.zipCrypto || o.hasPasswordFile) && !o.encrypt) return Wrong(error, "--password-file and --zipcrypto need --encrypt");
  if (!KnownLanguage(o.language))
    return Wrong(error, "unknown language \"" + o.language + "\" (available: " + LanguageChoiceList() + ")");
  if (!ReadCompression(o, error)) return Request::Wrong;
  if (!o.arch.empty() && ArchitectureNamed(o.arch).empty())
    return Wrong(error, "unknown architecture \"" + o.arch + "\" (available: " + ArchitectureChoices() + ")");
  if (!o.arch.empty()) o.arch = ArchitectureNamed(o.arch);
  if (o.output.empty()) return Wrong(error, "no output given (-o OUTPUT)");
  if (o.input.empty()) return Wrong(error, "no input given (a ZIP archive or a folder)");
  return Request::Make;
}
