// A run in the test process: the chunks read, the entries taken, the records passed over.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/parameters.h"
#include "core/stub_state.h"
#include "extract/archive_reader.h"
#include "extract/run_reports.h"
#include "extract/streams.h"
#include "extract/walker.h"
#include "fileio/files.h"
#include "platform/dos.h"
#include "support/deflate_streams.h"
#include "support/headless_session.h"
#include "support/stub_in_process.h"
#include "ui/password_dialog.h"

namespace {
class Walker : public ::testing::Test {
 protected:
  // The walk of a run on the program's thread alone, whose reads these pin.
  void SetUp() override {
    setenv("STOWLY_THREADS", "1", 1);
    PrepareStubInProcess();
    OverwriteWithoutPrompt = 1;
    std::snprintf(TargetFolder, sizeof TargetFolder, "%s", dir.Path("out").c_str());
  }
  // Runs over a plain ZIP file (its records start at offset 0).
  int RunOver(const std::string& zip) {
    ArchiveFile = FileOpen(dir.Path(zip).c_str(), OpenRaw, 0);
    SfxParameters.ZipOffset = 0;
    RunProgress = {};
    ClearDosCallLog();
    int code = RunExtraction();
    FileClose(ArchiveFile);
    ArchiveFile = HFILE_ERROR;
    return code;
  }
  // The reads by position of at least `wantedAtLeast` bytes: the records' (RecordReadAhead at
  // a time) and the entries' data (in chunks).
  std::vector<DWORD> ReadsOf(DWORD wantedAtLeast) {
    std::vector<DWORD> reads;
    for (const DosCall& c : DosCallLog())
      if (c.function == DosFnReadAt && c.count >= wantedAtLeast) reads.push_back(c.count);
    return reads;
  }
  // Each file of `names` in the destination as it is beside the archive.
  void ExpectExtracted(const std::vector<std::string>& names) {
    for (const std::string& name : names) EXPECT_EQ(ReadFile(dir.Path("out/" + name)), ReadFile(dir.Path(name))) << name;
  }
  void TearDown() override { unsetenv("STOWLY_THREADS"); }
  HeadlessSession session;
  ScratchFolder dir;
};

TEST_F(Walker, EntryDataIsReadInChunksNeverPastTheEntry) {
  WriteFile(dir.Path("five.bin"), RandomSample(150000));
  WriteFile(dir.Path("exact.bin"), RandomSample(65536));
  RunShell("cd '" + dir.path() + "' && zip -q -0 five.zip five.bin && zip -q -0 exact.zip exact.bin");
  EXPECT_EQ(RunOver("five.zip"), 0);
  // The local header, the entry's data, then the central directory and end record.
  EXPECT_EQ(ReadsOf(1000), (std::vector<DWORD>{RecordReadAhead, 65536, 65536, 18928, RecordReadAhead}));
  EXPECT_EQ(RunProgress.bytesDone, 149504u);  // in whole steps of 2,048 bytes
  EXPECT_EQ(RunProgress.filesDone, 1);
  EXPECT_EQ(ReadFile(dir.Path("out/five.bin")), ReadFile(dir.Path("five.bin")));
  // Data of one chunk are read with their header (67 bytes with the name) where the first read
  // of the records did not take all of them: the decoding then reads nothing.
  EXPECT_EQ(RunOver("exact.zip"), 0);
  EXPECT_EQ(ReadsOf(1000), (std::vector<DWORD>{RecordReadAhead, 67 + 65536, RecordReadAhead}));
  EXPECT_EQ(ReadFile(dir.Path("out/exact.bin")), ReadFile(dir.Path("exact.bin")));
}

// Encrypted entries of both kinds on one thread: the traditional kind in one chunk and in
// several, behind data descriptors (an archive written as a stream) and not, AES entries of
// 7-Zip among plain ones, one of several chunks, one empty; each comes out as it went in.
TEST_F(Walker, EncryptedEntriesOfEveryKindOnOneThread) {
  std::vector<std::string> names = {"a.bin", "b.txt", "c.txt", "empty"};
  WriteFile(dir.Path("a.bin"), RandomSample(300000));
  WriteFile(dir.Path("b.txt"), TextSample(500000));
  WriteFile(dir.Path("c.txt"), TextSample(100));
  WriteFile(dir.Path("empty"), {});
  for (int i = 0; i < 9; i++) {
    names.push_back("s" + std::to_string(i) + ".bin");
    WriteFile(dir.Path(names.back()), RandomSample(3000 + 7000 * i, i));
  }
  std::string list;
  for (const std::string& name : names) list += " " + name;
  RunShell("cd '" + dir.path() + "' && zip -q -e -P secret enc.zip" + list + " && zip -q -e -P secret -" + list + " > streamed.zip");
  std::vector<std::string> archives = {"enc.zip", "streamed.zip"};
  if (ToolAvailable("7zz")) {
    RunShell("cd '" + dir.path() + "' && zip -q aes.zip c.txt && 7zz a -tzip -mem=AES256 -psecret aes.zip" + list + " > /dev/null");
    archives.push_back("aes.zip");
  }
  char password[] = "secret";
  for (const std::string& zip : archives) {
    SCOPED_TRACE(zip);
    RunShell("rm -rf '" + dir.Path("out") + "'");
    Password = password;
    EXPECT_EQ(RunOver(zip), 0);
    Password = nullptr;
    ExpectExtracted(names);
  }
}

// Behind an encrypted entry, a stored one whose size wraps around to its own header: the
// look at the entries ahead goes no further, and the walk ends at the end of the file.
TEST_F(Walker, ASizeThatWrapsAroundEndsTheLookAhead) {
  WriteFile(dir.Path("a.txt"), TextSample(5000));
  const char code[] =
      "import struct, subprocess\n"
      "subprocess.run(['zip', '-q', '-e', '-P', 'secret', 'one.zip', 'a.txt'], check=True)\n"
      "raw = open('one.zip', 'rb').read()\n"
      "entry = raw[:raw.index(b'PK\\x01\\x02')]\n"
      "size = (1 << 32) - 30 - 4\n"
      "loop = struct.pack('<4s5H3I2H', b'PK\\x03\\x04', 10, 0, 0, 0, 0, 0, size, size, 4, 0) + b'loop'\n"
      "open('loop.zip', 'wb').write(entry + loop)\n";
  WriteFile(dir.Path("make.py"), ToBytesOf(code));
  RunShell("cd '" + dir.path() + "' && python3 make.py");
  char password[] = "secret";
  Password = password;
  EXPECT_EQ(RunOver("loop.zip"), 2);
  Password = nullptr;
  EXPECT_EQ(ReadFile(dir.Path("out/a.txt")), ReadFile(dir.Path("a.txt")));
  EXPECT_NE(session.Lines("box").back().find("Fehler beim Lesen"), std::string::npos) << session.Lines("box").back();
}

// The file ends inside an encrypted entry: the entries before it are extracted, it is reported
// as the read error of a file cut short, and nothing of it is left.
TEST_F(Walker, AnEntryCutShortIsReportedAfterThoseBefore) {
  WriteFile(dir.Path("a.txt"), TextSample(5000));
  WriteFile(dir.Path("b.txt"), TextSample(6000, 2));
  WriteFile(dir.Path("c.bin"), RandomSample(30000));
  RunShell("cd '" + dir.path() + "' && zip -q -e -P secret three.zip a.txt b.txt c.bin");
  Bytes zip = ReadFile(dir.Path("three.zip"));
  Bytes last = ReadZipMembers(zip).back().data;  // the encrypted data of c.bin
  size_t data = std::search(zip.begin(), zip.end(), last.begin(), last.begin() + 32) - zip.begin();
  zip.resize(data + 12 + 1000);
  WriteFile(dir.Path("cut.zip"), zip);
  char password[] = "secret";
  Password = password;
  EXPECT_EQ(RunOver("cut.zip"), 2);
  Password = nullptr;
  EXPECT_NE(session.Lines("box").back().find("Fehler beim Lesen"), std::string::npos) << session.Lines("box").back();
  ExpectExtracted({"a.txt", "b.txt"});
  EXPECT_EQ(RunShell("test $(ls -A '" + dir.Path("out") + "' | wc -l) -eq 2"), true);
}

// The decoder's tables not to be had: the run ends with the message that memory is short, and
// nothing of the entry is left.
TEST_F(Walker, TablesNotToBeHadEndTheRunWithItsMessage) {
  WriteFile(dir.Path("d.txt"), TextSample(20000));
  RunShell("cd '" + dir.path() + "' && zip -q d.zip d.txt");
  EXPECT_EQ(RunOver("d.zip"), 0);  // the run's own buffers are made at the first
  RunShell("rm -rf '" + dir.Path("out") + "'");
  FailAllocationAfter(1);
  int code = RunOver("d.zip");
  FailAllocationAfter(0);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(session.Lines("box").back(), "box Stowly Self-Extractor | stop | ok | Nicht genügend Speicher -> ok");
  EXPECT_EQ(RunShell("test -z \"$(ls -A '" + dir.Path("out") + "')\""), true);
}

TEST_F(Walker, SmallEntriesLeaveBytesDoneAtZero) {
  for (int i = 0; i < 20; i++) WriteFile(dir.Path("s" + std::to_string(i)), TextSample(1500, i));
  RunShell("cd '" + dir.path() + "' && zip -q small.zip s*");
  EXPECT_EQ(RunOver("small.zip"), 0);
  EXPECT_EQ(RunProgress.filesDone, 20);
  EXPECT_EQ(RunProgress.bytesDone, 0u);
}

TEST_F(Walker, RecordsAndMarkers) {
  // An archive whose first record is the end record; a "PK00" marker in front of the entries.
  Bytes empty = {'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  WriteFile(dir.Path("empty.zip"), empty);
  EXPECT_EQ(RunOver("empty.zip"), 0);
  EXPECT_EQ(RunProgress.filesDone, 0);
  WriteFile(dir.Path("m.txt"), ToBytesOf("marker"));
  RunShell("cd '" + dir.path() + "' && zip -q plain.zip m.txt");
  Bytes marked = ToBytesOf("PK00");
  Bytes plain = ReadFile(dir.Path("plain.zip"));
  marked.insert(marked.end(), plain.begin(), plain.end());
  WriteFile(dir.Path("marked.zip"), marked);
  EXPECT_EQ(RunOver("marked.zip"), 0);
  EXPECT_EQ(RunProgress.filesDone, 1);
  WriteFile(dir.Path("junk.zip"), ToBytesOf("JUNKJUNK"));
  EXPECT_EQ(RunOver("junk.zip"), 2);
  EXPECT_EQ(session.Lines("box").back(),
            "box Stowly Self-Extractor | stop | ok | Ungültiger ZIP-Dateikopf. Mögliche Ursache: Dateiübertragungsfehler. -> ok");
}

TEST_F(Walker, AnOverlongNameEndsTheRunWithoutWritingPastItsBuffer) {
  std::string code = "import zipfile; z=zipfile.ZipFile('long.zip','w'); z.writestr('" + std::string(300, 'n') + "', 'x'); z.close()";
  WriteFile(dir.Path("make.py"), ToBytesOf(code));
  RunShell("cd '" + dir.path() + "' && python3 make.py");
  EXPECT_EQ(RunOver("long.zip"), 2);
  EXPECT_NE(session.Lines("box").back().find("Ausgabe-Datei kann nicht erstellt werden: nnnn"), std::string::npos);
}

// The Unix block is taken where its checksum is right, among other blocks; one longer than
// the longest target is not read (the entry comes out as a file), and the walk goes on.
TEST_F(Walker, TheUnixBlockOfTheLocalExtraField) {
  const char code[] =
      "import struct, zipfile, zlib\n"
      "def unix(mode, target=b'', damage=0):\n"
      "    rest = struct.pack('<HIHH', mode, len(target), 0, 0) + target\n"
      "    return struct.pack('<HHI', 0x756E, 4 + len(rest), zlib.crc32(rest) ^ damage) + rest\n"
      "z = zipfile.ZipFile('unix.zip', 'w')\n"
      "for name, extra, data in [('intact.txt', struct.pack('<HHB', 0x5455, 1, 0) + unix(0o100700), 'a'),\n"
      "                          ('damaged.txt', unix(0o100700, damage=1), 'b'),\n"
      "                          ('long', unix(0o120777, b't' * 300), 't' * 300), ('after.txt', b'', 'c')]:\n"
      "    i = zipfile.ZipInfo(name); i.extra = extra; z.writestr(i, data)\n"
      "z.close()\n";
  WriteFile(dir.Path("make.py"), ToBytesOf(code));
  RunShell("cd '" + dir.path() + "' && python3 make.py");
  EXPECT_EQ(RunOver("unix.zip"), 0);
  auto mode = [&](const char* name) {
    struct stat info;
    return lstat(dir.Path(std::string("out/") + name).c_str(), &info) == 0 ? static_cast<int>(info.st_mode) : -1;
  };
  EXPECT_EQ(mode("intact.txt"), 0100700);
  EXPECT_NE(mode("damaged.txt") & 0777, 0700);
  EXPECT_EQ(mode("long") & 0170000, 0100000);
  EXPECT_EQ(ReadFile(dir.Path("out/after.txt")), ToBytesOf("c"));
}
}  // namespace
