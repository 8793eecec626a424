#include "platform/windows/places.h"

#include "platform/windows/utf16.h"

// Win32 error numbers these paths report.
enum : uint32_t { ErrorPathNotFound = 3, ErrorAccessDenied = 5, ErrorFileNotFound = 2 };

struct FolderChain {
  std::wstring folders;              // below the confining folder, "\" between the parts
  std::vector<sys::Handle> handles;  // the outermost first, the folder itself last
  ~FolderChain() {
    for (sys::Handle h : handles) sys::Close(h);
  }
};

namespace {
std::wstring confiningPath;
sys::Handle confiningHandle;
// The chain resolved last, kept once its path is done with it until another takes its place:
// most paths of a run lie in the folder of the one before.
std::shared_ptr<FolderChain> kept;

// No "\" at the end but that of a root ("C:\", "\\?\C:\").
std::wstring WithoutTrailingSeparator(std::wstring path) {
  while (path.size() > 3 && path.back() == L'\\' && path[path.size() - 2] != L':') path.pop_back();
  return path;
}

// The part of `path` below the confining folder; false when the path is not below it.
bool PartBelowConfiningFolder(const std::wstring& path, std::wstring* below) {
  if (confiningPath.empty()) return false;
  std::wstring prefix = confiningPath.back() == L'\\' ? confiningPath : confiningPath + L'\\';
  if (path.size() <= prefix.size() || !sys::SameNames(path.substr(0, prefix.size()), prefix)) return false;
  *below = path.substr(prefix.size());
  return true;
}

// Each folder opened through the one before it, from the confining folder on; a link, or a
// part that is not a folder, ends the chain.
std::shared_ptr<FolderChain> OpenChain(const std::wstring& folders, uint32_t* error) {
  auto chain = std::make_shared<FolderChain>();
  chain->folders = folders;
  sys::Handle current = ConfiningFolderHandle();
  for (size_t start = 0; current && start <= folders.size();) {
    size_t end = folders.find(L'\\', start);
    if (end == std::wstring::npos) end = folders.size();
    std::wstring part = folders.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == L".") continue;
    if (part == L"..") return *error = ErrorAccessDenied, nullptr;
    current = sys::OpenFolder(sys::At{current, part}, false);
    if (current) chain->handles.push_back(current);
  }
  if (current) return chain;
  *error = sys::LastError() == ErrorFileNotFound ? static_cast<uint32_t>(ErrorPathNotFound) : sys::LastError();
  return nullptr;
}
}  // namespace

std::wstring FullWin32Path(const std::string& hostPath) {
  std::wstring wide = Utf16Of(hostPath);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  return wide.empty() ? std::wstring() : WithoutTrailingSeparator(sys::FullPath(wide));
}

sys::Handle ConfiningFolderHandle() {
  if (!confiningHandle && !confiningPath.empty()) confiningHandle = sys::OpenFolder(sys::At{nullptr, confiningPath}, true);
  return confiningHandle;
}

const std::wstring& ConfiningFolderPath() { return confiningPath; }

void LetGoOfFolders() {
  kept.reset();
  sys::Close(confiningHandle);
  confiningHandle = nullptr;
}

void SetConfiningFolder(const std::string& hostFolder) {
  LetGoOfFolders();
  ForgetPlacedFiles();
  confiningPath = hostFolder.empty() ? std::wstring() : FullWin32Path(hostFolder);
}

bool IsConfiningFolder(const std::string& hostPath) {
  return !confiningPath.empty() && sys::SameNames(FullWin32Path(hostPath), confiningPath);
}

void ForgetFolderAt(const std::string& hostPath) {
  std::wstring below;
  if (!kept || !PartBelowConfiningFolder(FullWin32Path(hostPath), &below)) return;
  const std::wstring& folders = kept->folders;
  if (folders.size() >= below.size() && sys::SameNames(folders.substr(0, below.size()), below) &&
      (folders.size() == below.size() || folders[below.size()] == L'\\'))
    kept.reset();
}

Place::Place(const std::string& hostPath) : Place(hostPath, nullptr) {}

Place::Place(const std::string& hostPath, const Place& sibling) : Place(hostPath, &sibling) {}

Place::Place(const std::string& hostPath, const Place* sibling) {
  full_ = FullWin32Path(hostPath);
  std::wstring below;
  if (full_.empty() || !PartBelowConfiningFolder(full_, &below)) {
    name_ = full_;
    resolved_ = !full_.empty();
    if (!resolved_) error_ = ErrorPathNotFound;
    return;
  }
  confined_ = true;
  size_t separator = below.find_last_of(L'\\');
  name_ = separator == std::wstring::npos ? below : below.substr(separator + 1);
  folders_ = separator == std::wstring::npos ? L"" : below.substr(0, separator);
  if (sibling && sibling->confined_ && sibling->resolved_ && sys::SameNames(sibling->folders_, folders_)) {
    folder_ = sibling->folder_;
    chain_ = sibling->chain_;
  } else if (folders_.empty()) {
    folder_ = ConfiningFolderHandle();
    error_ = folder_ ? 0 : sys::LastError();
  } else if (kept && sys::SameNames(kept->folders, folders_)) {
    chain_ = kept;
  } else {
    chain_ = OpenChain(folders_, &error_);
    if (chain_) kept = chain_;
  }
  if (chain_) folder_ = chain_->handles.empty() ? ConfiningFolderHandle() : chain_->handles.back();
  if (name_ == L"..") {
    folder_ = nullptr;
    error_ = ErrorAccessDenied;
  }
  resolved_ = folder_ != nullptr;
}
