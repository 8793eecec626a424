// A folder packed as the archive of a self-extractor: names relative to the folder with "/", in
// sorted order, each folder an entry of its own in front of what it holds, Unix modes kept, files
// compressed as `compression` says on all cores (stored where that saves nothing). A symbolic
// link is packed as a link, or with `followLinks` as what it points to.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "maker/archive_writer.h"
#include "maker/compression.h"

// Files with these identities (device, inode) are left out: the output and its temporary file.
// So is what is neither file, folder nor link (a FIFO, a socket, a device), as ZIP tools leave
// it out: returned, each as "NAME" is a KIND.
std::vector<std::string> PackFolder(const std::string& folder, bool followLinks, const Compression& compression,
                                    const std::vector<std::pair<uint64_t, uint64_t>>& leftOut, ArchiveWriter& writer);
