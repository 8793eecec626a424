#include "startup/switches.h"

#include <cstdio>
#include <cstring>

const SwitchSpec Switches[] = {
    {"/AUTO", "[ORDNER]", nullptr,
     "ohne Rückfragen entpacken, in ORDNER oder in den\nvorgegebenen Ordner (der Rest der Befehlszeile ist\n"
     "der Ordner, Leerzeichen gehören dazu)", SwitchAction::CommandLine},
    {"/NOAUTO", nullptr, nullptr, "den Dialog zeigen, auch wenn die Datei sonst ohne\nRückfragen entpackt",
     SwitchAction::CommandLine},
    {"--target", "ORDNER", nullptr, "ohne Rückfragen in ORDNER entpacken, wie /AUTO ORDNER", SwitchAction::Target},
    {"--list", nullptr, nullptr, "die Einträge zeigen, je Zeile Größe, Datum, Zeit\nund Name; nichts wird geschrieben",
     SwitchAction::List},
    {"--test", nullptr, nullptr, "jeden Eintrag entpacken und prüfen, ohne etwas zu\nschreiben; Exit-Code 2 nennt den ersten beschädigten",
     SwitchAction::Test},
    {"--info", nullptr, nullptr, "Ordner, Befehl, Einstellungen, Einträge und Rechner\nzeigen; nichts wird geschrieben", SwitchAction::Info},
    {"--noexec", nullptr, nullptr, "den Befehl nach dem Entpacken nicht ausführen", SwitchAction::NoExec},
    {"--overwrite", nullptr, nullptr,
     "vorhandene Dateien ohne Nachfrage ersetzen (im Dialog\nist die Option dann angekreuzt)", SwitchAction::Overwrite},
    {"--no-overwrite", nullptr, nullptr,
     "vorhandene Dateien behalten: ohne Rückfragen wird\njede Nachfrage mit Nein beantwortet, im Dialog ist\n"
     "die Option nicht angekreuzt", SwitchAction::NoOverwrite},
    {"--quiet", nullptr, nullptr, "nach gelungenem Lauf nichts auf Standardausgabe\nund Standardfehler", SwitchAction::Quiet},
    {"--nox11", nullptr, nullptr, "den Dialog im Terminal zeigen, auch wenn DISPLAY\ngesetzt ist", SwitchAction::NoX11},
    {"--password-file", "DATEI", nullptr,
     "das Kennwort verschlüsselter Archive aus der ersten\nZeile von DATEI (\"-\": von der Standardeingabe)",
     SwitchAction::PasswordFile},
    {"--help", nullptr, "-h, /?", "diese Hilfe zeigen", SwitchAction::Help},
    {"--version", nullptr, nullptr, "die Version zeigen", SwitchAction::Version},
};
const size_t SwitchCount = sizeof Switches / sizeof Switches[0];

const UsageText Usage = {
    "Stowly Self-Extractor: entpackt das ZIP-Archiv, das in dieser Datei steckt.",
    "%s [SCHALTER]... [/AUTO [ORDNER] | /NOAUTO] [-- ARGUMENT...]",
    "Die Schalter /AUTO und /NOAUTO dürfen auch mit \"-\" beginnen; Groß- und Kleinschreibung\n"
    "zählt nicht; sie stehen vor \"--\". Ein unbekannter Schalter mit \"--\" endet mit Exit-Code 2.\n"
    "Die Wörter nach \"--\" bekommt der Befehl nach dem Entpacken als weitere Argumente, jedes\n"
    "für sich. Ein Ordner, der mit \"~/\" beginnt, liegt im eigenen Verzeichnis.",
    "STOWLY_DISPLAY=x11, terminal oder headless wählt die Anzeige; sonst X11, wenn DISPLAY\n"
    "erreichbar ist, dann das Terminal, sonst keine (headless).",
    "Unbeaufsichtigt entpacken, etwa in einem Skript (Rückfragen nehmen ihre Vorgabe,\n"
    "vorhandene Dateien werden also ersetzt):\n"
    "  STOWLY_DISPLAY=headless %s --quiet --target /pfad/zum/ordner",
    "Exit-Codes: 0 alles entpackt; 1 nichts oder nicht alles entpackt (abgebrochen, oder\n"
    "ohne /AUTO und ohne Bildschirm gestartet); 2 ein Fehler wurde gemeldet; 3 die Anzeige\n"
    "konnte nicht starten oder ein Skript passte nicht; 255 das System konnte nicht starten.\n"
    "Lief der Befehl nach dem Entpacken, ist sein Exit-Code der des Programms (128 + N nach\n"
    "Signal N); konnte er nicht starten, 2.",
};

std::string SwitchHeading(const SwitchSpec& spec) {
  std::string heading = spec.name;
  if (spec.argument) heading += std::string(" ") + spec.argument;
  if (spec.aliases) heading += std::string(", ") + spec.aliases;
  return heading;
}

std::string WithProgram(const char* text, const std::string& program) {
  std::string result = text;
  for (size_t at; (at = result.find("%s")) != std::string::npos;) result.replace(at, 2, program);
  return result;
}

namespace {
constexpr size_t HelpColumn = 26;

std::string SwitchLines(const SwitchSpec& spec) {
  std::string heading = "  " + SwitchHeading(spec);
  std::string lines = heading + std::string(heading.size() < HelpColumn ? HelpColumn - heading.size() : 1, ' ');
  for (const char* c = spec.help; *c; c++) lines += *c == '\n' ? "\n" + std::string(HelpColumn, ' ') : std::string(1, *c);
  return lines + "\n";
}
}  // namespace

std::string UsageFor(const std::string& program) {
  std::string text = std::string(Usage.purpose) + "\n\nAufruf: " + WithProgram(Usage.synopsis, program) + "\n";
  for (size_t i = 0; i < SwitchCount; i++) text += SwitchLines(Switches[i]);
  text += std::string(Usage.switchNote) + "\n\n" + Usage.displays + "\n\n" + WithProgram(Usage.unattended, program) + "\n\n" +
          Usage.exitCodes + "\n";
  return text;
}
