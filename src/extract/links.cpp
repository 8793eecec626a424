#include "extract/links.h"

#include <cstring>

#include "core/fatal.h"
#include "core/stub_state.h"
#include "extract/entry_plan.h"
#include "extract/path_table.h"
#include "extract/paths.h"
#include "extract/placing.h"
#include "extract/run_reports.h"
#include "fileio/files.h"
#include "platform/keyboard.h"
#include "platform/language.h"
#include "platform/user.h"

namespace {
// Kept links by their paths, made in the order of the archive; the folders this run made that a
// folder entry named, in a list of their own, the last first.
PathTable keptLinks;
PathRecord* links;
PathRecord** linksEnd = &links;
PathRecord* namedFolders;

void TakeEntryTime(PathRecord* record) {
  record->date = CurrentEntry.header.modDate;
  record->time = CurrentEntry.header.modTime;
}

void ReportRefusedEntry(const char* text, const char* target) {
  MakeAnsiPath();
  char ansiTarget[EntryPathSize];
  OemToAnsi(target, ansiTarget);
  wsprintfBounded(MessageBuffer, MessageBufferSize, text, CurrentEntry.EntryPathAnsi, ansiTarget);
  ReportRefusal(MessageBuffer);
}

void ReportRefusedEntry(TextId text, const char* target) { ReportRefusedEntry(CatalogueText(text), target); }

void MakePendingLink(const PathRecord& link) {
  MakeFoldersFor(link.path);
  if (!MayOverwritePath(link.path)) return;
  RefuseReadOnlyPath(link.path);
  if (MakeLink(link.target, link.path) != 0) {
    char ansi[EntryPathSize];
    OemToAnsi(link.path, ansi);
    FailFileService(TextId::CannotCreate, ansi);
  }
  SetPathDateTime(link.path, link.date, link.time);
  RunProgress.filesDone++;
}

void ApplyFolderAttributes(const PathRecord& folder) {
  SetPathDateTime(folder.path, folder.date, folder.time);
  if (folder.hasMode) SetFolderMode(folder.path, folder.mode);
}
}  // namespace

bool IsLinkEntry() { return MakesLink(CurrentEntry); }

void TakeLinkEntry(const char* storedName) {
  if (!LinkTargetStaysInside(storedName, CurrentEntry.linkTarget))
    return ReportRefusedEntry(TextId::LinkRefused, CurrentEntry.linkTarget);
  if (!SymbolicLinksAllowed()) return ReportRefusedEntry(InterfaceTextOf(InterfaceText::LinkNotAllowed), CurrentEntry.linkTarget);
  NormalPath path = NormalPathOf(CurrentEntry.EntryPath);
  PathRecord* link = AddPath(keptLinks, path.text, path.length, CurrentEntry.linkTarget);
  TakeEntryTime(link);
  *linksEnd = link;
  linksEnd = &link->next;
}

bool RefusedAsSystemName(const char* storedName) {
  const char* reason = NameReadOtherwise(storedName);
  if (!reason) return false;
  MakeAnsiPath();
  wsprintfBounded(MessageBuffer, MessageBufferSize, InterfaceTextOf(InterfaceText::NameRefused), CurrentEntry.EntryPathAnsi, reason);
  ReportRefusal(MessageBuffer);
  return true;
}

// Each folder of the path, from the outermost, is looked up among the kept links.
bool RefusedAsThroughLink() {
  if (!keptLinks.count) return false;
  NormalPath path = NormalPathOf(CurrentEntry.EntryPath);
  for (size_t end = 1; end < path.length; end++) {
    if (path.text[end] != '/') continue;
    if (const PathRecord* link = FindPath(keptLinks, path.text, end)) {
      ReportRefusedEntry(TextId::ThroughLink, link->path);
      return true;
    }
  }
  return false;
}

void RememberFolderAttributes() {
  // An entry such as "./" stands for the target folder itself, whose mode is the user's.
  if (!PathPassesThrough(CurrentEntry.EntryPath, TargetFolder)) return;
  PathRecord* folder = FolderMadeInRun(CurrentEntry.EntryPath);
  if (!folder) return;  // it was there before the run: it stays as it was
  if (!folder->hasEntry) {
    folder->hasEntry = true;
    folder->next = namedFolders;
    namedFolders = folder;
  }
  TakeEntryTime(folder);
  folder->hasMode = CurrentEntry.hasUnixMode && UnixAttributesSupported();
  folder->mode = CurrentEntry.unixMode;
}

void ApplyPendingAttributes() {
  for (const PathRecord* link = links; link; link = link->next) MakePendingLink(*link);
  for (const PathRecord* folder = namedFolders; folder; folder = folder->next) ApplyFolderAttributes(*folder);
}

void ForgetPendingAttributes() {
  ForgetPaths(keptLinks);
  ForgetFoldersMade();
  links = nullptr;
  linksEnd = &links;
  namedFolders = nullptr;
}
