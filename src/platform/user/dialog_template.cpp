/*
 * Decodes a packed dialog template from memory into a DialogTemplate, field by field in stored
 * order. A bounds-checked reader holds the position, and its failure flag sticks, so
 * ParseDialogTemplate can read on and ask once at the end whether everything was there.
 */
#include "platform/user/dialog_template.h"

#include "platform/user.h"

namespace {
class Reader {
 public:
  Reader(const BYTE* bytes, size_t size) : bytes_(bytes), size_(size) {}
  bool ok() const { return ok_; }
  BYTE Byte() {
    if (at_ + 1 > size_) return Fail();
    return bytes_[at_++];
  }
  WORD Word() {
    // Two statements fix the order of the reads, as the operands of | have none: bytes 34 12 give
    // 0x1234.
    BYTE low = Byte();
    return static_cast<WORD>(low | Byte() << 8);
  }
  DWORD Dword() {
    WORD low = Word();
    return low | static_cast<DWORD>(Word()) << 16;
  }
  std::string String() {
    std::string s;
    for (BYTE c; ok_ && (c = Byte()) != 0;) s += static_cast<char>(c);
    return s;
  }
  void Skip(size_t n) {
    if (at_ + n > size_) Fail();
    else at_ += n;
  }
  BYTE Peek() const { return at_ < size_ ? bytes_[at_] : 0; }

 private:
  // Jumping to the end makes each later read of a byte fail too and Peek return 0.
  BYTE Fail() {
    ok_ = false;
    at_ = size_;
    return 0;
  }
  const BYTE* bytes_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
};

std::string PredefinedClass(BYTE code) {
  switch (code) {
    case 0x80: return "BUTTON";
    case 0x81: return "EDIT";
    case 0x82: return "STATIC";
    case 0x83: return "LISTBOX";
    case 0x84: return "SCROLLBAR";
    case 0x85: return "COMBOBOX";
    default: return "";
  }
}
}  // namespace

bool ParseDialogTemplate(const BYTE* bytes, size_t size, DialogTemplate& t) {
  Reader r(bytes, size);
  t.style = r.Dword();
  unsigned count = r.Byte();
  t.x = r.Word();
  t.y = r.Word();
  t.cx = r.Word();
  t.cy = r.Word();
  if (r.Peek() == 0xFF) r.Skip(3);
  else r.String();  // menu
  r.String();       // class
  t.caption = r.String();
  if (t.style & DS_SETFONT) {
    t.pointSize = r.Word();
    t.fontFace = r.String();
  }
  for (unsigned i = 0; i < count && r.ok(); i++) {
    DialogItem item;
    item.x = r.Word();
    item.y = r.Word();
    item.cx = r.Word();
    item.cy = r.Word();
    item.id = r.Word();
    item.style = r.Dword();
    BYTE first = r.Peek();
    // A first byte with its high bit set is a class code, not text: 0x81 gives EDIT, and 0x86
    // fails the parse.
    if (first & 0x80) {
      item.className = PredefinedClass(r.Byte());
      if (item.className.empty()) return false;
    } else {
      item.className = r.String();
    }
    item.text = r.String();
    r.Skip(r.Byte());
    t.items.push_back(item);
  }
  return r.ok();
}
