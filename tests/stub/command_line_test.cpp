/*
 * Runs ParseCommandLine over a table of lines and checks the two globals it works on, AutoMode and
 * TargetFolder. Each row sets both first, so a folder still reading "HEADER" means that none was
 * taken from the line.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/stub_state.h"
#include "startup/command_line.h"
#include "support/stub_in_process.h"

namespace {
TEST(CommandLine, TheSwitchTable) {
  PrepareStubInProcess();
  struct Case {
    const char* line;
    WORD autoBefore, autoAfter;
    const char* folderAfter;
  } cases[] = {
      {"", 0, 0, "HEADER"},
      {"", 1, 1, "HEADER"},
      {"/auto", 0, 1, "HEADER"},
      {"-AUTO C:\\TEMP\\X", 0, 1, "C:\\TEMP\\X"},
      {"/auto \"C:\\Mein Ordner\" weiter", 0, 1, "C:\\Mein Ordner"},
      {"/AUTO \"C:\\Mein Ordner", 0, 1, "C:\\Mein Ordner"},
      {"/AUTO C:\\Mein Ordner", 0, 1, "C:\\Mein Ordner"},
      {"/AUTOMATIC", 0, 1, "MATIC"},
      {"/NOAUTO", 1, 0, "HEADER"},
      {"/noauto C:\\X", 1, 0, "HEADER"},
      {"/AUT", 0, 0, "HEADER"},
      {"/SETUP /AUTO", 0, 0, "HEADER"},
      {"C:\\my-dir /AUTO", 0, 0, "HEADER"},
      {"/AUTO   ", 0, 1, "HEADER"},
  };
  for (const Case& c : cases) {
    std::strcpy(TargetFolder, "HEADER");
    AutoMode = c.autoBefore;
    // The parser gets a writable copy, as a string literal must not be written to.
    std::string line = c.line;
    ParseCommandLine(line.data());
    EXPECT_EQ(AutoMode, c.autoAfter) << c.line;
    EXPECT_STREQ(TargetFolder, c.folderAfter) << c.line;
  }
  // AutoMode is global and outlives this test.
  AutoMode = 0;
}
}  // namespace
