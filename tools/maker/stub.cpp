/*
 * Settles which stub program a self-extractor is built on, loads it and tells from its header what
 * it runs on. ReadStub drives the rest: an explicit path is used as it is, otherwise FindStub
 * tries two places next to the running maker. The image then goes through ProgramArchitecture, so
 * a file's contents decide its architecture and its name does not. Whatever fails on the way ends
 * in a Refusal.
 */
#include "maker/stub.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <iterator>

#include "maker/architectures.h"
#include "maker/files.h"

const char KnownArchitectures[] = "x86_64, aarch64, windows-x86_64";

namespace {
#if defined(__aarch64__)
constexpr const char* OwnArchitecture = "aarch64";
#else
constexpr const char* OwnArchitecture = "x86_64";
#endif

// readlink writes no terminating zero, so the string is cut by the length it returns. The last
// slash is kept, which lets callers append a name directly: "/opt/bin/maker" gives "/opt/bin/".
std::string MakerFolder() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path = n > 0 ? std::string(self, n) : "";
  return path.substr(0, path.find_last_of('/') + 1);
}

std::string StubName(const std::string& arch) {
  return "stowly-sfx-" + arch + (arch.rfind("windows-", 0) == 0 ? ".exe" : "");
}

// Beside the maker in the build, or where the installation puts it.
std::string FindStub(const std::string& arch) {
  std::string folder = MakerFolder(), name = StubName(arch);
  for (const std::string& candidate : {folder + name, folder + "../lib/stowly/" + name})
    if (access(candidate.c_str(), R_OK) == 0) return candidate;
  throw Refusal("no stub for " + arch + " found (neither " + folder + name + " nor " + folder + "../lib/stowly/" +
                name + "); name one with --stub");
}

// Reads from the highest byte down, so the bytes 50 45 00 00 give 0x00004550. It checks no bounds:
// callers must have made sure that `width` bytes stand at `at`.
uint32_t Little(const Bytes& image, size_t at, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; i--) value = value << 8 | image[at + i];
  return value;
}

// The machine of a 64-bit little-endian ELF program, or of a PE program ("MZ", the offset of
// its "PE\0\0" signature at 0x3C, the machine behind it); false for any other file.
bool MachineOf(const Bytes& image, ProgramFormat* format, uint16_t* machine) {
  static const uint8_t Elf64LittleEndian[] = {0x7f, 'E', 'L', 'F', 2, 1};
  // 20 bytes reach just past the machine field at 18 and 19.
  if (image.size() >= 20 && std::equal(std::begin(Elf64LittleEndian), std::end(Elf64LittleEndian), image.begin())) {
    *format = ProgramFormat::Elf;
    *machine = static_cast<uint16_t>(Little(image, 18, 2));
    return true;
  }
  if (image.size() < 0x40 || image[0] != 'M' || image[1] != 'Z') return false;
  uint32_t pe = Little(image, 0x3C, 4);
  // Subtracting on the size's side cannot wrap, since the image has at least 0x40 bytes here; the
  // 6 bytes are the signature and the machine behind it.
  if (pe > image.size() - 6 || Little(image, pe, 4) != 0x00004550) return false;
  *format = ProgramFormat::Pe;
  *machine = static_cast<uint16_t>(Little(image, pe + 4, 2));
  return true;
}

// The architecture of a program the stub can be, or "" for any other file.
std::string ProgramArchitecture(const Bytes& image) {
  ProgramFormat format;
  uint16_t machine;
  if (!MachineOf(image, &format, &machine)) return "";
  // The format must match too, because ELF and PE number their machines separately.
  for (const Architecture& a : Architectures)
    if (a.format == format && a.machine == machine) return a.name;
  return "";
}
}  // namespace

std::string ArchitectureChoices() {
  std::string choices;
  for (const Architecture& a : Architectures)
    choices += (choices.empty() ? "" : ", ") + std::string(a.name) + (a.alias ? std::string(" (or ") + a.alias + ")" : "");
  return choices;
}

std::string ArchitectureNamed(const std::string& word) {
  for (const Architecture& a : Architectures)
    if (word == a.name || (a.alias && word == a.alias)) return a.name;
  return "";
}

// `arch` must be a name from the table, not an alias: it is compared with the name found in the
// header, so "arm64" would be refused for an aarch64 stub. Pass a user's word through
// ArchitectureNamed first.
Stub ReadStub(const std::string& path, const std::string& arch) {
  std::string file = path.empty() ? FindStub(arch.empty() ? OwnArchitecture : arch) : path;
  Bytes image = ReadInputFile(file);
  std::string found = ProgramArchitecture(image);
  if (found.empty()) throw Refusal("the stub " + file + " is no program for " + std::string(KnownArchitectures));
  if (!arch.empty() && found != arch) throw Refusal("the stub " + file + " is a program for " + found + ", not for " + arch);
  return {image, found, file};
}
