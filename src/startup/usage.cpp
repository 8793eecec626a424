#include "startup/usage.h"

#include <cstdio>
#include <cstring>

#include "startup/stub_state.h"

namespace {
// UTF-8 for the shell, in the language of the catalogue; %s is the program's name.
const char UsageText[] =
    "Stowly Self-Extractor: entpackt das ZIP-Archiv, das in dieser Datei steckt.\n"
    "\n"
    "Aufruf: %s [/AUTO [ORDNER] | /NOAUTO]\n"
    "  /AUTO [ORDNER]  ohne Rückfragen entpacken, in ORDNER oder in den vorgegebenen Ordner\n"
    "                  (der Rest der Befehlszeile ist der Ordner, Leerzeichen gehören dazu)\n"
    "  /NOAUTO         den Dialog zeigen, auch wenn die Datei sonst ohne Rückfragen entpackt\n"
    "  --help, -h, /?  diese Hilfe zeigen\n"
    "  --version       die Version zeigen\n"
    "Die Schalter dürfen auch mit \"-\" beginnen; Groß- und Kleinschreibung zählt nicht.\n"
    "\n"
    "Anzeige: STOWLY_DISPLAY=x11, terminal oder headless wählt sie; sonst X11, wenn DISPLAY\n"
    "erreichbar ist, dann das Terminal, sonst keine (headless).\n"
    "\n"
    "Unbeaufsichtigt entpacken, etwa in einem Skript (Rückfragen nehmen ihre Vorgabe,\n"
    "vorhandene Dateien werden also ersetzt):\n"
    "  STOWLY_DISPLAY=headless %s /AUTO /pfad/zum/ordner\n"
    "\n"
    "Exit-Codes: 0 alles entpackt; 1 nichts oder nicht alles entpackt (abgebrochen, oder\n"
    "ohne /AUTO und ohne Bildschirm gestartet); 2 ein Fehler wurde gemeldet; 3 die Anzeige\n"
    "konnte nicht starten oder ein Skript passte nicht; 255 das System konnte nicht starten.\n";

const char StartWithoutAutoText[] =
    "stowly-sfx: nichts entpackt, denn ohne Bildschirm und ohne /AUTO bedient niemand den Dialog; "
    "/AUTO [ORDNER] entpackt ohne Rückfragen\n";
}  // namespace

bool AnswerInformationRequest(const char* program, const char* firstArgument) {
  if (!std::strcmp(firstArgument, "--version")) {
    std::printf("stowly-sfx %s\n", STOWLY_VERSION);
    return true;
  }
  if (std::strcmp(firstArgument, "--help") && std::strcmp(firstArgument, "-h") && std::strcmp(firstArgument, "/?")) return false;
  std::printf(UsageText, program, program);
  return true;
}

void NoteStartWithoutAuto(int exitCode) {
  if (exitCode == 1 && !AutoMode) std::fputs(StartWithoutAutoText, stderr);
}
