// How the maker compresses a folder's files: the method (--method) and how hard (-0 ... -9).
// Level 0 stores every file; without a level each method has its usual one, deflate the one
// it always had.
#pragma once
#include <cstdint>
#include <string>

enum class Method { Deflate, Lzma, Zstd };
constexpr int NoLevel = -1;
constexpr int StoredLevel = 0, BestLevel = 9;

struct Compression {
  Method method = Method::Deflate;
  int level = NoLevel;
};

// The names --method takes, one after the other.
extern const char* const MethodNames;
bool MethodNamed(const std::string& name, Method& method);
// Method 8, 14 or 93.
uint16_t ZipMethodOf(Method method);
inline bool Stores(const Compression& c) { return c.level == StoredLevel; }
