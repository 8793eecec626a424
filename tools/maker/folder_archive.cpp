/*
 * Walks a folder depth first and hands its entries to the packer chosen for the compression.
 * PackFolder starts at the root with an empty name; WalkFolder and PackPath then call each other,
 * the first going through a folder's sorted contents, the second deciding by the kind of a path
 * what becomes of it. One Packing goes through the whole walk with the open folders, the entry
 * count and the list of special files. The packer may still hold entries when the walk ends, so
 * Finish comes before the result is returned.
 */
#include "maker/folder_archive.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>

#include "maker/entry_packer.h"

namespace {
using Identity = std::pair<uint64_t, uint64_t>;

struct Packing {
  bool followLinks;
  const std::vector<Identity>& leftOut;
  EntryPacker& packer;
  std::vector<Identity> openFolders;  // the folders being walked, to stop loops
  size_t entries = 0;
  std::vector<std::string> special;  // left out, with what they are
};

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

bool IsUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    // The lead byte gives the length of the sequence: 0xC3 >> 5 is 6, so two bytes. A continuation
    // byte in this place, such as 0x80, gives 0 and is refused.
    size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // The bound on i + length keeps the loop below inside a name that is cut off in mid-character.
    // 0xC0 and 0xC1 could only spell ASCII in two bytes, which UTF-8 forbids.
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
  // tm_year counts from 1900, so 80 is 1980 and 207 is 2107, the last year that the seven bits of
  // the date field can hold (127 after 1980). Times outside are moved to the nearest end.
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
  // Seconds are kept in steps of two: 13:45:30 becomes 13 << 11 | 45 << 5 | 15 = 28079.
  e.time = static_cast<uint16_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
  e.date = static_cast<uint16_t>((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
}

ZipEntry EntryFor(Packing& p, const std::string& name, const struct stat& info) {
  if (++p.entries > 0xFFFF) throw Refusal("the folder holds more than 65,535 files and folders");
  ZipEntry e;
  e.name = name;
  e.madeBy = 3 << 8 | 20;  // Unix, 2.0
  e.flags = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }) ? 0 : FlagUtf8;
  // The high half is the Unix mode with its type bits, the low half the MS-DOS attributes, where
  // 0x10 marks a directory. A plain file of mode 0644 gives 0x81A40000.
  e.externalAttributes = static_cast<uint32_t>(info.st_mode) << 16 | (S_ISDIR(info.st_mode) ? 0x10 : 0);
  SetTimes(e, info.st_mtime);
  return e;
}

// The mode, and a link's target, go first in the local extra field, where the stub reads them.
void AddUnixField(ZipEntry& e, const struct stat& info) {
  // A link's target must be in e.linkTarget before this call, or the field is built without it.
  e.localExtra = UnixExtraBlock(static_cast<uint16_t>(info.st_mode), e.linkTarget);
}

void AddFolder(Packing& p, const std::string& name, const struct stat& info) {
  ZipEntry e = EntryFor(p, name, info);
  AddUnixField(e, info);
  p.packer.AddData(e, {});
}

// A link is stored as ZIP tools store it: its target as its data.
void AddLink(Packing& p, const std::string& path, const std::string& name, const struct stat& info) {
  char target[PATH_MAX];
  ssize_t length = readlink(path.c_str(), target, sizeof target);
  if (length < 0) throw Refusal(Quoted(name) + ": " + std::strerror(errno));
  ZipEntry e = EntryFor(p, name, info);
  CheckLinkTargetLength(e, static_cast<uint64_t>(length));
  e.isLink = true;
  // readlink ends the target with no null byte, so its length has to be given.
  e.linkTarget.assign(target, length);
  AddUnixField(e, info);
  p.packer.AddData(e, Bytes(target, target + length));
}

void AddFile(Packing& p, const std::string& path, const std::string& name, const struct stat& info) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Refusal("cannot read " + path + ": " + std::strerror(errno));
  ZipEntry e = EntryFor(p, name, info);
  AddUnixField(e, info);
  p.packer.AddFile(e, fd, static_cast<uint64_t>(info.st_size));
}

std::vector<std::string> FolderContents(const std::string& path, const std::string& name) {
  DIR* folder = opendir(path.c_str());
  // The root's name is empty, so its path stands in the message instead.
  if (!folder) throw Refusal(Quoted(name.empty() ? path : name) + ": " + std::strerror(errno));
  std::vector<std::string> names;
  while (dirent* d = readdir(folder))
    if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0) names.push_back(d->d_name);
  closedir(folder);
  // readdir's order depends on the file system; sorting makes the same folder give the same order.
  // It is done folder by folder, so "a/x" comes before "a.txt", although "." sorts before "/".
  std::sort(names.begin(), names.end());
  return names;
}

const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "neither a file nor a folder";
}

void PackPath(Packing& p, const std::string& path, const std::string& name);

void WalkFolder(Packing& p, const std::string& path, const std::string& name, const struct stat& info) {
  Identity id{info.st_dev, info.st_ino};
  // Only the folders from the root down to here are compared. Two links side by side to one folder
  // are both followed and its contents packed twice, while a link in "a/b" back to "a" is refused.
  if (std::find(p.openFolders.begin(), p.openFolders.end(), id) != p.openFolders.end())
    throw Refusal(Quoted(name) + ": the link leads back into a folder that holds it");
  p.openFolders.push_back(id);
  // Each folder has its entry, in front of what it holds, so that its mode travels too.
  if (!name.empty()) AddFolder(p, name + "/", info);
  for (const std::string& child : FolderContents(path, name)) PackPath(p, path + "/" + child, name.empty() ? child : name + "/" + child);
  p.openFolders.pop_back();
}

void PackPath(Packing& p, const std::string& path, const std::string& name) {
  CheckName(name);
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) throw Refusal(Quoted(name) + ": " + std::strerror(errno));
  if (S_ISLNK(info.st_mode) && !p.followLinks) return AddLink(p, path, name, info);
  // With followLinks, stat replaces the link's own data in info, so the checks below see what it
  // points to.
  if (S_ISLNK(info.st_mode) && stat(path.c_str(), &info) != 0) throw Refusal(Quoted(name) + ": a symbolic link to nothing");
  if (S_ISDIR(info.st_mode)) return WalkFolder(p, path, name, info);
  if (!S_ISREG(info.st_mode)) return p.special.push_back(Quoted(name) + " is " + KindOf(info.st_mode));
  Identity id{info.st_dev, info.st_ino};
  // Compared by device and inode, not by path, so such a file is found under another hard link or
  // through a followed link too.
  if (std::find(p.leftOut.begin(), p.leftOut.end(), id) != p.leftOut.end()) return;
  AddFile(p, path, name, info);
}
}  // namespace

std::vector<std::string> PackFolder(const std::string& folder, bool followLinks, const Compression& compression,
                                    const std::vector<Identity>& leftOut, ArchiveWriter& writer) {
  struct stat info;
  // stat, not lstat: a root given as a symbolic link is followed even without followLinks.
  if (stat(folder.c_str(), &info) != 0) throw Refusal("cannot read " + folder + ": " + std::strerror(errno));
  std::unique_ptr<EntryPacker> packer = PackerFor(compression, writer);
  Packing p{followLinks, leftOut, *packer, {}, 0, {}};
  WalkFolder(p, folder, "", info);
  packer->Finish();
  return p.special;
}
