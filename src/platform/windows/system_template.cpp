#include "platform/windows/system_template.h"

#include "platform/keyboard.h"
#include "platform/user.h"
#include "platform/windows/utf16.h"

namespace {
// With DS_SETFONT and the face "MS Shell Dlg": the system's dialog font (DS_SHELLFONT), "MS Shell
// Dlg 2", TrueType and scalable (Tahoma on Windows 10 and 11).
constexpr DWORD DsFixedSys = 0x08;

class Writer {
 public:
  void Word(uint16_t w) {
    bytes_.push_back(static_cast<uint8_t>(w));
    bytes_.push_back(static_cast<uint8_t>(w >> 8));
  }
  void Dword(uint32_t d) {
    Word(static_cast<uint16_t>(d));
    Word(static_cast<uint16_t>(d >> 16));
  }
  void Byte(uint8_t b) { bytes_.push_back(b); }
  void Text(const std::wstring& text) {
    for (wchar_t c : text) Word(static_cast<uint16_t>(c));
    Word(0);
  }
  void AlignToDword() {
    while (bytes_.size() % 4) bytes_.push_back(0);
  }
  std::vector<uint8_t> Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

std::wstring Wide(const std::string& ansi) { return Utf16Of(AnsiToHost(ansi)); }

// The predefined classes by their ordinals, as the Win16 template had them.
uint16_t Ordinal(const std::string& className) {
  static const char* const classes[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
  for (uint16_t i = 0; i < 6; i++)
    if (className == classes[i]) return static_cast<uint16_t>(0x80 + i);
  return 0;
}

void Item(Writer& w, const DialogItem& item) {
  w.AlignToDword();
  w.Dword(0);  // help id
  w.Dword(0);  // extended style
  w.Dword(item.style);
  for (int value : {item.x, item.y, item.cx, item.cy}) w.Word(static_cast<uint16_t>(value));
  w.Dword(item.id);
  if (uint16_t ordinal = Ordinal(item.className)) {
    w.Word(0xFFFF);
    w.Word(ordinal);
  } else {
    w.Text(Utf16Of(item.className));
  }
  w.Text(Wide(item.text));
  w.Word(0);  // no creation data
}
}  // namespace

std::vector<uint8_t> SystemTemplate(const DialogTemplate& t) {
  Writer w;
  w.Word(1);       // version
  w.Word(0xFFFF);  // the extended form
  w.Dword(0);      // help id
  w.Dword(0);      // extended style
  w.Dword(t.style | DS_SETFONT | DsFixedSys);
  w.Word(static_cast<uint16_t>(t.items.size()));
  for (int value : {t.x, t.y, t.cx, t.cy}) w.Word(static_cast<uint16_t>(value));
  w.Word(0);  // no menu
  w.Word(0);  // the dialog class
  w.Text(Wide(t.caption));
  w.Word(static_cast<uint16_t>(t.pointSize > 0 ? t.pointSize : 8));
  w.Word(400);  // weight
  w.Byte(0);    // not italic
  w.Byte(1);    // DEFAULT_CHARSET
  w.Text(L"MS Shell Dlg");
  for (const DialogItem& item : t.items) Item(w, item);
  return w.Bytes();
}
