// The Win32 side of the program's console and standard streams.
#pragma once

namespace sys {
// `handler` runs (on a thread of its own) when Ctrl+C, Ctrl+Break or the closing of the console
// the program is attached to would end it; the program then ends as it would have.
bool CallWhenConsoleEnds(void (*handler)());
}  // namespace sys

namespace sys {
// A windowed program has no console of its own: where its standard streams were not handed to
// it (redirected), they go to the console of the program that started it, if it has one, which
// then shows UTF-8 until the program ends.
void PrepareStandardStreams();
bool StandardOutputIsConsole();
}  // namespace sys
