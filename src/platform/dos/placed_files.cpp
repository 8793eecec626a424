/*
 * Remembers, by name, the identity of each entry noted as placed directly in the confining folder.
 * A later change by the run refreshes that identity, and the final check compares it with what
 * stands there now, links themselves included.
 */
#include "platform/dos/placed_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <map>
#include <tuple>

namespace {
// Device and inode, and the moment of the last change: a file removed and another made under
// its name may get the same inode.
using Identity = std::tuple<dev_t, ino_t, time_t, long>;
std::map<std::string, Identity> placed;

bool IdentityAt(int folder, const char* name, int flags, Identity* identity) {
  struct stat info;
  if (fstatat(folder, name, &info, flags) != 0) return false;
  *identity = {info.st_dev, info.st_ino, info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
  return true;
}
}  // namespace

void ForgetPlacedFiles() { placed.clear(); }

void NotePlaced(const HostLocation& at) {
  Identity identity;
  if (at.InConfiningFolder() && IdentityAt(at.Folder(), at.Name(), AT_SYMLINK_NOFOLLOW, &identity)) placed[at.Name()] = identity;
}

void NoteChangedByRun(const HostLocation& at) {
  auto found = placed.find(at.Name());
  Identity identity;
  if (found == placed.end() || !at.InConfiningFolder() || !IdentityAt(at.Folder(), at.Name(), AT_SYMLINK_NOFOLLOW, &identity)) return;
  // Setting a date also moves the change time, so only device and inode can match here; without
  // the refresh, PlacedInCurrentFolder would refuse the file from then on.
  if (std::get<0>(identity) == std::get<0>(found->second) && std::get<1>(identity) == std::get<1>(found->second))
    found->second = identity;
}

bool PlacedInCurrentFolder(const std::string& name) {
  auto found = placed.find(name);
  int folder = ConfiningFolderDescriptor();
  Identity current, confining, now;
  // The empty name with AT_EMPTY_PATH examines the open descriptor itself, so the folders are
  // matched by identity, not by path.
  return found != placed.end() && folder >= 0 && IdentityAt(AT_FDCWD, ".", 0, &current) &&
         IdentityAt(folder, "", AT_EMPTY_PATH, &confining) && current == confining &&
         IdentityAt(folder, name.c_str(), AT_SYMLINK_NOFOLLOW, &now) && now == found->second;
}
