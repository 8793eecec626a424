// What a run asks of the user interface around it, which defines these (src/ui): the status
// line, the meter, the abort question and the password. Called on the program's own thread.
#pragma once

// The status line names the entry being written.
void ShowEntryStatus();
// The meter takes the position that RunProgress's bytesDone gives.
void MoveMeterToProgress();
// The meter control is repainted.
void RepaintMeter();
// Window messages are handled; true when the user asked to stop and confirmed it.
bool PollForAbort();
// The archive's password (ANSI), or nullptr while none was given.
const char* RunPassword();
