// The message pump of a run: repaints and timers go on, a key or click asks whether to stop.
#pragma once

bool PollForAbort();
