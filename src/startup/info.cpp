#include "startup/info.h"

#include <cstdio>
#include <string>

#include "core/shell_texts.h"
#include "core/stub_state.h"
#include "extract/survey.h"
#include "extract/entry_plan.h"
#include "platform/keyboard.h"
#include "ui/destination.h"

namespace {
#if defined(__aarch64__)
constexpr const char* Machine = "aarch64";
#elif defined(__x86_64__)
constexpr const char* Machine = "x86_64";
#else
constexpr const char* Machine = "?";
#endif

const char* YesOrNo(bool yes) { return ShellTextOf(yes ? ShellText::Yes : ShellText::No); }

void Print(const std::string& line) { std::printf("%s\n", line.c_str()); }
}  // namespace

bool PrintArchiveInfo() {
  ChooseFolder();
  std::string folder = AnsiToHost(TargetFolder), command = OemToHost(RunCommand);
  Print(folder.empty() ? ShellTextOf(ShellText::InfoNoFolder) : ShellFormatted(ShellText::InfoFolder, folder.c_str()));
  Print(command.empty() ? ShellTextOf(ShellText::InfoNoCommand) : ShellFormatted(ShellText::InfoCommand, command.c_str()));
  Print(ShellFormatted(ShellText::InfoUnattended, YesOrNo(AutoMode)));
  Print(ShellFormatted(ShellText::InfoOverwrite, YesOrNo(OverwriteWithoutPrompt)));
  Print(ShellFormatted(ShellText::InfoPassword, YesOrNo(CurrentEntry.encrypted)));
  ArchiveSurveyRecord survey = SurveyArchive();
  Print(ShellFormatted(ShellText::InfoEntries, static_cast<unsigned long>(survey.entries), std::to_string(survey.unpackedSize).c_str()));
  Print(ShellFormatted(ShellText::InfoMachine, Machine));
  std::fflush(stdout);
  return true;
}
