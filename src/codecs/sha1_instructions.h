// SHA-1 on the processor's own instructions: x86-64's SHA extensions (sha1_x86_64.cpp) or
// Armv8's SHA-1 instructions (sha1_aarch64.cpp). Only sha1.cpp calls these, and only where
// Sha1ProcessorHasInstructions().
#pragma once
#include "codecs/sha1.h"

#if defined(__x86_64__) || defined(__aarch64__)
#define STOWLY_SHA1_INSTRUCTIONS 1

// PBKDF2 chains run side by side: four keep the SHA unit busy; more gain nothing (x86-64's
// sixteen vector registers overflow already).
constexpr size_t Sha1InstructionChains = 4;

bool Sha1InstructionsPresent();
void Sha1BlocksOnInstructions(uint32_t state[Sha1StateWords], const uint8_t* blocks, size_t count);
// One to Sha1InstructionChains chains.
void Sha1HmacChainsOnInstructions(const uint32_t inner[Sha1StateWords], const uint32_t outer[Sha1StateWords],
                                  Sha1Chain* chains, size_t count, uint32_t iterations);
#endif
