#include "support/tools.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

ScratchFolder::ScratchFolder() {
  char pattern[] = "/tmp/stowly-test-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() { RunShell("rm -rf '" + path_ + "'"); }

bool ToolAvailable(const std::string& name) { return RunShell("command -v " + name + " >/dev/null 2>&1"); }

// The Wine tests name their prefix alone (STOWLY_TEST_WINE_PREFIX), which lies in the build
// folder beside bin/.
std::string BinaryPath(const std::string& program) {
  const char* bin = std::getenv("STOWLY_BIN");
  const char* winePrefix = std::getenv("STOWLY_TEST_WINE_PREFIX");
  if (!bin && winePrefix) {
    std::string prefix = winePrefix;
    return prefix.substr(0, prefix.find_last_of('/')) + "/bin/" + program;
  }
  return std::string(bin ? bin : ".") + "/" + program;
}

bool RunShell(const std::string& command) { return std::system(command.c_str()) == 0; }

ProgramResult RunCapturing(const std::string& command) {
  ScratchFolder streams;
  std::string full = "(" + command + ") > '" + streams.Path("out") + "' 2> '" + streams.Path("err") + "'";
  int status = std::system(full.c_str());
  Bytes out = ReadFile(streams.Path("out")), err = ReadFile(streams.Path("err"));
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(out.begin(), out.end()), std::string(err.begin(), err.end())};
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Written beside and renamed onto the path, with the mode it had: a program that has just run
// from it may hold it a moment longer (its threads' exit releases the file late), and a new file
// needs no write to it.
void WriteFile(const std::string& path, const Bytes& contents) {
  std::string beside = path + ".new";
  {
    std::ofstream out(beside, std::ios::binary);
    out.write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
  }
  struct stat old;
  if (stat(path.c_str(), &old) == 0) chmod(beside.c_str(), old.st_mode & 07777);
  if (std::rename(beside.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot write " + path);
}

Bytes FromHex(const std::string& hex) {
  Bytes bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}
