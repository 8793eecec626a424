#include "extract/links.h"

#include <cstring>

#include "extract/entry.h"
#include "extract/paths.h"
#include "extract/streams.h"
#include "extract/walker.h"
#include "fileio/files.h"
#include "platform/keyboard.h"
#include "platform/user.h"
#include "startup/fatal.h"
#include "startup/stub_state.h"

namespace {
constexpr uint16_t UnixTypeBits = 0170000, UnixLink = 0120000;

struct Pending {
  Pending* next;
  uint16_t mode;
  char path[EntryPathSize];    // composed, as CurrentEntry.EntryPath
  char target[EntryPathSize];  // a link's
};
// Links in the order of the archive; folders the last first.
Pending* links;
Pending** linksEnd = &links;
Pending* folders;

Pending* NewPending() {
  Pending* p = static_cast<Pending*>(GlobalAlloc(GPTR, sizeof(Pending)));
  if (!p) ReportFatal(OutOfMemoryText);
  p->mode = CurrentEntry.unixMode;
  std::strcpy(p->path, CurrentEntry.EntryPath);
  return p;
}

void FreeAll(Pending*& list) {
  while (Pending* p = list) {
    list = p->next;
    GlobalFree(p);
  }
}

void ReportRefusedEntry(TextId text, const char* target) {
  MakeAnsiPath();
  char ansiTarget[EntryPathSize];
  OemToAnsi(target, ansiTarget);
  wsprintfBounded(MessageBuffer, MessageBufferSize, CatalogueText(text), CurrentEntry.EntryPathAnsi, ansiTarget);
  ReportRefusal(MessageBuffer);
}

void MakePendingLink(const Pending& link) {
  std::strcpy(CurrentEntry.EntryPath, link.path);
  MakeMissingFolders();
  if (!MayOverwrite()) return;
  MakeAnsiPath();
  char ansiTarget[EntryPathSize];
  OemToAnsi(link.target, ansiTarget);
  if (MakeLink(ansiTarget, CurrentEntry.EntryPathAnsi) != 0) FailFileService(TextId::CannotCreate, CurrentEntry.EntryPathAnsi);
  RunProgress.filesDone++;
}
}  // namespace

bool IsLinkEntry() {
  return CurrentEntry.hasUnixMode && (CurrentEntry.unixMode & UnixTypeBits) == UnixLink && UnixAttributesSupported();
}

void TakeLinkEntry(const char* storedName) {
  if (!LinkTargetStaysInside(storedName, CurrentEntry.linkTarget))
    return ReportRefusedEntry(TextId::LinkRefused, CurrentEntry.linkTarget);
  Pending* link = NewPending();
  std::strcpy(link->target, CurrentEntry.linkTarget);
  *linksEnd = link;
  linksEnd = &link->next;
}

bool RefusedAsThroughLink() {
  for (const Pending* link = links; link; link = link->next)
    if (PathPassesThrough(CurrentEntry.EntryPath, link->path)) {
      ReportRefusedEntry(TextId::ThroughLink, link->path);
      return true;
    }
  return false;
}

void RememberFolderMode() {
  // An entry such as "./" stands for the target folder itself, whose mode is the user's.
  if (!CurrentEntry.hasUnixMode || !UnixAttributesSupported() || !PathPassesThrough(CurrentEntry.EntryPath, TargetFolder)) return;
  Pending* folder = NewPending();
  folder->next = folders;
  folders = folder;
}

void ApplyPendingAttributes() {
  for (const Pending* link = links; link; link = link->next) MakePendingLink(*link);
  for (const Pending* folder = folders; folder; folder = folder->next) {
    std::strcpy(CurrentEntry.EntryPath, folder->path);
    MakeAnsiPath();
    SetFolderMode(CurrentEntry.EntryPathAnsi, folder->mode);
  }
}

void ForgetPendingAttributes() {
  FreeAll(links);
  linksEnd = &links;
  FreeAll(folders);
}
