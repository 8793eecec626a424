// KEYBOARD: the OEM (code page 850) and ANSI (code page 1252) conversions, and the crossing
// to the host's UTF-8. Every conversion leaves a well-formed multi-byte UTF-8 sequence as it
// is, so names written by Linux tools pass through unchanged.
#pragma once
#include <string>
#include <vector>

#include "platform/kernel.h"

void OemToAnsi(const char* oem, char* ansi);
void OemToAnsiBuff(const char* oem, char* ansi, UINT length);
void AnsiToOem(const char* ansi, char* oem);

std::string OemToHost(const std::string& oem);
std::string AnsiToHost(const std::string& ansi);
// Host text into OEM or ANSI: UTF-8 stays as it is, so these only pass the bytes through.
std::string HostToOem(const std::string& host);
std::string HostToAnsi(const std::string& host);

// The characters of an ANSI text, each as UTF-8: what a display shows in one place.
std::vector<std::string> AnsiCharacters(const std::string& ansi);

// The length of the well-formed multi-byte UTF-8 sequence at text, or 0.
size_t Utf8SequenceLength(const unsigned char* text, size_t available);

// A typed character into ANSI: its code page 1252 byte, or its UTF-8 where that has none.
std::string UnicodeToAnsi(uint32_t code);
// The upper-case form of an ANSI letter (code page 1252), as mnemonics compare them.
char AnsiUpper(char c);
