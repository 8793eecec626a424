#include <utility>

#include "platform/windows/places.h"
#include "platform/windows/utf16.h"

namespace {
std::vector<std::pair<std::wstring, sys::Identity>> placed;

bool IdentityAt(sys::At at, sys::Identity* identity) {
  sys::Handle handle = sys::OpenAnything(at, 0);
  bool known = handle && sys::IdentityOf(handle, identity);
  sys::Close(handle);
  return known;
}

std::pair<std::wstring, sys::Identity>* Find(const std::wstring& name) {
  for (auto& entry : placed)
    if (sys::SameNames(entry.first, name)) return &entry;
  return nullptr;
}
}  // namespace

void ForgetPlacedFiles() { placed.clear(); }

void NotePlaced(const Place& at) {
  sys::Identity identity;
  if (!at.InConfiningFolder() || !IdentityAt(at.At(), &identity)) return;
  if (auto* entry = Find(at.Name())) entry->second = identity;
  else placed.emplace_back(at.Name(), identity);
}

void NoteChangedByRun(const Place& at) {
  auto* entry = Find(at.Name());
  sys::Identity identity;
  if (entry && at.InConfiningFolder() && IdentityAt(at.At(), &identity) && identity.SameFile(entry->second))
    entry->second = identity;
}

bool PlacedInCurrentFolder(const std::string& name) {
  std::wstring wide = Utf16Of(name);
  auto* entry = Find(wide);
  sys::Handle folder = ConfiningFolderHandle();
  std::wstring current = sys::CurrentFolder();
  sys::Identity here, confining, now;
  return entry && folder && IdentityAt(sys::At{nullptr, current}, &here) && sys::IdentityOf(folder, &confining) &&
         here.SameFile(confining) && IdentityAt(sys::At{folder, wide}, &now) && now == entry->second;
}
