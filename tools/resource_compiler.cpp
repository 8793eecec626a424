// Build-time tool: turns the catalogue texts and the two dialog templates of resources/ into
// the stub's blobs (texts in code page 850, templates in the Win16 format and code page 1252,
// each deflated raw with zlib at its best level) and the catalogue's offsets, as C++ source,
// and the texts' names into one enumeration, as a header.
#include <iconv.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
using Bytes = std::vector<unsigned char>;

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

std::vector<std::string> ContentLines(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

// "NN Name text": the text runs to the end of the line, trailing blanks included.
Bytes Catalogue(const std::string& path, std::vector<unsigned>& offsets, std::vector<std::string>& names) {
  Bytes texts;
  for (const std::string& line : ContentLines(path)) {
    size_t space = line.find(' ');
    unsigned position = static_cast<unsigned>(std::stoul(line.substr(0, space)));
    if (position != offsets.size()) throw std::runtime_error("catalogue positions out of order at " + line);
    if (space == std::string::npos) throw std::runtime_error("catalogue text without a name at " + line);
    size_t nameEnd = line.find(' ', space + 1);
    names.push_back(line.substr(space + 1, nameEnd == std::string::npos ? std::string::npos : nameEnd - space - 1));
    offsets.push_back(static_cast<unsigned>(texts.size()));
    std::string text = nameEnd == std::string::npos ? "" : Convert(Unescaped(line.substr(nameEnd + 1)), "CP850");
    texts.insert(texts.end(), text.begin(), text.end());
    texts.push_back(0);
  }
  return texts;
}

// A quoted text in the readable template form.
std::string Quoted(std::istream& in) {
  std::string text;
  in >> std::ws;
  if (in.get() != '"') throw std::runtime_error("a text in quotation marks was expected");
  for (int c; (c = in.get()) != '"';) {
    if (c == EOF) throw std::runtime_error("unterminated text");
    text += static_cast<char>(c);
  }
  return Convert(Unescaped(text), "CP1252");
}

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

int ClassCode(const std::string& name) {
  const char* names[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
  for (int i = 0; i < 6; i++)
    if (name == names[i]) return 0x80 + i;
  return 0;
}

Bytes DialogTemplate(const std::string& path) {
  std::vector<std::string> lines = ContentLines(path);
  std::istringstream head(lines.at(0));
  std::string keyword;
  unsigned long style;
  unsigned x, y, cx, cy, points;
  head >> keyword >> std::hex >> style >> std::dec >> x >> y >> cx >> cy;
  std::string caption = Quoted(head);
  head >> points;
  std::string face = Quoted(head);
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
    std::string text = Quoted(item);
    for (unsigned v : {x, y, cx, cy, id}) Word(b, v);
    Dword(b, itemStyle);
    if (int code = ClassCode(className)) b.push_back(static_cast<unsigned char>(code));
    else String(b, className);
    String(b, text);
    b.push_back(0);
  }
  return b;
}

Bytes Deflated(const Bytes& data) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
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

void EmitArray(std::FILE* out, const char* name, const Bytes& bytes) {
  std::fprintf(out, "const uint8_t %s[%zu] = {", name, bytes.size());
  for (size_t i = 0; i < bytes.size(); i++) std::fprintf(out, "%s%u", i == 0 ? "\n    " : i % 24 ? "," : ",\n    ", bytes[i]);
  std::fprintf(out, "};\n");
}

void EmitTextIds(const char* path, const std::vector<std::string>& names) {
  std::FILE* out = std::fopen(path, "w");
  if (!out) throw std::runtime_error(std::string("cannot write ") + path);
  std::fprintf(out, "// Made by the resource compiler from resources/catalogue.txt.\n#pragma once\n\n");
  std::fprintf(out, "// The catalogue's texts by position; the main dialog template follows the last text.\n");
  std::fprintf(out, "enum class TextId : int {");
  for (size_t i = 0; i < names.size(); i++) std::fprintf(out, "\n  %s = %zu,", names[i].c_str(), i);
  std::fprintf(out, "\n  MainDialogTemplate = %zu,\n};\n", names.size());
  std::fclose(out);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: resource_compiler CATALOGUE MAIN_DIALOG PASSWORD_DIALOG OUTPUT.cpp TEXT_IDS.h\n");
    return 2;
  }
  try {
    std::vector<unsigned> offsets;
    std::vector<std::string> names;
    Bytes catalogue = Catalogue(argv[1], offsets, names);
    if (offsets.size() != 37) throw std::runtime_error("the catalogue needs the texts of positions 0 to 36");
    offsets.push_back(static_cast<unsigned>(catalogue.size()));  // position 37: the main dialog template
    Bytes mainTemplate = DialogTemplate(argv[2]);
    catalogue.insert(catalogue.end(), mainTemplate.begin(), mainTemplate.end());
    Bytes passwordTemplate = DialogTemplate(argv[3]);
    std::FILE* out = std::fopen(argv[4], "w");
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[4]);
    std::fprintf(out, "// Made by the resource compiler from resources/.\n#include \"core/resources.h\"\n\n");
    EmitArray(out, "CatalogueBlob", Deflated(catalogue));
    std::fprintf(out, "const uint16_t CatalogueBlobSize = sizeof CatalogueBlob;\n");
    std::fprintf(out, "const uint16_t CatalogueSize = %zu;\n", catalogue.size());
    std::fprintf(out, "const uint16_t CatalogueOffsets[38] = {");
    for (size_t i = 0; i < offsets.size(); i++) std::fprintf(out, "%s%u", i ? ", " : "", offsets[i]);
    std::fprintf(out, "};\n");
    EmitArray(out, "PasswordTemplateBlob", Deflated(passwordTemplate));
    std::fprintf(out, "const uint16_t PasswordTemplateBlobSize = sizeof PasswordTemplateBlob;\n");
    std::fprintf(out, "const uint16_t PasswordTemplateSize = %zu;\n", passwordTemplate.size());
    std::fclose(out);
    EmitTextIds(argv[5], names);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "resource_compiler: %s\n", e.what());
    return 1;
  }
  return 0;
}
