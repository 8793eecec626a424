// Modes and symbolic links of archives made on Linux: kept where they are safe, refused with a
// box that the run survives where a link leads outside or an entry would be written through one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "support/self_extractor_run.h"

namespace {
// Checks what the self-extractor leaves on disk and what its boxes say. Each test builds an
// archive in the workspace w, with zip, bsdtar or Python's zipfile, or hands over a folder, has
// w.Make turn it into a self-extractor and runs that with scripted answers. The result is judged
// twice: lines of the run's transcript, and the tree itself, where KindOf reduces a path to a
// short text that ExpectKinds compares with a table of Expected rows. Modification times go
// through ModifiedOf and EntryTime instead.
const std::string Box = "box Stowly Self-Extractor | ";

// "file 0755", "folder 0700", "link TARGET" or "none".
std::string KindOf(const std::string& path) {
  // lstat describes a link itself, so a link whose target is missing still counts as a link and
  // not as "none".
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return "none";
  if (S_ISLNK(info.st_mode)) {
    char target[300];
    ssize_t length = readlink(path.c_str(), target, sizeof target);
    // readlink adds no terminating null, so the length has to be passed on; a failed call (-1)
    // yields an empty target.
    return "link " + std::string(target, length > 0 ? length : 0);
  }
  char mode[8];
  // The mask drops the file type and keeps the set-ID and sticky bits: 0100644 prints as "0644",
  // 0104755 as "4755".
  std::snprintf(mode, sizeof mode, "%04o", info.st_mode & 07777);
  return (S_ISDIR(info.st_mode) ? "folder " : "file ") + std::string(mode);
}

// A row's path is relative to the output folder given to ExpectKinds; its kind is spelled exactly
// as KindOf returns it, and "none" demands that nothing is there.
struct Expected {
  const char* path;
  const char* kind;
};

// The tree as packed, and as it comes out.
const Expected Unpacked[] = {
    {"setup.sh", "file 0755"},
    {"bin/setuid", "file 0755"},  // never set-user-ID
    {"readonly.txt", "file 0444"},
    {"private", "folder 0700"},
    {"private/own.txt", "file 0640"},
    {"lib/libfoo.so.1.2", "file 0644"},
    {"lib/libfoo.so.1", "link libfoo.so.1.2"},
    {"lib/libfoo.so", "link libfoo.so.1"},
    {"liblink", "link lib"},
    {"up", "none"},
    {"absolute", "none"},
};
// Naming the top entries one by one, instead of the folder, keeps a "tree/" prefix out of the
// archives' paths, so one table fits all three inputs.
const char TreeNames[] = "setup.sh bin readonly.txt private lib liblink up absolute";

class UnixAttributes : public ::testing::Test {
 protected:
  void SetUp() override {
    w.Put("tree/setup.sh", ToBytesOf("#!/bin/sh\necho started > started.txt\n"));
    w.Put("tree/bin/setuid", ToBytesOf("#!/bin/sh\n"));
    w.Put("tree/readonly.txt", ToBytesOf("read only\n"));
    w.Put("tree/private/own.txt", ToBytesOf("own\n"));
    w.Put("tree/lib/libfoo.so.1.2", ToBytesOf("library\n"));
    // The modes come after the contents, since a file of mode 0444 could no longer be written by
    // an ordinary user. ln -s stores its target as mere text, so the targets need not exist.
    w.Shell("cd tree && chmod 0755 setup.sh && chmod 04755 bin/setuid && chmod 0444 readonly.txt && chmod 0640 private/own.txt"
            " && chmod 0644 lib/libfoo.so.1.2 && chmod 0700 private && ln -s libfoo.so.1.2 lib/libfoo.so.1"
            " && ln -s libfoo.so.1 lib/libfoo.so && ln -s lib liblink && ln -s ../../etc/passwd up && ln -s /etc/passwd absolute");
  }
  // The range is half open, and a mismatch does not stop the loop: every wrong row is reported in
  // one run.
  void ExpectKinds(const std::string& out, const Expected* begin, const Expected* end) {
    for (const Expected* e = begin; e != end; e++) EXPECT_EQ(KindOf(w.Path(out + "/" + e->path)), e->kind) << e->path;
  }
  // Python's zipfile as on Linux: each entry with its mode, a link with its target as data,
  // all dated EntryTime.
  void LinuxZip(const std::string& zip, const std::vector<std::tuple<std::string, std::string, int>>& entries) {
    // Names and data land unescaped between Python's single quotes: a quote in them would end the
    // string, and a backslash sequence is resolved by Python.
    std::string code = "import zipfile\nz = zipfile.ZipFile('" + zip + "', 'w')\n";
    // The mode, with its file type bits, belongs in the upper 16 bits of external_attr: a link's
    // 0120777 is written as 41471 << 16.
    for (const auto& [name, data, mode] : entries)
      code += "i = zipfile.ZipInfo('" + name + "', (2001, 2, 3, 4, 5, 6)); i.create_system = 3; i.external_attr = " +
              std::to_string(mode) + " << 16; z.writestr(i, '" + data + "')\n";
    WriteFile(w.Path("make.py"), ToBytesOf(code + "z.close()\n"));
    w.Shell("python3 make.py");
  }
  SfxWorkspace w;
};

TEST_F(UnixAttributes, ModesAndInsideLinksFromEachToolAndTheFolderOutsideLinksRefused) {
  // Without -y zip would follow the links and pack what they point to; bsdtar stores links as
  // links by default.
  w.Shell(std::string("cd tree && zip -q -r -y ../zip.zip ") + TreeNames + " && bsdtar --format zip -cf ../bsdtar.zip " + TreeNames);
  for (const std::string input : {"zip.zip", "bsdtar.zip", "tree"}) {
    SCOPED_TRACE(input);
    std::string out = "out-" + input;
    // Each input gets a self-extractor name of its own; "sfx-zip.zip" is run again below.
    SfxResult r = w.Run(w.Make(input, "", "sfx-" + input), "", "/AUTO " + out);
    EXPECT_EQ(r.exitCode, 2);
    ExpectKinds(out, std::begin(Unpacked), std::end(Unpacked));
    const std::string outside = " liegt außerhalb des Unzip-Verzeichnisses. -> ok";
    EXPECT_TRUE(r.Has(Box + "stop | ok | Verknüpfung " + out + "/up wird nicht angelegt: ihr Ziel ../../etc/passwd" + outside));
    EXPECT_TRUE(r.Has(Box + "stop | ok | Verknüpfung " + out + "/absolute wird nicht angelegt: ihr Ziel /etc/passwd" + outside));
    // Five regular files and three inside links make 8; the two refused links are not counted,
    // though they turn the exit code into 2.
    EXPECT_TRUE(r.Has("status 8 Dateien erfolgreich mit Unzip entpackt")) << ::testing::PrintToString(r.transcript);
  }
  ProgramResult made = RunCapturing(BinaryPath("stowly-mksfx") + " --stub " + BinaryPath("stowly-sfx") + " -o '" +
                                    w.Path("warned") + "' '" + w.Path("tree") + "'");
  const std::string warning = " leads outside the destination; the self-extractor will not make it\n";
  // Comparing the whole error output also proves that the inside links raise no warning.
  EXPECT_EQ(made.err, "stowly-mksfx: warning: the link \"absolute\" -> \"/etc/passwd\"" + warning +
                          "stowly-mksfx: warning: the link \"up\" -> \"../../etc/passwd\"" + warning);
  // The classic system has neither: a link comes out as a file holding its target.
  SfxResult classic = w.Run(w.Path("sfx-zip.zip"), "", "/AUTO classic", "STOWLY_SYSTEM=win31");
  EXPECT_EQ(classic.exitCode, 0);
  EXPECT_EQ(ReadFile(w.Path("classic/lib/libfoo.so")), ToBytesOf("libfoo.so.1"));
  // A prefix is enough: 0644 and 0664 both pass, whatever the umask, but the entry's own 0755 does
  // not.
  EXPECT_EQ(KindOf(w.Path("classic/setup.sh")).find("file 06"), 0u);
}

TEST_F(UnixAttributes, NoEntryIsWrittenThroughALinkOfTheArchive) {
  // "here/.." looks harmless as text, but with "here" being a link to "." it climbs to the parent
  // of the target folder. "out" is refused as a link, so out/x.txt must land in a real folder of
  // that name.
  LinuxZip("through.zip", {{"./", "", 040777},
                           {"sub/keep.txt", "keep", 0100644},
                           {"d", "sub", 0120777},
                           {"d/evil.txt", "evil", 0100644},
                           {"here", ".", 0120777},
                           {"escape", "here/..", 0120777},
                           {"out", "../outside", 0120777},
                           {"out/x.txt", "inside", 0100600}});
  w.Put("unpacked/d", ToBytesOf("an old file where the link goes\n"));
  w.Shell("chmod 0750 unpacked");
  // The yes is for the question about the old file "d"; the three oks match the entries that do
  // not come out: d/evil.txt, escape and out.
  SfxResult r = w.Run(w.Make("through.zip", ""), "box ok\nbox ok\nbox ok\nbox yes\n", "/AUTO unpacked");
  EXPECT_EQ(r.exitCode, 2);
  const Expected kinds[] = {{"d", "link sub"}, {"sub/keep.txt", "file 0644"}, {"sub/evil.txt", "none"},
                            {"here", "link ."}, {"escape", "none"}, {"out/x.txt", "file 0600"}};
  ExpectKinds("unpacked", std::begin(kinds), std::end(kinds));
  // This is where "../outside" would lead from the target folder.
  EXPECT_EQ(KindOf(w.Path("outside")), "none");
  EXPECT_EQ(KindOf(w.Path("unpacked")), "folder 0750");  // "./" is the target folder, whose mode stays the user's
  EXPECT_TRUE(r.Has(Box + "stop | ok | Datei unpacked/d/evil.txt wird übersprungen: ihr Pfad führt durch die Verknüpfung unpacked/d. -> ok"));
  EXPECT_TRUE(r.Has(Box + "none | yesnocancel | Datei unpacked/d ist bereits vorhanden. Überschreiben ? -> yes"))
      << ::testing::PrintToString(r.transcript);
}

// The local time 2001-02-03 04:05:06 of LinuxZip's entries.
time_t EntryTime() {
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, so 101 and 1 mean February 2001. The even second
  // matters: ZIP stores times in steps of two seconds.
  local.tm_year = 101, local.tm_mon = 1, local.tm_mday = 3, local.tm_hour = 4, local.tm_min = 5, local.tm_sec = 6;
  // A negative value lets mktime find out whether daylight saving time applies.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

// A link gives its own time, not its target's; a missing path gives 0.
time_t ModifiedOf(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? info.st_mtime : 0;
}

// Whatever the archive holds and whatever the answers, a folder that was there keeps its mode
// (set-group-ID too) and its time; the folders the run made get their entries' modes and
// times, at the end, and a link the time of its own entry.
TEST_F(UnixAttributes, OnlyFoldersTheRunMadeTakeTheirEntrysModeAndTime) {
  // "new/" comes twice with different modes, and the later one, 0751, is expected to win.
  LinuxZip("folders.zip", {{"ssh/", "", 040777},
                           {"ssh/known_hosts", "new", 0100644},
                           {"shared/", "", 040755},
                           {"new/", "", 040750},
                           {"new/deep/", "", 040700},
                           {"new/deep/file", "f", 0100644},
                           {"new/link", "deep/file", 0120777},
                           {"new/", "", 040751}});
  // touch has to come last, as creating known_hosts changes its folder's time. The year 2010
  // differs from both the entries' 2001 and the time of the run, so either one showing up would be
  // noticed.
  w.Shell("mkdir -p unpacked/ssh unpacked/shared && echo old > unpacked/ssh/known_hosts && chmod 0700 unpacked/ssh"
          " && chmod 02775 unpacked/shared && touch -d '2010-01-01 00:00:00' unpacked/ssh unpacked/shared");
  time_t before = ModifiedOf(w.Path("unpacked/ssh"));
  // The no keeps the old known_hosts, and declining still ends with exit code 0.
  SfxResult r = w.Run(w.Make("folders.zip", ""), "box no\n", "/AUTO unpacked");
  EXPECT_EQ(r.exitCode, 0) << ::testing::PrintToString(r.transcript);
  const Expected kinds[] = {{"ssh", "folder 0700"}, {"shared", "folder 2775"}, {"new", "folder 0751"},
                            {"new/deep", "folder 0700"}, {"new/link", "link deep/file"}};
  ExpectKinds("unpacked", std::begin(kinds), std::end(kinds));
  EXPECT_EQ(ReadFile(w.Path("unpacked/ssh/known_hosts")), ToBytesOf("old\n"));
  // One touch dated both folders alike, so a single value serves for both comparisons.
  EXPECT_EQ(ModifiedOf(w.Path("unpacked/ssh")), before);
  EXPECT_EQ(ModifiedOf(w.Path("unpacked/shared")), before);
  // Creating an entry changes its parent's time, so these folders match only if their times are
  // set after their contents.
  for (const char* made : {"new", "new/deep", "new/link", "new/deep/file"}) EXPECT_EQ(ModifiedOf(w.Path("unpacked/") + made), EntryTime()) << made;
}

// A file is made with its mode where nothing would take bits of it: in a folder whose default
// ACL gives others nothing (and the folders made in it), each file still gets the mode stored,
// on one thread and on eight.
TEST_F(UnixAttributes, StoredModesInAFolderWhoseDefaultAclWouldNarrowThem) {
  LinuxZip("modes.zip", {{"run.sh", "x", 0100755}, {"notes.txt", "n", 0100644}, {"sub/deep/shared.txt", "s", 0100664},
                         {"sub/own.txt", "o", 0100600}});
  const Expected kinds[] = {{"run.sh", "file 0755"}, {"notes.txt", "file 0644"}, {"sub/deep/shared.txt", "file 0664"},
                            {"sub/own.txt", "file 0600"}};
  std::string sfx = w.Make("modes.zip", "");
  for (const char* threads : {"1", "8"}) {
    SCOPED_TRACE(threads);
    std::string out = std::string("acl-") + threads;
    // user::rwx group::r-x other::--- as the kernel stores a default ACL.
    if (!RunShell("mkdir '" + w.Path(out) + "' && python3 -c \"import os, struct, sys; os.setxattr(sys.argv[1], "
                  "'system.posix_acl_default', struct.pack('<I', 2) + b''.join(struct.pack('<HHI', t, p, 0xFFFFFFFF) "
                  "for t, p in ((1, 7), (4, 5), (32, 0))))\" '" + w.Path(out) + "' 2>/dev/null"))
      GTEST_SKIP() << "this file system keeps no ACL";
    SfxResult r = w.Run(sfx, "", "/AUTO " + out, std::string("STOWLY_THREADS=") + threads);
    EXPECT_EQ(r.exitCode, 0) << ::testing::PrintToString(r.transcript);
    ExpectKinds(out, std::begin(kinds), std::end(kinds));
  }
}

TEST_F(UnixAttributes, TheCommandAfterUnpackingCanBeAScriptOfTheArchive) {
  w.Shell("cd tree && zip -q ../run.zip setup.sh");
  SfxResult ran = w.Run(w.Make("run.zip", "--folder runs --run ./setup.sh"), "click 1\nbox ok\n");
  EXPECT_EQ(ran.exitCode, 0);
  EXPECT_EQ(ran.Lines("exec ./setup.sh -> 33").size(), 1u) << ::testing::PrintToString(ran.transcript);
  // The self-extractor may end before its command has written anything, so the file is polled for
  // up to two seconds (100 times 20 ms); a file not yet there counts as empty.
  for (int i = 0; i < 100 && w.Files("runs")["started.txt"].contents.empty(); i++) usleep(20000);
  EXPECT_EQ(w.Files("runs")["started.txt"].contents, ToBytesOf("started\n"));
  // A bare name of a link the run made, dated after it was made, is still the run's own.
  LinuxZip("link.zip", {{"setup.sh", "#!/bin/sh\\necho started > started.txt\\n", 0100755}, {"go", "setup.sh", 0120777}});
  // "go" is given without "./" and leads through the link to setup.sh; started.txt appearing in
  // "linked" shows that the script ran there.
  SfxResult linked = w.Run(w.Make("link.zip", "--folder linked --run go", "sfx-link"), "click 1\nbox ok\n");
  EXPECT_EQ(linked.exitCode, 0) << ::testing::PrintToString(linked.transcript);
  for (int i = 0; i < 100 && w.Files("linked")["started.txt"].contents.empty(); i++) usleep(20000);
  EXPECT_EQ(w.Files("linked")["started.txt"].contents, ToBytesOf("started\n"));
}
}  // namespace
