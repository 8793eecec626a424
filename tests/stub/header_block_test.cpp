// The header block as start-up reads it, and the blocks it refuses.
#include <gtest/gtest.h>

#include <cstring>

#include "core/parameters.h"
#include "core/stub_state.h"
#include "extract/archive_reader.h"
#include "extract/streams.h"
#include "fileio/files.h"
#include "startup/archive.h"
#include "support/deflate_streams.h"
#include "support/headless_session.h"
#include "support/stub_in_process.h"

namespace {
// Each string is followed by a zero byte, an empty one being that byte alone: {"only", "two"}
// gives 9 bytes.
Bytes Strings(const std::vector<std::string>& strings) {
  Bytes b;
  for (const std::string& s : strings) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
  }
  return b;
}

// Reads a header block placed behind one byte of "stub"; the code of the abort, or 0.
int Read(const Bytes& block, uint16_t flags = 0) {
  PrepareStubInProcess();
  ScratchFolder dir;
  Bytes file = block;
  file.insert(file.begin(), 'S');
  WriteFile(dir.Path("sfx"), file);
  ArchiveFile = FileOpen(dir.Path("sfx").c_str(), OpenRaw, 0);
  // Offset 1 skips the 'S'. ZipOffset is the file's size, so nothing follows the block: a block of
  // 3 bytes gives a ZipOffset of 4.
  SfxParameters.HeaderBlockOffset = 1;
  SfxParameters.ZipOffset = static_cast<uint32_t>(file.size());
  SfxParameters.Flags = flags;
  // Cleared so that what a test finds here afterwards comes from this block and not from an
  // earlier call.
  TargetFolder[0] = RunCommand[0] = DialogCaption[0] = 0;
  // The message outlives the call for the caller to look at, so the next call frees it; the null
  // pointer keeps it from being freed twice.
  if (StartupMessage) LocalFree(StartupMessage);
  StartupMessage = nullptr;
  // Catch turns an abort into a code, so the file is closed and the flags are reset after a
  // refused block too.
  int code = Catch([] { ReadHeaderBlock(); });
  FileClose(ArchiveFile);
  ArchiveFile = HFILE_ERROR;
  SfxParameters.Flags = 0;
  return code;
}

TEST(HeaderBlock, FillsTheFourStringsAndTheCaption) {
  HeadlessSession session;
  ASSERT_EQ(Read(ZlibDeflate(Strings({"C:\\Ziel", "setup.exe", "ignored", "Hallo", "Mein Setup"})), CaptionInHeader), 0);
  EXPECT_STREQ(TargetFolder, "C:\\Ziel");
  EXPECT_STREQ(RunCommand, "setup.exe");
  ASSERT_NE(StartupMessage, nullptr);
  EXPECT_STREQ(StartupMessage, "Hallo");
  EXPECT_STREQ(DialogCaption, "Mein Setup");
  // Without CaptionInHeader four strings are enough, and an empty message leaves the pointer null.
  ASSERT_EQ(Read(ZlibDeflate(Strings({"", "", "", ""}))), 0);
  EXPECT_EQ(StartupMessage, nullptr);
}

TEST(HeaderBlock, RefusesWhatDoesNotFit) {
  HeadlessSession session;
  // The 1200 equal characters pack to far less than 1000 bytes, so that case meets only the
  // unpacked limit, while the 1001 random bytes exceed the packed one.
  struct Case {
    const char* what;
    Bytes block;
    uint16_t flags;
  } cases[] = {
      {"a folder of 261 characters", ZlibDeflate(Strings({std::string(261, 'f'), "", "", ""})), 0},
      {"a command of 100 characters", ZlibDeflate(Strings({"", std::string(100, 'r'), "", ""})), 0},
      {"strings missing", ZlibDeflate(Strings({"only", "two"})), 0},
      {"no caption where one is announced", ZlibDeflate(Strings({"", "", "", ""})), CaptionInHeader},
      {"unpacking past 1000 bytes", ZlibDeflate(Strings({"", "", std::string(1200, 'x'), ""})), 0},
      {"more than 1000 bytes packed", RandomSample(1001), 0},
      {"a damaged stream", Bytes{0xFF, 0xFF, 0xFF}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.block, c.flags), 2) << c.what;
  for (const std::string& line : session.Lines("box"))
    EXPECT_NE(line.find("Stowly Self-Extractor-Dateikopf ungültig."), std::string::npos);
}
}  // namespace
