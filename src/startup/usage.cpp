#include "startup/usage.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/language.h"
#include "core/stub_state.h"
#include "fileio/files.h"
#include "platform/kernel.h"
#include "platform/keyboard.h"
#include "platform/language.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "startup/switches.h"
#include "ui/password_dialog.h"

namespace {
// The settings that the switches gave the display for its start, taken back once it runs, so
// that a program started later does not inherit them.
std::vector<std::string> settingsMade;

bool Refuse(int* exitCode, const std::string& why) {
  std::fprintf(stderr, "stowly-sfx: %s\n", InterfaceFormatted(InterfaceText::Refusal, why.c_str()).c_str());
  *exitCode = 2;
  return false;
}

const SwitchSpec* FindSwitch(const std::string& name) {
  for (size_t i = 0; i < SwitchCount; i++)
    if (Switches[i].action != SwitchAction::CommandLine && name == Switches[i].name) return &Switches[i];
  return nullptr;
}

// False ends the program as in Refuse, but *exitCode keeps the 0 that ReadShellSwitches stored
// first.
bool PrintUsage(const char* program) {
  std::fputs(UsageFor(program).c_str(), stdout);
  return false;
}

// The first line of the file ("-": standard input), without its line end. Nothing of it is
// kept but the password itself.
bool ReadPasswordFile(const std::string& file, int* exitCode) {
  std::FILE* input = file == "-" ? stdin : OpenHostFile(file, "r");
  if (!input)
    return Refuse(exitCode, InterfaceFormatted(InterfaceText::PasswordFileUnreadable, file.c_str(),
                                               AnsiToHost(ReasonOfHostError(errno)).c_str()));
  char line[PasswordMaximum + 2] = "";
  if (!std::fgets(line, sizeof line, input)) line[0] = 0;
  if (input != stdin) std::fclose(input);
  size_t length = std::strcspn(line, "\r\n");
  line[length] = 0;
  bool given = length > 0 && length <= PasswordMaximum && GivePassword(HostToAnsi(line).c_str());
  std::memset(line, 0, sizeof line);
  if (given) return true;
  if (length == 0) return Refuse(exitCode, InterfaceFormatted(InterfaceText::PasswordFileEmpty, file.c_str()));
  if (length > PasswordMaximum)
    return Refuse(exitCode, InterfaceFormatted(InterfaceText::PasswordTooLong, file.c_str(), static_cast<unsigned>(PasswordMaximum)));
  return Refuse(exitCode, InterfaceTextOf(InterfaceText::NoPasswordMemory));
}

bool TakeTarget(const std::string& folder, int* exitCode) {
  std::string ansi = HostToAnsi(folder);
  if (ansi.empty()) return Refuse(exitCode, InterfaceTextOf(InterfaceText::TargetEmpty));
  if (ansi.size() >= TargetFolderSize)
    return Refuse(exitCode, InterfaceFormatted(InterfaceText::TargetTooLong, static_cast<unsigned>(TargetFolderSize - 1)));
  AnsiToOem(ansi.c_str(), ShellSwitches.target);
  ShellSwitches.targetGiven = true;
  return true;
}

// False when the program ends at once.
bool Apply(const SwitchSpec& spec, const std::string& value, const char* program, int* exitCode) {
  switch (spec.action) {
    case SwitchAction::List: ShellSwitches.list = true; return true;
    case SwitchAction::Test: ShellSwitches.test = true; return true;
    case SwitchAction::Info: ShellSwitches.info = true; return true;
    case SwitchAction::NoExec: ShellSwitches.noExec = true; return true;
    case SwitchAction::Overwrite: ShellSwitches.overwrite = OverwriteSwitch::Always; return true;
    case SwitchAction::NoOverwrite: ShellSwitches.overwrite = OverwriteSwitch::Never; return true;
    case SwitchAction::Quiet: ShellSwitches.quiet = true; return true;
    case SwitchAction::NoX11: ShellSwitches.noX11 = true; return true;
    case SwitchAction::Target: return TakeTarget(value, exitCode);
    case SwitchAction::PasswordFile: return ReadPasswordFile(value, exitCode);
    case SwitchAction::Language: return true;  // taken before the others (ChooseLanguage)
    case SwitchAction::Help: return PrintUsage(program);
    case SwitchAction::Version: std::printf("stowly-sfx %s\n", STOWLY_VERSION); return false;
    case SwitchAction::CommandLine: break;
  }
  return true;
}

void SetForDisplay(const char* name, const char* value) {
  SetPlatformSetting(name, value);
  settingsMade.push_back(name);
}

// Listing, testing and telling what the file holds talk to the shell alone.
void PrepareDisplay() {
  if (!ShellSwitches.list && !ShellSwitches.test && !ShellSwitches.info) return;
  SetForDisplay("STOWLY_DISPLAY", "headless");
  ClearPlatformSetting("STOWLY_SCRIPT");
}

// The words after "--" go to the command after unpacking, each one argument as it is.
void TakeCommandArguments(int argc, char** argv, int from) {
  for (int i = from; i < argc; i++) AppendHeldProgramArgument(argv[i]);
  ShellSwitches.commandArguments = static_cast<unsigned>(argc - from);
}

bool ExclusiveSwitches(int* exitCode) {
  int inspecting = ShellSwitches.list + ShellSwitches.test + ShellSwitches.info;
  return inspecting <= 1 || Refuse(exitCode, InterfaceTextOf(InterfaceText::ExclusiveSwitches));
}

// The receiver's --language over the file's choice, taken before the other switches are read,
// so that what is said about them, --help too, speaks it. Words that are another switch's
// argument are not looked at.
bool ChooseLanguage(int argc, char** argv, int* exitCode) {
  SetInterfaceLanguage(LanguageOfTheFile());
  bool asked = false;
  std::string code;
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; i++) {
    std::string word = argv[i];
    const SwitchSpec* spec = FindSwitch(word);
    if (spec && spec->action == SwitchAction::Language && i + 1 < argc) {
      asked = true;
      code = argv[++i];
    } else if (word.rfind("--language=", 0) == 0) {
      asked = true;
      code = word.substr(std::strlen("--language="));
    } else if (spec && spec->argument != SwitchArgument::None) {
      i++;
    }
  }
  if (!asked) return true;
  size_t language = LanguageOfCode(code);
  if (language == InterfaceLanguageCount)
    return Refuse(exitCode, InterfaceFormatted(InterfaceText::UnknownLanguage, code.c_str(), LanguageCodes().c_str()));
  SetInterfaceLanguage(language);
  return true;
}

// One command line, as the program's own parser reads it: an argument that holds a blank is
// put in quotation marks, so that it stays one argument; but not the one that holds the first
// switch character, which the parser reads from there on: a switch with its folder.
std::string CommandLineFor(const std::vector<std::string>& arguments) {
  std::string line;
  bool switchSeen = false;
  for (const std::string& host : arguments) {
    std::string argument = HostToAnsi(host);
    bool holdsSwitch = !switchSeen && argument.find_first_of("-/") != std::string::npos;
    switchSeen = switchSeen || holdsSwitch;
    if (!holdsSwitch && argument.find(' ') != std::string::npos) argument = '"' + argument + '"';
    line += (line.empty() ? "" : " ") + argument;
  }
  return line;
}
}  // namespace

bool ReadShellSwitches(int argc, char** argv, std::string* commandLine, int* exitCode) {
  *exitCode = 0;
  if (!ChooseLanguage(argc, argv, exitCode)) return false;
  if (argc > 1 && (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "/?"))) return PrintUsage(argv[0]);
  std::vector<std::string> rest;
  for (int i = 1; i < argc; i++) {
    std::string word = argv[i];
    if (word.rfind("--", 0) != 0) {
      rest.push_back(word);
      continue;
    }
    if (word == "--") {
      TakeCommandArguments(argc, argv, i + 1);
      break;
    }
    size_t equals = word.find('=');
    const SwitchSpec* spec = FindSwitch(word.substr(0, equals));
    bool takesArgument = spec && spec->argument != SwitchArgument::None;
    if (!spec || (equals != std::string::npos && !takesArgument))
      return Refuse(exitCode, InterfaceFormatted(InterfaceText::UnknownSwitch, word.c_str()));
    if (takesArgument && equals == std::string::npos && i + 1 >= argc)
      return Refuse(exitCode, InterfaceFormatted(InterfaceText::NeedsArgument, spec->name, SwitchArgumentName(*spec).c_str()));
    std::string value = !takesArgument ? "" : equals == std::string::npos ? argv[++i] : word.substr(equals + 1);
    if (!Apply(*spec, value, argv[0], exitCode)) return false;
  }
  if (!ExclusiveSwitches(exitCode)) return false;
  PrepareDisplay();
  *commandLine = CommandLineFor(rest);
  return true;
}

void ForgetDisplaySettings() {
  for (const std::string& name : settingsMade) ClearPlatformSetting(name.c_str());
  settingsMade.clear();
}
