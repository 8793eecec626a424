// Writes the manual pages stowly-mksfx(1) and stowly-sfx(1) and the maker's bash completion
// from the tables that also give both programs' --help, so that none can drift from them:
// man1/ holds the maker's page and the stub's in English, LANGUAGE/man1/ the stub's in each
// other language of the build.
//   manual_writer OUTPUT_FOLDER
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "maker/architectures.h"
#include "maker/option_table.h"
#include "platform/language.h"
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
std::string Joined(std::string text) {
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

std::string Text(InterfaceText id) { return InterfaceTextOf(id); }

// In the interface's language.
std::string StubManual() {
  std::string page = Header("STOWLY-SFX", Text(InterfaceText::ManualSection).c_str()) + ".SH NAME\nstowly-sfx \\- " +
                     Roff(Text(InterfaceText::ManualName)) + "\n.SH \"" + Text(InterfaceText::ManualSynopsis) + "\"\n" +
                     Roff(WithProgram(InterfaceTextOf(InterfaceText::UsageSynopsis), "setup")) + "\n.SH \"" +
                     Text(InterfaceText::ManualDescription) + "\"\n" + Paragraphs(Text(InterfaceText::UsagePurpose)) +
                     Paragraphs(Text(InterfaceText::UsageSwitchNote)) + ".SH \"" + Text(InterfaceText::ManualSwitches) + "\"\n";
  for (size_t i = 0; i < SwitchCount; i++)
    page += ".TP\n.B " + RoffOption(SwitchHeading(Switches[i])) + "\n" + Roff(Joined(SwitchHelp(Switches[i]))) + ".\n";
  return page + ".SH \"" + Text(InterfaceText::ManualEnvironment) + "\"\n" + Paragraphs(Text(InterfaceText::UsageDisplays)) +
         Paragraphs(WithProgram(InterfaceTextOf(InterfaceText::UsageUnattended), "./setup")) + ".SH \"" +
         Text(InterfaceText::ManualExitStatus) + "\"\n" + Paragraphs(Text(InterfaceText::UsageExitCodes)) + ".SH \"" +
         Text(InterfaceText::ManualSeeAlso) + "\"\n.BR stowly-mksfx (1)\n";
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

// The folder of the pages of a language: man1 for English, the language's own else.
std::string PageFolder(const std::string& folder, const std::string& code) {
  std::string pages = code == "en" ? folder + "/man1" : folder + "/" + code;
  mkdir(pages.c_str(), 0755);
  if (code != "en") mkdir((pages += "/man1").c_str(), 0755);
  return pages;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: manual_writer OUTPUT_FOLDER\n", stderr);
    return 2;
  }
  std::string folder = argv[1];
  mkdir(folder.c_str(), 0755);
  bool written = Write(PageFolder(folder, "en") + "/stowly-mksfx.1", MakerManual()) &&
                 Write(folder + "/stowly-mksfx.bash", MakerCompletion());
  for (size_t i = 0; written && i < InterfaceLanguageCount; i++) {
    SetInterfaceLanguage(i);
    written = Write(PageFolder(folder, InterfaceLanguageCodes[i]) + "/stowly-sfx.1", StubManual());
  }
  return written ? 0 : 1;
}
