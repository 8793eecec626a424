#include "startup/usage.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/catalogue.h"
#include "core/fatal.h"
#include "core/stub_state.h"
#include "extract/run_reports.h"
#include "platform/keyboard.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "startup/switches.h"
#include "ui/launch.h"
#include "ui/password_dialog.h"

namespace {
const char StartWithoutAutoText[] =
    "stowly-sfx: nichts entpackt, denn ohne Bildschirm und ohne /AUTO bedient niemand den Dialog; "
    "/AUTO [ORDNER] entpackt ohne Rückfragen\n";

// The settings that the switches gave the display for its start, taken back once it runs, so
// that a program started later does not inherit them.
std::vector<std::string> settingsMade;
bool transcriptSuppressed;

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
    case SwitchAction::NoExec: ShellSwitches.noExec = true; return true;
    case SwitchAction::Quiet: ShellSwitches.quiet = true; return true;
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

// Listing and testing talk to the shell alone; so does a quiet run where nobody watches.
void PrepareDisplay() {
  bool inspecting = ShellSwitches.list || ShellSwitches.test;
  if (inspecting) {
    SetForDisplay("STOWLY_DISPLAY", "headless");
    ClearPlatformSetting("STOWLY_SCRIPT");
  }
  transcriptSuppressed = (inspecting || ShellSwitches.quiet) && PlatformSetting("STOWLY_TRANSCRIPT").empty();
  if (transcriptSuppressed) SetForDisplay("STOWLY_TRANSCRIPT", "/dev/null");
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

bool SummaryDue() {
  return AutoMode && ExitStatus.runCompleted && !ShellSwitches.quiet && !ShellSwitches.list && !ShellSwitches.test &&
         StandardOutputIsTerminal();
}

// "3 Dateien erfolgreich mit Unzip entpackt: /home/anna/setup"
void PrintSummary() {
  char text[MessageBufferSize];
  wsprintfBounded(text, sizeof text, CatalogueText(TextId::Success), static_cast<unsigned long>(RunProgress.filesDone));
  std::printf("%s: %s\n", AnsiToHost(text).c_str(), OemToHost(TargetFolder).c_str());
  std::fflush(stdout);
}

int RunHeldCommand(int exitCode) {
  UINT failure;
  int status = RunHeldProgram(&failure);
  if (status >= 0) return status != 0 ? status : exitCode;
  char text[MessageBufferSize];
  FormatLaunchFailure(text, sizeof text, failure, RunCommand);
  std::fprintf(stderr, "stowly-sfx: %s\n", AnsiToHost(text).c_str());
  return 2;
}
}  // namespace

bool ReadShellSwitches(int argc, char** argv, std::string* commandLine, int* exitCode) {
  *exitCode = 0;
  if (argc > 1 && (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "/?"))) return PrintUsage(argv[0]);
  std::vector<std::string> rest;
  bool switchesEnd = false;
  for (int i = 1; i < argc; i++) {
    std::string word = argv[i];
    if (switchesEnd || word.rfind("--", 0) != 0) {
      rest.push_back(word);
      continue;
    }
    if (word == "--") {
      switchesEnd = true;
      continue;
    }
    size_t equals = word.find('=');
    const SwitchSpec* spec = FindSwitch(word.substr(0, equals));
    if (!spec || (equals != std::string::npos && !spec->argument)) return Refuse(exitCode, "unbekannter Schalter " + word);
    if (spec->argument && equals == std::string::npos && i + 1 >= argc)
      return Refuse(exitCode, std::string(spec->name) + " braucht ein Argument: " + spec->argument);
    std::string value = !spec->argument ? "" : equals == std::string::npos ? argv[++i] : word.substr(equals + 1);
    if (!Apply(*spec, value, argv[0], exitCode)) return false;
  }
  if (ShellSwitches.list && ShellSwitches.test) return Refuse(exitCode, "--list und --test schließen einander aus");
  PrepareDisplay();
  *commandLine = CommandLineFor(rest);
  return true;
}

void NoteDisplay(bool userPresent, bool showsWindows) {
  ShellSwitches.errorsOnStandardError = transcriptSuppressed && !userPresent;
  ShellSwitches.successBoxUnattended = showsWindows && !ShellSwitches.quiet;
  for (const std::string& name : settingsMade) ClearPlatformSetting(name.c_str());
  settingsMade.clear();
}

void NoteStartWithoutAuto(int exitCode) {
  if (exitCode == 1 && !AutoMode) std::fputs(StartWithoutAutoText, stderr);
}

bool HandsOverScreen() { return ProgramHeld() || SummaryDue(); }

int EndOnTheShell(int exitCode) {
  if (SummaryDue()) PrintSummary();
  return ProgramHeld() ? RunHeldCommand(exitCode) : exitCode;
}
