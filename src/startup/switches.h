// The self-extractor's switches and the text around them, in the interface's language (UTF-8,
// for the shell): one source for what --help prints and for the manual page stowly-sfx(1).
#pragma once
#include <cstddef>
#include <string>

#include "platform/interface_texts.h"

enum class SwitchAction {
  CommandLine, List, Test, Info, Target, NoExec, Overwrite, NoOverwrite, Quiet, NoX11, PasswordFile, Language, Help,
  Version
};
enum class SwitchArgument { None, Folder, OptionalFolder, File, Language };

struct SwitchSpec {
  const char* name;          // as it is typed: "--target", "/AUTO"
  SwitchArgument argument;   // "ORDNER", "[ORDNER]", ... in the language
  const char* aliases;       // other spellings shown beside the name, or none
  InterfaceText help;        // "\n" continues the text on another line of --help
  SwitchAction action;       // CommandLine: read by the command line's own parser, not beforehand
};
extern const SwitchSpec Switches[];
extern const size_t SwitchCount;

// The argument's name, "ORDNER" or "[ORDNER]"; "" for a switch without one.
std::string SwitchArgumentName(const SwitchSpec& spec);
// "--target ORDNER, ..." as --help and the manual page show a switch.
std::string SwitchHeading(const SwitchSpec& spec);
// A switch's text, --language's with the languages named.
std::string SwitchHelp(const SwitchSpec& spec);
// The build's languages: "de, en", and "de (Deutsch), en (English)".
std::string LanguageCodes();
std::string LanguageChoices();
// A part of the usage with its "%s" replaced by the program's name.
std::string WithProgram(const char* text, const std::string& program);
// The whole of --help for a program of that name.
std::string UsageFor(const std::string& program);
