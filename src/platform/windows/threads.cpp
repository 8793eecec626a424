#include "platform/threads.h"

#include "platform/windows/file_handles.h"
#include "platform/windows/system/process.h"

// Windows sends no signals to threads: a helper needs no mask.
bool StartHelperThread(void* (*run)(void*), void* argument) {
  pthread_t thread;
  if (pthread_create(&thread, nullptr, run, argument) != 0) return false;
  pthread_detach(thread);
  return true;
}

int ProcessorsAvailable() { return sys::ProcessorsAvailable(); }

int OpenFilesAllowed() { return OpenFileCapacity(); }
