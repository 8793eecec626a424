#include "startup/usage.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/stub_state.h"
#include "platform/kernel.h"
#include "platform/keyboard.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "startup/switches.h"
#include "ui/password_dialog.h"

namespace {
// The settings that the switches gave the display for its start, taken back once it runs, so
// that a program started later does not inherit them.
std::vector<std::string> settingsMade;

bool Refuse(int* exitCode, const std::string& why) {
  std::fprintf(stderr, "stowly-sfx: %s (--help zeigt die Schalter)\n", why.c_str());
  *exitCode = 2;
  return false;
}

const SwitchSpec* FindSwitch(const std::string& name) {
  for (size_t i = 0; i < SwitchCount; i++)
    if (Switches[i].action != SwitchAction::CommandLine && name == Switches[i].name) return &Switches[i];
  return nullptr;
}

bool PrintUsage(const char* program) {
  std::fputs(UsageFor(program).c_str(), stdout);
  return false;
}

// The first line of the file ("-": standard input), without its line end. Nothing of it is
// kept but the password itself.
bool ReadPasswordFile(const std::string& file, int* exitCode) {
  std::FILE* input = file == "-" ? stdin : OpenHostFile(file, "r");
  if (!input) return Refuse(exitCode, "die Kennwort-Datei " + file + " kann nicht gelesen werden: " + std::strerror(errno));
  char line[PasswordMaximum + 2] = "";
  if (!std::fgets(line, sizeof line, input)) line[0] = 0;
  if (input != stdin) std::fclose(input);
  size_t length = std::strcspn(line, "\r\n");
  line[length] = 0;
  bool given = length > 0 && length <= PasswordMaximum && GivePassword(HostToAnsi(line).c_str());
  std::memset(line, 0, sizeof line);
  if (given) return true;
  if (length == 0) return Refuse(exitCode, "die erste Zeile der Kennwort-Datei " + file + " ist leer");
  if (length > PasswordMaximum)
    return Refuse(exitCode, "das Kennwort der Datei " + file + " ist länger als " + std::to_string(PasswordMaximum) + " Bytes");
  return Refuse(exitCode, "kein Speicher für das Kennwort");
}

bool TakeTarget(const std::string& folder, int* exitCode) {
  std::string ansi = HostToAnsi(folder);
  if (ansi.empty()) return Refuse(exitCode, "--target braucht einen Ordner");
  if (ansi.size() >= TargetFolderSize) return Refuse(exitCode, "der Ordner von --target ist länger als 260 Zeichen");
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
  return inspecting <= 1 || Refuse(exitCode, "--list, --test und --info schließen einander aus");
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
    if (!spec || (equals != std::string::npos && !spec->argument)) return Refuse(exitCode, "unbekannter Schalter " + word);
    if (spec->argument && equals == std::string::npos && i + 1 >= argc)
      return Refuse(exitCode, std::string(spec->name) + " braucht ein Argument: " + spec->argument);
    std::string value = !spec->argument ? "" : equals == std::string::npos ? argv[++i] : word.substr(equals + 1);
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
