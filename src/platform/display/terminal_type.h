// The terminal's description for ncurses, chosen where the machine may not know TERM.
#pragma once
#include <ncursesw/curses.h>

// An ncurses screen over standard output and input: with TERM's entry, else vt100's, which
// every terminfo has, else the one built into the program; none when even that fails.
SCREEN* OpenTerminalScreen();
