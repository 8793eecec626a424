// KERNEL: memory failure, Catch/Throw, profile strings, program starts, modules, versions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/kernel.h"
#include "platform/text.h"
#include "support/headless_session.h"
#include "support/tools.h"

namespace {
// The countdown is shared by LocalAlloc and GlobalAlloc: with 2 the first call succeeds, the
// second returns null although it is of the other kind, and the third succeeds again, so one
// setting fails a single allocation.
TEST(Kernel, TheNthAllocationFails) {
  FailAllocationAfter(2);
  HLOCAL first = LocalAlloc(LPTR, 10);
  HGLOBAL second = GlobalAlloc(GPTR, 10);
  HLOCAL third = LocalAlloc(LPTR, 10);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  LocalFree(first);
  LocalFree(third);
}

// Catch returns the value handed to Throw, or 0 when its body runs to the end. Throw(1) stops at
// the inner Catch, and the outer body goes on from there. Throw(2) comes after the inner Catch has
// returned, so it reaches the outer one, and the order is 1, 2.
TEST(Kernel, CatchAndThrowNest) {
  std::vector<int> order;
  int outer = Catch([&] {
    int inner = Catch([&] { Throw(1); });
    order.push_back(inner);
    Throw(2);
  });
  order.push_back(outer);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(Catch([] {}), 0);
}

TEST(Kernel, ProfileStringsMatchSectionAndKeyWithoutRegardToCase) {
  ScratchFolder dir;
  // The zip key under [windows] is a decoy: a search that ignored sections would return "wrong".
  // The blanks inside "[ Extensions ]" and around the equals sign of Zip must be dropped for the
  // lookup to match and for the value to start at C.
  std::string ini = "[windows]\nzip=wrong\n\n[ Extensions ]\n; a comment\nTXT=notepad.exe ^.txt\nZip = C:\\Tools\\Packer.exe ^.zip\n";
  WriteFile(dir.Path("win.ini"), Bytes(ini.begin(), ini.end()));
  setenv("STOWLY_WININI", dir.Path("win.ini").c_str(), 1);
  char value[262];
  EXPECT_EQ(GetProfileString("extensions", "ZIP", "", value, sizeof value), 25);
  EXPECT_STREQ(value, "C:\\Tools\\Packer.exe ^.zip");
  EXPECT_EQ(GetProfileString("Extensions", "arj", "none", value, sizeof value), 4);
  EXPECT_STREQ(value, "none");
  // The size includes the terminating zero, so 8 bytes hold 7 characters. The result is the length
  // copied, not the full 25 of the entry.
  EXPECT_EQ(GetProfileString("Extensions", "zip", "", value, 8), 7);
  EXPECT_STREQ(value, "C:\\Tool");
  unsetenv("STOWLY_WININI");
}

TEST(Kernel, WinExecResults) {
  HeadlessSession session;
  ScratchFolder dir;
  WriteFile(dir.Path("plain.txt"), Bytes{'x'});
  // Results below 32 are error codes: 2 for a program that is not found, 11 for a file that cannot
  // be run as a program, 5 for a folder. A start that works gives 32 or more.
  EXPECT_EQ(WinExec("no-such-program-anywhere --help", 1), 2u);
  EXPECT_EQ(WinExec((dir.Path("plain.txt") + " arg").c_str(), 1), 11u);
  EXPECT_EQ(WinExec(dir.path().c_str(), 1), 5u);
  EXPECT_GE(WinExec("true one two", 1), 32u);
  EXPECT_EQ(session.Lines("exec")[0], "exec no-such-program-anywhere --help -> 2");
}

// Command lines split as /bin/sh splits them where they use only quotes, backslashes and
// blanks; what a shell would expand stays as it is; an open quotation does not split.
TEST(Kernel, CommandLinesSplitAsAShellSplitsThem) {
  const std::string lines[] = {
      "a b\tc", "  lead  trail  ", "'a b' c", "\"a b\" c", "a\\ b c", "'it'\\''s'", "\"say \\\"hi\\\"\"", "\"back\\\\slash\"",
      "\"keep \\n \\q\"", "''", "a'b'\"c\"d", "'\\'", "x\\\ny", "a \\\n b", "\"line\\\nend\"", "trail\\", "'a\nb'",
  };
  ScratchFolder dir;
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    WriteFile(dir.Path("line"), Bytes(line.begin(), line.end()));
    // The line travels in a file whose path becomes $0, so it needs no quoting of its own on this
    // command line. The eval makes sh split it, and the bar after each word keeps empty words
    // visible: '' prints one bar, while no word at all prints nothing.
    ProgramResult sh = RunCapturing("sh -c 'eval \"set -- $(cat \"$0\")\"; for w; do printf \"%s|\" \"$w\"; done' '" +
                                    dir.Path("line") + "'");
    std::vector<std::string> words;
    ASSERT_TRUE(SplitCommandLine(line, &words));
    std::string ours;
    for (const std::string& w : words) ours += w + "|";
    EXPECT_EQ(ours, sh.out);
  }
  std::vector<std::string> words;
  // A shell would expand these or end the command at the semicolon. Here they remain plain
  // characters, so a;b is a single word.
  EXPECT_TRUE(SplitCommandLine("echo $HOME `id` *.txt ~ a;b", &words));
  EXPECT_EQ(words, (std::vector<std::string>{"echo", "$HOME", "`id`", "*.txt", "~", "a;b"}));
  // In the last of these the backslash escapes the second quote, so the quotation is still open at
  // the end.
  for (const char* open : {"'a", "\"a", "a 'b c", "\"a\\\""}) EXPECT_FALSE(SplitCommandLine(open, &words)) << open;
  for (const std::string& text : {std::string("plain"), std::string(""), std::string("it's \"q\" $x `y` \\z\ttab")})
    ASSERT_TRUE(SplitCommandLine("run " + QuotedWord(text) + " next", &words)) << text;
  // Each split replaces the contents of words, so this sees the third text: quotes, dollar,
  // backquotes, backslash and tab come back unchanged as one word.
  EXPECT_EQ(words, (std::vector<std::string>{"run", "it's \"q\" $x `y` \\z\ttab", "next"}));
  EXPECT_EQ(QuotedWord("plain"), "plain");
}

TEST(Kernel, BuiltInModules) {
  // The counter is static because the export is a lambda without captures, which can reach no
  // ordinary local variable.
  static int called;
  static const BuiltInExport exports[] = {{"Ctl3dRegister", [] { called++; }}};
  RegisterBuiltInModule("CTL3D.DLL", exports, 1);
  // A name that was not registered gives a value below 32, an error code and not a handle. The
  // next load finds the module although its case differs from the registered name.
  EXPECT_LT(reinterpret_cast<uintptr_t>(LoadLibrary("CTL3DV2.DLL")), 32u);
  HINSTANCE module = LoadLibrary("ctl3d.dll");
  ASSERT_GE(reinterpret_cast<uintptr_t>(module), 32u);
  GetProcAddress(module, "Ctl3dRegister")();
  EXPECT_EQ(called, 1);
  EXPECT_EQ(GetProcAddress(module, "Ctl3dUnregister"), nullptr);
  ClearBuiltInModules();
}

TEST(Kernel, VersionsAndFlagsOfTheProfiles) {
  SetSystemProfileForTests(SystemProfile::Windows95);
  // The low byte is the major version and the next one the minor: 0x5F03 is 3.95, and 0x0A03
  // further down is 3.10.
  EXPECT_EQ(GetVersion() & 0xFFFF, 0x5F03u);
  SetSystemProfileForTests(SystemProfile::Windows31);
  EXPECT_EQ(GetVersion() & 0xFFFF, 0x0A03u);
  EXPECT_EQ(GetWinFlags() & WF_WINNT, 0u);
  SetSystemProfileForTests(SystemProfile::WindowsNT);
  EXPECT_EQ(GetWinFlags() & WF_WINNT, WF_WINNT);
  // The profile outlives the test, so it is set back for whatever runs next in this process.
  SetSystemProfileForTests(SystemProfile::Windows95);
}

TEST(Kernel, ModuleHandlesAnswerForTheProgramAndMappedFiles) {
  char self[300];
  ASSERT_GT(GetModuleFileName(nullptr, self, sizeof self), 0);
  EXPECT_NE(GetModuleHandle(self), nullptr);
  ScratchFolder dir;
  WriteFile(dir.Path("mapped.bin"), Bytes(4096, 1));
  EXPECT_EQ(GetModuleHandle(dir.Path("mapped.bin").c_str()), nullptr);
  int fd = open(dir.Path("mapped.bin").c_str(), O_RDONLY);
  void* map = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0);
  // The lookup above came before the file was mapped, so anything remembered about mapped files is
  // dropped before asking again.
  ForgetMappedFiles();
  std::string asked = dir.path() + "\\mapped.bin";
  HINSTANCE module = GetModuleHandle(asked.c_str());
  ASSERT_NE(module, nullptr);
  char name[300];
  GetModuleFileName(module, name, sizeof name);
  // The name comes back as it was asked for, with the backslash, and not as the path the file was
  // mapped from.
  EXPECT_EQ(std::string(name), asked);
  munmap(map, 4096);
  close(fd);
}

TEST(Kernel, EnvironmentBlockEndsWithAnEmptyString) {
  setenv("STOWLY_PROBE", "42", 1);
  bool found = false;
  // Each entry ends with a zero byte, so its length plus one leads to the next; an empty entry
  // marks the end of the block and stops the loop.
  for (const char* e = GetDOSEnvironment(); *e; e += strlen(e) + 1) found |= std::string(e) == "STOWLY_PROBE=42";
  EXPECT_TRUE(found);
}
}  // namespace

namespace {
TEST(Kernel, WithoutAnIniEntryTheDesktopsArchiveManagerAnswers) {
  ScratchFolder dir;
  WriteFile(dir.Path("xdg-mime"), ToBytesOf("#!/bin/sh\necho packer.desktop\n"));
  RunShell("chmod +x '" + dir.Path("xdg-mime") + "' && mkdir -p '" + dir.Path("share/applications") + "'");
  WriteFile(dir.Path("share/applications/packer.desktop"),
            ToBytesOf("[Desktop Entry]\nName=Packer\nExec=/opt/packer/bin/packer %U\n"));
  std::string path = std::string(getenv("PATH"));
  setenv("PATH", (dir.path() + ":" + path).c_str(), 1);
  setenv("XDG_DATA_HOME", dir.Path("share").c_str(), 1);
  setenv("STOWLY_WININI", dir.Path("missing.ini").c_str(), 1);
  char value[262];
  GetProfileString("Extensions", "zip", "", value, sizeof value);
  // The command comes from the Exec line, with ^.zip where %U stood, the form a win.ini entry has.
  EXPECT_STREQ(value, "/opt/packer/bin/packer ^.zip");
  GetProfileString("Extensions", "txt", "none", value, sizeof value);
  // The script would have named the packer for txt too, so "none" shows that this extension does
  // not get the archive manager.
  EXPECT_STREQ(value, "none");
  setenv("PATH", path.c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  unsetenv("STOWLY_WININI");
}
}  // namespace
