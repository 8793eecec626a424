// Paths below the confining folder are resolved without following a symbolic link: the folder
// itself may be one, nothing below it is, so that links planted in a shared folder cannot send
// a write elsewhere. Paths outside it are taken as they are.
#pragma once
#include <string>

// An empty folder lifts the rule.
void SetConfiningFolder(const std::string& hostFolder);
// The confining folder, held open from its first use (-1 when there is none or it cannot be
// opened), and whether a path names it: the run-after step changes into it through the
// descriptor, not by its path.
int ConfiningFolderDescriptor();
bool IsConfiningFolder(const std::string& hostPath);

// The folder that holds a path's last part, held open for the *at calls, and that part's name.
class HostLocation {
 public:
  explicit HostLocation(const std::string& hostPath);
  // Takes the folder `sibling` resolved where both paths lie in the same folder.
  HostLocation(const std::string& hostPath, const HostLocation& sibling);
  ~HostLocation();
  HostLocation(const HostLocation&) = delete;
  HostLocation& operator=(const HostLocation&) = delete;
  // False when a folder of the path could not be resolved; errno tells why (ELOOP for a link).
  bool Resolved() const { return resolved_; }
  int Folder() const { return folder_; }
  const char* Name() const { return name_.c_str(); }
  // Below the confining folder the last part is not followed either.
  int OpenFlags() const;
  int StatFlags() const;
  // The last part lies in the confining folder itself.
  bool InConfiningFolder() const { return confined_ && resolved_ && folders_.empty(); }
  // Whether a file made in the folder gets the permission bits it is made with, less the umask:
  // the folder has no default ACL (asked once for a folder kept from one path to the next).
  // False where that cannot be told.
  bool FolderKeepsModes();

 private:
  HostLocation(const std::string& hostPath, const HostLocation* sibling);
  int folder_;
  std::string folders_, name_;  // below the confining folder
  bool confined_ = false, resolved_ = true;
  bool ownsFolder_ = false;  // resolved here: handed to the confinement to keep, or closed
  bool usesKept_ = false;    // the confinement's kept folder
  signed char keepsModes_ = -1;  // FolderKeepsModes once asked, for a folder resolved here
};

// A folder at `hostPath` is renamed, or another takes its place: what was kept of it, or of a
// folder below it, is forgotten.
void ForgetFolderAt(const std::string& hostPath);

// Opens `folders` (parts separated by "/") below the open folder `root`, refusing links and
// "..": openat2 where the kernel has it, else part by part.
int OpenFoldersBeneath(int root, const std::string& folders);
int OpenFoldersPartByPart(int root, const std::string& folders);
