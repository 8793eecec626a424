// --info: what the file would do when run and what it holds, in the stub's language, one line
// each; nothing is written.
#pragma once

// After the header block and the command line are applied; true once it is printed.
bool PrintArchiveInfo();
