// A folder packed as an ordinary ZIP archive, which then passes the same checks as any other.
#pragma once
#include <string>

#include "maker/zip_records.h"

// Files deflated at the best level (stored where that saves nothing), names relative to the
// folder with "/", in sorted order, each folder an entry of its own in front of what it holds,
// Unix modes kept. A symbolic link is packed as a link, or with `followLinks` as what it points
// to. The file `output` names, if it lies inside, is left out: an earlier self-extractor of the folder.
Bytes ZipOfFolder(const std::string& folder, bool followLinks, const std::string& output);
