/*
 * Supplies the display driver for when the system draws the windows itself. MakeSystemDisplay
 * checks for a visible desktop, calls RelaySystemMessages and returns a driver whose drawing
 * methods do nothing; what reaches the transcript comes through Note. SystemWindows tells whether
 * such a driver exists.
 */
#include "platform/windows/system_display.h"

#include "platform/display/transcript.h"
#include "platform/language.h"
#include "platform/windows/system/user_calls.h"

namespace {
// Set by the driver's constructor and cleared by its destructor. It is a flag and not a count, so
// it fits one driver at a time.
bool inUse;

// Drawing is the system's: this driver has only the transcript (STOWLY_TRANSCRIPT) of what the
// user saw, written from the calls that USER passes to the system.
class SystemDisplay : public DisplayDriver {
 public:
  explicit SystemDisplay(const std::string& transcriptPath) : transcript_(transcriptPath) { inUse = true; }
  ~SystemDisplay() override { inUse = false; }
  int LogPixelsY() const override { return 96; }
  int ScreenWidth() const override { return sys::Metric(0); }
  int ScreenHeight() const override { return sys::Metric(1); }
  // Estimates, not the system's measures: height 16 gives an average width of 8, so TextWidth
  // makes "Hello" 40.
  FontMetrics Font(const std::string&, int height) const override { return {height / 2, height, height}; }
  int TextWidth(const FontMetrics& font, const std::string& ansi) const override {
    return font.averageWidth * static_cast<int>(ansi.size());
  }
  // There is no surface, and the methods that take one ignore it.
  Surface* CreateSurface(HWND, int, int) override { return nullptr; }
  void DestroySurface(Surface*) override {}
  void Fill(Surface*, const RECT&, COLORREF) override {}
  void Frame(Surface*, const RECT&, COLORREF, const RECT&) override {}
  void Text(Surface*, const FontMetrics&, int, int, const std::string&, COLORREF, const RECT&) override {}
  void Flush(Surface*) override {}
  void SetCursorShape(bool) override {}
  void Look() override {}
  void Wait(HWND, long) override {}
  void Note(const std::string& utf8Line) override { transcript_.Line(utf8Line); }
  bool ShowsWindows() const override { return true; }

 private:
  Transcript transcript_;
};
}  // namespace

bool SystemWindows() { return inUse; }

std::unique_ptr<DisplayDriver> MakeSystemDisplay(const std::string& transcriptPath, std::string* why) {
  // On this path no driver is made, so `inUse` is unchanged.
  if (!sys::DesktopUsable()) {
    *why = InterfaceTextOf(InterfaceText::WhyNoVisibleDesktop);
    return nullptr;
  }
  RelaySystemMessages();
  return std::make_unique<SystemDisplay>(transcriptPath);
}
