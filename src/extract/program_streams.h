// The program thread's streams: what it decodes itself (an entry no worker took, the test)
// passes each output buffer on with the run's progress, the meter and the abort poll, and a
// failure ends the run with its message.
#pragma once
#include "extract/streams.h"

extern StreamsRecord ProgramStreams;

// The program's window (InflateWindow) and streams, at start-up; false when one is not to be had.
bool AllocateStreamBuffers();
void FreeStreamBuffers();
