// Paths of a run found by hash, each with what the end of the run needs of it: the folders the
// run made and the links it keeps, so that the checks of an entry cost the same however many
// there are. The hash is keyed afresh for every program, so that no archive can choose names
// that all land in one chain.
#pragma once
#include <cstddef>
#include <cstdint>

// Room for any path of a run below the target folder.
constexpr unsigned PathTableLongest = 260;

struct PathRecord {
  PathRecord* sameSlot;  // the table's chain
  PathRecord* next;      // the caller's list
  uint64_t hash;
  uint16_t length;
  bool hasEntry;  // a folder entry named the folder: it gets its time, and its mode where it has one
  bool hasMode;
  uint16_t mode, date, time;
  char* path;    // `length` bytes and a NUL, behind the record
  char* target;  // a link's, behind the path
};

struct PathTable {
  PathRecord** slots;  // a power of two of them, or none before the first path
  uint32_t slotCount;
  uint32_t count;
};

// A path as the tables keep it (NormalizedPath): paths that differ only in empty and "." parts
// name one record.
struct NormalPath {
  char text[PathTableLongest];
  size_t length;
};
NormalPath NormalPathOf(const char* path);

PathRecord* FindPath(const PathTable& table, const char* path, size_t length);
// A new record for the path (and a link's target, or nullptr); the run ends when memory is short.
PathRecord* AddPath(PathTable& table, const char* path, size_t length, const char* target);
void ForgetPaths(PathTable& table);

// Paths kept by their keyed hashes alone, eight bytes each: whether a path may be among them
// (one that shares its hash with another answers yes, which costs its caller a look at the
// disk, never a wrong answer).
struct PathHashSet {
  uint64_t* slots;  // open addressing, 0 for an empty slot; a power of two of them
  uint32_t slotCount;
  uint32_t count;
};
bool MayHoldPath(const PathHashSet& set, const char* path, size_t length);
// The run ends when memory is short.
void AddPathHash(PathHashSet& set, const char* path, size_t length);
void ForgetPathHashes(PathHashSet& set);
