// The destination folder: the one the dialog proposes, and the form a run takes it in.
#pragma once

// Initialisation: "." becomes the stub's own folder; an empty folder becomes TEMP, else TMPDIR,
// else the Windows folder's TEMP. The folder is ANSI afterwards, for the edit field; it stays
// empty where none of them is known.
void ChooseFolder();
// The folder edit was empty when Unzip was pressed: the box that says so. Where no folder could
// be proposed at all, it names the switch that gives one, and the program ends with 2.
void ShowNoFolder();
// At the start of a run, on the OEM folder: a leading "~" or "~/" is the user's home (HOME).
// False, after a box, where it cannot be.
bool ExpandHomeFolder();
