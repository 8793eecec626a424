// The self-extractor's switches and the text around them, in UTF-8 for the shell: one source
// for what --help prints and for the manual page stowly-sfx(1).
#pragma once
#include <cstddef>
#include <string>

enum class SwitchAction {
  CommandLine, List, Test, Info, Target, NoExec, Overwrite, NoOverwrite, Quiet, NoX11, PasswordFile, Help, Version
};

struct SwitchSpec {
  const char* name;      // as it is typed: "--target", "/AUTO"
  const char* argument;  // "ORDNER", "[ORDNER]", or none
  const char* aliases;   // other spellings shown beside the name, or none
  const char* help;      // "\n" continues the text on another line of --help
  SwitchAction action;   // CommandLine: read by the command line's own parser, not beforehand
};
extern const SwitchSpec Switches[];
extern const size_t SwitchCount;

// The parts of the usage, each a paragraph or more: the program's purpose, the call's form
// (%s: the program's name), the displays, unattended use (%s), the exit codes.
struct UsageText {
  const char* purpose;
  const char* synopsis;
  const char* switchNote;
  const char* displays;
  const char* unattended;
  const char* exitCodes;
};
extern const UsageText Usage;

// A part of the usage with its "%s" replaced by the program's name.
std::string WithProgram(const char* text, const std::string& program);
// "--target ORDNER, ..." as --help and the manual page show a switch.
std::string SwitchHeading(const SwitchSpec& spec);
// The whole of --help for a program of that name.
std::string UsageFor(const std::string& program);
