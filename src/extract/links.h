// What waits for the end of a run: symbolic links, made after every other entry so that no
// entry of the archive is written through one, and the modes and times of the folders the run
// made, set last so that a folder without write permission still takes what the archive puts in
// it and no later entry changes its time. A folder that was there before the run keeps both.
#pragma once

// The current entry's Unix mode marks a symbolic link, and the system has links.
bool IsLinkEntry();
// The current link entry, stored as `storedName`, is kept for the end of the run when its
// target stays below the target folder and the system makes links; else it is refused with a
// box and the run goes on.
void TakeLinkEntry(const char* storedName);
// True, after a box, when the current entry's path passes through a link kept for the end.
bool RefusedAsThroughLink();
// True, after a box, when the system reads the stored name otherwise than as a file's name
// below the folder (on Windows: a device, a drive, a stream...).
bool RefusedAsSystemName(const char* storedName);
// The current folder entry's time and mode, for its folder where this run made it.
void RememberFolderAttributes();
// After the walk: each link made (with the overwrite question) and given its entry's time, then
// the folders' times and modes set, the last folder first.
void ApplyPendingAttributes();
void ForgetPendingAttributes();
