// The numbers of the self-extractor's file and of the ZIP records: little-endian and unsigned.
#pragma once
#include <cstdint>

inline uint16_t Read16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
inline uint32_t Read32(const uint8_t* at) { return Read16(at) | static_cast<uint32_t>(Read16(at + 2)) << 16; }
inline uint64_t Read64(const uint8_t* at) { return Read32(at) | static_cast<uint64_t>(Read32(at + 4)) << 32; }
