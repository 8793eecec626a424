// File services: handles, reads, writes and seeks, failures as -1 with the codes kept.
#pragma once
#include <cstdint>

typedef int HFILE;
constexpr HFILE HFILE_ERROR = -1;

int FileRead(HFILE handle, void* buffer, uint16_t count);
int FileWrite(HFILE handle, const void* buffer, uint16_t count);
