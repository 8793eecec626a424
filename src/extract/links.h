// What waits for the end of a run: symbolic links, made after every other entry so that no
// entry of the archive is written through one, and the modes of folders, set last so that a
// folder without write permission still takes what the archive puts in it.
#pragma once

// The current entry's Unix mode marks a symbolic link, and the system has links.
bool IsLinkEntry();
// The current link entry, stored as `storedName`, is kept for the end of the run when its
// target stays below the target folder; else it is refused with a box and the run goes on.
void TakeLinkEntry(const char* storedName);
// True, after a box, when the current entry's path passes through a link kept for the end.
bool RefusedAsThroughLink();
void RememberFolderMode();
// After the walk: each link made (with the overwrite question), then the folders' modes set,
// the last folder first.
void ApplyPendingAttributes();
void ForgetPendingAttributes();
