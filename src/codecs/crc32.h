// CRC-32 of the ZIP format: reflected polynomial 0xEDB88320, preset to all ones, result inverted.
#pragma once
#include <cstdint>

extern uint32_t CrcTable[256];
extern uint32_t CrcValue;
// Set by BuildCrcTable where the processor multiplies without carries; tests clear it to
// check the table-driven path.
extern bool CrcFoldingEnabled;

void BuildCrcTable();
void UpdateCrc(const uint8_t* bytes, uint32_t count);
