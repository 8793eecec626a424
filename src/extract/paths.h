// The rules for the paths of entries, as plain functions of their inputs. Both '/' and '\'
// separate the parts of a stored name.
#pragma once
#include <cstddef>

bool IsSeparator(char c);
// True when some part of `name` is "..".
bool HasDotDotComponent(const char* name);
// `folder`, a separator, `name` without one leading separator, into `out` of `size` bytes;
// "/" between the parts, as the system writes them. False when the result does not fit.
// `out` overlaps neither input.
bool ComposePath(const char* folder, const char* name, char* out, size_t size);
// The last separator after the first character, or nullptr.
const char* LastSeparator(const char* path);
char* LastSeparator(char* path);
// What follows the last separator.
const char* FileNamePart(const char* path);
// True when a link stored as `linkName` pointing to `target` stays below the folder the names
// are relative to: the link has a name, the target is relative, and its ".." parts come first
// and climb no higher than the link's own folder. ".." behind a name is refused, since that
// name may be a link itself.
bool LinkTargetStaysInside(const char* linkName, const char* target);
// `path` without its empty and "." parts, one "/" between the others and a leading separator
// kept as "/", into `out` (room for `path`); its length. Paths that differ only so name one file.
size_t NormalizedPath(const char* path, char* out);
// True when `path` passes through `folder`: the parts of `folder` are the first parts of `path`,
// and more follow. Empty and "." parts count for nothing.
bool PathPassesThrough(const char* path, const char* folder);
