// The stub's texts that the catalogue does not hold: what it says on the shell besides the
// catalogue's texts, by name, in UTF-8, their formats printf's (%s, %lu). One table, so that a
// language can be added beside it.
#pragma once
#include <string>

enum class ShellText : int {
  RunAborted,    // %lu: the files written; %s: the folder
  WordsIgnored,  // the words after "--", with no command to take them
  InfoFolder,    // %s: the folder
  InfoNoFolder,
  InfoCommand,  // %s: the command
  InfoNoCommand,
  InfoUnattended,  // %s: yes or no
  InfoOverwrite,   // %s: yes or no
  InfoPassword,    // %s: yes or no
  InfoEntries,     // %lu: the entries; %s: the bytes they unpack to
  InfoMachine,     // %s: the processor
  Yes,
  No,
};

const char* ShellTextOf(ShellText id);
std::string ShellFormatted(ShellText id, ...);
