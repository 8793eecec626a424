// The maker's promise: an archive it accepts extracts to exactly what ZIP tools list of the
// self-extractor; one the stub could not read is refused, naming the entry and the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "support/deflate_streams.h"
#include "support/self_extractor_run.h"

namespace {
// One row of the acceptance table. A refusal is searched for inside the maker's message, so a row
// may give just the telling part, as the Deflate64 row does without naming the entry.
struct ArchiveCase {
  std::string zip;
  std::string refusal;  // empty: accepted
  // Goes to unzip as -P and into the self-extractor's dialog; rows that leave it out are run
  // without either.
  std::string password = "";
};

// googletest builds a new fixture object for each test, so files made in one test's workspace are
// not there for the next, and the tests may reuse names such as "sfx".
class Maker : public ::testing::Test {
 protected:
  // Times are set after the files are written, since a later write would replace them. An odd
  // second would be rounded in the archive.
  void SetUp() override {
    w.Put("content/readme.txt", TextSample(20000));
    w.Put("content/docs/notes.txt", ToBytesOf("Notizen\n"));
    // Even seconds: MS-DOS times count in steps of two.
    w.Shell("find content -exec touch -d '2001-02-03 04:05:06' {} +");
    // Tests such as CommandLine use deflated.zip without making it: it has to come from this
    // script, which is given the workspace as its output folder.
    w.Shell(std::string("python3 '") + STOWLY_TEST_SOURCE + "/e2e/odd_archives.py' .");
  }
  // The options go to the shell unquoted, so one string can hold several words and its own quotes,
  // as in --run 'sh setup.sh'. The result is returned unchecked because many tests expect a
  // refusal. The stub is named outright; the search for one has its own test below.
  ProgramResult Make(const std::string& input, const std::string& options, const std::string& output) {
    return RunCapturing(BinaryPath("stowly-mksfx") + " --stub " + BinaryPath("stowly-sfx") + " " + options + " -o '" +
                        w.Path(output) + "' '" + w.Path(input) + "'");
  }
  // Unpacked unattended, the self-extractor writes what unzip lists of it and extracts from it.
  void ExpectExtractsWhatZipToolsList(const std::string& sfx, const std::string& password) {
    // The output folder takes its name from the self-extractor, so two archives checked in one
    // test need different names, or their files would mix in one folder.
    std::string out = "out-" + sfx;
    // The script answers the password dialog. Without a password it is empty, and the run has to
    // end by itself.
    SfxResult r = w.Run(w.Path(sfx), password.empty() ? "" : "type 402 " + password + "\nkey Enter\n", "/AUTO " + out);
    EXPECT_EQ(r.exitCode, 0);
    // Every file listed and no other; every folder listed (others are made for the files).
    std::vector<std::string> written = w.Listing(out), listedFiles, writtenFiles;
    // A trailing slash marks a folder. Listed folders are looked up one by one among what was
    // written; file names are collected for the exact comparison below.
    for (const std::string& name : ZipListing(w.Path(sfx)))
      if (name.back() != '/') listedFiles.push_back(name);
      else EXPECT_TRUE(std::count(written.begin(), written.end(), name)) << name;
    // Folders are dropped from the written side because a file docs/notes.txt brings docs/ into
    // being even where the archive has no entry for it.
    std::copy_if(written.begin(), written.end(), std::back_inserter(writtenFiles), [](const std::string& p) { return p.back() != '/'; });
    // Vectors are compared, so the order and the number of the names count too: a name listed
    // twice but written once fails.
    EXPECT_EQ(writtenFiles, listedFiles);
    // The comparison covers modification times as well as contents, which is why SetUp fixes the
    // times.
    EXPECT_TRUE(w.Files(out) == UnzipReference(w, w.Path(sfx), password));
    // Two empty trees would be equal above, so an extraction that wrote nothing on both sides is
    // caught here.
    EXPECT_FALSE(w.Files(out).empty());
  }
  SfxWorkspace w;
};

// Builds archives with several ZIP tools, adds those of the script, and sends each through the
// maker. An accepted one must pass unzip's test and then extract as unzip does; a refused one must
// give its reason and leave no output.
TEST_F(Maker, EachArchiveIsRefusedOrExtractsWhatZipToolsList) {
  // zip runs inside content so that the entries are called readme.txt and docs/notes.txt with no
  // folder in front, the names the refusals below quote. -fz forces ZIP64 records on small files.
  w.Shell("cd content && zip -q -r ../zip.zip . && zip -q -r -Z bzip2 ../bzip2.zip . && zip -q -r -fz ../zipfz.zip .");
  w.Shell("cd content && zip -q -r -e -P pw ../zipcrypto.zip . && zip -q - readme.txt > ../piped.zip");
  w.Shell("cd content && 7zz a -tzip -mm=Deflate64 ../deflate64.zip . > /dev/null");
  // ZIP64 records where the values fit: 7-Zip's for a stream of unknown size, bsdtar's when asked.
  w.Shell("7zz a -tzip -sireadme.txt 7z-stream.zip < content/readme.txt > /dev/null");
  w.Shell("cd content && bsdtar --format zip --options zip:zip64 -cf ../bsdtar-zip64.zip readme.txt docs");
  // Ends the refusals for contradictory or broken structure. The rows for bzip2, Deflate64 and
  // strong encryption go without it: those archives are sound but use something the self-extractor
  // does not support.
  const std::string damaged = " (the archive is damaged)";
  const ArchiveCase cases[] = {
      {"zip.zip", ""},
      {"stored.zip", ""},
      {"deflated.zip", ""},
      {"piped.zip", ""},
      {"zipfz.zip", ""},
      {"zipcrypto.zip", "", "pw"},
      {"bzip2.zip", "entry \"readme.txt\": bzip2 compression is not supported by the self-extractor (only stored, deflate, LZMA and Zstandard)"},
      {"deflate64.zip", "Deflate64 compression is not supported"},
      {"strong-encryption.zip", "entry \"readme.txt\": strong encryption is not supported by the self-extractor"},
      {"disagreeing-local.zip", ""},
      {"central-descriptor-only.zip", ""},
      {"local-descriptor-only.zip", ""},
      {"zip64-locals.zip", ""},
      {"zip64-everywhere.zip", ""},
      {"7z-stream.zip", ""},
      {"bsdtar-zip64.zip", ""},
      {"zip64-disagreeing-sizes.zip", "entry \"readme.txt\": the sizes in its local header are not those of the central directory" + damaged},
      {"zip64-short-central.zip", "entry \"readme.txt\": its central ZIP64 extra field is short" + damaged},
      {"zip64-unsaturated.zip",
       "entry \"readme.txt\": its central ZIP64 extra field holds a value whose 32-bit field is not 0xFFFFFFFF" + damaged},
      {"zip64-short-local.zip", "entry \"readme.txt\": its local ZIP64 extra field is short" + damaged},
      {"zip64-locator-outside.zip", "the archive's ZIP64 end-record locator points outside the file" + damaged},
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
      // ASSERT ends the whole test here, because without a self-extractor the checks below have
      // nothing to work on; the rows that follow are then not run.
      ASSERT_EQ(made.exitCode, 0) << made.err;
      // unzip checks the CRCs before the self-extractor is run, so an archive spoiled by the maker
      // shows up apart from an extraction error. For zipcrypto.zip the command is unzip -tqq -P pw
      // 'sfx-zipcrypto.zip'.
      w.Shell("unzip -tqq " + (c.password.empty() ? "" : "-P " + c.password + " ") + "'" + sfx + "'");
      ExpectExtractsWhatZipToolsList(sfx, c.password);
    } else {
      // Exit code 1 stands for an input or stub that is refused; mistakes in the command line give
      // 2, as the CommandLine table shows.
      EXPECT_EQ(made.exitCode, 1);
      // rfind with position 0 can match at the very start only, so this tests for a prefix. The
      // same idiom is used for the output checks further down.
      EXPECT_EQ(made.err.rfind("stowly-mksfx: ", 0), 0u) << made.err;
      EXPECT_NE(made.err.find(c.refusal), std::string::npos) << made.err;
      // The name is new in this workspace, so a file found here could only be a leftover of the
      // refused run.
      EXPECT_FALSE(RunShell("test -e '" + w.Path(sfx) + "'"));
    }
  }
}

// The directory's name, method and sizes count, not the local header's.
TEST_F(Maker, TheDirectoryDecidesWhatIsWritten) {
  // Three archives whose entries can be read in two ways are unpacked into a folder each. The
  // results of the runs are not looked at: a failed run shows as a wrong listing.
  ASSERT_EQ(Make("disagreeing-local.zip", "", "sfx").exitCode, 0);
  w.Run(w.Path("sfx"), "", "/AUTO local");
  EXPECT_EQ(w.Listing("local"), std::vector<std::string>{"readme.txt"});
  ASSERT_EQ(Make("folders-by-attributes.zip", "", "sfx-folders").exitCode, 0);
  w.Run(w.Path("sfx-folders"), "", "/AUTO folders");
  // The listing marks folders with a trailing slash, so this tells a folder from an empty file of
  // the same name.
  EXPECT_EQ(w.Listing("folders"),
            (std::vector<std::string>{"dosfolder/", "dosfolder/a.txt", "unixfolder/", "unixfolder/b.txt"}));
  ASSERT_EQ(Make("unicode-path-field.zip", "", "sfx-unicode").exitCode, 0);
  w.Run(w.Path("sfx-unicode"), "", "/AUTO unicode");
  EXPECT_EQ(w.Listing("unicode"), std::vector<std::string>{"Grüße.txt"});
}
}  // namespace

namespace {
// Packs a folder instead of an archive. Its SetUp replaces that of Maker and does not call it, so
// content/ and the script's archives do not exist in these tests.
class MakerFromFolder : public Maker {
 protected:
  // The tree has one example of each thing the tests look for: text that shrinks, random bytes
  // that do not, a name outside ASCII, deep nesting, folders without files and a link.
  void SetUp() override {
    w.Put("tree/readme.txt", TextSample(30000));
    w.Put("tree/Grüße/Übersicht.txt", ToBytesOf("Umlaute\n"));
    w.Put("tree/a/b/c/deep.bin", RandomSample(5000));
    w.Put("tree/other/target.txt", ToBytesOf("through the link\n"));
    // The link's target is relative to tree/a, where the link lies, so it leads to tree/other.
    w.Shell("mkdir -p tree/empty tree/nested/empty && ln -s ../other tree/a/link");
    // -h sets the time of the link itself, not that of its target. This comes last because
    // creating an entry changes the time of the folder around it.
    w.Shell("find tree -exec touch -h -d '2001-02-03 04:05:06' {} +");
  }
};

TEST_F(MakerFromFolder, ALinkIsPackedAsALinkUnlessFollowed) {
  ASSERT_EQ(Make("tree", "", "sfx").exitCode, 0);
  ProgramResult listed = RunCapturing("zipinfo '" + w.Path("sfx") + "' a/link");
  EXPECT_EQ(listed.out.rfind("lrwxrwxrwx", 0), 0u) << listed.out;
  // The loop leads from tree/other back to tree. Following a/link enters tree/other, and loop
  // there returns to the folder being packed. As a/ sorts before other/, the loop is met first as
  // a/link/loop, the name the message must give.
  w.Shell("ln -s .. tree/other/loop");
  EXPECT_NE(Make("tree", "--follow-links", "sfx").err.find("\"a/link/loop\": the link leads back into a folder that holds it"),
            std::string::npos);
}

// A FIFO, a socket and a device inside the folder are left out, each named in a warning, as
// ZIP tools leave them out; the rest of the folder is packed (a link to one, followed, too).
TEST_F(MakerFromFolder, SpecialFilesAreLeftOutWithAWarning) {
  // The socket's file stays behind when Python exits, so nothing needs to keep listening. to-pipe
  // points to the FIFO next to it, for the run that follows links.
  w.Shell("mkfifo tree/a/pipe && python3 -c \"import socket; socket.socket(socket.AF_UNIX).bind('tree/socket')\" && "
          "ln -s pipe tree/a/to-pipe");
  // Making a device usually takes root, so the result decides whether its warning is expected. The
  // check that null is not listed holds either way.
  bool device = RunShell("mknod '" + w.Path("tree/null") + "' c 1 3 2>/dev/null");
  for (const char* options : {"", "--follow-links"}) {
    SCOPED_TRACE(options);
    ProgramResult made = Make("tree", options, "sfx");
    ASSERT_EQ(made.exitCode, 0) << made.err;
    std::vector<std::string> expected = {"\"a/pipe\" is a FIFO", "\"socket\" is a socket"};
    // A followed link counts as what it leads to, so the FIFO is reported a second time, under the
    // link's name.
    if (*options) expected.push_back("\"a/to-pipe\" is a FIFO");
    if (device) expected.push_back("\"null\" is a character device");
    // The whole line is searched for, from the program's name to the line break, but the order of
    // the warnings is left open.
    for (const std::string& warning : expected)
      EXPECT_NE(made.err.find("stowly-mksfx: warning: " + warning + "; it is left out\n"), std::string::npos) << made.err;
    std::vector<std::string> listed = ZipListing(w.Path("sfx"));
    for (const char* name : {"a/pipe", "socket", "null"}) EXPECT_EQ(std::count(listed.begin(), listed.end(), name), 0) << name;
    // Without --follow-links the link is an entry of its own, though its target is left out; with
    // it the link goes the way of the FIFO.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "a/to-pipe"), *options ? 0 : 1) << "a link is packed as a link";
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "readme.txt"), 1);
  }
}

TEST_F(MakerFromFolder, TheFolderIsPackedSortedEachFolderInFrontOfItsContents) {
  // The output lies inside the folder (reached through a link here): its old copy is left out.
  w.Put("tree/sfx", ToBytesOf("an earlier self-extractor"));
  // The output path is a link to tree/sfx, so comparing path names would not show that the output
  // lies in the folder being packed. The listing below must not contain sfx.
  w.Shell("ln -sf tree/sfx sfx");
  ProgramResult made = Make("tree", "--follow-links", "sfx");
  ASSERT_EQ(made.exitCode, 0) << made.err;
  ProgramResult order = RunCapturing("zipinfo -1 '" + w.Path("sfx") + "'");
  // Names sort by bytes, not by language: G (0x47) comes before a (0x61), so Grüße/ is first. The
  // followed link appears as a folder with its own copy of target.txt, and empty folders have
  // entries too.
  EXPECT_EQ(order.out, "Grüße/\nGrüße/Übersicht.txt\na/\na/b/\na/b/c/\na/b/c/deep.bin\na/link/\na/link/target.txt\nempty/\n"
                       "nested/\nnested/empty/\nother/\nother/target.txt\nreadme.txt\n");
  // Bit 11 on the UTF-8 name only; deflated where that saves room.
  w.Shell("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); i={x.filename: x for x in z.infolist()}; "
          "assert i['Grüße/Übersicht.txt'].flag_bits & 0x800 and not i['readme.txt'].flag_bits & 0x800; "
          "assert i['readme.txt'].compress_type == 8 and i['a/b/c/deep.bin'].compress_type == 0\" sfx");
  ExpectExtractsWhatZipToolsList("sfx", "");
  Tree out = w.Files("out-sfx");
  // The expected time is taken from the output itself, so this line compares contents alone; the
  // next one holds the time against the source file.
  EXPECT_EQ(out["readme.txt"], (FileState{TextSample(30000), out["readme.txt"].modified}));
  EXPECT_EQ(out["readme.txt"].modified, w.Files("tree")["readme.txt"].modified);
  EXPECT_EQ(out["a/link/target.txt"].contents, ToBytesOf("through the link\n"));
}

// Files of several chunks (512 KiB each) are deflated by chunks on several threads and joined into
// one stream: the archive is the same with one thread and with eight, every ZIP tool reads it, and
// the self-extractor writes the folder. Where deflate saves nothing the file is read again and
// stored; a hole costs no reading.
TEST_F(MakerFromFolder, TheSameArchiveWithOneThreadAndMany) {
  // 1,300,000 and 700,000 bytes make 2,000,000, which is 3.8 times 524,288 and so fills four
  // chunks. Text and binary data together give the chunks different contents.
  Bytes mixed = TextSample(1300000);
  Bytes binary = BinarySample(700000);
  mixed.insert(mixed.end(), binary.begin(), binary.end());
  w.Put("chunks/mixed.bin", mixed);                  // four chunks
  // 1,100,000 bytes are two full chunks of 524,288 and a rest of 51,424.
  w.Put("chunks/random.bin", RandomSample(1100000));  // three chunks that do not shrink
  // Exactly one chunk, the boundary at which no second, empty one may follow.
  w.Put("chunks/one-chunk.txt", TextSample(512 * 1024));
  w.Put("chunks/empty", {});
  // The 15 bytes are written at offset 3,000,000, so the file has 3,000,015 bytes, nearly all of
  // them a hole that reads as zeros.
  w.Shell("printf 'behind the hole' | dd of=chunks/sparse.bin bs=1 seek=3000000 2>/dev/null");
  w.Shell("find chunks -exec touch -h -d '2001-02-03 04:05:06' {} +");
  // The command is spelled out because the variable has to stand in front of the program's name,
  // where Make has no place for it.
  ProgramResult one = RunCapturing("STOWLY_THREADS=1 " + BinaryPath("stowly-mksfx") + " --stub " + BinaryPath("stowly-sfx") +
                                   " -o '" + w.Path("one") + "' '" + w.Path("chunks") + "'");
  ASSERT_EQ(one.exitCode, 0) << one.err;
  ProgramResult many = RunCapturing("STOWLY_THREADS=8 " + BinaryPath("stowly-mksfx") + " --stub " + BinaryPath("stowly-sfx") +
                                    " -o '" + w.Path("many") + "' '" + w.Path("chunks") + "'");
  ASSERT_EQ(many.exitCode, 0) << many.err;
  // Compared inside EXPECT_TRUE so that a difference does not print whole archives.
  EXPECT_TRUE(ReadFile(w.Path("one")) == ReadFile(w.Path("many")));
  w.Shell("python3 -c \"import zipfile,sys; i={x.filename: x for x in zipfile.ZipFile(sys.argv[1]).infolist()}; "
          "assert i['mixed.bin'].compress_type == 8 and i['random.bin'].compress_type == 0; "
          "assert i['sparse.bin'].compress_type == 8 and i['empty'].compress_type == 0\" many");
  w.Shell("unzip -tqq many && 7zz t many > /dev/null && bsdtar -xOf many > /dev/null");
  ExpectExtractsWhatZipToolsList("many", "");
  // The check before this one compares with unzip; this one compares with the source folder, so an
  // error made while packing, which unzip would repeat, is caught too.
  EXPECT_TRUE(w.Files("out-many") == w.Files("chunks"));
}

// A file of several pieces carries the split index in its local extra field, a part for each
// piece, which other ZIP tools skip: unzip, 7-Zip, bsdtar and Python's zipfile read the file byte
// for byte. Encrypted with AES, 7-Zip and bsdtar read it, and its index gives no CRC-32s of the
// plain data.
TEST_F(MakerFromFolder, AFileOfSeveralPiecesCarriesItsSplitIndexAndEveryToolReadsIt) {
  // 1,500,000 and 800,000 bytes make 2,300,000: four times 524,288 is 2,097,152, and the rest is
  // the fifth piece.
  Bytes data = TextSample(1500000, 5), binary = BinarySample(800000, 6);
  data.insert(data.end(), binary.begin(), binary.end());
  w.Put("pieces/data.bin", data);  // five pieces
  // The file ends with a line break, while the readers below are given plain "secret": the maker
  // must not count the break as part of the password.
  w.Put("password", ToBytesOf("secret\n"));
  for (bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted ? "AES" : "plain");
    std::string sfx = encrypted ? "aes" : "plain";
    ASSERT_EQ(RunCapturing(BinaryPath("stowly-mksfx") + " --stub " + BinaryPath("stowly-sfx") +
                           (encrypted ? " --encrypt --password-file '" + w.Path("password") + "'" : "") + " -o '" + w.Path(sfx) +
                           "' '" + w.Path("pieces") + "'")
                  .exitCode,
              0);
    std::string parts = RunCapturing("python3 '" STOWLY_TEST_SUPPORT_DIR "/split_index.py' parts '" + w.Path(sfx) + "' data.bin").out;
    // The script prints a line for each part, so the line breaks count the parts.
    EXPECT_EQ(std::count(parts.begin(), parts.end(), '\n'), 5) << parts;
    // The search starts on the second line. Encrypted, at least one line from there on must end in
    // 0; in the plain archive none may.
    EXPECT_EQ(parts.find(" 0\n", parts.find('\n') + 1) != std::string::npos, encrypted) << parts;
    std::vector<std::string> readers = {"7zz x -so -psecret " + sfx + " data.bin", "bsdtar -xOf " + sfx + " --passphrase secret data.bin"};
    // unzip and Python's zipfile read the plain archive alone, as they do not decrypt AES.
    if (!encrypted) {
      readers.push_back("unzip -p " + sfx + " data.bin");
      readers.push_back("python3 -c \"import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile('" + sfx + "').read('data.bin'))\"");
    }
    for (const std::string& reader : readers) {
      // The shell empties read.bin before the reader starts, so a reader that fails cannot pass on
      // the data of the one before it.
      w.Shell(reader + " > read.bin 2>/dev/null");
      EXPECT_TRUE(ReadFile(w.Path("read.bin")) == data) << reader;
    }
  }
}

// A folder refused half-way leaves the output as it was and nothing beside it.
TEST_F(MakerFromFolder, ARefusalLeavesTheEarlierOutputAsItWas) {
  ASSERT_EQ(Make("tree", "", "sfx").exitCode, 0);
  Bytes before = ReadFile(w.Path("sfx"));
  // The name holds a single backslash, doubled here for C++ alone. It sorts behind the rest of the
  // tree, so the refusal concerns the last entry.
  w.Put("tree/zz\\name", ToBytesOf("a name that the self-extractor would split\n"));
  ProgramResult refused = Make("tree", "", "sfx");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("\"zz\\name\": the name holds a backslash"), std::string::npos) << refused.err;
  EXPECT_TRUE(ReadFile(w.Path("sfx")) == before);
  // ls -A shows hidden names too, so a temporary file named after the output would add a second
  // line.
  EXPECT_EQ(RunCapturing("ls -A '" + w.path() + "' | grep sfx").out, "sfx\n");
}

// One command line and its result. An empty err demands that nothing is written to stderr; an
// empty out leaves stdout open.
struct CommandCase {
  std::string arguments;
  int exitCode;
  std::string out, err;  // what the stream starts with
};

TEST_F(Maker, CommandLine) {
  // Both pieces begin with a space, so the rows can join them in either order and leave one out to
  // test the message for it.
  std::string zip = " '" + w.Path("deflated.zip") + "'", out = " -o '" + w.Path("made") + "'";
  const std::string tryHelp = "\nTry 'stowly-mksfx --help' for more information.\n";
  // The two long folder names fit a limit of 259 bytes for folder, separator and name: 258 and a
  // separator leave 0, 250 and a separator leave 8, too few for the 10 of readme.txt. -10 is
  // refused as a whole and not taken as -1 followed by -0.
  const CommandCase cases[] = {
      {"--help", 0, "Usage: stowly-mksfx [OPTION]... -o OUTPUT INPUT\n", ""},
      {"-h", 0, "Usage: stowly-mksfx", ""},
      {"--version", 0, "stowly-mksfx 1.", ""},
      {"--bogus" + out + zip, 2, "", "stowly-mksfx: unknown option --bogus" + tryHelp},
      {"--auto=yes" + out + zip, 2, "", "stowly-mksfx: unknown option --auto=yes" + tryHelp},
      {out + zip + " --folder", 2, "", "stowly-mksfx: option --folder needs an argument" + tryHelp},
      {zip, 2, "", "stowly-mksfx: no output given (-o OUTPUT)" + tryHelp},
      {out, 2, "", "stowly-mksfx: no input given (a ZIP archive or a folder)" + tryHelp},
      {out + " --no-header --caption x" + zip, 2, "", "stowly-mksfx: --no-header leaves no place for --folder, --run, --message or --caption" + tryHelp},
      {out + zip + zip, 2, "", "stowly-mksfx: more than one input"},
      {out + " --method brotli" + zip, 2, "", "stowly-mksfx: unknown method \"brotli\" (available: deflate lzma zstd)" + tryHelp},
      {out + " --level 12" + zip, 2, "", "stowly-mksfx: the level is a digit from 0 to 9, not \"12\"" + tryHelp},
      {out + " -10" + zip, 2, "", "stowly-mksfx: unknown option -10" + tryHelp},
      {out + " --method zstd -9" + zip, 0, w.Path("made") + ": 1 entry, ",
       "stowly-mksfx: warning: --method and the level are for a folder's files; the entries of a ZIP archive are taken as they are\n"},
      {out + " '" + w.Path("missing.zip") + "'", 1, "", "stowly-mksfx: cannot read " + w.Path("missing.zip") + ": No such file"},
      {out + " --folder=" + std::string(258, 'x') + zip, 1, "", "stowly-mksfx: the folder leaves no room for a name below it"},
      {out + " --folder " + std::string(250, 'x') + zip, 1, "", "stowly-mksfx: entry \"readme.txt\": its name does not fit below the folder, which leaves room for 8 bytes\n"},
      {out + " --folder x --auto --overwrite" + zip, 0, w.Path("made") + ": 1 entry, ",
       "stowly-mksfx: warning: with --auto and --overwrite the self-extractor ignores --folder"},
      {out + " --folder ziel --run 'sh setup.sh' --caption '' --password-required" + zip, 0,
       w.Path("made") + ": 1 entry, ", ""},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.arguments);
    // Removes the output of the row before, which would otherwise answer the last check of this
    // row.
    RunShell("rm -f '" + w.Path("made") + "'");
    ProgramResult r = RunCapturing(BinaryPath("stowly-mksfx") + " --stub " + BinaryPath("stowly-sfx") + " " + c.arguments);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
    EXPECT_EQ(c.err.empty() ? r.err.empty() : r.err.rfind(c.err, 0) == 0, true) << r.err;
    // Exit code 0 is not enough to expect a file, since --help and --version succeed without one.
    // A row that makes one expects a summary starting with the output's absolute path, hence the
    // test for '/'. test -x also demands that the result is executable.
    EXPECT_EQ(RunShell("test -x '" + w.Path("made") + "'"), c.exitCode == 0 && c.out != "" && c.out[0] == '/');
  }
  // The help names every option once, in the order of the usage.
  ProgramResult help = RunCapturing(BinaryPath("stowly-mksfx") + " --help");
  // The space on either side keeps an option from being found inside a longer word.
  for (const char* option : {"--output", "--folder", "--run", "--message", "--caption", "--auto", "--overwrite",
                             "--password-required", "--encrypt", "--password-file", "--zipcrypto", "--method", "--level", "--warn-no-long-names", "--3d", "--no-self-check", "--no-end-check",
                             "--no-header", "--follow-links", "--arch", "--stub", "--version"})
    EXPECT_NE(help.out.find(std::string(" ") + option + " "), std::string::npos) << option;
}

TEST_F(Maker, TheSummaryNamesWhatTheSelfExtractorWillDo) {
  // The empty caption is given on purpose: the summary must then name the title "Setup".
  ProgramResult r = Make("deflated.zip", "--folder ziel --run 'sh setup.sh' --caption '' --password-required --no-end-check", "sfx");
  std::string size = std::to_string(ReadFile(w.Path("sfx")).size());
  EXPECT_EQ(r.out, w.Path("sfx") + ": 1 entry, " + size + " bytes, for x86_64; unpacks after a dialog into \"ziel\", in German, asking for a password, "
                   "offering to run \"sh setup.sh\", titled \"Setup\", self-check, no end check\n");
  // --auto together with --overwrite sets the folder aside, so the summary has to name $TEMP and
  // not "ziel".
  ProgramResult ignored = Make("deflated.zip", "--folder ziel --auto --overwrite", "sfx2");
  EXPECT_NE(ignored.out.find("; unpacks unattended into $TEMP, in German, overwriting without asking, self-check\n"), std::string::npos);
}

// The stub is the one for the architecture, chosen with --arch or named with --stub, and found
// beside the maker or in ../lib/stowly as stowly-sfx-ARCH; the ELF machine field decides what a
// file is for. An aarch64 stub is stood in for by this one with that field changed.
TEST_F(Maker, TheStubIsTheOneForTheArchitecture) {
  // The copies start out equal to the real stub and differ from it just where the lines below
  // change them.
  Bytes x86 = ReadFile(BinaryPath("stowly-sfx")), arm = x86, unmarked = x86;
  // Bytes 18 and 19 of an ELF file are its machine field, here in little-endian order: 183 is
  // AArch64, in place of 62 for x86-64.
  arm[18] = 183;
  arm[19] = 0;
  const Bytes marker = ToBytesOf("QDX\x01sfx\x02");
  // Changing the first byte is enough to keep the marker from being found, while the file remains
  // an x86-64 program. The search relies on the real stub holding the marker.
  std::search(unmarked.begin(), unmarked.end(), marker.begin(), marker.end())[0] = 'X';
  // Two copies of the maker: one has no stub near it, the other sits in bin/ with an aarch64 stub
  // in ../lib/stowly.
  w.Put("alone/stowly-mksfx", ReadFile(BinaryPath("stowly-mksfx")));
  w.Put("installed/bin/stowly-mksfx", ReadFile(BinaryPath("stowly-mksfx")));
  w.Put("installed/lib/stowly/stowly-sfx-aarch64", arm);
  w.Put("arm", arm);
  w.Put("unmarked", unmarked);
  w.Put("text", ToBytesOf("#!/bin/sh\n"));
  w.Shell("chmod +x alone/stowly-mksfx installed/bin/stowly-mksfx");
  const std::string made = w.Path("made"), tryHelp = "\nTry 'stowly-mksfx --help' for more information.\n";
  // stub is null where the maker must refuse; otherwise it points to a local above, which outlives
  // the table. Refused stubs and missing ones give exit code 1, an unknown architecture gives 2.
  const struct {
    std::string maker, arguments;
    int exitCode;
    std::string out, err;  // what the stream starts with
    const Bytes* stub;     // what the self-extractor starts with
  } cases[] = {
      {BinaryPath("stowly-mksfx"), "", 0, made + ": 1 entry, ", "", &x86},
      {BinaryPath("stowly-mksfx"), "--arch x86_64", 0, made + ": 1 entry, ", "", &x86},
      {w.Path("installed/bin/stowly-mksfx"), "--arch aarch64", 0, made + ": 1 entry, ", "", &arm},
      {w.Path("installed/bin/stowly-mksfx"), "--arch arm64", 0, made + ": 1 entry, ", "", &arm},
      {w.Path("alone/stowly-mksfx"), "--stub " + w.Path("arm"), 0, made + ": 1 entry, ", "", &arm},
      {w.Path("alone/stowly-mksfx"), "--arch aarch64", 1, "",
       "stowly-mksfx: no stub for aarch64 found (neither " + w.Path("alone/") + "stowly-sfx-aarch64 nor ", nullptr},
      {w.Path("alone/stowly-mksfx"), "--arch sparc", 2, "",
       "stowly-mksfx: unknown architecture \"sparc\" (available: x86_64, aarch64 (or arm64), windows-x86_64)" + tryHelp, nullptr},
      {w.Path("alone/stowly-mksfx"), "--arch x86_64 --stub " + w.Path("arm"), 1, "",
       "stowly-mksfx: the stub " + w.Path("arm") + " is a program for aarch64, not for x86_64\n", nullptr},
      {w.Path("alone/stowly-mksfx"), "--arch aarch64 --stub " + BinaryPath("stowly-sfx"), 1, "",
       "stowly-mksfx: the stub " + BinaryPath("stowly-sfx") + " is a program for x86_64, not for aarch64\n", nullptr},
      {w.Path("alone/stowly-mksfx"), "--stub " + w.Path("text"), 1, "",
       "stowly-mksfx: the stub " + w.Path("text") + " is no program for x86_64, aarch64, windows-x86_64\n", nullptr},
      {w.Path("alone/stowly-mksfx"), "--stub " + w.Path("unmarked"), 1, "", "stowly-mksfx: the stub has no parameter block\n",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maker + " " + c.arguments);
    RunShell("rm -f '" + made + "'");
    // Make is not used here, as it would name a stub in each call and run the same maker every
    // time.
    ProgramResult r = RunCapturing(c.maker + " " + c.arguments + " -o '" + made + "' '" + w.Path("deflated.zip") + "'");
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    if (!c.stub) continue;
    // The address tells which stub is meant, so the summary is checked for the architecture found
    // in the stub even where --arch was not given.
    std::string arch = c.stub == &arm ? "aarch64" : "x86_64";
    EXPECT_NE(r.out.find(" bytes, for " + arch + "; "), std::string::npos) << r.out;
    Bytes sfx = ReadFile(made);
    // The two stubs differ in byte 18 alone, so that byte shows which one was used. The size is
    // tested first, which keeps the reads in range and demands that something follows the stub.
    EXPECT_TRUE(sfx.size() > c.stub->size() && std::equal(c.stub->begin(), c.stub->begin() + 18, sfx.begin()) &&
                sfx[18] == (*c.stub)[18]);
  }
}
}  // namespace
