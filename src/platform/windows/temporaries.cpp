#include "platform/windows/temporaries.h"

#include <pthread.h>

#include <vector>

#include "platform/kernel.h"
#include "platform/windows/system/console.h"
#include "platform/windows/system/files.h"

namespace {
constexpr size_t MostRemembered = 80;
std::vector<std::wstring> pending;
// The console's handler runs on a thread of its own.
pthread_mutex_t pendingLock = PTHREAD_MUTEX_INITIALIZER;

void RemovePending() {
  pthread_mutex_lock(&pendingLock);
  for (const std::wstring& path : pending) sys::DeletePath(path);
  pending.clear();
  pthread_mutex_unlock(&pendingLock);
}
}  // namespace

std::string TemporaryName() {
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[7];
  if (!GetRandomBytes(random, sizeof random)) return "";
  std::string name = "~";
  for (unsigned char r : random) name += alphabet[r % 36];
  return name + ".tmp";
}

void RememberPendingTemporary(const std::wstring& fullPath) {
  static bool handlerInstalled = sys::CallWhenConsoleEnds(RemovePending);
  (void)handlerInstalled;
  pthread_mutex_lock(&pendingLock);
  if (pending.size() == MostRemembered) pending.erase(pending.begin());
  pending.push_back(fullPath);
  pthread_mutex_unlock(&pendingLock);
}

void ForgetPendingTemporary(const std::wstring& fullPath) {
  pthread_mutex_lock(&pendingLock);
  for (auto at = pending.begin(); at != pending.end(); ++at)
    if (sys::SameNames(*at, fullPath)) {
      pending.erase(at);
      break;
    }
  pthread_mutex_unlock(&pendingLock);
}
