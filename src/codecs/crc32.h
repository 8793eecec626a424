// CRC-32 of the ZIP format: reflected polynomial 0xEDB88320, preset to all ones, result inverted.
#pragma once
#include <cstdint>

extern uint32_t CrcTable[256];
// The program thread's running checksum, which UpdateCrc carries on.
extern uint32_t CrcValue;
// Set by BuildCrcTable where the processor multiplies without carries; tests clear it to
// check the table-driven path.
extern bool CrcFoldingEnabled;

void BuildCrcTable();
// The running value `crc` (preset to all ones, not yet inverted) carried on over the bytes.
uint32_t CrcUpdate(uint32_t crc, const uint8_t* bytes, uint32_t count);
// CrcValue carried on.
void UpdateCrc(const uint8_t* bytes, uint32_t count);
// The CRC-32 (the finished, inverted value) of two pieces one behind the other, from the
// CRC-32s of each and the second's length.
uint32_t CrcCombine(uint32_t first, uint32_t second, uint64_t secondLength);
