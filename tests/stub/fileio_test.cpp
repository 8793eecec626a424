// The file services under the system profile of the test's run (STOWLY_SYSTEM).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "fileio/files.h"
#include "platform/dos.h"
#include "support/tools.h"

namespace {
// The same tests run under each system profile, and this answer selects the expected value
// wherever the profiles differ.
bool LongNamesAnswer() { return CurrentSystemProfile() != SystemProfile::Windows31; }

// Function numbers from 0x7100 up count as long-name calls. The answer covers the log since it was
// last cleared.
bool AnyLongNameCall() {
  for (const DosCall& c : DosCallLog())
    if (c.function >= 0x7100) return true;
  return false;
}

class FileServices : public ::testing::Test {
 protected:
  void SetUp() override { ClearDosCallLog(); }
  ScratchFolder dir;
};

TEST_F(FileServices, RefusedFlagsTouchNoFile) {
  std::string path = dir.Path("never");
  // Each value has to be turned down before any DOS call is made. The log is checked once after
  // the loop and so speaks for all five.
  for (WORD flags : {0x0003, 0x0008, 0x0400, 0x4000, 0x0200}) {
    EXPECT_EQ(FileOpen(path.c_str(), flags, 0), -1) << flags;
    EXPECT_EQ(LastFileError, FileErrorInvalid) << flags;
  }
  EXPECT_TRUE(DosCallLog().empty());
}

TEST_F(FileServices, OpeningCreatingAndTruncating) {
  std::string path = dir.Path("file");
  EXPECT_EQ(FileOpen(path.c_str(), OpenRaw, 0), -1);
  EXPECT_EQ(LastFileError, FileErrorNotFound);
  // The front of the log is the first call since SetUp, which shows the kind of open that is tried
  // first under this profile.
  EXPECT_EQ(DosCallLog().front().function, LongNamesAnswer() ? DosFnLongExtendedOpen : DosFnOpen);
  HFILE created = FileOpen(path.c_str(), 0x8302, 0x0180);
  ASSERT_NE(created, -1);
  EXPECT_EQ(FileWrite(created, "hello", 5), 5);
  FileClose(created);
  // Opening the existing file with the same flags has to empty it: the five bytes written above
  // are gone when it is read back.
  HFILE again = FileOpen(path.c_str(), 0x8302, 0x0180);
  FileClose(again);
  EXPECT_TRUE(ReadFile(path).empty());
  EXPECT_EQ(AnyLongNameCall(), LongNamesAnswer());
}

TEST_F(FileServices, FoldersAndExistence) {
  EXPECT_EQ(MakeFolder(dir.Path("made").c_str()), 0);
  EXPECT_EQ(MakeFolder(dir.Path("made").c_str()), 0);  // already there
  // Only the last part of a path is made; a missing parent is an error and is not created along
  // the way.
  EXPECT_EQ(MakeFolder(dir.Path("no/parent").c_str()), -1);
  EXPECT_EQ(LastFileError, FileErrorNotFound);
  WriteFile(dir.Path("made/f.txt"), ToBytesOf("x"));
  EXPECT_EQ(FileExists(dir.Path("made/f.txt").c_str()), 0);
  EXPECT_EQ(FileExists(dir.Path("made/none.txt").c_str()), -1);
  EXPECT_EQ(FileAttributes(dir.Path("made").c_str()), FileFolder);
  // Zero is a valid answer, a file with no attribute set, so callers must compare with -1 to find
  // a failure.
  EXPECT_EQ(FileAttributes(dir.Path("made/f.txt").c_str()), 0);
  chmod(dir.Path("made/f.txt").c_str(), 0444);
  EXPECT_EQ(FileAttributes(dir.Path("made/f.txt").c_str()), geteuid() == 0 ? 0 : FileReadOnly);  // root writes it all the same
  EXPECT_EQ(FileAttributes(dir.Path("made/none.txt").c_str()), -1);
  EXPECT_EQ(LastFileError, FileErrorNotFound);
  EXPECT_EQ(LongNamesSupported(), LongNamesAnswer());
  EXPECT_EQ(ShortNamesOnly(), !LongNamesAnswer());
  std::string overlong(300, 'x');
  EXPECT_EQ(FileExists(overlong.c_str()), -1);
}

TEST_F(FileServices, SeeksWritesAndTheFullDisk) {
  // On Linux /dev/full accepts an open for writing but fails each write for lack of space, which
  // gives a full disk without filling one.
  HFILE full = FileOpen("/dev/full", OpenWriteOnly, 0);
  ASSERT_NE(full, -1);
  char hundred[100] = {};
  EXPECT_EQ(FileWrite(full, hundred, 100), -1);
  EXPECT_EQ(LastFileError, FileErrorDiskFull);
  HFILE plain = FileOpen(dir.Path("plain").c_str(), 0x8302, 0);
  EXPECT_EQ(FileWrite(plain, hundred, 0), 0);
  FileClose(plain);
  ClearDosCallLog();
  // Only the origins 0, 1 and 2 exist. Another one is refused before DOS is called, hence the log
  // cleared just above.
  EXPECT_EQ(FileSeek(full, 0, 3), -1);
  EXPECT_EQ(LastFileError, FileErrorInvalid);
  EXPECT_TRUE(DosCallLog().empty());
  FileClose(full);
  EXPECT_EQ(FileClose(full), -1);
  EXPECT_EQ(LastFileError, FileErrorBadHandle);
}

// Positions of 2 GiB and more, from the start, forward and from the end, and reads there.
TEST_F(FileServices, SeeksOf64Bits) {
  // 5 GiB + 7 needs more than 32 bits; cut to 32 it would become 1 GiB + 7, so a lost upper half
  // shows at once.
  constexpr uint64_t Far = (5ull << 30) + 7;
  HFILE file = FileOpen(dir.Path("sparse").c_str(), 0x8302, 0);
  ASSERT_NE(file, -1);
  // Seeking past the end is allowed, and the write then makes the file Far + 3 bytes long, with a
  // hole in front that takes up next to no disk space.
  EXPECT_EQ(FileSeekLarge(file, Far, 0), Far);
  EXPECT_EQ(FileWrite(file, "end", 3), 3);
  EXPECT_EQ(FileSeekLarge(file, 0, 2), Far + 3);
  EXPECT_EQ(FileSeekLarge(file, 3ull << 30, 0), 3ull << 30);
  // The skip counts from the present position: 3 GiB plus 2 GiB + 7 is 5 GiB + 7, which is Far.
  EXPECT_EQ(FileSkip(file, (2ull << 30) + 7), Far);
  char read[4] = {};
  EXPECT_EQ(FileReadAt(file, Far, read, 3), 3);
  EXPECT_STREQ(read, "end");
  // The position is still where the skip left it, so FileReadAt has not moved it by the three
  // bytes it read.
  EXPECT_EQ(FileSeekLarge(file, 0, 1), Far);
  EXPECT_EQ(FileSeekLarge(file, 0, 3), FileSeekFailed);
  EXPECT_EQ(LastFileError, FileErrorInvalid);
  FileClose(file);
}

TEST_F(FileServices, EnteringAFolderKeepsTheCallersText) {
  RunShell("mkdir -p '" + dir.Path("Data") + "'");
  std::string text = dir.Path("Data") + "\\";
  char path[300];
  std::strcpy(path, text.c_str());
  char before[4096];
  getcwd(before, sizeof before);
  EXPECT_EQ(EnterFolder(path), 0);
  // The path goes in as a writable buffer with a backslash at its end. Whatever EnterFolder does
  // to it on the way, the caller must find the same text afterwards.
  EXPECT_EQ(std::string(path), text);
  char now[4096];
  getcwd(now, sizeof now);
  EXPECT_EQ(std::string(now), dir.Path("Data"));
  EXPECT_EQ(DosCallLog().front().function, DosFnSelectDisk);
  // The current folder belongs to the whole process, so it is put back before other tests run.
  chdir(before);
  std::strcpy(path, dir.Path("missing").c_str());
  EXPECT_EQ(EnterFolder(path), -1);
}

TEST_F(FileServices, PathFormsFallBackToThePathItself) {
  char out[260];
  WriteFile(dir.Path("x"), ToBytesOf("x"));
  std::string relative = dir.Path("x");
  ToLongPath(out, relative.c_str());
  EXPECT_EQ(std::string(out), relative);
  // For a file that does not exist there is no short form to look up, and the path comes back
  // unchanged.
  ToShortPath(out, dir.Path("not-there").c_str());
  EXPECT_EQ(std::string(out), dir.Path("not-there"));
}
}  // namespace
