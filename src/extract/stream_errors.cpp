#include "extract/streams.h"
#include "startup/fatal.h"

// The catalogue's texts and the names of the files concerned join these with the walker.
void ReportReadError() { ReportFatal("Fehler beim Lesen. M\xF6gliche Ursache: Fehlerhafter Datentr\xE4ger oder Datei\xFC" "bertragungsfehler."); }
void ReportWriteError() { ReportFatal("Fehler beim Schreiben. M\xF6gliche Ursache: Datentr\xE4ger voll."); }
