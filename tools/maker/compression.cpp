/*
 * Turns the method names of the command line into Method values, and those into the numbers that
 * ZIP entries carry.
 */
#include "maker/compression.h"

#include "format/zip_format.h"

const char* const MethodNames = "deflate lzma zstd";

// An unknown name returns false and leaves `method` as it was.
bool MethodNamed(const std::string& name, Method& method) {
  if (name == "deflate") method = Method::Deflate;
  else if (name == "lzma") method = Method::Lzma;
  else if (name == "zstd") method = Method::Zstd;
  else return false;
  return true;
}

uint16_t ZipMethodOf(Method method) {
  switch (method) {
    case Method::Lzma: return MethodLzma;
    case Method::Zstd: return MethodZstd;
    case Method::Deflate: break;
  }
  return MethodDeflated;
}
