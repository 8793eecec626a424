// Windows: the MS-DOS file handles, small numbers, over the system's handles. Each keeps its
// own position, so that every read and write is one at a position and threads may read one
// file side by side (DosReadAt) while the program's thread reads it in order.
#pragma once
#include <cstdint>
#include <string>

#include "platform/kernel.h"
#include "platform/windows/system/files.h"

struct OpenFileRecord {
  sys::Handle handle = nullptr;
  uint64_t position = 0;
  // A file the run writes: its data reach the disk before it is closed or named. An unnamed
  // one is marked for deletion until it takes its name, so that it goes should the program end.
  bool written = false, unnamed = false;
  bool readOnlyWanted = false;  // given once it is named: the mark for deletion refuses it
  std::string folder;           // an unnamed file's folder (host path, ending in a separator)
  std::wstring name;            // and its temporary name there
};

// The handle's number, or 0 when the table is full (the system's handle is then closed).
WORD AddOpenFile(const OpenFileRecord& record);
// nullptr for a number that is not open.
OpenFileRecord* OpenFileOf(WORD handle);
void RemoveOpenFile(WORD handle);
// How many files the table holds at most.
int OpenFileCapacity();
