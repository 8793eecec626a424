#include "maker/folder_archive.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include "maker/files.h"

namespace {
struct Packing {
  bool followLinks;
  std::pair<dev_t, ino_t> output;  // left out
  std::vector<std::pair<dev_t, ino_t>> openFolders;  // the folders being walked, to stop loops
  Bytes zip, directory;
  size_t entries = 0;
};

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

bool IsUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > s.size() || (length == 2 && c < 0xC2)) return false;
    for (size_t k = 1; k < length; k++)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

void CheckName(const std::string& name) {
  if (!IsUtf8(name)) throw Refusal(Quoted(name) + ": the name is not UTF-8");
  if (name.find('\\') != std::string::npos)
    throw Refusal(Quoted(name) + ": the name holds a backslash, which the self-extractor reads as a separator");
}

// MS-DOS date and time in local time, as ZIP tools write them; 1980 is the earliest.
void SetTimes(ZipEntry& e, time_t modified) {
  struct tm t;
  localtime_r(&modified, &t);
  if (t.tm_year < 80) {
    t.tm_year = 80;
    t.tm_mon = t.tm_hour = t.tm_min = t.tm_sec = 0;
    t.tm_mday = 1;
  } else if (t.tm_year > 207) {
    t.tm_year = 207;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = t.tm_sec = 59;
  }
  e.time = static_cast<uint16_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
  e.date = static_cast<uint16_t>((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
}

void AddEntry(Packing& p, const std::string& name, const struct stat& info, const Bytes& data) {
  ZipEntry e;
  e.name = name;
  e.madeBy = 3 << 8 | 20;  // Unix, 2.0
  e.flags = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }) ? 0 : FlagUtf8;
  e.externalAttributes = static_cast<uint32_t>(info.st_mode) << 16 | (S_ISDIR(info.st_mode) ? 0x10 : 0);
  SetTimes(e, info.st_mtime);
  e.crc = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
  e.uncompressedSize = data.size();
  Bytes deflated = data.empty() ? Bytes{} : Deflated(data);
  bool store = data.empty() || deflated.size() >= data.size();
  e.method = store ? MethodStored : MethodDeflated;
  const Bytes& stored = store ? data : deflated;
  e.compressedSize = stored.size();
  if (p.zip.size() + 30 + name.size() + stored.size() > 0xFFFFFFFFu) throw Refusal("the folder packs to more than 4 GiB");
  AppendCentralRecord(p.directory, e, static_cast<uint32_t>(p.zip.size()));
  AppendLocalHeader(p.zip, e);
  p.zip.insert(p.zip.end(), stored.begin(), stored.end());
  p.entries++;
}

std::vector<std::string> FolderContents(const std::string& path, const std::string& name) {
  DIR* folder = opendir(path.c_str());
  if (!folder) throw Refusal(Quoted(name.empty() ? path : name) + ": " + std::strerror(errno));
  std::vector<std::string> names;
  while (dirent* d = readdir(folder))
    if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0) names.push_back(d->d_name);
  closedir(folder);
  std::sort(names.begin(), names.end());
  return names;
}

// A link is stored as ZIP tools store it: its target as its data.
Bytes LinkTargetOf(const std::string& path, const std::string& name) {
  char target[PATH_MAX];
  ssize_t length = readlink(path.c_str(), target, sizeof target);
  if (length < 0) throw Refusal(Quoted(name) + ": " + std::strerror(errno));
  return Bytes(target, target + length);
}

void PackPath(Packing& p, const std::string& path, const std::string& name);

void PackFolder(Packing& p, const std::string& path, const std::string& name, const struct stat& info) {
  std::pair<dev_t, ino_t> id{info.st_dev, info.st_ino};
  if (std::find(p.openFolders.begin(), p.openFolders.end(), id) != p.openFolders.end())
    throw Refusal(Quoted(name) + ": the link leads back into a folder that holds it");
  p.openFolders.push_back(id);
  // Each folder has its entry, in front of what it holds, so that its mode travels too.
  if (!name.empty()) AddEntry(p, name + "/", info, {});
  for (const std::string& child : FolderContents(path, name)) PackPath(p, path + "/" + child, name.empty() ? child : name + "/" + child);
  p.openFolders.pop_back();
}

void PackPath(Packing& p, const std::string& path, const std::string& name) {
  CheckName(name);
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) throw Refusal(Quoted(name) + ": " + std::strerror(errno));
  if (S_ISLNK(info.st_mode) && !p.followLinks) return AddEntry(p, name, info, LinkTargetOf(path, name));
  if (S_ISLNK(info.st_mode) && stat(path.c_str(), &info) != 0) throw Refusal(Quoted(name) + ": a symbolic link to nothing");
  if (S_ISDIR(info.st_mode)) return PackFolder(p, path, name, info);
  if (!S_ISREG(info.st_mode)) throw Refusal(Quoted(name) + ": neither a file nor a folder");
  if (std::make_pair(info.st_dev, info.st_ino) == p.output) return;
  if (info.st_size > 0xFFFFFFFF) throw Refusal(Quoted(name) + ": larger than 4 GiB");
  AddEntry(p, name, info, ReadInputFile(path));
}
}  // namespace

Bytes ZipOfFolder(const std::string& folder, bool followLinks, const std::string& output) {
  struct stat info;
  Packing p{followLinks, {}, {}, {}, {}};
  if (stat(output.c_str(), &info) == 0) p.output = {info.st_dev, info.st_ino};
  if (stat(folder.c_str(), &info) != 0) throw Refusal("cannot read " + folder + ": " + std::strerror(errno));
  PackFolder(p, folder, "", info);
  if (p.entries > 0xFFFF) throw Refusal("the folder holds more than 65,535 files and folders");
  uint32_t directoryAt = static_cast<uint32_t>(p.zip.size());
  p.zip.insert(p.zip.end(), p.directory.begin(), p.directory.end());
  AppendEndRecord(p.zip, p.entries, static_cast<uint32_t>(p.directory.size()), directoryAt, {});
  return p.zip;
}
