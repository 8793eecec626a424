/*
 * Reads one switch from the command line, matched against the catalogue's words, and sets AutoMode
 * and, for the auto word, TargetFolder; the catalogue must be unpacked before.
 */
#include "startup/command_line.h"

#include <algorithm>
#include <cstring>

#include "core/catalogue.h"
#include "core/stub_state.h"

namespace {
void CopyFolder(const char* from) {
  std::strncpy(TargetFolder, from, TargetFolderSize - 1);
  TargetFolder[TargetFolderSize - 1] = 0;
}

void TakeFolderArgument(char* at) {
  while (*at == ' ') at++;
  if (!*at) return;
  if (*at != '"') return CopyFolder(at);
  CopyFolder(at + 1);
  if (char* quote = std::strchr(TargetFolder, '"')) *quote = 0;
}
}  // namespace

void ParseCommandLine(char* commandLine) {
  char* word = std::strpbrk(commandLine, "-/");
  if (!word) return;
  word++;
  const char* noAuto = CatalogueText(TextId::NoAutoWord);
  const char* autoWord = CatalogueText(TextId::AutoWord);
  size_t shortest = std::min(std::strlen(noAuto), std::strlen(autoWord));
  if (std::strlen(word) < shortest) return;
  // Clearing bit 0x20 turns a to z into capitals in place. It stops at the first blank, so a
  // folder after it keeps its case.
  for (char* c = word; *c && *c != ' '; c++) *c = static_cast<char>(*c & ~0x20);
  if (std::strncmp(word, noAuto, std::strlen(noAuto)) == 0) {
    AutoMode = 0;
    return;
  }
  if (std::strncmp(word, autoWord, std::strlen(autoWord)) == 0) {
    AutoMode = 1;
    TakeFolderArgument(word + std::strlen(autoWord));
  }
}
