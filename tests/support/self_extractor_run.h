// End to end: archives made by real tools, wrapped by the maker, run headless by a script.
#pragma once
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "support/tools.h"

struct SfxResult {
  int exitCode;
  std::vector<std::string> transcript;
  long peakKiB = 0;  // the largest resident size, where the run measured it
  bool Has(const std::string& line) const;
  std::vector<std::string> Lines(const std::string& prefix) const;
};

struct FileState {
  Bytes contents;
  long modified;  // seconds since the epoch
  bool operator==(const FileState& o) const { return contents == o.contents && modified == o.modified; }
};
using Tree = std::map<std::string, FileState>;

class SfxWorkspace {
 public:
  SfxWorkspace();
  std::string Path(const std::string& name) const { return dir_.Path(name); }
  const std::string& path() const { return dir_.path(); }
  // Writes a file below the workspace, making its folders.
  void Put(const std::string& name, const Bytes& contents);
  // Runs a shell command in the workspace; the test fails when it does.
  void Shell(const std::string& command);
  // Python's zipfile with names and contents as Python expressions, stored or deflated.
  void PythonZip(const std::string& zip, const std::vector<std::pair<std::string, std::string>>& entries,
                 bool deflated = true);
  // An archive of one entry that the stub must refuse without harm (see support/hostile_zip.py).
  void HostileZip(const std::string& kind, const std::string& zip, const std::string& entry);
  // An archive of 4,000 small texts (`bytesEach` long) that takes the stub a tenth of a second
  // or more: a run long enough to watch the meter (with the virtual clock it shows after 500
  // looks at the queue).
  void PutLongRunArchive(const std::string& zip, int bytesEach = 3072);
  std::string Make(const std::string& zip, const std::string& makerOptions, const std::string& name = "sfx");
  SfxResult Run(const std::string& sfx, const std::string& script, const std::string& arguments = "",
                const std::string& environment = "");
  // The same run in the background, with the signals that end a program in their default state.
  pid_t Start(const std::string& sfx, const std::string& script, const std::string& arguments = "",
              const std::string& environment = "");
  // As nobody would run it: no script at all and the real clock, ended by force after `limit`
  // seconds (exit code 124).
  SfxResult RunUnattended(const std::string& sfx, const std::string& arguments, int limit = 5);
  // As a user without privileges would run it (nobody, where the tests run as root, the
  // workspace then handed to that user), ended by force after `limit` seconds (exit code 124),
  // with its peak resident size.
  SfxResult RunAsAnotherUser(const std::string& sfx, const std::string& script, const std::string& arguments, int limit);
  Tree Files(const std::string& folder) const;
  // Every path below the folder, sorted, folders with a trailing "/".
  std::vector<std::string> Listing(const std::string& folder) const;

 private:
  // The settings of a user who acts by this script, on the virtual clock.
  std::string ScriptedUser(const std::string& script);
  // The run's command line after "cd WORKSPACE && ", and where its transcript goes.
  std::string RunCommand(const std::string& program, const std::string& user, const std::string& arguments,
                         const std::string& environment, std::string* transcript);
  // Runs the command in the workspace; its exit code and transcript.
  SfxResult Finish(const std::string& command, const std::string& transcript);
  ScratchFolder dir_;
  int runs_ = 0;
};

// The tests run the Windows stub under Wine where STOWLY_TEST_WINE_PREFIX names the prefix that
// the run's Wine tests share (tests/e2e/wine_prefix.sh makes it): the stub the maker builds on,
// and what starts a self-extractor ("wine ", or nothing), without an X server unless one is named.
bool ForWindows();
std::string TestedStub();
std::string Launcher(const std::string& display = "");
std::string WinePrefix();
// The program's output with the "\r" of Windows line ends taken out.
ProgramResult WithoutCarriageReturns(ProgramResult result);
// Changes bytes of a self-extractor's first local header behind the maker's back (made with
// --no-self-check, so that the stub still reads it), at `offset` from its signature.
void PatchFirstLocalHeader(const std::string& sfx, size_t offset, const Bytes& bytes);
// Whether the transcript file has a line that starts with `prefix` by now.
bool TranscriptHas(const std::string& transcript, const std::string& prefix);
// Waits (up to ten seconds) for a line of the transcript file that starts with `prefix`.
bool TranscriptShows(const std::string& transcript, const std::string& prefix);
// The names that ZIP tools list, sorted.
std::vector<std::string> ZipListing(const std::string& zip);
Tree UnzipReference(SfxWorkspace& w, const std::string& zip, const std::string& password = "");
