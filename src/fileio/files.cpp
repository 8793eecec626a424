#include "fileio/files.h"

#include <unistd.h>

int FileRead(HFILE handle, void* buffer, uint16_t count) {
  ssize_t got = read(handle, buffer, count);
  return got < 0 ? -1 : static_cast<int>(got);
}

int FileWrite(HFILE handle, const void* buffer, uint16_t count) {
  ssize_t put = write(handle, buffer, count);
  return put == count ? count : -1;
}
