/*
 * Gives a test a scripted display and builds dialog templates for it to show. HeadlessSession
 * writes the script into its scratch folder, installs a display that uses it, and reads back the
 * transcript file on request. TemplateBuilder collects the fixed part and the items in separate
 * buffers, because the item count sits in front of both and is known only when Bytes joins them.
 */
#include "support/headless_session.h"

#include <cstring>
#include <fstream>

#include "platform/display/headless.h"
#include "platform/user/window_manager.h"

HeadlessSession::HeadlessSession(const std::string& script) {
  WriteFile(folder_.Path("script"), Bytes(script.begin(), script.end()));
  SetDisplayForTests(MakeHeadlessDisplay(folder_.Path("script"), folder_.Path("transcript")));
  SetShiftState(false);
}

// The display is uninstalled before folder_ is destroyed, since members go after the destructor
// body.
HeadlessSession::~HeadlessSession() { SetDisplayForTests(nullptr); }

std::vector<std::string> HeadlessSession::Transcript() const {
  // The file is read afresh on each call, so later calls see new lines; a file that cannot be
  // opened gives an empty list.
  std::ifstream in(folder_.Path("transcript"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> HeadlessSession::Lines(const std::string& prefix) const {
  std::vector<std::string> matching;
  for (const std::string& line : Transcript())
    if (line.rfind(prefix, 0) == 0) matching.push_back(line);
  return matching;
}

TemplateBuilder::TemplateBuilder(DWORD style, int x, int y, int cx, int cy, const std::string& caption, int points,
                                 const std::string& face) {
  Dword(style);
  header_.push_back(0);  // the item count, filled in by Bytes()
  Word(static_cast<WORD>(x));
  Word(static_cast<WORD>(y));
  Word(static_cast<WORD>(cx));
  Word(static_cast<WORD>(cy));
  String("");
  String("");
  String(caption);
  // 0x40 is DS_SETFONT; the point size and face belong in the template only when it is set.
  if (style & 0x40) {
    Word(static_cast<WORD>(points));
    String(face);
  }
}

void TemplateBuilder::Word(WORD w) {
  // count_ picks the buffer: until the first item starts, everything goes to the header.
  std::vector<BYTE>& out = count_ ? items_ : header_;
  out.push_back(static_cast<BYTE>(w));
  out.push_back(static_cast<BYTE>(w >> 8));
}
void TemplateBuilder::Dword(DWORD d) {
  Word(static_cast<WORD>(d));
  Word(static_cast<WORD>(d >> 16));
}
void TemplateBuilder::String(const std::string& s) {
  std::vector<BYTE>& out = count_ ? items_ : header_;
  out.insert(out.end(), s.begin(), s.end());
  out.push_back(0);
}

void TemplateBuilder::ItemHeader(int x, int y, int cx, int cy, WORD id, DWORD style) {
  // Must come first, or the first item's fields would land in header_.
  count_++;
  for (int v : {x, y, cx, cy}) Word(static_cast<WORD>(v));
  Word(id);
  Dword(style);
}

TemplateBuilder& TemplateBuilder::Item(int x, int y, int cx, int cy, WORD id, DWORD style, BYTE classCode,
                                       const std::string& text) {
  ItemHeader(x, y, cx, cy, id, style);
  items_.push_back(classCode);
  String(text);
  // Zero bytes of creation data follow the item.
  items_.push_back(0);
  return *this;
}

TemplateBuilder& TemplateBuilder::Item(int x, int y, int cx, int cy, WORD id, DWORD style, const std::string& className,
                                       const std::string& text) {
  ItemHeader(x, y, cx, cy, id, style);
  String(className);
  String(text);
  items_.push_back(0);
  return *this;
}

std::vector<BYTE> TemplateBuilder::Bytes() const {
  std::vector<BYTE> all = header_;
  // The count follows the 4-byte style, hence index 4, and has one byte, so 255 items is the
  // limit. Patching the copy leaves the builder open for more items.
  all[4] = static_cast<BYTE>(count_);
  all.insert(all.end(), items_.begin(), items_.end());
  return all;
}

// The returned handle is the caller's to free.
HGLOBAL TemplateBuilder::Global() const {
  std::vector<BYTE> bytes = Bytes();
  HGLOBAL block = GlobalAlloc(GMEM_ZEROINIT, static_cast<DWORD>(bytes.size()));
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  return block;
}
