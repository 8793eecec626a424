/*
 * Builds self-extractors in a scratch folder, runs them as child processes and gathers what they
 * leave behind. Make wraps a ZIP; a run then passes through RunCommand, which forms the shell
 * command line, and Finish, which turns it into an exit code and transcript lines. The counter
 * runs_ numbers the files of one run, so a script has to be written before RunCommand counts up.
 * Files and UnzipReference yield trees for comparison, and one environment variable decides
 * between a native run and Wine.
 */
#include "support/self_extractor_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

bool SfxResult::Has(const std::string& line) const {
  for (const std::string& l : transcript)
    if (l == line) return true;
  return false;
}

// rfind from position 0 can match only at the start, so an empty prefix takes every line.
std::vector<std::string> SfxResult::Lines(const std::string& prefix) const {
  std::vector<std::string> matching;
  for (const std::string& l : transcript)
    if (l.rfind(prefix, 0) == 0) matching.push_back(l);
  return matching;
}

bool ForWindows() { return std::getenv("STOWLY_TEST_WINE_PREFIX") != nullptr; }

std::string TestedStub() { return BinaryPath(ForWindows() ? "stowly-sfx-windows-x86_64.exe" : "stowly-sfx"); }

ProgramResult WithoutCarriageReturns(ProgramResult result) {
  for (std::string* text : {&result.out, &result.err}) text->erase(std::remove(text->begin(), text->end(), '\r'), text->end());
  return result;
}

// The result goes straight in front of a program, hence the trailing space, and is empty for a
// native run.
std::string Launcher(const std::string& display) {
  if (!ForWindows()) return "";
  std::string screen = display.empty() ? "-u DISPLAY" : "DISPLAY=" + display;
  return "env " + screen + " WINEDEBUG=-all WINEPREFIX='" + WinePrefix() + "' wine ";
}

std::string WinePrefix() {
  const char* prefix = std::getenv("STOWLY_TEST_WINE_PREFIX");
  return prefix ? prefix : "";
}

// The 32-bit number 12 bytes after the marker's start says where the ZIP begins. With 50000 stored
// there, offset 8 and two bytes change file bytes 50008 and 50009. at() throws on a position past
// the end, before WriteFile touches the file.
void PatchFirstLocalHeader(const std::string& sfx, size_t offset, const Bytes& bytes) {
  Bytes file = ReadFile(sfx);
  const std::string marker = "QDX\x01sfx\x02";
  size_t block = std::search(file.begin(), file.end(), marker.begin(), marker.end()) - file.begin();
  uint32_t zipOffset;
  std::memcpy(&zipOffset, file.data() + block + 12, 4);
  for (size_t i = 0; i < bytes.size(); i++) file.at(zipOffset + offset + i) = bytes[i];
  WriteFile(sfx, file);
}

SfxWorkspace::SfxWorkspace() = default;

void SfxWorkspace::Put(const std::string& name, const Bytes& contents) {
  std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
  WriteFile(Path(name), contents);
}

void SfxWorkspace::Shell(const std::string& command) {
  ASSERT_TRUE(RunShell("cd '" + path() + "' && " + command)) << command;
}

// Each text is the hex form of half as many random bytes: 3072 takes 1536 of them, and an odd
// length comes out one shorter.
void SfxWorkspace::PutLongRunArchive(const std::string& zip, int bytesEach) {
  Shell("python3 -c \"import os, zipfile\n"
        "with zipfile.ZipFile('" + zip + "', 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "  for i in range(4000): z.writestr('long/%04d.txt' % i, os.urandom(" + std::to_string(bytesEach / 2) + ").hex())\"");
}

// A program for Windows is named so: the system runs none by another name.
std::string SfxWorkspace::Make(const std::string& zip, const std::string& makerOptions, const std::string& name) {
  std::string made = Path(name + (ForWindows() ? ".exe" : ""));
  // Runs in the test's own folder, not the workspace, because BinaryPath may give a path relative
  // to it; the archive and the result therefore get full paths.
  std::string command = BinaryPath("stowly-mksfx") + " --stub " + TestedStub() + " " + makerOptions + " -o '" + made + "' '" +
                        Path(zip) + "' > /dev/null";
  EXPECT_TRUE(RunShell(command)) << command;
  return made;
}

// Entries are pasted into the code as they are, so a text brings its own Python quotes: 'a.txt'
// and b'x' become z.writestr('a.txt', b'x'). The script file keeps the shell away from them.
void SfxWorkspace::PythonZip(const std::string& zip, const std::vector<std::pair<std::string, std::string>>& entries,
                             bool deflated) {
  std::string code = "import zipfile; z=zipfile.ZipFile('" + zip + "','w'," +
                     (deflated ? "zipfile.ZIP_DEFLATED" : "zipfile.ZIP_STORED") + ")\n";
  for (const auto& e : entries) code += "z.writestr(" + e.first + ", " + e.second + ")\n";
  code += "z.close()\n";
  WriteFile(Path("make.py"), ToBytesOf(code));
  Shell("python3 make.py");
}

void SfxWorkspace::HostileZip(const std::string& kind, const std::string& zip, const std::string& entry) {
  Shell("python3 '" STOWLY_TEST_SUPPORT_DIR "/hostile_zip.py' " + kind + " '" + zip + "' '" + entry + "'");
}

// Uses the number that RunCommand will give the run: with runs_ at 2 it writes script3, and
// RunCommand then counts up to 3 for transcript3.
std::string SfxWorkspace::ScriptedUser(const std::string& script) {
  std::string path = Path("script" + std::to_string(runs_ + 1));
  WriteFile(path, ToBytesOf(script));
  return "STOWLY_CLOCK=virtual STOWLY_SCRIPT='" + path + "'";
}

// Both output streams are dropped, so a run tells about itself through its transcript, its exit
// code and its files.
std::string SfxWorkspace::RunCommand(const std::string& program, const std::string& user, const std::string& arguments,
                                     const std::string& environment, std::string* transcript) {
  *transcript = Path("transcript" + std::to_string(++runs_));
  // `environment` may start with env's own options (-u NAME), so it comes first.
  return "env " + environment + " STOWLY_DISPLAY=headless " + user + " STOWLY_TRANSCRIPT='" + *transcript +
         "' STOWLY_WINDIR='" + path() + "' STOWLY_WININI='" + Path("win.ini") + "' " + program + " " + arguments +
         " < /dev/null > /dev/null 2>&1";
}

pid_t SfxWorkspace::Start(const std::string& sfx, const std::string& script, const std::string& arguments,
                          const std::string& environment) {
  std::string transcript;
  // exec lets the shell give way to the command, so that signals sent to the returned pid do not
  // stop at a shell.
  std::string command =
      "cd '" + path() + "' && exec " + RunCommand(Launcher() + "'" + sfx + "'", ScriptedUser(script), arguments, environment, &transcript);
  pid_t pid = fork();
  if (pid == 0) {
    // An ignored signal stays ignored across exec, and a shell started that way cannot reset it,
    // so the defaults are restored first.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(s, SIG_DFL);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

SfxResult SfxWorkspace::Run(const std::string& sfx, const std::string& script, const std::string& arguments,
                            const std::string& environment) {
  std::string transcript;
  // Finish takes the path by reference, so it reads the name RunCommand stores there whichever
  // argument is evaluated first.
  return Finish(RunCommand(Launcher() + "'" + sfx + "'", ScriptedUser(script), arguments, environment, &transcript), transcript);
}

SfxResult SfxWorkspace::RunUnattended(const std::string& sfx, const std::string& arguments, int limit) {
  std::string transcript;
  std::string program = "timeout " + std::to_string(limit) + " " + Launcher() + "'" + sfx + "'";
  return Finish(RunCommand(program, "", arguments, "-u STOWLY_SCRIPT -u STOWLY_CLOCK", &transcript), transcript);
}

SfxResult SfxWorkspace::Finish(const std::string& command, const std::string& transcript) {
  int status = std::system(("cd '" + path() + "' && " + command).c_str());
  SfxResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, {}};
  std::ifstream in(transcript);
  for (std::string line; std::getline(in, line);) result.transcript.push_back(line);
  return result;
}

SfxResult SfxWorkspace::RunAsAnotherUser(const std::string& sfx, const std::string& script, const std::string& arguments,
                                         int limit) {
  std::string transcript, peak = Path("peak" + std::to_string(runs_ + 1));
  std::string user = ScriptedUser(script);
  // time stands outside timeout and setpriv, so it still reports after a forced end and writes
  // with the test's own rights.
  std::string program = "/usr/bin/time -f %M -o '" + peak + "' timeout " + std::to_string(limit) + " ";
  if (getuid() == 0) {
    // Has to follow ScriptedUser, so that the script just written is handed over too.
    Shell("chown -R 65534:65534 .");
    program += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  program += Launcher() + "'" + sfx + "'";
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // A run that grows without bound stops at 1 GiB, short of disturbing the machine; the
  // sanitizers reserve far more address space than that.
  program = "sh -c 'ulimit -v 1048576 && exec \"$0\" \"$@\"' " + program;
#endif
  SfxResult result = Finish(RunCommand(program, user, arguments, "", &transcript), transcript);
  std::ifstream in(peak);
  // After a failure time writes a line of words first, such as "Command exited with non-zero
  // status 2"; the peak is the line that starts with a digit.
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) result.peakKiB = std::stol(line);
  return result;
}

Tree SfxWorkspace::Files(const std::string& folder) const {
  Tree tree;
  std::string root = Path(folder);
  if (!std::filesystem::exists(root)) return tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    struct stat info;
    stat(entry.path().c_str(), &info);
    // Keys are relative to the folder, so that trees from different places can be equal; times are
    // cut to whole seconds.
    tree[std::filesystem::relative(entry.path(), root).string()] = {ReadFile(entry.path()), info.st_mtime};
  }
  return tree;
}

std::vector<std::string> SfxWorkspace::Listing(const std::string& folder) const {
  std::vector<std::string> paths;
  std::string root = Path(folder);
  if (!std::filesystem::exists(root)) return paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    paths.push_back(std::filesystem::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : ""));
  // The iterator's order is unspecified. With its slash a folder sorts ahead of its contents: sub/
  // before sub/b.txt.
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::vector<std::string> ZipListing(const std::string& zip) {
  ProgramResult listed = RunCapturing("zipinfo -1 '" + zip + "'");
  EXPECT_EQ(listed.exitCode, 0) << zip << ": " << listed.err;
  std::vector<std::string> names;
  std::istringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);) names.push_back(line);
  std::sort(names.begin(), names.end());
  return names;
}

Tree UnzipReference(SfxWorkspace& w, const std::string& zip, const std::string& password) {
  // Files of an earlier archive would otherwise turn up in this tree.
  RunShell("rm -rf '" + w.Path("reference") + "'");
  w.Shell("unzip -qq -o " + (password.empty() ? "" : "-P '" + password + "' ") + "'" + zip + "' -d reference");
  return w.Files("reference");
}

bool TranscriptHas(const std::string& transcript, const std::string& prefix) {
  std::ifstream in(transcript);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) return true;
  return false;
}

bool TranscriptShows(const std::string& transcript, const std::string& prefix) {
  for (int i = 0; i < 200; i++) {
    if (TranscriptHas(transcript, prefix)) return true;
    usleep(50000);
  }
  return false;
}
