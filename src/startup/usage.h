// What the self-extractor takes from the shell before anything starts: the switches for
// scripts, and the words after "--" for the command after unpacking.
#pragma once
#include <string>

// Reads the switches for scripts (startup/switches.h) and sets up the display's environment
// for them. False when the program ends at once with *exitCode: the usage or the version
// printed, or a wrong switch named on standard error. Otherwise *commandLine is what the
// command line's own parser reads.
bool ReadShellSwitches(int argc, char** argv, std::string* commandLine, int* exitCode);
// The display runs: the settings made for its start are taken back, so that a program started
// later does not inherit them.
void ForgetDisplaySettings();
