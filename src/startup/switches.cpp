#include "startup/switches.h"

#include "platform/language.h"

const SwitchSpec Switches[] = {
    {"/AUTO", SwitchArgument::OptionalFolder, nullptr, InterfaceText::HelpAuto, SwitchAction::CommandLine},
    {"/NOAUTO", SwitchArgument::None, nullptr, InterfaceText::HelpNoAuto, SwitchAction::CommandLine},
    {"--target", SwitchArgument::Folder, nullptr, InterfaceText::HelpTarget, SwitchAction::Target},
    {"--list", SwitchArgument::None, nullptr, InterfaceText::HelpList, SwitchAction::List},
    {"--test", SwitchArgument::None, nullptr, InterfaceText::HelpTest, SwitchAction::Test},
    {"--info", SwitchArgument::None, nullptr, InterfaceText::HelpInfo, SwitchAction::Info},
    {"--noexec", SwitchArgument::None, nullptr, InterfaceText::HelpNoExec, SwitchAction::NoExec},
    {"--overwrite", SwitchArgument::None, nullptr, InterfaceText::HelpOverwrite, SwitchAction::Overwrite},
    {"--no-overwrite", SwitchArgument::None, nullptr, InterfaceText::HelpNoOverwrite, SwitchAction::NoOverwrite},
    {"--quiet", SwitchArgument::None, nullptr, InterfaceText::HelpQuiet, SwitchAction::Quiet},
    {"--nox11", SwitchArgument::None, nullptr, InterfaceText::HelpNoX11, SwitchAction::NoX11},
    {"--password-file", SwitchArgument::File, nullptr, InterfaceText::HelpPasswordFile, SwitchAction::PasswordFile},
    {"--language", SwitchArgument::Language, nullptr, InterfaceText::HelpLanguage, SwitchAction::Language},
    {"--help", SwitchArgument::None, "-h, /?", InterfaceText::HelpHelp, SwitchAction::Help},
    {"--version", SwitchArgument::None, nullptr, InterfaceText::HelpVersion, SwitchAction::Version},
};
const size_t SwitchCount = sizeof Switches / sizeof Switches[0];

std::string SwitchArgumentName(const SwitchSpec& spec) {
  switch (spec.argument) {
    case SwitchArgument::None: return "";
    case SwitchArgument::Folder: return InterfaceTextOf(InterfaceText::ArgFolder);
    case SwitchArgument::OptionalFolder: return std::string("[") + InterfaceTextOf(InterfaceText::ArgFolder) + "]";
    case SwitchArgument::File: return InterfaceTextOf(InterfaceText::ArgFile);
    case SwitchArgument::Language: return InterfaceTextOf(InterfaceText::ArgLanguage);
  }
  return "";
}

std::string SwitchHeading(const SwitchSpec& spec) {
  std::string heading = spec.name;
  if (spec.argument != SwitchArgument::None) heading += " " + SwitchArgumentName(spec);
  if (spec.aliases) heading += std::string(", ") + spec.aliases;
  return heading;
}

std::string SwitchHelp(const SwitchSpec& spec) {
  if (spec.action == SwitchAction::Language) return InterfaceFormatted(spec.help, LanguageChoices().c_str());
  return InterfaceTextOf(spec.help);
}

std::string LanguageCodes() {
  std::string codes;
  for (size_t i = 0; i < InterfaceLanguageCount; i++) codes += (i ? ", " : "") + std::string(InterfaceLanguageCodes[i]);
  return codes;
}

std::string LanguageChoices() {
  std::string choices;
  for (size_t i = 0; i < InterfaceLanguageCount; i++)
    choices += (i ? ", " : "") + std::string(InterfaceLanguageCodes[i]) + " (" +
               InterfaceTexts[i][static_cast<size_t>(InterfaceText::LanguageName)] + ")";
  return choices;
}

std::string WithProgram(const char* text, const std::string& program) {
  std::string result = text;
  for (size_t at; (at = result.find("%s")) != std::string::npos;) result.replace(at, 2, program);
  return result;
}

namespace {
constexpr size_t HelpColumn = 26;

std::string SwitchLines(const SwitchSpec& spec) {
  std::string heading = "  " + SwitchHeading(spec);
  std::string lines = heading + std::string(heading.size() < HelpColumn ? HelpColumn - heading.size() : 1, ' ');
  for (char c : SwitchHelp(spec)) lines += c == '\n' ? "\n" + std::string(HelpColumn, ' ') : std::string(1, c);
  return lines + "\n";
}

std::string Paragraph(InterfaceText id) { return std::string(InterfaceTextOf(id)) + "\n\n"; }
}  // namespace

std::string UsageFor(const std::string& program) {
  std::string text = Paragraph(InterfaceText::UsagePurpose) + InterfaceTextOf(InterfaceText::UsageHeading) +
                     WithProgram(InterfaceTextOf(InterfaceText::UsageSynopsis), program) + "\n";
  for (size_t i = 0; i < SwitchCount; i++) text += SwitchLines(Switches[i]);
  text += Paragraph(InterfaceText::UsageSwitchNote) + Paragraph(InterfaceText::UsageDisplays) +
          WithProgram(InterfaceTextOf(InterfaceText::UsageUnattended), program) + "\n\n" +
          InterfaceTextOf(InterfaceText::UsageExitCodes) + "\n";
  return text;
}
