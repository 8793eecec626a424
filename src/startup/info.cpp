#include "startup/info.h"

#include <cstdio>
#include <string>

#include "core/stub_state.h"
#include "extract/survey.h"
#include "extract/entry_plan.h"
#include "platform/keyboard.h"
#include "platform/language.h"
#include "ui/destination.h"

namespace {
#if defined(__aarch64__)
constexpr const char* Machine = "aarch64";
#elif defined(__x86_64__)
constexpr const char* Machine = "x86_64";
#else
constexpr const char* Machine = "?";
#endif

const char* YesOrNo(bool yes) { return InterfaceTextOf(yes ? InterfaceText::Yes : InterfaceText::No); }

void Print(const std::string& line) { std::printf("%s\n", line.c_str()); }
}  // namespace

bool PrintArchiveInfo() {
  ChooseFolder();
  std::string folder = AnsiToHost(TargetFolder), command = OemToHost(RunCommand);
  Print(folder.empty() ? InterfaceTextOf(InterfaceText::InfoNoFolder) : InterfaceFormatted(InterfaceText::InfoFolder, folder.c_str()));
  Print(command.empty() ? InterfaceTextOf(InterfaceText::InfoNoCommand) : InterfaceFormatted(InterfaceText::InfoCommand, command.c_str()));
  Print(InterfaceFormatted(InterfaceText::InfoUnattended, YesOrNo(AutoMode)));
  Print(InterfaceFormatted(InterfaceText::InfoOverwrite, YesOrNo(OverwriteWithoutPrompt)));
  Print(InterfaceFormatted(InterfaceText::InfoPassword, YesOrNo(CurrentEntry.encrypted)));
  ArchiveSurveyRecord survey = SurveyArchive();
  Print(InterfaceFormatted(InterfaceText::InfoEntries, static_cast<unsigned long>(survey.entries), std::to_string(survey.unpackedSize).c_str()));
  Print(InterfaceFormatted(InterfaceText::InfoMachine, Machine));
  std::fflush(stdout);
  return true;
}
