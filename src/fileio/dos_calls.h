// What the file services share: the long-name pattern and the private path buffers.
#pragma once
#include <cstring>

#include "fileio/files.h"
#include "platform/dos.h"
#include "platform/keyboard.h"

// The long-name service first, unless the system has none; the classic one when the system
// answers that it does not know the service. `usedLong` tells which one gave the answer.
template <class LongService, class ClassicService>
DosResult LongOrClassic(LongService longService, ClassicService classicService, bool* usedLong = nullptr) {
  if (!ShortNamesOnly()) {
    DosResult result = longService();
    if (!result.carry || result.ax != DosNoLongNameService) {
      if (usedLong) *usedLong = true;
      return result;
    }
  }
  if (usedLong) *usedLong = false;
  return classicService();
}

// Paths of more than 259 characters (a temporary's: 271) do not fit the private buffers:
// refused as "path not found".
inline bool CopyPath(char* buffer, const char* path, size_t size = PathBufferSize) {
  size_t length = std::strlen(path);
  if (length >= size) {
    LastDosError = 3;
    return false;
  }
  std::memcpy(buffer, path, length + 1);
  return true;
}

// A service's answer as the file services give it: 0, or -1 with the codes kept.
inline int Outcome(DosResult result) {
  LastDosError = result.carry ? result.ax : 0;
  return MapDosError();
}
