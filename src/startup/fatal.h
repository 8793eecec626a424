// The one way of failing: a stop box, then a non-local return to the abort point in force.
#pragma once

enum : int { AbortCancelled = 1, AbortFailed = 2 };

extern const char MessageBoxCaption[];
extern const char OutOfMemoryText[];

[[noreturn]] void ReportFatal(const char* text);
