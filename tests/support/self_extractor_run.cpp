#include "support/self_extractor_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

bool SfxResult::Has(const std::string& line) const {
  for (const std::string& l : transcript)
    if (l == line) return true;
  return false;
}

std::vector<std::string> SfxResult::Lines(const std::string& prefix) const {
  std::vector<std::string> matching;
  for (const std::string& l : transcript)
    if (l.rfind(prefix, 0) == 0) matching.push_back(l);
  return matching;
}

std::string BinaryPath(const std::string& program) {
  const char* bin = std::getenv("STOWLY_BIN");
  return std::string(bin ? bin : ".") + "/" + program;
}

SfxWorkspace::SfxWorkspace() = default;

void SfxWorkspace::Put(const std::string& name, const Bytes& contents) {
  std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
  WriteFile(Path(name), contents);
}

void SfxWorkspace::Shell(const std::string& command) {
  ASSERT_TRUE(RunShell("cd '" + path() + "' && " + command)) << command;
}

std::string SfxWorkspace::Make(const std::string& zip, const std::string& makerOptions, const std::string& name) {
  std::string command = BinaryPath("stowly-mksfx") + " --stub " + BinaryPath("stowly-sfx") + " " + makerOptions +
                        " -o '" + Path(name) + "' '" + Path(zip) + "' > /dev/null";
  EXPECT_TRUE(RunShell(command)) << command;
  return Path(name);
}

SfxResult SfxWorkspace::Run(const std::string& sfx, const std::string& script, const std::string& arguments,
                            const std::string& environment) {
  std::string id = std::to_string(++runs_);
  WriteFile(Path("script" + id), ToBytesOf(script));
  std::string transcript = Path("transcript" + id);
  // `environment` may start with env's own options (-u NAME), so it comes first.
  std::string command = "cd '" + path() + "' && env " + environment + " STOWLY_DISPLAY=headless STOWLY_CLOCK=virtual STOWLY_SCRIPT='" +
                        Path("script" + id) + "' STOWLY_TRANSCRIPT='" + transcript + "' STOWLY_WINDIR='" + path() +
                        "' STOWLY_WININI='" + Path("win.ini") + "' '" + sfx + "' " + arguments + " < /dev/null > /dev/null 2>&1";
  int status = std::system(command.c_str());
  SfxResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, {}};
  std::ifstream in(transcript);
  for (std::string line; std::getline(in, line);) result.transcript.push_back(line);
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
  RunShell("rm -rf '" + w.Path("reference") + "'");
  w.Shell("unzip -qq -o " + (password.empty() ? "" : "-P '" + password + "' ") + "'" + zip + "' -d reference");
  return w.Files("reference");
}

bool TranscriptShows(const std::string& transcript, const std::string& prefix) {
  for (int i = 0; i < 200; i++) {
    std::ifstream in(transcript);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(prefix, 0) == 0) return true;
    usleep(50000);
  }
  return false;
}
