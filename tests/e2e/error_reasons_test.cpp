// Error boxes of failed file services: they name the path that failed and the system's reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/self_extractor_run.h"

namespace {
const std::string Stop = "box Stowly Self-Extractor | stop | ok | ";

class ErrorReasons : public ::testing::Test {
 protected:
  void SetUp() override {
    w.Put("content/docs/zahlen.txt", ToBytesOf("eins zwei drei"));
    w.Shell("cd content && zip -qr ../docs.zip docs");
    w.Put("content/a.txt", ToBytesOf("a"));
    w.Shell("cd content && zip -q ../top.zip a.txt");
    w.Shell("head -c 300000 /dev/urandom > content/big.bin && cd content && zip -q0 ../big.zip big.bin");
  }
  // A run of `sfx` through a shell script (`$SFX` is the self-extractor) that sets the scene.
  SfxResult RunThrough(const std::string& scene, const std::string& sfx) {
    std::string wrapper = w.Path("scene-" + std::to_string(++scenes_));
    WriteFile(wrapper, ToBytesOf("#!/bin/sh\nSFX='" + sfx + "'\n" + scene + "\n"));
    w.Shell("chmod 755 '" + wrapper + "'");
    return w.Run(wrapper, "click 1\n");
  }
  bool Mounts() { return RunShell("unshare --mount --propagation private true 2>/dev/null"); }
  SfxWorkspace w;
  int scenes_ = 0;
};

// A tmpfs of its own, in a mount namespace that ends with the run.
std::string WithTmpfs(const std::string& folder, const std::string& options) {
  return "mkdir -p " + folder + " && exec unshare --mount --propagation private sh -c 'mount -t tmpfs -o " + options + " tmpfs " +
         folder + " && exec \"$0\"' \"$SFX\"";
}

TEST_F(ErrorReasons, ReadOnlyAndFullDestinations) {
  if (!Mounts()) GTEST_SKIP() << "no mount namespace here";
  struct Case {
    const char* zip;
    const char* folder;
    std::string scene, box;
  } cases[] = {
      {"docs.zip", "ro", WithTmpfs("ro", "ro"),
       Stop + "Konnte ro/docs nicht erstellen - Unzip-Vorgang wird abgebrochen\\n\\nGrund: Schreibgeschützt. -> ok"},
      {"top.zip", "ro2", WithTmpfs("ro2", "ro"),
       Stop + "Ausgabe-Datei kann nicht erstellt werden: ro2/a.txt\\n\\nGrund: Schreibgeschützt. -> ok"},
      {"big.zip", "full", WithTmpfs("full", "size=64k"),
       Stop + "Fehler beim Schreiben von full/big.bin. Mögliche Ursache: Datenträger voll.\\n\\nGrund: Datenträger voll. -> ok"},
  };
  for (const Case& c : cases) {
    SfxResult r = RunThrough(c.scene, w.Make(c.zip, std::string("--folder ") + c.folder, std::string("sfx-") + c.folder));
    EXPECT_TRUE(r.Has(c.box)) << c.box << "\n" << ::testing::PrintToString(r.transcript);
    EXPECT_EQ(r.exitCode, 2);
  }
}

// A destination inside a folder the user may not enter is named itself, not the file below it.
TEST_F(ErrorReasons, AFolderThatMayNotBeEntered) {
  if (!ToolAvailable("setpriv")) GTEST_SKIP() << "setpriv is not installed";
  w.Shell("chmod 777 . && mkdir locked && chmod 700 locked");  // the run's files are the user's; locked is root's
  SfxResult locked = RunThrough("exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$SFX\"",
                                w.Make("docs.zip", "--folder locked/dest", "sfx-locked"));
  EXPECT_TRUE(locked.Has(Stop + "Konnte locked/dest nicht erstellen - Unzip-Vorgang wird abgebrochen\\n\\nGrund: Zugriff verweigert. -> ok"))
      << ::testing::PrintToString(locked.transcript);
}

TEST_F(ErrorReasons, TooManyOpenFiles) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own before the program starts";
#endif
  SfxResult few = RunThrough("exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n 5 && exec \"$SFX\"", w.Make("docs.zip", "--folder few", "sfx-few"));
  EXPECT_TRUE(few.Has(Stop + "Konnte few/docs nicht erstellen - Unzip-Vorgang wird abgebrochen\\n\\nGrund: Zu viele offene Dateien. -> ok"))
      << ::testing::PrintToString(few.transcript);
}
}  // namespace
