// Build-time tool: turns resources/ and the languages' PO files into the stub's texts. For each
// language, the catalogue (texts in code page 850, then the main dialog template) and the
// password dialog template (Win16 format, code page 1252), each deflated raw with zlib at its
// best level, with the catalogue's offsets, as C++ source; the catalogue's names as one
// enumeration; and the texts the stub shows beside the catalogue (resources/interface_texts.txt)
// as one table of every language, with their names as another enumeration.
//   resource_compiler RESOURCES OUTPUT_FOLDER PO_FILE...   (the first PO file: the default language)
#include <iconv.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
using Bytes = std::vector<unsigned char>;

// A text that every language takes from its PO file, where resources/ hold the text itself
// only for what the program works with.
constexpr const char* FromPoFile = "_";
constexpr size_t CatalogueTexts = 37;
// The blocks the stub copies the templates into before it shows them.
constexpr size_t MainTemplateBlock = 1024, PasswordTemplateBlock = 600;

// Both target code pages use one byte per character and UTF-8 at least one, so a buffer of the
// input's length is enough and a single iconv call does the whole text. A character the code page
// lacks makes the call fail, which ends the build instead of putting a substitute in the blob.
std::string Convert(const std::string& utf8, const char* codePage) {
  iconv_t cd = iconv_open(codePage, "UTF-8");
  std::string out(utf8.size() + 1, '\0');
  char* in = const_cast<char*>(utf8.data());
  char* put = out.data();
  size_t inLeft = utf8.size(), outLeft = out.size();
  if (iconv(cd, &in, &inLeft, &put, &outLeft) == static_cast<size_t>(-1))
    throw std::runtime_error("not representable in " + std::string(codePage) + ": " + utf8);
  iconv_close(cd);
  out.resize(put - out.data());
  return out;
}

// Turns only the two characters \n into a line feed; other backslashes, including one at the very
// end, stay as they are.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      i++;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Comments count only with # in the first column, and a line holding just blanks is still content.
std::vector<std::string> ContentLines(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

// One language's PO file: its texts by context, and the header's fields.
struct Language {
  std::string code, englishName;
  std::map<std::string, std::string> texts;  // msgctxt -> msgstr, in UTF-8
  std::set<std::string> used;
  const std::string& Text(const std::string& context) {
    auto found = texts.find(context);
    if (found == texts.end()) throw std::runtime_error("po/" + code + ".po has no text \"" + context + "\"");
    used.insert(context);
    return found->second;
  }
};

// A PO string's contents: the C escapes that PO files use.
std::string PoString(const std::string& line, size_t from, const std::string& where) {
  size_t open = line.find('"', from), close = line.rfind('"');
  if (open == std::string::npos || close <= open) throw std::runtime_error(where + ": a quoted string was expected");
  std::string out;
  for (size_t i = open + 1; i < close; i++) {
    if (line[i] != '\\') {
      out += line[i];
      continue;
    }
    char c = ++i < close ? line[i] : 0;
    if (c == 'n') out += '\n';
    else if (c == 't') out += '\t';
    else if (c == '"' || c == '\\') out += c;
    else throw std::runtime_error(where + ": unknown escape \\" + std::string(1, c));
  }
  return out;
}

std::string HeaderField(const std::string& header, const std::string& name) {
  size_t at = header.find(name + ": ");
  if (at == std::string::npos) return "";
  at += name.size() + 2;
  return header.substr(at, header.find('\n', at) - at);
}

void AddEntry(Language& language, const std::string& path, const std::map<std::string, std::string>& entry, bool fuzzy) {
  if (entry.empty()) return;
  auto field = [&](const char* name) {
    auto found = entry.find(name);
    return found == entry.end() ? std::string() : found->second;
  };
  std::string context = field("msgctxt"), id = field("msgid"), text = field("msgstr");
  if (context.empty() && id.empty()) {  // the header
    language.englishName = HeaderField(text, "Language-Team");
    language.englishName = language.englishName.substr(0, language.englishName.find(" <"));
    if (HeaderField(text, "Language") != language.code) throw std::runtime_error(path + ": its Language is not " + language.code);
    if (language.englishName.empty()) throw std::runtime_error(path + ": its Language-Team names no language");
    return;
  }
  if (context.empty()) throw std::runtime_error(path + ": the text \"" + id + "\" has no msgctxt");
  if (fuzzy || text.empty()) throw std::runtime_error(path + ": \"" + context + "\" is not translated");
  if (!language.texts.emplace(context, text).second) throw std::runtime_error(path + ": \"" + context + "\" twice");
}

Language ReadPoFile(const std::string& path) {
  Language language;
  size_t slash = path.find_last_of('/'), dot = path.rfind(".po");
  language.code = path.substr(slash == std::string::npos ? 0 : slash + 1, dot - (slash == std::string::npos ? 0 : slash + 1));
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::map<std::string, std::string> entry;
  std::string* continued = nullptr;
  bool fuzzy = false;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    std::string where = path + ":" + std::to_string(++number);
    if (line.empty() || line[0] == '#') {
      if (line.empty() || line.rfind("#,", 0) == 0) {
        // A blank line or a flags comment begins the next entry.
        AddEntry(language, path, entry, fuzzy);
        entry.clear();
        fuzzy = line.find("fuzzy") != std::string::npos;
      }
      continued = nullptr;
      continue;
    }
    if (line[0] == '"') {
      if (!continued) throw std::runtime_error(where + ": a string continues nothing");
      *continued += PoString(line, 0, where);
      continue;
    }
    std::string keyword = line.substr(0, line.find(' '));
    if (keyword != "msgctxt" && keyword != "msgid" && keyword != "msgstr") throw std::runtime_error(where + ": unknown " + keyword);
    if (keyword != "msgstr" && entry.count("msgstr")) {
      AddEntry(language, path, entry, fuzzy);
      entry.clear();
      fuzzy = false;
    }
    continued = &entry[keyword];
    *continued = PoString(line, keyword.size(), where);
  }
  AddEntry(language, path, entry, fuzzy);
  if (language.englishName.empty()) throw std::runtime_error(path + ": no header");
  return language;
}

// "NN Name text": the text runs to the end of the line, trailing blanks included; "_" takes it
// from the language's PO file, as "catalogue:Name".
Bytes Catalogue(const std::string& path, Language& language, std::vector<unsigned>& offsets, std::vector<std::string>& names) {
  Bytes texts;
  for (const std::string& line : ContentLines(path)) {
    size_t space = line.find(' ');
    unsigned position = static_cast<unsigned>(std::stoul(line.substr(0, space)));
    if (position != offsets.size()) throw std::runtime_error("catalogue positions out of order at " + line);
    if (space == std::string::npos) throw std::runtime_error("catalogue text without a name at " + line);
    size_t nameEnd = line.find(' ', space + 1);
    std::string name = line.substr(space + 1, nameEnd == std::string::npos ? std::string::npos : nameEnd - space - 1);
    names.push_back(name);
    offsets.push_back(static_cast<unsigned>(texts.size()));
    std::string source = nameEnd == std::string::npos ? "" : line.substr(nameEnd + 1);
    std::string utf8 = source == FromPoFile ? language.Text("catalogue:" + name) : Unescaped(source);
    std::string text = Convert(utf8, "CP850");
    texts.insert(texts.end(), text.begin(), text.end());
    texts.push_back(0);
  }
  return texts;
}

// A text of the readable template form: in quotation marks, or "_" for the language's text of
// this dialog's control (or "caption").
std::string TemplateText(std::istream& in, Language& language, const std::string& context) {
  std::string text;
  in >> std::ws;
  int first = in.get();
  if (first == FromPoFile[0]) return Convert(language.Text(context), "CP1252");
  if (first != '"') throw std::runtime_error("a text in quotation marks or _ was expected");
  for (int c; (c = in.get()) != '"';) {
    if (c == EOF) throw std::runtime_error("unterminated text");
    text += static_cast<char>(c);
  }
  return Convert(Unescaped(text), "CP1252");
}

// Low byte first, as Win16 expects: 0x1234 becomes 34 12. Bits above the sixteenth are dropped.
void Word(Bytes& b, unsigned w) {
  b.push_back(w & 0xFF);
  b.push_back((w >> 8) & 0xFF);
}
void Dword(Bytes& b, unsigned long d) {
  Word(b, d & 0xFFFF);
  Word(b, (d >> 16) & 0xFFFF);
}
void String(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

// The order of the names fixes the codes: STATIC at index 2 gives 0x82. Zero means the class isn't
// predefined and must be written by name; the comparison is case-sensitive.
int ClassCode(const std::string& name) {
  const char* names[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
  for (int i = 0; i < 6; i++)
    if (name == names[i]) return 0x80 + i;
  return 0;
}

// The template of resources/NAME.txt, its texts in the language; "NAME:ID" names a control's
// text in the PO files.
Bytes DialogTemplate(const std::string& resources, const std::string& name, Language& language, size_t block) {
  std::vector<std::string> lines = ContentLines(resources + "/" + name + ".txt");
  std::istringstream head(lines.at(0));
  std::string keyword;
  unsigned long style;
  unsigned x, y, cx, cy, points;
  head >> keyword >> std::hex >> style >> std::dec >> x >> y >> cx >> cy;
  std::string caption = TemplateText(head, language, name + ":caption");
  head >> points;
  std::string face = TemplateText(head, language, name + ":face");
  Bytes b;
  Dword(b, style);
  b.push_back(static_cast<unsigned char>(lines.size() - 1));
  for (unsigned v : {x, y, cx, cy}) Word(b, v);
  String(b, "");
  String(b, "");
  String(b, caption);
  Word(b, points);
  String(b, face);
  for (size_t i = 1; i < lines.size(); i++) {
    std::istringstream item(lines[i]);
    unsigned id;
    std::string className;
    unsigned long itemStyle;
    item >> id >> className >> std::hex >> itemStyle >> std::dec >> x >> y >> cx >> cy;
    std::string text = TemplateText(item, language, name + ":" + std::to_string(id));
    for (unsigned v : {x, y, cx, cy, id}) Word(b, v);
    Dword(b, itemStyle);
    if (int code = ClassCode(className)) b.push_back(static_cast<unsigned char>(code));
    else String(b, className);
    String(b, text);
    b.push_back(0);
  }
  if (b.size() > block)
    throw std::runtime_error(name + " in " + language.code + " is " + std::to_string(b.size()) + " bytes, more than its block of " +
                             std::to_string(block));
  return b;
}

Bytes Deflated(const Bytes& data) {
  z_stream z{};
  // Negative window bits give a raw stream without zlib header or checksum, so the reader must
  // inflate it in raw mode too.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  // With room for the worst case, one Z_FINISH call completes the stream, and any result but
  // Z_STREAM_END is an error.
  Bytes out(deflateBound(&z, data.size()));
  z.next_in = const_cast<unsigned char*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate failed");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::FILE* Create(const std::string& path) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (!out) throw std::runtime_error("cannot write " + path);
  return out;
}

void EmitArray(std::FILE* out, const std::string& name, const Bytes& bytes) {
  std::fprintf(out, "const uint8_t %s[%zu] = {", name.c_str(), bytes.size());
  for (size_t i = 0; i < bytes.size(); i++) std::fprintf(out, "%s%u", i == 0 ? "\n    " : i % 24 ? "," : ",\n    ", bytes[i]);
  std::fprintf(out, "};\n");
}

// A text as a C++ string literal: every byte outside printable ASCII in octal.
std::string Literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    char escaped[8];
    if (c == '"' || c == '\\') std::snprintf(escaped, sizeof escaped, "\\%c", c);
    else if (c < 0x20 || c >= 0x7F) std::snprintf(escaped, sizeof escaped, "\\%03o", c);
    else std::snprintf(escaped, sizeof escaped, "%c", c);
    out += escaped;
  }
  return out + "\"";
}

void EmitTextIds(const std::string& path, const std::vector<std::string>& names) {
  std::FILE* out = Create(path);
  std::fprintf(out, "// Made by the resource compiler from resources/catalogue.txt.\n#pragma once\n\n");
  std::fprintf(out, "// The catalogue's texts by position; the main dialog template follows the last text.\n");
  std::fprintf(out, "enum class TextId : int {");
  for (size_t i = 0; i < names.size(); i++) std::fprintf(out, "\n  %s = %zu,", names[i].c_str(), i);
  std::fprintf(out, "\n  MainDialogTemplate = %zu,\n};\n", names.size());
  std::fclose(out);
}

struct Resources {
  Bytes catalogue, passwordTemplate;
  std::vector<unsigned> offsets;
};

void EmitCatalogues(const std::string& path, const std::vector<Language>& languages, const std::vector<Resources>& made) {
  std::FILE* out = Create(path);
  std::fprintf(out, "// Made by the resource compiler from resources/ and po/.\n#include \"core/resources.h\"\n\nnamespace {\n");
  for (size_t i = 0; i < languages.size(); i++) {
    EmitArray(out, "Catalogue_" + languages[i].code, Deflated(made[i].catalogue));
    EmitArray(out, "PasswordTemplate_" + languages[i].code, Deflated(made[i].passwordTemplate));
  }
  std::fprintf(out, "}  // namespace\n\nconst CatalogueResource CatalogueResources[%zu] = {", languages.size());
  for (size_t i = 0; i < languages.size(); i++) {
    const std::string& code = languages[i].code;
    std::fprintf(out, "\n    {Catalogue_%s, sizeof Catalogue_%s, %zu, {", code.c_str(), code.c_str(), made[i].catalogue.size());
    for (size_t o = 0; o < made[i].offsets.size(); o++) std::fprintf(out, "%s%u", o ? ", " : "", made[i].offsets[o]);
    std::fprintf(out, "},\n     PasswordTemplate_%s, sizeof PasswordTemplate_%s, %zu},", code.c_str(), code.c_str(),
                 made[i].passwordTemplate.size());
  }
  std::fprintf(out, "\n};\n");
  std::fclose(out);
}

struct InterfaceTextSpec {
  std::string name;
  bool ansi;
};

// "Name ansi" or "Name host", one a line.
std::vector<InterfaceTextSpec> InterfaceTextSpecs(const std::string& path) {
  std::vector<InterfaceTextSpec> specs;
  for (const std::string& line : ContentLines(path)) {
    std::istringstream fields(line);
    std::string name, codePage;
    fields >> name >> codePage;
    if (codePage != "ansi" && codePage != "host") throw std::runtime_error("interface text " + name + ": ansi or host?");
    specs.push_back({name, codePage == "ansi"});
  }
  return specs;
}

void EmitInterfaceTexts(const std::string& folder, const std::vector<InterfaceTextSpec>& specs, std::vector<Language>& languages) {
  std::FILE* header = Create(folder + "/platform/interface_texts.h");
  std::fprintf(header,
               "// Made by the resource compiler from resources/interface_texts.txt and po/.\n#pragma once\n#include <cstddef>\n\n"
               "// The texts shown or written beside the catalogue, by name.\nenum class InterfaceText : int {");
  for (const InterfaceTextSpec& spec : specs) std::fprintf(header, "\n  %s,", spec.name.c_str());
  std::fprintf(header, "\n};\nconstexpr size_t InterfaceTextCount = %zu;\n\n", specs.size());
  std::fprintf(header, "// The languages of the texts, each by its code and its English name; the first is the default.\n");
  std::fprintf(header, "constexpr size_t InterfaceLanguageCount = %zu;\n", languages.size());
  std::string list;
  for (const Language& l : languages) list += (list.empty() ? "" : " ") + l.code;
  std::fprintf(header, "constexpr char InterfaceLanguageList[] = %s;\n", Literal(list).c_str());
  std::fprintf(header, "extern const char* const InterfaceLanguageCodes[InterfaceLanguageCount];\n");
  std::fprintf(header, "extern const char* const InterfaceLanguageNames[InterfaceLanguageCount];\n");
  std::fprintf(header, "// ansi texts in code page 1252, host texts in UTF-8.\n");
  std::fprintf(header, "extern const char* const InterfaceTexts[InterfaceLanguageCount][InterfaceTextCount];\n");
  std::fclose(header);

  std::FILE* out = Create(folder + "/interface_texts.cpp");
  std::fprintf(out, "// Made by the resource compiler from resources/interface_texts.txt and po/.\n");
  std::fprintf(out, "#include \"platform/interface_texts.h\"\n\nconst char* const InterfaceLanguageCodes[] = {");
  for (const Language& l : languages) std::fprintf(out, "%s, ", Literal(l.code).c_str());
  std::fprintf(out, "};\nconst char* const InterfaceLanguageNames[] = {");
  for (const Language& l : languages) std::fprintf(out, "%s, ", Literal(l.englishName).c_str());
  std::fprintf(out, "};\nconst char* const InterfaceTexts[InterfaceLanguageCount][InterfaceTextCount] = {");
  for (Language& l : languages) {
    std::fprintf(out, "\n    {");
    for (const InterfaceTextSpec& spec : specs) {
      const std::string& text = l.Text(spec.name);
      std::fprintf(out, "\n        %s,", Literal(spec.ansi ? Convert(text, "CP1252") : text).c_str());
    }
    std::fprintf(out, "\n    },");
  }
  std::fprintf(out, "\n};\n");
  std::fclose(out);
}

// Every text of a PO file is one that the resources ask for.
void CheckAllUsed(const Language& language) {
  for (const auto& text : language.texts)
    if (!language.used.count(text.first))
      throw std::runtime_error("po/" + language.code + ".po has the text \"" + text.first + "\", which nothing asks for");
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: resource_compiler RESOURCES OUTPUT_FOLDER PO_FILE...\n");
    return 2;
  }
  try {
    std::string resources = argv[1], output = argv[2];
    std::vector<Language> languages;
    for (int i = 3; i < argc; i++) languages.push_back(ReadPoFile(argv[i]));
    std::vector<Resources> made;
    std::vector<std::string> names;
    for (Language& language : languages) {
      Resources r;
      names.clear();
      r.catalogue = Catalogue(resources + "/catalogue.txt", language, r.offsets, names);
      if (r.offsets.size() != CatalogueTexts) throw std::runtime_error("the catalogue needs the texts of positions 0 to 36");
      r.offsets.push_back(static_cast<unsigned>(r.catalogue.size()));  // position 37: the main dialog template
      Bytes mainTemplate = DialogTemplate(resources, "main_dialog", language, MainTemplateBlock);
      r.catalogue.insert(r.catalogue.end(), mainTemplate.begin(), mainTemplate.end());
      r.passwordTemplate = DialogTemplate(resources, "password_dialog", language, PasswordTemplateBlock);
      made.push_back(r);
    }
    EmitInterfaceTexts(output, InterfaceTextSpecs(resources + "/interface_texts.txt"), languages);
    for (const Language& language : languages) CheckAllUsed(language);
    EmitCatalogues(output + "/resources.cpp", languages, made);
    EmitTextIds(output + "/text_ids.h", names);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "resource_compiler: %s\n", e.what());
    return 1;
  }
  return 0;
}
