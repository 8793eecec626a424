// Archives and folders made to do harm: links planted below the target, entries that fail
// over users' files, sizes that lie, signals in the middle of an entry.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "support/self_extractor_run.h"

namespace {
const std::string Box = "box Stowly Self-Extractor | ";

bool IsLink(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The name of a temporary file in the folder, or "".
std::string TemporaryNameIn(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return "";
  std::string found;
  while (dirent* e = readdir(dir))
    if (e->d_name[0] == '~') found = e->d_name;
  closedir(dir);
  return found;
}

bool TemporaryIn(const std::string& folder) { return !TemporaryNameIn(folder).empty(); }

// A file of the process's that has no name yet (the system shows it as "FOLDER/#INODE (deleted)")
// in the folder, as a path through /proc; "" where it has none open.
std::string UnnamedFileOf(pid_t pid, const std::string& folder) {
  std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = opendir(fds.c_str());
  if (!dir) return "";
  std::string found;
  while (dirent* e = readdir(dir)) {
    char target[4096];
    ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = 0;
    if (std::string(target).rfind(folder + "/#", 0) == 0) found = fds + "/" + e->d_name;
  }
  closedir(dir);
  return found;
}

// Files are written without a name where the system has such files; a TMPDIR in which it can
// make none (it looks there once) makes the program write named temporaries instead.
const char* const WithoutUnnamedFiles = "TMPDIR=/proc";

// An archive of Python's zipfile as Linux writes it: `links` links l/NNNNN, each to the file
// of its number in f, then as many files f/NNNNN, or none.
void LinksAndFilesZip(SfxWorkspace& w, const std::string& zip, int links, bool files) {
  w.Shell("python3 -c \"import zipfile\n"
          "z = zipfile.ZipFile('" + zip + "', 'w')\n"
          "def entry(name, mode, data):\n"
          "  i = zipfile.ZipInfo(name); i.create_system = 3; i.external_attr = mode << 16; z.writestr(i, data)\n"
          "for n in range(" + std::to_string(links) + "): entry('l/%05d' % n, 0o120777, '../f/%05d' % n)\n"
          "for n in range(" + std::to_string(files ? links : 0) + "): entry('f/%05d' % n, 0o100644, 'x')\n"
          "z.close()\"");
}

// Where the tests run under a sanitizer, the programs take several times as long.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int Slower = 4;
#else
constexpr int Slower = 1;
#endif

class HostileArchives : public ::testing::Test {
 protected:
  void SetUp() override { w.Shell("mkdir outside && echo victim > outside/victim.txt"); }
  SfxWorkspace w;
};

TEST_F(HostileArchives, NoLinkBelowTheTargetIsFollowed) {
  struct LinkCase {
    const char* name;
    const char* plant;  // shell, in the workspace
    const char* entry;
    const char* options;
    const char* script;
    std::string expected;  // a transcript line
    std::function<void(SfxWorkspace&)> check;
  };
  const LinkCase cases[] = {
      {"folder link to outside", "mkdir t1 && ln -s ../outside t1/link", "link/evil.txt", "", "click 1\n",
       Box + "stop | ok | Ausgabe-Datei kann nicht erstellt werden: t1/link/evil.txt\\n\\nGrund: Verknüpfung im Pfad. -> ok", nullptr},
      {"folder link deeper down", "mkdir -p t2/sub && ln -s ../../outside t2/sub/link", "sub/link/evil.txt", "",
       "click 1\n", Box + "stop | ok | Ausgabe-Datei kann nicht erstellt werden: t2/sub/link/evil.txt\\n\\nGrund: Verknüpfung im Pfad. -> ok", nullptr},
      {"dangling link", "mkdir t3 && ln -s ../outside/new t3/dlink", "dlink", "", "click 1\nbox yes\nbox ok\n",
       Box + "none | yesnocancel | Datei t3/dlink ist bereits vorhanden. Überschreiben ? -> yes",
       [](SfxWorkspace& w) {
         EXPECT_FALSE(IsLink(w.Path("t3/dlink")));
         EXPECT_EQ(ReadFile(w.Path("t3/dlink")), ToBytesOf("payload"));
       }},
      {"file link", "mkdir t4 && ln -s ../outside/victim.txt t4/flink", "flink", "--overwrite", "click 1\nbox ok\n",
       Box + "none | ok | 1 Dateien erfolgreich mit Unzip entpackt -> ok",
       [](SfxWorkspace& w) {
         EXPECT_FALSE(IsLink(w.Path("t4/flink")));
         EXPECT_EQ(ReadFile(w.Path("t4/flink")), ToBytesOf("payload"));
       }},
      {"link as the target folder", "mkdir real && ln -s real t5", "a/b.txt", "", "click 1\nbox ok\n",
       Box + "none | ok | 1 Dateien erfolgreich mit Unzip entpackt -> ok",
       [](SfxWorkspace& w) { EXPECT_EQ(ReadFile(w.Path("real/a/b.txt")), ToBytesOf("payload")); }},
      {"folder link with folders behind it", "mkdir t6 && ln -s ../outside t6/link", "link/sub/evil.txt", "",
       "click 1\n", Box + "stop | ok | Konnte t6/link/sub nicht erstellen - Unzip-Vorgang wird abgebrochen\\n\\nGrund: Verknüpfung im Pfad. -> ok", nullptr},
  };
  int n = 0;
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string id = std::to_string(++n), zip = "links" + id + ".zip";
    w.Shell(c.plant);
    w.PythonZip(zip, {{"'" + std::string(c.entry) + "'", "'payload'"}});
    SfxResult r = w.Run(w.Make(zip, std::string("--folder t") + id + " " + c.options, "sfx" + id), c.script);
    EXPECT_TRUE(r.Has(c.expected));
    if (c.check) c.check(w);
    EXPECT_EQ(w.Files("outside").size(), 1u);
    EXPECT_EQ(ReadFile(w.Path("outside/victim.txt")), ToBytesOf("victim\n"));
  }
}

// The maker refuses some of these: they are changed behind its back, in the local header.
TEST_F(HostileArchives, AFailingEntryLeavesTheOldFileOrNothing) {
  struct FailingCase {
    const char* kind;
    const char* zip;
    std::string stop;  // the start of the stop box's text
    size_t patchAt;
    Bytes patch;
  };
  const std::string damaged = "ZIP beschädigt: Datei f/victim.txt: Fehlerhafte Prüfsumme ";
  const FailingCase cases[] = {
      {"unsupported method", "stored.zip", "Nicht unterstützte Kompressionsmethode: f/victim.txt -> ok", 8, {12, 0}},
      {"damaged stream", "damaged.zip", damaged, 0, {}},
      {"checksum error", "checksum.zip", damaged, 0, {}},
      {"lying size", "lying.zip", damaged, 0, {}},
      {"wrong password passing the check", "encrypted.zip", damaged, 0, {}},
      {"encrypted data shorter than its header", "encrypted.zip",
       "ZIP ist beschädigt oder wurde seit Erstellung der EXE Datei verändert -> ok", 18, {5, 0, 0, 0}},
  };
  w.PythonZip("stored.zip", {{"'victim.txt'", "'stored'"}}, false);
  for (const char* kind : {"damaged", "checksum", "lying"}) w.HostileZip(kind, std::string(kind) + ".zip", "victim.txt");
  w.Put("plain/victim.txt", ToBytesOf(std::string(3000, 'x')));
  w.Shell("cd plain && zip -q -0 -e -P right ../encrypted.zip victim.txt");
  w.Shell("python3 " STOWLY_TEST_SUPPORT_DIR "/hostile_zip.py wrong-password encrypted.zip > wrong.txt");
  Bytes wrong = ReadFile(w.Path("wrong.txt"));
  std::string typeWrong = "click 1\ntype 402 " + std::string(wrong.begin(), wrong.end() - 1) + "\nkey Enter\n";
  int n = 0;
  for (const FailingCase& c : cases) {
    std::string sfx = w.Make(c.zip, "--folder f --overwrite --no-self-check", "sfx" + std::to_string(++n));
    if (!c.patch.empty()) PatchFirstLocalHeader(sfx, c.patchAt, c.patch);
    for (bool existing : {true, false}) {
      SCOPED_TRACE(std::string(c.kind) + (existing ? " over an existing file" : " as a new file"));
      w.Shell("rm -rf f && mkdir f");
      if (existing) w.Shell("echo old > f/victim.txt && touch -d '2001-02-03 04:05:06' f/victim.txt");
      Tree before = w.Files("f");
      SfxResult r = w.Run(sfx, std::string(c.zip) == "encrypted.zip" ? typeWrong : "click 1\n");
      EXPECT_EQ(r.exitCode, 2);
      ASSERT_EQ(r.Lines(Box + "stop").size(), 1u);
      EXPECT_EQ(r.Lines(Box + "stop")[0].rfind(Box + "stop | ok | " + c.stop, 0), 0u) << r.Lines(Box + "stop")[0];
      EXPECT_TRUE(w.Files("f") == before);
      EXPECT_FALSE(TemporaryIn(w.Path("f")));
    }
  }
}

// Records no tool writes, made by hand behind a self-extractor of the maker's and run by
// another user: each run ends by itself, in little memory, having written only what it should.
TEST_F(HostileArchives, RecordsMadeByHandEndTheRunInTimeAndInLittleMemory) {
  struct RecordsCase {
    const char* kind;  // see support/hostile_zip.py
    const char* makerOptions;
    const char* script;
    int exitCode;
    std::vector<std::string> listing;  // of the destination afterwards, which holds big.bin before
    bool cutShort = false;  // without an end record to check against, data past the file's end
  };
  const RecordsCase cases[] = {
      {"backwards", "", "", 2, {"big.bin"}},
      {"backwards", "--no-end-check", "", 2, {"big.bin"}, true},
      {"many-folders", "", "", 2, {"big.bin", "d/"}},
      {"same-folder", "", "", 0, {"big.bin", "d/"}},
      {"past-end", "", "", 2, {"big.bin"}},
      {"big-declined", "", "box no\n", 0, {"after.txt", "big.bin"}},
      {"big-declined", "--no-end-check", "box no\n", 0, {"after.txt", "big.bin"}},
  };
  const std::string damaged = Box + "stop | ok | ZIP ist beschädigt oder wurde seit Erstellung der EXE Datei verändert -> ok";
  const std::string cut = Box + "stop | ok | Fehler beim Lesen von ";
  w.PythonZip("seed.zip", {{"'seed.txt'", "'seed'"}});
  int n = 0;
  for (const RecordsCase& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.makerOptions);
    std::string id = std::to_string(++n), out = "out" + id, sfx = "hand" + id;
    w.Shell("python3 '" STOWLY_TEST_SUPPORT_DIR "/hostile_zip.py' records " + std::string(c.kind) + " '" +
            w.Make("seed.zip", c.makerOptions, "seed" + id) + "' " + sfx + " && chmod +x " + sfx);
    w.Shell("mkdir " + out + " && echo old > " + out + "/big.bin");
    SfxResult r = w.RunAsAnotherUser(w.Path(sfx), c.script, "/AUTO " + out, 30);
    w.Shell("rm -f " + sfx);
    EXPECT_EQ(r.exitCode, c.exitCode) << ::testing::PrintToString(r.transcript);
    EXPECT_EQ(r.Lines(Box + "stop").size(), c.exitCode ? 1u : 0u);
    if (c.exitCode && c.cutShort) {
      EXPECT_EQ(r.Lines(cut).size(), 1u) << ::testing::PrintToString(r.transcript);
    } else if (c.exitCode) {
      EXPECT_TRUE(r.Has(damaged)) << ::testing::PrintToString(r.transcript);
    }
    EXPECT_EQ(w.Listing(out), c.listing);
    EXPECT_EQ(ReadFile(w.Path(out + "/big.bin")), ToBytesOf("old\n"));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LT(r.peakKiB, 16 * 1024);
#endif
    EXPECT_EQ(w.Files("outside").size(), 1u);
    EXPECT_EQ(ReadFile(w.Path("outside/victim.txt")), ToBytesOf("victim\n"));
  }
}

// A file that cannot be opened for writing (a user's read-only file) is not replaced after Yes,
// nor without the question, nor by a link: the run ends naming it, as the system's create would.
TEST_F(HostileArchives, AReadOnlyFileIsKeptWithItsText) {
  w.PythonZip("file.zip", {{"'victim.txt'", "'new'"}});
  w.Shell("python3 -c \"import zipfile\n"
          "z = zipfile.ZipFile('link.zip', 'w')\n"
          "i = zipfile.ZipInfo('victim.txt'); i.create_system = 3; i.external_attr = 0o120777 << 16\n"
          "z.writestr(i, 'other')\"");
  const std::pair<std::string, std::string> cases[] = {
      {"file.zip", "click 1\nbox yes\n"}, {"file.zip", "click 102\nclick 1\n"}, {"link.zip", "click 1\nbox yes\n"}};
  int n = 0;
  for (const auto& [zip, script] : cases) {
    SCOPED_TRACE(zip + ": " + script);
    std::string sfx = w.Make(zip, "--folder f", "sfx" + std::to_string(++n));
    w.Shell("rm -rf f && mkdir f && echo old > f/victim.txt && chmod 0444 f/victim.txt");
    SfxResult r = w.RunAsAnotherUser(sfx, script, "", 20);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.Has(Box + "stop | ok | Ausgabe-Datei kann nicht erstellt werden: f/victim.txt -> ok")) << ::testing::PrintToString(r.transcript);
    EXPECT_EQ(w.Listing("f"), std::vector<std::string>{"victim.txt"});
    EXPECT_EQ(ReadFile(w.Path("f/victim.txt")), ToBytesOf("old\n"));
  }
}

// Each entry is looked up among the links kept before it, not compared with each: a generous
// bound (the run takes about 5 s on two cores) that the quadratic check, minutes, would not meet.
TEST_F(HostileArchives, TwentyThousandLinksAndFilesInLittleTime) {
  LinksAndFilesZip(w, "many.zip", 20000, true);
  SfxResult r = w.RunAsAnotherUser(w.Make("many.zip", ""), "", "/AUTO many", 30 * Slower);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.Has("status 40000 Dateien erfolgreich mit Unzip entpackt")) << ::testing::PrintToString(r.transcript);
  EXPECT_EQ(w.Listing("many/l").size(), 20000u);
  EXPECT_EQ(ReadFile(w.Path("many/l/19999")), ToBytesOf("x"));
}

// A file under a temporary's name is written readable by its owner only; it gets its mode (the
// stored one, or the default one less the umask) once it is complete. A file without a name,
// which no other user can open (its one way in is the process's own descriptor folder), is made
// with that mode where the umask takes no bit of it.
TEST_F(HostileArchives, AFileIsTheOwnersAloneUntilItIsComplete) {
  w.HostileZip("huge", "plain.zip", "zeros.bin");
  w.Shell("python3 -c \"import zipfile\n"
          "z = zipfile.ZipFile('moded.zip', 'w', zipfile.ZIP_DEFLATED)\n"
          "i = zipfile.ZipInfo('zeros.bin'); i.create_system = 3; i.external_attr = 0o100604 << 16\n"
          "i.compress_type = zipfile.ZIP_DEFLATED; z.writestr(i, bytes(128 << 20))\"");
  mode_t mask = umask(022);
  umask(mask);
  const std::pair<const char*, mode_t> cases[] = {{"plain.zip", 0666 & ~mask}, {"moded.zip", 0604}};
  for (bool unnamed : {true, false})
    for (const auto& [zip, final] : cases) {
      SCOPED_TRACE(std::string(zip) + (unnamed ? ", unnamed" : ", named temporary"));
      std::string folder = std::string("m-") + zip + (unnamed ? "-u" : "-n");
      pid_t pid = w.Start(w.Make(zip, "--folder " + folder + " --overwrite", std::string("sfx-") + zip), "click 1\n", "",
                          unnamed ? "" : WithoutUnnamedFiles);
      struct stat info = {};
      for (int i = 0; i < 20000 && info.st_mode == 0; i++) {
        std::string file = unnamed ? UnnamedFileOf(pid, w.Path(folder)) : TemporaryNameIn(w.Path(folder));
        if (!unnamed && !file.empty()) file = w.Path(folder + "/" + file);
        if (file.empty() || stat(file.c_str(), &info) != 0) usleep(500);
      }
      int status;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_EQ(info.st_mode & 07777, unnamed && !(final & mask) ? final : 0600u);
      ASSERT_EQ(lstat(w.Path(folder + "/zeros.bin").c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, final);
    }
}

// The ending signals are held from the making of a link's temporary name to its rename.
TEST_F(HostileArchives, ASignalAmongTheLinksLeavesNoTemporaryLink) {
  LinksAndFilesZip(w, "links.zip", 20000, false);
  std::string sfx = w.Make("links.zip", "--folder k --overwrite");
  int signals[] = {SIGINT, SIGTERM, SIGHUP};
  for (int attempt = 0; attempt < 12; attempt++) {
    int sig = signals[attempt % 3];
    SCOPED_TRACE(std::string(strsignal(sig)) + ", attempt " + std::to_string(attempt));
    w.Shell("rm -rf k");
    pid_t pid = w.Start(sfx, "click 1\n");
    for (int i = 0; i < 20000 && w.Listing("k/l").size() < 2 + 100u * attempt; i++) usleep(200);
    kill(pid, sig);
    int status;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(TemporaryNameIn(w.Path("k/l")), "");
  }
}

// A run ended in the middle of an entry leaves nothing of it, on every thread count: the file
// has no name until it is complete, whatever the signal (a kill too); a named temporary, where
// the system has no files without one, is removed on the signals that can be caught.
TEST_F(HostileArchives, ASignalMidEntryLeavesNothingOfTheEntry) {
  w.HostileZip("huge", "huge.zip", "zeros.bin");
  std::string sfx = w.Make("huge.zip", "--folder s --overwrite");
  struct SignalCase {
    int sig;
    const char* environment;
  };
  const SignalCase cases[] = {{SIGINT, "STOWLY_THREADS=1"}, {SIGKILL, "STOWLY_THREADS=1"}, {SIGTERM, ""}, {SIGKILL, ""},
                              {SIGINT, WithoutUnnamedFiles}, {SIGTERM, WithoutUnnamedFiles}, {SIGHUP, WithoutUnnamedFiles}};
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + " " + c.environment);
    bool named = std::string(c.environment) == WithoutUnnamedFiles;
    w.Shell("rm -rf s && mkdir s && echo old > s/zeros.bin");
    Tree before = w.Files("s");
    pid_t pid = w.Start(sfx, "click 1\n", "", c.environment);
    auto writing = [&] { return named ? TemporaryIn(w.Path("s")) : !UnnamedFileOf(pid, w.Path("s")).empty(); };
    for (int i = 0; i < 20000 && !writing(); i++) usleep(500);
    ASSERT_TRUE(writing());
    kill(pid, c.sig);
    int status;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
    EXPECT_TRUE(w.Files("s") == before);
    EXPECT_FALSE(TemporaryIn(w.Path("s")));
  }
}
}  // namespace
