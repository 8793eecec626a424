// Writes the manual pages stowly-mksfx(1) and stowly-sfx(1) and the maker's bash completion
// from the tables that also give both programs' --help, so that none can drift from them.
//   manual_writer OUTPUT_FOLDER
#include <cstdio>
#include <string>

#include "maker/architectures.h"
#include "maker/option_table.h"
#include "startup/switches.h"

namespace {
// Text for roff: backslashes escaped, a minus where a word starts with "-" (an option), and
// no line that roff would read as a request.
std::string Roff(const std::string& text) {
  std::string out;
  bool lineStart = true;
  char before = ' ';
  for (char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') out += "\\e";
    else if (c == '-' && (before == ' ' || before == '\n' || before == '-' || before == '(' || before == '"' || before == ','))
      out += "\\-";
    else out += c;
    lineStart = c == '\n';
    before = c;
  }
  return out;
}

// An option's name, every "-" a minus.
std::string RoffOption(const std::string& heading) {
  std::string out;
  for (char c : heading) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

// A help text's "\n" only breaks --help's lines.
std::string Joined(const char* help) {
  std::string text = help;
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

std::string Header(const char* name, const char* section) {
  return std::string(".TH ") + name + " 1 \"\" \"stowly " STOWLY_VERSION "\" \"" + section + "\"\n";
}

std::string Paragraphs(const std::string& text) { return ".PP\n" + Roff(text) + "\n"; }

std::string MakerManual() {
  std::string page = Header("STOWLY-MKSFX", "User Commands") + ".SH NAME\nstowly-mksfx \\- make self-extracting ZIP programs for Linux\n" +
                     ".SH SYNOPSIS\n" + Roff(MakerUsage.synopsis) + "\n.SH DESCRIPTION\n" + Paragraphs(MakerUsage.purpose) +
                     ".SH OPTIONS\n";
  for (size_t i = 0; i < MakerOptionCount; i++) {
    const MakerOptionSpec& spec = MakerOptionTable[i];
    page += ".TP\n.B " + RoffOption(OptionHeading(spec)) + "\n" + Roff(spec.help) + ".";
    if (spec.details) page += "\n" + Roff(spec.details);
    page += "\n";
  }
  return page + ".SH \"EXIT STATUS\"\n" + Paragraphs(MakerUsage.exitCodes) + ".SH \"SEE ALSO\"\n.BR stowly-sfx (1)\n";
}

std::string StubManual() {
  std::string page = Header("STOWLY-SFX", "Benutzerbefehle") +
                     ".SH NAME\nstowly-sfx \\- der Stub eines Stowly-Selbstentpackers, der das angehängte ZIP-Archiv entpackt\n" +
                     ".SH \"ÜBERSICHT\"\n" + Roff(WithProgram(Usage.synopsis, "setup")) + "\n.SH BESCHREIBUNG\n" +
                     Paragraphs(Usage.purpose) + Paragraphs(Usage.switchNote) + ".SH SCHALTER\n";
  for (size_t i = 0; i < SwitchCount; i++)
    page += ".TP\n.B " + RoffOption(SwitchHeading(Switches[i])) + "\n" + Roff(Joined(Switches[i].help)) + ".\n";
  return page + ".SH UMGEBUNG\n" + Paragraphs(Usage.displays) + Paragraphs(WithProgram(Usage.unattended, "./setup")) +
         ".SH EXIT-CODES\n" + Paragraphs(Usage.exitCodes) + ".SH \"SIEHE AUCH\"\n.BR stowly-mksfx (1)\n";
}

std::string ArchitectureWords() {
  std::string words;
  for (const Architecture& a : Architectures)
    for (const char* word : {a.name, a.alias})
      if (word) words += (words.empty() ? "" : " ") + std::string(word);
  return words;
}

// Files where the argument is a file here, the words an argument is one of (the architectures
// for ARCH); other arguments (the destination on the receiver's machine, a command, a text) are
// left to the user.
std::string MakerCompletion() {
  std::string options, fileOptions, otherOptions, valueCases;
  for (size_t i = 0; i < MakerOptionCount; i++) {
    const MakerOptionSpec& spec = MakerOptionTable[i];
    std::string shortNames = ShortNames(spec);
    if (!shortNames.empty()) options += (options.empty() ? "" : " ") + shortNames;
    options += (options.empty() ? "" : " ") + std::string(spec.name);
    if (!spec.argument) continue;
    std::string argument = spec.argument, names = spec.name;
    if (spec.shortName && shortNames == spec.shortName) names = shortNames + "|" + names;
    std::string words = spec.values ? spec.values : argument == "ARCH" ? ArchitectureWords() : "";
    if (!words.empty()) {
      valueCases += "    " + names + ") COMPREPLY=($(compgen -W \"" + words + "\" -- \"$cur\")); return ;;\n";
      continue;
    }
    std::string& group = argument == "FILE" ? fileOptions : otherOptions;
    group += (group.empty() ? "" : "|") + names;
  }
  return "# bash completion for stowly-mksfx, written from its table of options\n"
         "_stowly_mksfx() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
         "  case $prev in\n"
         "    " + fileOptions + ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n" + valueCases +
         "    " + otherOptions + ") COMPREPLY=(); return ;;\n"
         "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W \"" + options + "\" -- \"$cur\"))\n"
         "  else\n"
         "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "  fi\n"
         "}\n"
         "complete -o filenames -F _stowly_mksfx stowly-mksfx\n";
}

bool Write(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  bool written = file && std::fputs(text.c_str(), file) >= 0;
  if (file) written = std::fclose(file) == 0 && written;
  if (!written) std::fprintf(stderr, "manual_writer: cannot write %s\n", path.c_str());
  return written;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: manual_writer OUTPUT_FOLDER\n", stderr);
    return 2;
  }
  std::string folder = argv[1];
  bool written = Write(folder + "/stowly-mksfx.1", MakerManual()) && Write(folder + "/stowly-sfx.1", StubManual()) &&
                 Write(folder + "/stowly-mksfx.bash", MakerCompletion());
  return written ? 0 : 1;
}
