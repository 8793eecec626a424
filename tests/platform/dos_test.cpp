// The MS-DOS services: results, errno mapping, profiles and the call log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/dos.h"
#include "platform/dos/confinement.h"
#include "platform/dos/placed_files.h"
#include "support/tools.h"

namespace {
class DosServices : public ::testing::Test {
 protected:
  void SetUp() override { SetSystemProfileForTests(SystemProfile::Windows95); }
  void TearDown() override {
    SetSystemProfileForTests(SystemProfile::Windows95);
    DosConfineToFolder("");
  }
  ScratchFolder dir;
};

TEST_F(DosServices, OpenCreateReadWriteSeekClose) {
  std::string path = dir.Path("file.bin");
  DosResult created = DosCreate(path.c_str(), 0);
  ASSERT_FALSE(created.carry);
  EXPECT_EQ(DosWrite(created.ax, "hello", 5).ax, 5);
  DWORD at;
  EXPECT_FALSE(DosSeek(created.ax, 2, 0, &at).carry);  // from the end
  EXPECT_EQ(at, 5u);
  DosSeek(created.ax, 0, 0, &at);
  char buffer[8];
  EXPECT_EQ(DosRead(created.ax, buffer, 8).ax, 5);
  DosSeek(created.ax, 0, 1, &at);
  DosSeek(created.ax, 1, 1, &at);  // from the current position
  EXPECT_EQ(at, 2u);
  EXPECT_EQ(DosWrite(created.ax, nullptr, 0).ax, 0);  // cuts the file at the position
  EXPECT_FALSE(DosClose(created.ax).carry);
  EXPECT_EQ(ReadFile(path).size(), 2u);
  EXPECT_TRUE(DosClose(created.ax).carry);
}

TEST_F(DosServices, ErrorsAreMsDosCodes) {
  EXPECT_EQ(DosOpen(dir.Path("missing").c_str(), 0).ax, 2);
  EXPECT_EQ(DosOpen(dir.Path("no/such/file").c_str(), 0).ax, 3);
  EXPECT_EQ(DosOpen(dir.path().c_str(), 0).ax, 5);
  EXPECT_FALSE(DosMakeDir(dir.Path("sub").c_str()).carry);
  EXPECT_EQ(DosMakeDir(dir.Path("sub").c_str()).ax, 5);  // exists: access denied
  EXPECT_EQ(DosMakeDir(dir.Path("a/b").c_str()).ax, 3);
  EXPECT_EQ(DosChangeDir(dir.Path("nowhere").c_str()).ax, 3);
  DWORD at;
  EXPECT_TRUE(DosSeek(0, 3, 0, &at).carry);
}

TEST_F(DosServices, BackslashesSeparateAndUtf8NamesPassThrough) {
  ASSERT_FALSE(DosMakeDir((dir.path() + "\\Gr\xC3\xBC\xC3\x9F" "e").c_str()).carry);
  DosResult f = DosCreate((dir.path() + "\\Gr\xC3\xBC\xC3\x9F" "e\\\x84.txt").c_str(), 0);
  ASSERT_FALSE(f.carry);
  DosClose(f.ax);
  EXPECT_NO_THROW(ReadFile(dir.Path("Grüße/ä.txt")));
}

TEST_F(DosServices, FullDiskWritesFewerBytesWithoutAnError) {
  DosResult full = DosOpen("/dev/full", 1);
  ASSERT_FALSE(full.carry);
  DosResult w = DosWrite(full.ax, "data", 4);
  EXPECT_FALSE(w.carry);
  EXPECT_EQ(w.ax, 0);
  DosClose(full.ax);
}

TEST_F(DosServices, LongNameServicesByProfile) {
  std::string path = dir.Path("x");
  char result[260];
  WORD flags;
  for (SystemProfile p : {SystemProfile::Windows95, SystemProfile::WindowsNT}) {
    SetSystemProfileForTests(p);
    DosResult open = DosLongExtendedOpen(path.c_str(), 2, 0, 0x12);
    ASSERT_FALSE(open.carry);
    DosClose(open.ax);
    EXPECT_FALSE(DosLongVolumeInfo("C:\\", result, 16, &flags).carry);
    EXPECT_TRUE(flags & 0x4000);
    EXPECT_FALSE(DosLongGetPathName(2, path.c_str(), result).carry);
  }
  SetSystemProfileForTests(SystemProfile::Windows31);
  ClearDosCallLog();
  EXPECT_EQ(DosLongExtendedOpen(path.c_str(), 2, 0, 0x12).ax, DosNoLongNameService);
  EXPECT_EQ(DosLongMakeDir(path.c_str()).ax, DosNoLongNameService);
  EXPECT_TRUE(DosLongVolumeInfo("C:\\", result, 16, &flags).carry);
  EXPECT_EQ(DosCallLog().size(), 3u);
  EXPECT_EQ(DosCallLog()[0].function, DosFnLongExtendedOpen);
}

TEST_F(DosServices, FindFirstFindsOrdinaryFilesTheClassicWay) {
  WriteFile(dir.Path("f"), Bytes{1});
  EXPECT_FALSE(DosFindFirst(dir.Path("f").c_str(), 0).carry);
  EXPECT_TRUE(DosFindFirst(dir.path().c_str(), 0).carry);
  EXPECT_TRUE(DosFindFirst(dir.Path("none").c_str(), 0).carry);
  EXPECT_TRUE(DosLongFindFirst(dir.path().c_str(), 0x27, 0, nullptr).carry);
  EXPECT_FALSE(DosLongFindFirst(dir.path().c_str(), 0x37, 0, nullptr).carry);
  EXPECT_FALSE(DosLongFindFirst(dir.Path("f").c_str(), 0x27, 0, nullptr).carry);
}

// openat2 and the part-by-part walk of kernels without it refuse the same paths.
TEST_F(DosServices, FoldersBelowTheConfiningFolderAreOpenedWithoutLinks) {
  ASSERT_TRUE(RunShell("cd '" + dir.path() + "' && mkdir -p real/sub && ln -s real/sub link && ln -s real/sub real/inner"));
  int root = open(dir.path().c_str(), O_PATH | O_DIRECTORY);
  for (auto open : {OpenFoldersBeneath, OpenFoldersPartByPart}) {
    for (const char* good : {"real", "real/sub", "./real//sub"}) {
      int fd = open(root, good);
      EXPECT_GE(fd, 0) << good;
      close(fd);
    }
    for (const char* bad : {"link", "real/inner", "link/x", "..", "real/../.."}) EXPECT_LT(open(root, bad), 0) << bad;
    EXPECT_LT(open(root, "real/inner/x"), 0);
    EXPECT_EQ(errno, ELOOP);  // a link, not a missing folder
  }
  close(root);
}

TEST_F(DosServices, TemporaryFilesAreRenamedOverLinksNotThroughThem) {
  ASSERT_TRUE(RunShell("cd '" + dir.path() + "' && mkdir t && echo victim > victim && ln -s ../victim t/link && ln -s .. t/up"));
  DosConfineToFolder(dir.Path("t").c_str());
  EXPECT_FALSE(DosFindFirst(dir.Path("t/link").c_str(), 0).carry);  // a link is found as a file
  EXPECT_TRUE(DosCreate(dir.Path("t/up/x").c_str(), 0).carry);
  EXPECT_TRUE(DosMakeDir(dir.Path("t/up/d").c_str()).carry);
  char temporary[260];
  std::string folder = dir.Path("t/up/");
  std::memcpy(temporary, folder.c_str(), folder.size() + 1);
  EXPECT_TRUE(DosCreateTemp(temporary, 0).carry);
  folder = dir.Path("t/");
  std::memcpy(temporary, folder.c_str(), folder.size() + 1);
  DosResult made = DosCreateTemp(temporary, 0);
  ASSERT_FALSE(made.carry);
  EXPECT_EQ(std::strlen(temporary), folder.size() + 12);
  EXPECT_EQ(DosWrite(made.ax, "new", 3).ax, 3);
  DosClose(made.ax);
  EXPECT_FALSE(DosRename(temporary, dir.Path("t/link").c_str()).carry);
  EXPECT_EQ(ReadFile(dir.Path("t/link")), ToBytesOf("new"));
  EXPECT_EQ(ReadFile(dir.Path("victim")), ToBytesOf("victim\n"));
  EXPECT_TRUE(DosDelete(temporary).carry);  // renamed: gone
  EXPECT_FALSE(DosDelete(dir.Path("t/link").c_str()).carry);
}
// A rename onto a file replaces it without a rename onto an existing name: the old file's
// content goes, no second name is left behind, and a file held open still reads the old
// bytes. A rename that fails leaves the old file as it was, under its name alone.
TEST_F(DosServices, ARenameReplacesAFileAndAFailedOneKeepsIt) {
  WriteFile(dir.Path("kept"), ToBytesOf("old"));
  int reader = open(dir.Path("kept").c_str(), O_RDONLY);
  WriteFile(dir.Path("new"), ToBytesOf("new"));
  EXPECT_FALSE(DosRename(dir.Path("new").c_str(), dir.Path("kept").c_str()).carry);
  EXPECT_EQ(ReadFile(dir.Path("kept")), ToBytesOf("new"));
  char bytes[4] = {};
  EXPECT_EQ(read(reader, bytes, 3), 3);
  EXPECT_STREQ(bytes, "old");
  close(reader);
  EXPECT_TRUE(DosRename(dir.Path("missing").c_str(), dir.Path("kept").c_str()).carry);
  EXPECT_EQ(ReadFile(dir.Path("kept")), ToBytesOf("new"));
  EXPECT_TRUE(RunShell("cd '" + dir.path() + "' && test \"$(ls -A)\" = kept"));
}

// The folder resolved last is kept for the next path in it, and forgotten when it is renamed
// or a folder above it is: a path below the old name then finds nothing.
TEST_F(DosServices, AKeptFolderIsForgottenWhenItIsRenamed) {
  ASSERT_TRUE(RunShell("cd '" + dir.path() + "' && mkdir -p t/a/b t/c/d"));
  DosConfineToFolder(dir.Path("t").c_str());
  for (const char* renamed : {"t/a", "t/c/d"}) {
    std::string folder = dir.Path(renamed), below = std::string(renamed) == "t/a" ? "/b" : "";
    std::string first = folder + below + "/one", second = folder + below + "/two";
    DosResult made = DosCreate(first.c_str(), 0);
    ASSERT_FALSE(made.carry) << renamed;
    DosClose(made.ax);
    EXPECT_FALSE(DosRename(folder.c_str(), (folder + "-moved").c_str()).carry) << renamed;
    EXPECT_TRUE(DosCreate(second.c_str(), 0).carry) << renamed;
    EXPECT_FALSE(DosFindFirst((folder + "-moved" + below + "/one").c_str(), 0).carry) << renamed;
    EXPECT_TRUE(DosFindFirst((folder + "-moved" + below + "/two").c_str(), 0).carry) << renamed;
  }
}

// The run-after step enters the confining folder it holds open, not what its path names by
// then; and there a name counts as placed by the run only while it is the file the run put.
TEST_F(DosServices, TheConfiningFolderIsEnteredAsItWasOpened) {
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  ASSERT_TRUE(RunShell("cd '" + dir.path() + "' && mkdir t other && echo theirs > t/theirs"));
  DosConfineToFolder(dir.Path("t").c_str());
  char temporary[260];
  std::string folder = dir.Path("t/");
  std::memcpy(temporary, folder.c_str(), folder.size() + 1);
  DosResult made = DosCreateTemp(temporary, 0);
  ASSERT_FALSE(made.carry);
  DosClose(made.ax);
  ASSERT_FALSE(DosRename(temporary, dir.Path("t/setup.sh").c_str()).carry);
  EXPECT_FALSE(DosMakeLink("setup.sh", dir.Path("t/alias").c_str()).carry);
  EXPECT_FALSE(PlacedInCurrentFolder("setup.sh"));  // not in that folder yet
  ASSERT_FALSE(DosChangeDir(dir.Path("t").c_str()).carry);
  EXPECT_TRUE(PlacedInCurrentFolder("setup.sh"));
  EXPECT_TRUE(PlacedInCurrentFolder("alias"));
  EXPECT_FALSE(PlacedInCurrentFolder("theirs"));
  ASSERT_TRUE(RunShell("cd '" + dir.path() + "' && rm t/setup.sh && echo planted > t/setup.sh"));
  EXPECT_FALSE(PlacedInCurrentFolder("setup.sh"));
  ASSERT_TRUE(RunShell("cd '" + dir.path() + "' && mv t moved && mkdir t"));
  ASSERT_FALSE(DosChangeDir("/").carry);
  ASSERT_FALSE(DosChangeDir(dir.Path("t").c_str()).carry);
  EXPECT_EQ(access("theirs", F_OK), 0) << "the folder held open, moved, not the new one at its path";
  ASSERT_EQ(chdir(before), 0);
}

TEST_F(DosServices, ALinkReplacesAFileOnlyOnceItIsMade) {
  ASSERT_TRUE(RunShell("cd '" + dir.path() + "' && mkdir -p t/folder/inside && echo old > t/file"));
  DosConfineToFolder(dir.Path("t").c_str());
  EXPECT_FALSE(DosMakeLink("file", dir.Path("t/alias").c_str()).carry);
  EXPECT_FALSE(DosMakeLink("alias", dir.Path("t/file").c_str()).carry);
  char target[16] = "";
  EXPECT_EQ(readlink(dir.Path("t/file").c_str(), target, sizeof target - 1), 5);
  EXPECT_STREQ(target, "alias");
  EXPECT_TRUE(DosMakeLink("file", dir.Path("t/folder").c_str()).carry);  // a folder stays
  EXPECT_TRUE(RunShell("test -d '" + dir.Path("t/folder/inside") + "' && test $(ls -A '" + dir.Path("t") + "' | wc -l) = 3"));
}
}  // namespace

// A file's time is the moment of its local time as mktime finds it, on the days the zone's
// offset changes (a missing hour, an hour twice) and for fields out of range as well; a day's
// offset found in one zone is not taken for another's (the first stamp has the last one's day).
TEST_F(DosServices, FileTimeIsTheMomentOfItsLocalTime) {
  const char* savedZone = std::getenv("TZ");
  std::string saved = savedZone ? savedZone : "";
  std::string path = dir.Path("stamped");
  DosResult created = DosCreate(path.c_str(), 0);
  ASSERT_FALSE(created.carry);
  struct Stamp {
    int year, month, day, hour, minute, second;
  } stamps[] = {
      {2026, 7, 15, 18, 0, 0},  {2026, 3, 29, 2, 30, 0},  {2026, 3, 29, 1, 59, 58}, {2026, 3, 29, 3, 0, 0},  {2026, 10, 25, 2, 30, 0},
      {2026, 10, 25, 1, 59, 58}, {2026, 3, 8, 2, 30, 0},  {2026, 11, 1, 1, 30, 0}, {1980, 1, 1, 0, 0, 0},
      {2107, 12, 31, 23, 59, 58}, {2026, 0, 0, 31, 63, 62}, {2026, 7, 15, 12, 0, 0},
  };
  for (const char* zone : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "UTC"}) {
    setenv("TZ", zone, 1);
    tzset();
    for (const Stamp& s : stamps) {
      WORD date = static_cast<WORD>((s.year - 1980) << 9 | s.month << 5 | s.day);
      WORD time = static_cast<WORD>(s.hour << 11 | s.minute << 5 | s.second / 2);
      ASSERT_FALSE(DosSetFileDateTime(created.ax, date, time).carry);
      std::tm local{};
      local.tm_year = s.year - 1900;
      local.tm_mon = s.month - 1;
      local.tm_mday = s.day;
      local.tm_hour = s.hour;
      local.tm_min = s.minute;
      local.tm_sec = s.second;
      local.tm_isdst = -1;
      struct stat info;
      ASSERT_EQ(fstat(created.ax, &info), 0);
      EXPECT_EQ(info.st_mtime, std::mktime(&local)) << zone << " " << s.year << "-" << s.month << "-" << s.day << " "
                                                    << s.hour << ":" << s.minute;
    }
  }
  if (savedZone) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  DosClose(created.ax);
}
