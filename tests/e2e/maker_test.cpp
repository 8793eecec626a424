// The maker's promise: an archive it accepts extracts to exactly what ZIP tools list of the
// self-extractor; one the stub could not read is refused, naming the entry and the reason.
#include <gtest/gtest.h>

#include "support/deflate_streams.h"
#include "support/self_extractor_run.h"

namespace {
struct ArchiveCase {
  std::string zip;
  std::string refusal;  // empty: accepted
  std::string password = "";
};

class Maker : public ::testing::Test {
 protected:
  void SetUp() override {
    w.Put("content/readme.txt", TextSample(20000));
    w.Put("content/docs/notes.txt", ToBytesOf("Notizen\n"));
    // Even seconds: MS-DOS times count in steps of two.
    w.Shell("find content -exec touch -d '2001-02-03 04:05:06' {} +");
    w.Shell(std::string("python3 '") + STOWLY_TEST_SOURCE + "/e2e/odd_archives.py' .");
  }
  ProgramResult Make(const std::string& input, const std::string& options, const std::string& output) {
    return RunCapturing(BinaryPath("stowly-mksfx") + " --stub " + BinaryPath("stowly-sfx") + " " + options + " -o '" +
                        w.Path(output) + "' '" + w.Path(input) + "'");
  }
  // Unpacked unattended, the self-extractor writes what unzip lists of it and extracts from it.
  void ExpectExtractsWhatZipToolsList(const std::string& sfx, const std::string& password) {
    std::string out = "out-" + sfx;
    SfxResult r = w.Run(w.Path(sfx), password.empty() ? "" : "type 402 " + password + "\nkey Enter\n", "/AUTO " + out);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(w.Listing(out), ZipListing(w.Path(sfx)));
    EXPECT_TRUE(w.Files(out) == UnzipReference(w, w.Path(sfx), password));
    EXPECT_FALSE(w.Files(out).empty());
  }
  SfxWorkspace w;
};

TEST_F(Maker, EachArchiveIsRefusedOrExtractsWhatZipToolsList) {
  w.Shell("cd content && zip -q -r ../zip.zip . && zip -q -r -Z bzip2 ../bzip2.zip . && zip -q -r -fz ../zipfz.zip .");
  w.Shell("cd content && zip -q -r -e -P pw ../zipcrypto.zip . && zip -q - readme.txt > ../piped.zip");
  w.Shell("cd content && 7zz a -tzip -mm=LZMA ../lzma.zip . > /dev/null && 7zz a -tzip -mm=Deflate64 ../deflate64.zip . > /dev/null");
  w.Shell("cd content && 7zz a -tzip -mem=AES256 -ppw ../aes.zip . > /dev/null");
  const std::string damaged = " (the archive is damaged)";
  const ArchiveCase cases[] = {
      {"zip.zip", ""},
      {"stored.zip", ""},
      {"deflated.zip", ""},
      {"piped.zip", ""},
      {"zipfz.zip", ""},
      {"zipcrypto.zip", "", "pw"},
      {"bzip2.zip", "entry \"readme.txt\": bzip2 compression is not supported by the self-extractor (only stored and deflate)"},
      {"lzma.zip", "LZMA compression is not supported"},
      {"deflate64.zip", "Deflate64 compression is not supported"},
      {"aes.zip", "AES encryption is not supported by the self-extractor (use ZipCrypto)"},
      {"strong-encryption.zip", "entry \"readme.txt\": strong encryption is not supported by the self-extractor"},
      {"disagreeing-local.zip", ""},
      {"central-descriptor-only.zip", ""},
      {"local-descriptor-only.zip", ""},
      {"zip64-locals.zip", ""},
      {"zip64-everywhere.zip", ""},
      {"zip64-needed.zip", "entry \"readme.txt\": it needs ZIP64 (4 GiB or more), which the self-extractor cannot read"},
      {"trailing-bytes.zip", ""},
      {"comment-too-long.zip", ""},
      {"comment-too-short.zip", ""},
      {"folders-by-attributes.zip", ""},
      {"unicode-path-field.zip", ""},
      {"overlapping.zip", "entry \"copy.txt\": its data overlap those of \"readme.txt\"" + damaged},
      {"outside.zip", "entry \"readme.txt\": its data lie outside the archive" + damaged},
      {"no-local-header.zip", "entry \"readme.txt\": its local header is missing" + damaged},
  };
  for (const ArchiveCase& c : cases) {
    SCOPED_TRACE(c.zip);
    std::string sfx = "sfx-" + c.zip;
    ProgramResult made = Make(c.zip, "", sfx);
    if (c.refusal.empty()) {
      ASSERT_EQ(made.exitCode, 0) << made.err;
      w.Shell("unzip -tqq " + (c.password.empty() ? "" : "-P " + c.password + " ") + "'" + sfx + "'");
      ExpectExtractsWhatZipToolsList(sfx, c.password);
    } else {
      EXPECT_EQ(made.exitCode, 1);
      EXPECT_EQ(made.err.rfind("stowly-mksfx: ", 0), 0u) << made.err;
      EXPECT_NE(made.err.find(c.refusal), std::string::npos) << made.err;
      EXPECT_FALSE(RunShell("test -e '" + w.Path(sfx) + "'"));
    }
  }
}

// The directory's name, method and sizes count, not the local header's.
TEST_F(Maker, TheDirectoryDecidesWhatIsWritten) {
  ASSERT_EQ(Make("disagreeing-local.zip", "", "sfx").exitCode, 0);
  w.Run(w.Path("sfx"), "", "/AUTO local");
  EXPECT_EQ(w.Listing("local"), std::vector<std::string>{"readme.txt"});
  ASSERT_EQ(Make("folders-by-attributes.zip", "", "sfx-folders").exitCode, 0);
  w.Run(w.Path("sfx-folders"), "", "/AUTO folders");
  EXPECT_EQ(w.Listing("folders"),
            (std::vector<std::string>{"dosfolder/", "dosfolder/a.txt", "unixfolder/", "unixfolder/b.txt"}));
  ASSERT_EQ(Make("unicode-path-field.zip", "", "sfx-unicode").exitCode, 0);
  w.Run(w.Path("sfx-unicode"), "", "/AUTO unicode");
  EXPECT_EQ(w.Listing("unicode"), std::vector<std::string>{"Grüße.txt"});
}
}  // namespace
