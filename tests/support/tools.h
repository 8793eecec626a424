// Running real tools from tests, in a scratch folder of their own.
#pragma once
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool ToolAvailable(const std::string& name);
// One of the build's programs: in STOWLY_BIN, else here.
std::string BinaryPath(const std::string& program);
// Runs a shell command line; true when it exits 0.
bool RunShell(const std::string& command);
struct ProgramResult {
  int exitCode;  // -1 when it did not exit by itself
  std::string out, err;
};
// Runs a shell command line with its standard output and error caught.
ProgramResult RunCapturing(const std::string& command);
Bytes ReadFile(const std::string& path);
inline Bytes ToBytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
// Bytes written as pairs of hexadecimal digits.
Bytes FromHex(const std::string& hex);
void WriteFile(const std::string& path, const Bytes& contents);
