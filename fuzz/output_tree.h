// The folder a run wrote: listed for comparison, and removed before the next run.
#pragma once
#include <string>

// A line per file, folder and link below `folder`, in name order: its path, type, mode and
// size, a file's CRC-32, a link's target.
std::string ListTree(const std::string& folder);
// Everything below `folder` goes (folders the run made unreadable or unwritable first made
// usable again); the folder itself stays.
void EmptyFolder(const std::string& folder);
