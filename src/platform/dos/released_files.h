// Renames that replace a file. A rename onto an existing file makes ext4 write the new file's
// data out at once (it guards a file rewritten in place that way), which doubles the time of a
// run over an existing tree. So the old file first takes a name of its own beside it, the new
// one is renamed onto a free name, and the old one's name goes; its blocks are freed when the
// last descriptor of it closes, which a helper thread does, off the run's path.
// A failed rename puts the old file back. A crash between the steps leaves both files, each
// under its "~xxxxxxx.tmp" name, and the final name missing; no signal that ends the program
// comes between them.
#pragma once

// renameat() that replaces a file at `toName` as above; anything else there (a link, a folder)
// is left to renameat. 0, or -1 with errno.
int RenameReplacing(int fromFolder, const char* fromName, int toFolder, const char* toName);
