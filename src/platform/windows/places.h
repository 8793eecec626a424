// Windows: where a path's last part is looked up. Below the confining folder every folder of the
// path is opened through the one above it, a link (symbolic link, junction, mount point) there
// refused, and each is held open so that none of them can be renamed or replaced while the
// path is in use: what is opened or made below is the name in that folder and nowhere else.
// The confining folder itself, and what lies above it, may be links. Paths outside it are
// taken as they are.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/windows/system/files.h"

// A host path (UTF-8, "\" or "/" between the parts) as an absolute Win32 path; "" where the
// system cannot make one of it.
std::wstring FullWin32Path(const std::string& hostPath);

// An empty folder lifts the rule.
void SetConfiningFolder(const std::string& hostFolder);
bool IsConfiningFolder(const std::string& hostPath);
// The confining folder held open (nullptr when there is none or it cannot be opened), and its path.
sys::Handle ConfiningFolderHandle();
const std::wstring& ConfiningFolderPath();
// A folder that was renamed, or another in its place: what was held of it is let go.
void ForgetFolderAt(const std::string& hostPath);
// The folders held let go, the confining one too: a program started now may rename them.
void LetGoOfFolders();

struct FolderChain;

class Place {
 public:
  explicit Place(const std::string& hostPath);
  // Takes the folder `sibling` resolved where both paths lie in the same folder.
  Place(const std::string& hostPath, const Place& sibling);
  // False when a folder of the path could not be opened; Error() tells why (a Win32 error,
  // ERROR_CANT_RESOLVE_FILENAME for a link).
  bool Resolved() const { return resolved_; }
  uint32_t Error() const { return error_; }
  // The folder the name is opened in (nullptr: the name is the full path), and the name.
  sys::At At() const { return {folder_, name_}; }
  sys::Handle Folder() const { return folder_; }
  const std::wstring& Name() const { return name_; }
  const std::wstring& FullPath() const { return full_; }
  bool Confined() const { return confined_; }
  // The last part lies in the confining folder itself.
  bool InConfiningFolder() const { return confined_ && resolved_ && folders_.empty(); }

 private:
  Place(const std::string& hostPath, const Place* sibling);
  std::wstring full_, folders_, name_;
  sys::Handle folder_ = nullptr;
  std::shared_ptr<FolderChain> chain_;  // the folders below the confining one, held open
  bool confined_ = false, resolved_ = true;
  uint32_t error_ = 0;
};

// What a run put into the confining folder itself, by name and identity: a program named there
// by a bare name is run only where this run put it there. A new confining folder forgets them.
void ForgetPlacedFiles();
void NotePlaced(const Place& at);
void NoteChangedByRun(const Place& at);
bool PlacedInCurrentFolder(const std::string& name);
