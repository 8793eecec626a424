/*
 * Keeps the shell's German message formats and fills them in: ShellFormatted finds its format
 * through ShellTextOf and prints the caller's arguments into it.
 */
#include "core/shell_texts.h"

#include <cstdarg>
#include <cstdio>

namespace {
// The id is the index, so the entries must stand in the order of ShellText.
const char* const Texts[] = {
    "Unzip-Vorgang abgebrochen: %lu Dateien in %s entpackt",
    "Warnung: die Wörter nach \"--\" bleiben ungenutzt, denn nach dem Entpacken läuft kein Befehl (--noexec, "
    "die Option ist abgewählt, oder die Datei hat keinen)",
    "Unzip-Verzeichnis: %s",
    "Unzip-Verzeichnis: keines (weder TEMP, TMPDIR noch HOME ist gesetzt)",
    "Befehl nach dem Entpacken: %s",
    "Befehl nach dem Entpacken: keiner",
    "Ohne Rückfragen entpacken: %s",
    "Dateien ohne Nachfrage überschreiben: %s",
    "Kennwort verlangt: %s",
    "Einträge: %lu, entpackt %s Bytes",
    "Rechner: Linux auf %s",
    "ja",
    "nein",
};
}  // namespace

const char* ShellTextOf(ShellText id) { return Texts[static_cast<int>(id)]; }

std::string ShellFormatted(ShellText id, ...) {
  char text[1024];
  va_list arguments;
  va_start(arguments, id);
  // A text longer than 1,023 bytes is cut there.
  std::vsnprintf(text, sizeof text, ShellTextOf(id), arguments);
  va_end(arguments);
  return text;
}
