/*
 * Holds the command line's options as data, with the functions that turn a row into text or match
 * an argument against it. A row pairs its names and help with a function that stores the value in
 * MakerOptions; ParseOptions looks the row up and calls that function, so an option is added as a
 * row and not as a branch in the parser's loop. MakerHelp walks the same rows and sets them
 * between the parts of MakerUsage.
 */
#include "maker/option_table.h"

#include <cstring>

#include "format/sfx_layout.h"

namespace {
// The bit is a template argument because a row's apply is a plain function pointer, which can
// carry no state: each flag gets an instance of its own. The value is ignored; ParseOptions passes
// an empty one for a flag.
template <uint16_t Bit>
void SetFlag(MakerOptions& o, const std::string&) {
  o.flags |= Bit;
}

// The table keeps only c_str() of this string and the next, so both must live as long as it does
// and stay above it: within one source file, such objects are initialized in the order of their
// definition. Placed below the table, they would be read before they exist.
const std::string LanguageHelp = std::string("the language it speaks, ") + DefaultLanguage + " where none is given:\n" +
                                 LanguagesWithNames() + ", or auto (the receiver's\nlocale chooses)";
const std::string LanguageValues = LanguageWords();
}  // namespace

// Rows appear in --help in this order, and FindOption takes the first that matches, so a repeated
// name would hide the later row. The lambdas capture nothing, which lets them turn into the apply
// pointer. A row without an apply function ends the parsing with its request. Help texts are
// broken by hand, as MakerHelp starts a new line only at a line feed.
const MakerOptionSpec MakerOptionTable[] = {
    {"-o", "--output", "FILE", "the self-extractor to write (made executable)", nullptr,
     [](MakerOptions& o, const std::string& v) { o.output = v; }, Request::Make},
    {nullptr, "--folder", "DIR", "destination offered and used by /AUTO (none: $TEMP, \".\": where it lies)",
     "A leading \"~/\" is the home of the person who runs it. Without a folder it is $TEMP, else $TMPDIR, "
     "else $HOME/TEMP.",
     [](MakerOptions& o, const std::string& v) { o.folder = v; }, Request::Make},
    {nullptr, "--run", "COMMAND", "offer to run COMMAND in the destination after unpacking",
     "COMMAND is split into words as a POSIX shell splits them (quotes and backslashes, nothing more); "
     "a command that wants a shell says sh -c '...'. The self-extractor waits for it, with the terminal "
     "handed over, and ends with its exit status. On Windows the command line goes to the program as it "
     "is; its first word names the program (in double quotes where it holds a blank), a bare name one "
     "that was unpacked or lies in a folder of PATH, \".exe\" added where it has no extension.",
     [](MakerOptions& o, const std::string& v) { o.run = v; }, Request::Make},
    {nullptr, "--message", "TEXT", "show TEXT in a box before the dialog", nullptr,
     [](MakerOptions& o, const std::string& v) { o.message = v; }, Request::Make},
    {nullptr, "--caption", "TEXT", "title of the dialog (empty: \"Setup\")", nullptr,
     [](MakerOptions& o, const std::string& v) {
       // An empty caption is a legal value, so the text alone can't tell it from no caption at
       // all. The flag can, and ParseOptions uses it to refuse even an empty caption beside
       // --no-header.
       o.caption = v;
       o.hasCaption = true;
     },
     Request::Make},
    {nullptr, "--auto", nullptr, "unpack at once without waiting (/NOAUTO shows the dialog after all)", nullptr,
     SetFlag<AutoDefault>, Request::Make},
    {nullptr, "--overwrite", nullptr, "replace existing files without asking (with --auto: into $TEMP)", nullptr,
     SetFlag<OverwriteDefault>, Request::Make},
    {nullptr, "--password-required", nullptr, "ask for the password first (set by itself for encrypted entries)", nullptr,
     SetFlag<PasswordRequired>, Request::Make},
    {nullptr, "--encrypt", nullptr, "encrypt the files with AES-256 (the password asked twice on the\nterminal without --password-file)",
     "The files of a folder, and the unencrypted files of a ZIP archive (their compressed data as they are), are "
     "encrypted in the ZIP AES format (AE-2) that 7-Zip and bsdtar read: AES-256 in counter mode, the keys derived from "
     "the password and a random salt of each file's own (PBKDF2-HMAC-SHA1), and an authentication code that shows any "
     "change to the data. Folders and symbolic links stay as they are (a link's target is written in its extra field), "
     "and so do entries encrypted already. The self-extractor asks for the password.",
     [](MakerOptions& o, const std::string&) { o.encrypt = true; }, Request::Make},
    {nullptr, "--password-file", "FILE", "with --encrypt: the password is FILE's first line (-: standard\ninput)",
     "The line ends at its first line feed or carriage return; it is the password the self-extractor's own "
     "--password-file takes from the same file.",
     [](MakerOptions& o, const std::string& v) {
       // Noted apart from the name, so that an empty name still counts as given and is refused
       // without --encrypt.
       o.passwordFile = v;
       o.hasPasswordFile = true;
     },
     Request::Make},
    {nullptr, "--zipcrypto", nullptr, "with --encrypt: the traditional ZIP encryption, which old tools\nread but which is weak",
     "A known-plaintext attack recovers its keys from 12 known bytes of one file in minutes, so it protects little; the "
     "maker warns when it is used.",
     [](MakerOptions& o, const std::string&) { o.zipCrypto = true; }, Request::Make},
    {nullptr, "--method", "METHOD", "how a folder's files are compressed: deflate (the default, which\nevery ZIP tool reads), lzma or zstd",
     "LZMA (ZIP method 14) and Zstandard (93) make smaller self-extractors; 7-Zip and bsdtar read both, Python's "
     "zipfile reads LZMA, Info-ZIP's unzip neither. Deflate and Zstandard compress a file by pieces of 512 KiB side by "
     "side, LZMA one file a thread. A ZIP archive's entries are taken as they are.",
     [](MakerOptions& o, const std::string& v) { o.method = v; }, Request::Make, MethodNames},
    {"-0..-9", "--level", "N", "how hard to compress a folder's files: -0 stores them, -9 is the\nmethod's best (none: deflate as always, lzma 6, zstd 3)",
     "-9 is libdeflate's level 12 (zlib's 9 where the maker was built without libdeflate), LZMA's preset 9 in its extreme "
     "form with a dictionary of up to 64 MiB, no larger than the file, and Zstandard's level 19; a file that does not "
     "become smaller is stored.",
     [](MakerOptions& o, const std::string& v) { o.level = v; }, Request::Make, "0 1 2 3 4 5 6 7 8 9"},
    {nullptr, "--language", "LANGUAGE", LanguageHelp.c_str(),
     "With auto the self-extractor chooses when it starts, from the environment: where LANGUAGE is set and not empty (a "
     "list separated by colons), the first of its languages that the self-extractor has, or English where it has none; "
     "else the language of the first of LC_ALL, LC_MESSAGES and LANG that is set: German for de and de_*, English for any "
     "other value, C included. The receiver's own --language overrides the choice. The choice is stored in the stub's "
     "language record; a stub without English texts is refused for any language but de.",
     [](MakerOptions& o, const std::string& v) { o.language = v; }, Request::Make, LanguageValues.c_str()},
    {nullptr, "--warn-no-long-names", nullptr, "warn at start on a system without long file names, stop unless Yes",
     nullptr, SetFlag<WarnNoLongNames>, Request::Make},
    {nullptr, "--3d", nullptr, "ask for three-dimensional controls (no effect on Linux)", nullptr, SetFlag<Use3dControls>,
     Request::Make},
    {nullptr, "--no-self-check", nullptr, "do not check at start that the program itself is intact", nullptr,
     [](MakerOptions& o, const std::string&) { o.selfCheck = false; }, Request::Make},
    {nullptr, "--no-end-check", nullptr, "do not check at start that the archive ends where it should", nullptr,
     [](MakerOptions& o, const std::string&) { o.endCheck = false; }, Request::Make},
    {nullptr, "--no-header", nullptr, "write no folder, command, message or caption: the folder is $TEMP", nullptr,
     [](MakerOptions& o, const std::string&) { o.header = false; }, Request::Make},
    {nullptr, "--follow-links", nullptr, "for a folder: pack what symbolic links point to (else as links)", nullptr,
     [](MakerOptions& o, const std::string&) { o.followLinks = true; }, Request::Make},
    {nullptr, "--arch", "ARCH", "the machines it is for: x86_64, aarch64 (arm64) or windows-x86_64\n(default: this one's)", nullptr,
     [](MakerOptions& o, const std::string& v) { o.arch = v; }, Request::Make},
    {nullptr, "--stub", "FILE", "the stub to build on (default: stowly-sfx-ARCH, for Windows\nstowly-sfx-ARCH.exe, beside the maker or in ../lib/stowly)",
     nullptr, [](MakerOptions& o, const std::string& v) { o.stub = v; }, Request::Make},
    {"-h", "--help", nullptr, "show this help and exit", nullptr, nullptr, Request::Help},
    {nullptr, "--version", nullptr, "show the version and exit", nullptr, nullptr, Request::Version},
};
const size_t MakerOptionCount = sizeof MakerOptionTable / sizeof MakerOptionTable[0];

const MakerUsageText MakerUsage = {
    "stowly-mksfx [OPTION]... -o OUTPUT INPUT",
    "Makes OUTPUT, a self-extracting program, from INPUT: a ZIP archive (stored, deflate,\n"
    "LZMA or Zstandard entries, plain or encrypted) or a folder, which is packed with\n"
    "deflate unless --method says otherwise.\n"
    "Run, OUTPUT shows a dialog in X11 or the terminal, or unpacks unattended with\n"
    "/AUTO [FOLDER] or --target FOLDER.",
    "$TEMP is TEMP, else TMPDIR, else $HOME/TEMP where the self-extractor runs. Exit status:\n"
    "0 made, 1 the input or an option was refused (the message says why), 2 a wrong command line.",
};

namespace {
// "-0..-9": the first and the last digit.
bool IsRange(const char* shortName) { return std::strlen(shortName) == 6 && std::strncmp(shortName + 2, "..-", 3) == 0; }
}  // namespace

// The digits are read at fixed places of the six characters that IsRange has checked: in "-0..-9"
// index 1 holds '0' and index 5 holds '9'. A row without a short name gives an empty string.
std::string ShortNames(const MakerOptionSpec& spec) {
  if (!spec.shortName || !IsRange(spec.shortName)) return spec.shortName ? spec.shortName : "";
  std::string names;
  for (char digit = spec.shortName[1]; digit <= spec.shortName[5]; digit++)
    names += std::string(names.empty() ? "" : " ") + "-" + digit;
  return names;
}

// Writes `value` only for a digit of a range. On a plain short name or no match it stays as it
// was, so the caller must pass it in empty; ParseOptions reads a non-empty one as an argument
// already given.
bool IsShortName(const MakerOptionSpec& spec, const std::string& given, std::string& value) {
  if (!spec.shortName) return false;
  if (!IsRange(spec.shortName)) return given == spec.shortName;
  // With "-0..-9", "-5" passes and leaves "5", while "-12" fails by its length and "-x" by its
  // character. The size is tested first, so that both indexes exist.
  if (given.size() != 2 || given[0] != '-' || given[1] < spec.shortName[1] || given[1] > spec.shortName[5]) return false;
  value = given.substr(1);
  return true;
}

std::string OptionHeading(const MakerOptionSpec& spec) {
  std::string heading = spec.shortName ? std::string(spec.shortName) + ", " + spec.name : spec.name;
  return spec.argument ? heading + " " + spec.argument : heading;
}

std::string MakerHelp() {
  // Headings fill the columns before this one, counted from 0; help texts and their continued
  // lines start at it.
  constexpr size_t Column = 27;
  std::string text = std::string("Usage: ") + MakerUsage.synopsis + "\n" + MakerUsage.purpose + "\n\n";
  for (size_t i = 0; i < MakerOptionCount; i++) {
    const MakerOptionSpec& spec = MakerOptionTable[i];
    // Six blanks are as wide as two blanks and "-o, ", so long names line up whether or not a
    // two-character short name stands before them.
    std::string heading = (spec.shortName ? "  " : "      ") + OptionHeading(spec);
    // "  -o, --output FILE" has 19 characters and gets 8 blanks. From 26 characters on it is a
    // single blank, which lets a longer heading push its help to the right; the subtraction is
    // unsigned and would otherwise wrap round to a huge count.
    text += heading + std::string(heading.size() < Column - 1 ? Column - heading.size() : 1, ' ');
    // A line feed in the text becomes one plus 27 blanks, which keeps the continued line under the
    // first.
    for (const char* c = spec.help; *c; c++) text += *c == '\n' ? "\n" + std::string(Column, ' ') : std::string(1, *c);
    text += "\n";
  }
  return text + "\n" + MakerUsage.exitCodes + "\n";
}

