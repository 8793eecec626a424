// Archives and folders made to do harm: links planted below the target, entries that fail
// over users' files, sizes that lie, signals in the middle of an entry.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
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

// True once a temporary file shows in the folder.
bool TemporaryIn(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  bool found = false;
  while (dirent* e = readdir(dir)) found = found || e->d_name[0] == '~';
  closedir(dir);
  return found;
}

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

TEST_F(HostileArchives, ASignalMidEntryRemovesTheTemporaryAndEndsTheProgram) {
  w.HostileZip("huge", "huge.zip", "zeros.bin");
  std::string sfx = w.Make("huge.zip", "--folder s --overwrite");
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    w.Shell("rm -rf s && mkdir s && echo old > s/zeros.bin");
    Tree before = w.Files("s");
    pid_t pid = w.Start(sfx, "click 1\n");
    for (int i = 0; i < 20000 && !TemporaryIn(w.Path("s")); i++) usleep(500);
    ASSERT_TRUE(TemporaryIn(w.Path("s")));
    kill(pid, sig);
    int status;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_TRUE(w.Files("s") == before);
    EXPECT_FALSE(TemporaryIn(w.Path("s")));
  }
}
}  // namespace
