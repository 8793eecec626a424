#include "support/tools.h"

#include <sys/wait.h>

#include <cstdlib>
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

void WriteFile(const std::string& path, const Bytes& contents) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes FromHex(const std::string& hex) {
  Bytes bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}
