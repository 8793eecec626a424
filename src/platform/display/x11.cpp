/*
 * Shows the dialogs as X11 windows, with libX11 and libXft loaded at run time instead of being
 * linked. Drawing goes into a pixmap for each surface; Flush only marks the surface, and the next
 * Look or Wait copies it to the screen before reading events. Input events become messages posted
 * to the active modal dialog or its controls, so their effect comes when the program takes its
 * messages. Loading, connecting and finding a font must all succeed in MakeX11Display before the
 * driver is built.
 */
#include "platform/display/x11.h"

// The platform's own headers first: X's macros (CurrentTime, ...) would garble them.
#include "platform/display/transcript.h"
#include "platform/keyboard.h"
#include "platform/language.h"
#include "platform/user/window_manager.h"

// X's Display type would hide the platform's Display(): here it is XDisplay.
#define Display XDisplay
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#undef Display
#include <dlfcn.h>
#include <sys/select.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

// A dialog's X window with the pixmap that holds its picture. The pixmap is what gets painted; the
// X window only receives copies, so an uncovered window can be restored without asking the program
// to paint again.
struct Surface {
  HWND window;
  Window xwindow;
  Pixmap pixmap;
  XftDraw* draw;
  int width, height;
  // The start values match no ordinary position, so the first Place moves the window.
  int left = -100000, top = -100000;  // where the X window was put last
  bool mapped = false;
  bool painted = false;  // painted since it was last copied to the screen
  // The caption last given to the X window, in ANSI as window->text is; Show compares the two to
  // notice a change.
  std::string title;
};

namespace {
// The functions of libX11 and libXft the display uses, looked up at start.
struct XLibrary {
  XDisplay* (*OpenDisplay)(const char*);
  int (*CloseDisplay)(XDisplay*);
  Window (*CreateSimpleWindow)(XDisplay*, Window, int, int, unsigned, unsigned, unsigned, unsigned long, unsigned long);
  int (*MapWindow)(XDisplay*, Window);
  int (*MoveWindow)(XDisplay*, Window, int, int);
  int (*DestroyWindow)(XDisplay*, Window);
  int (*SelectInput)(XDisplay*, Window, long);
  int (*NextEvent)(XDisplay*, XEvent*);
  int (*Pending)(XDisplay*);
  int (*StoreName)(XDisplay*, Window, const char*);
  int (*ChangeProperty)(XDisplay*, Window, Atom, Atom, int, int, const unsigned char*, int);
  int (*SetClassHint)(XDisplay*, Window, XClassHint*);
  char* (*GetDefault)(XDisplay*, const char*, const char*);
  int (*SetTransientForHint)(XDisplay*, Window, Window);
  void (*SetWMNormalHints)(XDisplay*, Window, XSizeHints*);
  GC (*CreateGC)(XDisplay*, Drawable, unsigned long, XGCValues*);
  int (*SetForeground)(XDisplay*, GC, unsigned long);
  int (*FillRectangle)(XDisplay*, Drawable, GC, int, int, unsigned, unsigned);
  int (*CopyArea)(XDisplay*, Drawable, Drawable, GC, int, int, unsigned, unsigned, int, int);
  Pixmap (*CreatePixmap)(XDisplay*, Drawable, unsigned, unsigned, unsigned);
  int (*FreePixmap)(XDisplay*, Pixmap);
  int (*Flush)(XDisplay*);
  int (*LookupString)(XKeyEvent*, char*, int, KeySym*, XComposeStatus*);
  int (*ConvertSelection)(XDisplay*, Atom, Atom, Atom, Window, Time);
  int (*GetWindowProperty)(XDisplay*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*,
                           unsigned char**);
  int (*Free)(void*);
  int (*RefreshKeyboardMapping)(XMappingEvent*);
  Bool (*CheckTypedWindowEvent)(XDisplay*, Window, int, XEvent*);
  Atom (*InternAtom)(XDisplay*, const char*, Bool);
  Status (*SetWMProtocols)(XDisplay*, Window, Atom*, int);
  Cursor (*CreateFontCursor)(XDisplay*, unsigned);
  int (*DefineCursor)(XDisplay*, Window, Cursor);
  XftFont* (*FontOpenName)(XDisplay*, int, const char*);
  void (*FontClose)(XDisplay*, XftFont*);
  int (*FreeGC)(XDisplay*, GC);
  void (*TextExtentsUtf8)(XDisplay*, XftFont*, const FcChar8*, int, XGlyphInfo*);
  XftDraw* (*DrawCreate)(XDisplay*, Drawable, Visual*, Colormap);
  void (*DrawDestroy)(XftDraw*);
  void (*DrawStringUtf8)(XftDraw*, const XftColor*, XftFont*, int, int, const FcChar8*, int);
  Bool (*ColorAllocValue)(XDisplay*, Visual*, Colormap, const XRenderColor*, XftColor*);
  Bool (*DrawSetClipRectangles)(XftDraw*, int, int, const XRectangle*, int);
};

// Function is deduced from the member passed in, so the pointer takes the type declared in
// XLibrary. Nothing checks that type against the library: a wrong declaration there compiles and
// fails only when called.
template <class Function>
bool Bind(void* library, const char* name, Function*& into) {
  into = reinterpret_cast<Function*>(dlsym(library, name));
  return into != nullptr;
}

bool LoadLibraries(XLibrary& x, std::string* why) {
  // The libraries stay loaded, since the pointers in x lead into them for as long as the display
  // is used.
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  void* xft = dlopen("libXft.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!x11 || !xft) {
    *why = InterfaceTextOf(InterfaceText::WhyNoX11Libraries);
    return false;
  }
  // The chain stops at the first function not found and leaves the pointers after it unset, so x
  // may be used only when this returns true.
  bool ok = Bind(x11, "XOpenDisplay", x.OpenDisplay) && Bind(x11, "XCloseDisplay", x.CloseDisplay) &&
            Bind(x11, "XCreateSimpleWindow", x.CreateSimpleWindow) && Bind(x11, "XMapWindow", x.MapWindow) &&
            Bind(x11, "XMoveWindow", x.MoveWindow) && Bind(x11, "XDestroyWindow", x.DestroyWindow) &&
            Bind(x11, "XSelectInput", x.SelectInput) && Bind(x11, "XNextEvent", x.NextEvent) &&
            Bind(x11, "XPending", x.Pending) && Bind(x11, "XStoreName", x.StoreName) &&
            Bind(x11, "XChangeProperty", x.ChangeProperty) && Bind(x11, "XSetClassHint", x.SetClassHint) &&
            Bind(x11, "XGetDefault", x.GetDefault) &&
            Bind(x11, "XSetTransientForHint", x.SetTransientForHint) && Bind(x11, "XSetWMNormalHints", x.SetWMNormalHints) &&
            Bind(x11, "XCreateGC", x.CreateGC) && Bind(x11, "XFreeGC", x.FreeGC) && Bind(x11, "XSetForeground", x.SetForeground) &&
            Bind(x11, "XFillRectangle", x.FillRectangle) && Bind(x11, "XCopyArea", x.CopyArea) &&
            Bind(x11, "XCreatePixmap", x.CreatePixmap) && Bind(x11, "XFreePixmap", x.FreePixmap) &&
            Bind(x11, "XFlush", x.Flush) && Bind(x11, "XLookupString", x.LookupString) &&
            Bind(x11, "XConvertSelection", x.ConvertSelection) && Bind(x11, "XGetWindowProperty", x.GetWindowProperty) &&
            Bind(x11, "XFree", x.Free) && Bind(x11, "XRefreshKeyboardMapping", x.RefreshKeyboardMapping) &&
            Bind(x11, "XCheckTypedWindowEvent", x.CheckTypedWindowEvent) &&
            Bind(x11, "XInternAtom", x.InternAtom) && Bind(x11, "XSetWMProtocols", x.SetWMProtocols) &&
            Bind(x11, "XCreateFontCursor", x.CreateFontCursor) && Bind(x11, "XDefineCursor", x.DefineCursor) &&
            Bind(xft, "XftFontOpenName", x.FontOpenName) && Bind(xft, "XftFontClose", x.FontClose) &&
            Bind(xft, "XftTextExtentsUtf8", x.TextExtentsUtf8) &&
            Bind(xft, "XftDrawCreate", x.DrawCreate) && Bind(xft, "XftDrawDestroy", x.DrawDestroy) &&
            Bind(xft, "XftDrawStringUtf8", x.DrawStringUtf8) && Bind(xft, "XftColorAllocValue", x.ColorAllocValue) &&
            Bind(xft, "XftDrawSetClipRectangles", x.DrawSetClipRectangles);
  if (!ok) *why = InterfaceTextOf(InterfaceText::WhyX11LacksFunction);
  return ok;
}

// What is drawn of an ANSI text: its controls shown, never acted on.
std::string DrawnText(const std::string& ansi) { return ReplaceControls(AnsiToHost(ansi)); }

// A COLORREF has red in its lowest byte, the pixel has it in the highest of three: RGB(255, 0, 0)
// is 0x0000FF and becomes 0xFF0000. This fits a visual with eight bits for each colour in that
// order.
unsigned long Pixel(COLORREF c) { return (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// The character of a key: Latin-1 key symbols are their own code, newer ones carry it above
// 0x1000000; the euro sign has one of its own.
uint32_t CharacterOf(KeySym symbol) {
  // Keys without a character, such as Shift or F1, fall through all three tests and give 0, which
  // Key takes as nothing to type.
  if ((symbol >= 0x20 && symbol <= 0x7E) || (symbol >= 0xA0 && symbol <= 0xFF)) return static_cast<uint32_t>(symbol);
  if (symbol >= 0x1000100 && symbol <= 0x110FFFF) return static_cast<uint32_t>(symbol - 0x1000000);
  if (symbol == XK_EuroSign) return 0x20AC;
  return 0;
}

// A UTF-8 text in Latin-1, as WM_NAME is read: what Latin-1 lacks becomes "?".
std::string Latin1Of(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); i++) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    // A byte below 0x80 gets length 0 and is copied as it is; so does a malformed byte, which the
    // test below tells apart by its value.
    size_t length = c >= 0x80 ? Utf8SequenceLength(reinterpret_cast<const unsigned char*>(utf8.data()) + i, utf8.size() - i) : 0;
    // Lead bytes up to C3 cover exactly U+0080 to U+00FF: C3 A9 gives 3 << 6 | 0x29, which is
    // 0xE9. A longer sequence becomes a single question mark, not one for each byte.
    if (length == 2 && c <= 0xC3) out += static_cast<char>((c & 0x1F) << 6 | (utf8[i + 1] & 0x3F));
    else out += length || c >= 0x80 ? '?' : static_cast<char>(c);
    if (length) i += length - 1;
  }
  return out;
}

// Dots per inch: Xft.dpi where the desktop sets it, else the screen's own size where that is
// far from the usual 96 (a high-density screen), else 96.
int ScreenDpi(const XLibrary& x, XDisplay* display, int screen) {
  // The string belongs to Xlib and is not freed here. Text that is no number gives 0, which is out
  // of range and leads on to the measured size.
  if (const char* setting = x.GetDefault(display, "Xft", "dpi")) {
    int dpi = std::atoi(setting);
    if (dpi >= 48 && dpi <= 480) return dpi;
  }
  int millimetres = DisplayHeightMM(display, screen);
  // Pixels times 25.4 over millimetres, in whole numbers: 2160 pixels on 340 mm give 161, which is
  // used, while 1080 on 300 mm give 91, which is not above 115 and so becomes 96. A screen that
  // reports no height counts as 96.
  int measured = millimetres > 0 ? static_cast<int>(DisplayHeight(display, screen) * 254L / (millimetres * 10L)) : 96;
  return measured > 96 * 6 / 5 && measured <= 480 ? measured : 96;
}

// Owns the connection and what is opened through it. Calls to Xlib and Xft functions go through
// x_, so a newly needed function must be added both to XLibrary and to LoadLibraries.
class X11Display : public DisplayDriver {
 public:
  X11Display(const XLibrary& x, XDisplay* display, const std::string& transcriptPath)
      : x_(x), display_(display), transcript_(transcriptPath) {
    // Set before the rest, because the dots per inch are worked out for this screen.
    screen_ = DefaultScreen(display_);
    deleteWindow_ = x_.InternAtom(display_, "WM_DELETE_WINDOW", False);
    dpi_ = ScreenDpi(x_, display_, screen_);
    arrow_ = x_.CreateFontCursor(display_, XC_left_ptr);
    watch_ = x_.CreateFontCursor(display_, XC_watch);
  }
  // What the client holds of the fonts and the context goes with them: the display is stopped
  // before a program after unpacking runs, and the process lives on.
  ~X11Display() override {
    for (const auto& font : fonts_) x_.FontClose(display_, font.second);
    if (gc_) x_.FreeGC(display_, gc_);
    // Last, because the fonts and the context are released through this connection.
    x_.CloseDisplay(display_);
  }

  bool ShowsWindows() const override { return true; }
  bool HoldsScreen() const override { return true; }
  int LogPixelsY() const override { return dpi_; }
  int ScreenWidth() const override { return DisplayWidth(display_, screen_); }
  int ScreenHeight() const override { return DisplayHeight(display_, screen_); }

  // The font name asked for is ignored: text is set in the Sans font of the given pixel height.
  // That height is returned with the metrics, and TextWidth and Text find the same font again by
  // it.
  FontMetrics Font(const std::string&, int height) const override {
    XftFont* font = FontOfSize(height);
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    XGlyphInfo extents;
    x_.TextExtentsUtf8(display_, font, reinterpret_cast<const FcChar8*>(letters), 52, &extents);
    // The average width of the 52 letters, rounded to the nearest pixel: a total of 338 gives (338
    // + 26) / 52 = 7, where plain division would give 6.
    return {(extents.xOff + 26) / 52, font->ascent + font->descent, height};
  }

  int TextWidth(const FontMetrics& font, const std::string& ansi) const override {
    // Measured in the form that Text draws, so the width stays right where a control character is
    // replaced.
    std::string utf8 = DrawnText(ansi);
    XGlyphInfo extents;
    x_.TextExtentsUtf8(display_, FontOfSize(font.size), reinterpret_cast<const FcChar8*>(utf8.data()),
                       static_cast<int>(utf8.size()), &extents);
    // The advance, not the width of the inked part, so spaces at the end count too.
    return extents.xOff;
  }

  Surface* CreateSurface(HWND window, int width, int height) override {
    Window root = RootWindow(display_, screen_);
    // The X server refuses a window or pixmap with a side of zero, so an empty dialog still gets
    // one pixel.
    unsigned w = std::max(width, 1), h = std::max(height, 1);
    Window xwindow = x_.CreateSimpleWindow(display_, root, window->rect.left, window->rect.top, w, h, 1, 0, Pixel(RGB(192, 192, 192)));
    Describe(window, xwindow);
    x_.SelectInput(display_, xwindow, ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask);
    // With this protocol the close button sends a ClientMessage, which Handle turns into WM_CLOSE;
    // without it a window manager may simply cut the connection.
    x_.SetWMProtocols(display_, xwindow, &deleteWindow_, 1);
    XSizeHints hints{};
    hints.flags = PMinSize | PMaxSize | PPosition;
    hints.x = window->rect.left;
    hints.y = window->rect.top;
    // Equal smallest and largest sizes ask the window manager not to let the user resize the
    // window; the pixmap has this one size for its whole life.
    hints.min_width = hints.max_width = static_cast<int>(w);
    hints.min_height = hints.max_height = static_cast<int>(h);
    x_.SetWMNormalHints(display_, xwindow, &hints);
    // The owner may have no surface yet, and then the window goes without the hint.
    if (window->owner && TopLevelOf(window->owner)->surface)
      x_.SetTransientForHint(display_, xwindow, TopLevelOf(window->owner)->surface->xwindow);
    // Of the same depth as the window, which it has from the root: XCopyArea works only between
    // drawables of equal depth.
    Pixmap pixmap = x_.CreatePixmap(display_, xwindow, w, h, DefaultDepth(display_, screen_));
    XftDraw* draw = x_.DrawCreate(display_, pixmap, DefaultVisual(display_, screen_), DefaultColormap(display_, screen_));
    // A context needs a drawable to be made from, so it waits for the first window; later windows
    // share it, having the same root and depth.
    if (!gc_) gc_ = x_.CreateGC(display_, xwindow, 0, nullptr);
    // Painted starts as true, so the next Show handles the new window even if nothing has been
    // flushed yet.
    auto* s = new Surface{window, xwindow, pixmap, draw, static_cast<int>(w), static_cast<int>(h), -100000, -100000, false, true, ""};
    surfaces_[xwindow] = s;
    return s;
  }

  void DestroySurface(Surface* s) override {
    // Out of the map first: events still queued for this window then find no surface and are
    // dropped.
    surfaces_.erase(s->xwindow);
    // The Xft drawing object refers to the pixmap, so it goes before it.
    x_.DrawDestroy(s->draw);
    x_.FreePixmap(display_, s->pixmap);
    x_.DestroyWindow(display_, s->xwindow);
    x_.Flush(display_);
    delete s;
  }

  void Fill(Surface* s, const RECT& r, COLORREF colour) override {
    // The sizes are unsigned for X, so a rectangle turned inside out would become a huge one.
    if (r.right <= r.left || r.bottom <= r.top) return;
    x_.SetForeground(display_, gc_, Pixel(colour));
    x_.FillRectangle(display_, s->pixmap, gc_, r.left, r.top, r.right - r.left, r.bottom - r.top);
  }

  void Frame(Surface* s, const RECT& r, COLORREF colour, const RECT& clip) override {
    // Fill does not clip, so the edges must already be cut to the clip when they come back from
    // FrameEdges.
    for (const RECT& edge : FrameEdges(r, clip)) Fill(s, edge, colour);
  }

  void Text(Surface* s, const FontMetrics& font, int x, int y, const std::string& ansi, COLORREF colour, const RECT& clip) override {
    if (clip.right <= clip.left || clip.bottom <= clip.top) return;
    XRectangle area{clip.left, clip.top, static_cast<unsigned short>(clip.right - clip.left),
                    static_cast<unsigned short>(clip.bottom - clip.top)};
    // The drawing object keeps its clip between calls, so it is set anew for each text.
    x_.DrawSetClipRectangles(s->draw, 0, 0, &area, 1);
    XftFont* f = FontOfSize(font.size);
    std::string utf8 = DrawnText(ansi);
    // The caller's y is the top of the line but Xft draws from the baseline, hence the ascent.
    x_.DrawStringUtf8(s->draw, &Colour(colour), f, x, y + f->ascent, reinterpret_cast<const FcChar8*>(utf8.data()),
                      static_cast<int>(utf8.size()));
  }

  // Paintings are copied to the screen when the program next looks at its input.
  void Flush(Surface* s) override { s->painted = true; }

  void SetCursorShape(bool wait) override {
    // Changes only the windows that exist now; one created later starts with the cursor it
    // inherits.
    for (auto& entry : surfaces_) x_.DefineCursor(display_, entry.first, wait ? watch_ : arrow_);
    x_.Flush(display_);
  }

  // Handles what has already arrived and returns without waiting.
  void Look() override {
    ReleaseShift();
    Show();
    while (x_.Pending(display_)) Handle();
  }

  void Wait(HWND, long millisecondsToTimer) override {
    ReleaseShift();
    Show();
    // Events that Xlib has already read lie in its own queue, where select cannot see them, so
    // waiting on the socket without this test could sleep over a waiting key. XPending also sends
    // the requests still buffered.
    if (!x_.Pending(display_)) {
      int fd = ConnectionNumber(display_);
      fd_set ready;
      FD_ZERO(&ready);
      FD_SET(fd, &ready);
      // Seconds and microseconds: 1500 ms become 1 and 500000. For a negative time the value goes
      // unused, as select is then given no limit.
      timeval limit{millisecondsToTimer / 1000, static_cast<suseconds_t>((millisecondsToTimer % 1000) * 1000)};
      select(fd + 1, &ready, nullptr, nullptr, millisecondsToTimer < 0 ? nullptr : &limit);
    }
    while (x_.Pending(display_)) Handle();
  }

  void Note(const std::string& utf8Line) override { transcript_.Line(utf8Line); }

 private:
  void Copy(Surface* s) {
    // Place comes first because it may map the window, and nothing is copied to one that is not
    // mapped. A copy made right after mapping can come too early to be seen; the Expose event that
    // follows brings it again.
    Place(s);
    if (s->mapped) x_.CopyArea(display_, s->pixmap, s->xwindow, gc_, 0, 0, s->width, s->height, 0, 0);
    s->painted = false;
  }

  void Show() {
    bool any = false;
    // Only a painting or a new caption brings a surface to Copy from here, so a changed position
    // or visibility takes effect together with one of these or with an Expose event.
    for (auto& entry : surfaces_)
      if (entry.second->painted || entry.second->window->text != entry.second->title) {
        Copy(entry.second);
        any = true;
      }
    if (any) x_.Flush(display_);
  }

  // What a window manager reads: the class, the kind of window (boxes and owned dialogs are
  // dialogs, kept above their owner).
  void Describe(HWND window, Window xwindow) {
    // XClassHint wants pointers to non-const characters, though XSetClassHint only reads them.
    XClassHint hint{const_cast<char*>("stowly-sfx"), const_cast<char*>("Stowly-sfx")};
    x_.SetClassHint(display_, xwindow, &hint);
    bool dialog = window->kind == WindowKind::MessageBox || window->owner;
    Atom type = x_.InternAtom(display_, dialog ? "_NET_WM_WINDOW_TYPE_DIALOG" : "_NET_WM_WINDOW_TYPE_NORMAL", False);
    // Format 32 means an array of long to Xlib, whatever the size of a long, and an Atom is an
    // unsigned long, so its address can be passed as it is.
    x_.ChangeProperty(display_, xwindow, x_.InternAtom(display_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&type), 1);
  }

  // The title is set twice: WM_NAME in Latin-1 for window managers that know only that, and
  // _NET_WM_NAME with the full UTF-8 text for the others.
  void SetTitle(Surface* s) {
    std::string utf8 = DrawnText(s->title);
    x_.StoreName(display_, s->xwindow, Latin1Of(utf8).c_str());
    x_.ChangeProperty(display_, s->xwindow, x_.InternAtom(display_, "_NET_WM_NAME", False), x_.InternAtom(display_, "UTF8_STRING", False),
                      8, PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
  }

  XftFont* FontOfSize(int height) const {
    auto found = fonts_.find(height);
    if (found != fonts_.end()) return found->second;
    // A height of zero or less gets 11 pixels, the size MakeX11Display has tried. The cache still
    // files the font under the height asked for.
    std::string name = "Sans:pixelsize=" + std::to_string(height > 0 ? height : 11);
    return fonts_[height] = x_.FontOpenName(display_, screen_, name.c_str());
  }

  const XftColor& Colour(COLORREF c) {
    auto found = colours_.find(c);
    if (found != colours_.end()) return found->second;
    // Times 257 spreads eight bits over sixteen with both ends exact: 0 stays 0, 255 becomes 65535
    // and 192 becomes 49344.
    XRenderColor value{static_cast<unsigned short>((c & 0xFF) * 257), static_cast<unsigned short>(((c >> 8) & 0xFF) * 257),
                       static_cast<unsigned short>(((c >> 16) & 0xFF) * 257), 0xFFFF};
    // A map does not move its entries when it grows, so the reference returned stays good while
    // other colours are added.
    XftColor& colour = colours_[c];
    x_.ColorAllocValue(display_, DefaultVisual(display_, screen_), DefaultColormap(display_, screen_), &value, &colour);
    return colour;
  }

  // Keeps the X window where USER put the dialog, under its caption, and shows it once USER does.
  void Place(Surface* s) {
    // Title and position are settled before the window is mapped, so that it does not first appear
    // without them.
    HWND w = s->window;
    if (w->text != s->title) {
      s->title = w->text;
      SetTitle(s);
    }
    if (w->rect.left != s->left || w->rect.top != s->top) {
      s->left = w->rect.left;
      s->top = w->rect.top;
      x_.MoveWindow(display_, s->xwindow, s->left, s->top);
    }
    if (w->visible && !s->mapped) {
      x_.MapWindow(display_, s->xwindow);
      s->mapped = true;
    }
  }

  // A shifted key leaves the shift state on, since its message is only posted and is read after
  // Key has returned. Look and Wait end it here before they read new events. The flag keeps them
  // from clearing a state this driver did not set.
  void ReleaseShift() {
    if (shiftHeld_) SetShiftState(false);
    shiftHeld_ = false;
  }

  // The dialog an input event is meant for, or null when the event is to be dropped: its X window
  // is already gone, belongs to a dialog that is not the active one, or no dialog is active.
  HWND TargetOf(Window xwindow) {
    auto found = surfaces_.find(xwindow);
    HWND active = ActiveModalWindow();
    if (found == surfaces_.end() || found->second->window != active) return nullptr;  // modal: only the active one
    return active;
  }

  void Handle() {
    XEvent e;
    // Blocks when no event is queued, so callers ask Pending first.
    x_.NextEvent(display_, &e);
    switch (e.type) {
      case Expose:
        // Not limited to the active dialog: one waiting behind it must be restored as well. The
        // whole picture is copied, whichever part was uncovered.
        if (auto found = surfaces_.find(e.xexpose.window); found != surfaces_.end()) {
          Copy(found->second);
          x_.Flush(display_);
        }
        return;
      case KeyPress: return Key(e.xkey);
      case ButtonPress: return Press(e.xbutton);
      case ButtonRelease:
        // The release goes to the control the button went down on, even when the pointer has left
        // it, so that a control waiting for the release gets it. IsWindow guards against one
        // destroyed in between.
        if (e.xbutton.button == Button1 && IsWindow(pressed_) && TargetOf(e.xbutton.window))
          PostMessage(pressed_, WM_LBUTTONUP, 0, PointIn(pressed_, e.xbutton.x, e.xbutton.y));
        pressed_ = nullptr;
        return;
      case MotionNotify:
        if (HWND dialog = TargetOf(e.xmotion.window)) {
          // While the first button is held, the control it went down on has the mouse.
          bool held = (e.xmotion.state & Button1Mask) && IsWindow(pressed_);
          // So a drag that leaves the control still reaches it, with coordinates that may lie
          // outside or be negative.
          HWND target = held ? pressed_ : ChildAtPoint(dialog, e.xmotion.x, e.xmotion.y);
          PostMessage(target, WM_MOUSEMOVE, held ? MK_LBUTTON : 0, PointIn(target, e.xmotion.x, e.xmotion.y));
        }
        return;
      case SelectionNotify: return Paste(e.xselection);
      case MappingNotify:  // another keyboard layout: keys are read with the new one
        x_.RefreshKeyboardMapping(&e.xmapping);
        return;
      case ClientMessage:
        // The first data item names the protocol; other client messages are ignored.
        if (static_cast<Atom>(e.xclient.data.l[0]) == deleteWindow_)
          if (HWND dialog = TargetOf(e.xclient.window)) PostMessage(dialog, WM_CLOSE, 0, 0);
        return;
      default: return;
    }
  }

  // A point of a dialog's client area in the coordinates of one of its windows.
  static LPARAM PointIn(HWND window, int x, int y) {
    // Takes off the position of each window up to the dialog, whose own place on the screen is
    // left out as the point is already relative to it. For a control at 10, 20 the point 15, 26
    // becomes 5, 6.
    for (HWND w = window; w && w->parent; w = w->parent) {
      x -= w->rect.left;
      y -= w->rect.top;
    }
    // Negative values keep their low 16 bits, so -3 is stored as 0xFFFD and reads as -3 again when
    // taken as signed.
    return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
  }

  // The first button presses a control; the middle one pastes the primary selection into an
  // edit field, where it is clicked.
  void Press(const XButtonEvent& button) {
    HWND dialog = TargetOf(button.window);
    if (!dialog) return;
    HWND target = ChildAtPoint(dialog, button.x, button.y);
    LPARAM point = PointIn(target, button.x, button.y);
    if (button.button == Button1) {
      // Remembered for the motion and release events that follow.
      pressed_ = target;
      PostMessage(target, ButtonDownMessage(target, point), 0, point);
    } else if (button.button == Button2 && target->kind == WindowKind::Edit) {
      // The click is posted before the text is asked for, so the field has placed its caret by the
      // time it reads the pasted characters.
      PostMessage(target, WM_LBUTTONDOWN, 0, point);
      PostMessage(target, WM_LBUTTONUP, 0, point);
      RequestPaste(target, button.window, XA_PRIMARY, button.time);
    }
  }

  // The selection's text arrives before any key typed after the request is read, as a paste
  // is at once where the dialogs come from; an owner that does not answer within a second
  // pastes nothing.
  void RequestPaste(HWND into, Window xwindow, Atom selection, Time time) {
    pasteInto_ = into;
    // Asks the selection's owner to store its text as UTF-8 in a property of this window and to
    // answer with SelectionNotify. The time is that of the user's act, by which the owner can tell
    // whether the request is for its selection.
    x_.ConvertSelection(display_, selection, x_.InternAtom(display_, "UTF8_STRING", False),
                        x_.InternAtom(display_, "STOWLY_PASTE", False), xwindow, time);
    x_.Flush(display_);
    XEvent answer;
    for (int waited = 0; waited < 1000; waited += 10) {
      // Takes only this answer out of the queue; keys and other events stay there in their order
      // for Handle, and so come after the pasted text.
      if (x_.CheckTypedWindowEvent(display_, xwindow, SelectionNotify, &answer)) return Paste(answer.xselection);
      int fd = ConnectionNumber(display_);
      fd_set ready;
      FD_ZERO(&ready);
      FD_SET(fd, &ready);
      timeval limit{0, 10000};
      select(fd + 1, &ready, nullptr, nullptr, &limit);
    }
  }

  // The text of a selection, typed into the edit field it was asked for; line ends and other
  // control characters are left out, as a one-line field cannot hold them.
  void Paste(const XSelectionEvent& event) {
    // Cleared before any check, so a request is answered at most once, even when the answer turns
    // out to be of no use.
    HWND into = std::exchange(pasteInto_, nullptr);
    // A property of None is the owner's refusal. The field may have gone or another dialog become
    // active since the request, so both are tested again; Ctrl+V relies on the last test too, as
    // it asks without looking at the kind of window.
    if (!TargetOf(event.requestor) || event.property == None || !IsWindow(into) || into->kind != WindowKind::Edit) return;
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    // The length counts units of 32 bits, so at most 16384 bytes are taken. True has the property
    // deleted once it has been read to its end.
    if (x_.GetWindowProperty(display_, event.requestor, event.property, 0, 4096, True, AnyPropertyType, &type, &format, &count,
                             &remaining, &data) != Success || !data)
      return;
    // Only format 8 is a string of bytes; anything else counts as empty text. The copy allows
    // Xlib's buffer to be freed before the characters are posted.
    std::string text(reinterpret_cast<char*>(data), format == 8 ? count : 0);
    x_.Free(data);
    // One message for each byte, not each character: an e with an acute accent goes as C3 and then
    // A9. Bytes from 0x80 up pass the test, so such sequences stay whole.
    for (unsigned char c : text)
      if (c >= 0x20 && c != 0x7F) PostMessage(into, WM_CHAR, c, 0);
  }

  void Key(XKeyEvent& key) {
    HWND dialog = TargetOf(key.window);
    if (!dialog) return;
    // Without a focused control the dialog itself gets the key.
    HWND target = dialog->focus ? dialog->focus : dialog;
    char text[8];
    KeySym symbol;
    // The symbol already takes Shift into account, so a and A arrive as different symbols. The
    // text buffer is filled but not used.
    x_.LookupString(&key, text, sizeof text, &symbol, nullptr);
    if (key.state & ShiftMask) {
      SetShiftState(true);
      shiftHeld_ = true;
    }
    // Shift+Tab commonly arrives as XK_ISO_Left_Tab, so both symbols give VK_TAB and the shift
    // state set above tells the direction.
    static const std::pair<KeySym, WPARAM> keys[] = {
        {XK_Tab, VK_TAB},       {XK_ISO_Left_Tab, VK_TAB}, {XK_Return, VK_RETURN}, {XK_KP_Enter, VK_RETURN},
        {XK_Escape, VK_ESCAPE}, {XK_BackSpace, VK_BACK},   {XK_Delete, VK_DELETE}, {XK_Left, VK_LEFT},
        {XK_Right, VK_RIGHT},   {XK_Up, VK_UP},            {XK_Down, VK_DOWN},     {XK_Home, VK_HOME},
        {XK_End, VK_END},       {XK_space, VK_SPACE}};
    // Searched before Ctrl and Alt are looked at, so these keys post the same message with or
    // without them.
    for (const auto& k : keys)
      if (symbol == k.first) return void(PostMessage(target, WM_KEYDOWN, k.second, 0));
    if ((key.state & ControlMask) && (symbol == XK_v || symbol == XK_V)) return RequestPaste(target, key.window, Clipboard(), key.time);
    // Ctrl+A is its control character, as a terminal sends it: an edit field selects all.
    if ((key.state & ControlMask) && (symbol == XK_a || symbol == XK_A)) return void(PostMessage(target, WM_CHAR, 0x01, 0));
    uint32_t character = CharacterOf(symbol);
    // Ctrl with any key not handled above types nothing.
    if (character == 0 || (key.state & ControlMask)) return;
    bool alt = key.state & Mod1Mask;
    if (character < 0x80 && isalpha(static_cast<int>(character))) {
      // A letter is posted as its virtual key, which is the capital: both a and A give 0x41, and
      // the shift state tells them apart. No WM_CHAR goes with it.
      PostMessage(target, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(toupper(static_cast<int>(character))), 0);
      return;
    }
    // Alt with any other letter of the code page is a mnemonic too.
    std::string ansi = UnicodeToAnsi(character);
    if (alt) {
      // A mnemonic is a single byte of the code page; a character that does not come out as one is
      // ignored.
      if (ansi.size() == 1) PostMessage(target, WM_SYSCHAR, static_cast<unsigned char>(ansi[0]), 0);
      return;
    }
    // Any other character: a key press, then the character as UTF-8, which ANSI texts carry.
    std::string utf8 = AnsiToHost(ansi);
    // The key code 0 stands for no particular key; the text itself follows in the WM_CHAR
    // messages, a byte in each.
    PostMessage(target, WM_KEYDOWN, 0, 0);
    for (unsigned char c : utf8) PostMessage(target, WM_CHAR, c, 0);
  }

  Atom Clipboard() { return x_.InternAtom(display_, "CLIPBOARD", False); }

  // A copy, as the table filled in MakeX11Display ends with that function.
  XLibrary x_;
  XDisplay* display_;
  Transcript transcript_;
  int screen_;
  int dpi_;
  Atom deleteWindow_;
  Cursor arrow_, watch_;
  GC gc_ = nullptr;
  // Mutable, because measuring is const but may be the first to need a font.
  mutable std::map<int, XftFont*> fonts_;
  std::map<COLORREF, XftColor> colours_;
  // Finds the surface for the X window an event names; CreateSurface adds the entry and
  // DestroySurface removes it.
  std::map<Window, Surface*> surfaces_;
  bool shiftHeld_ = false;
  HWND pressed_ = nullptr;    // the control the first button went down on
  HWND pasteInto_ = nullptr;  // the edit field a selection was asked for
};
}  // namespace

std::unique_ptr<DisplayDriver> MakeX11Display(const std::string& transcriptPath, std::string* why) {
  XLibrary x;
  if (!LoadLibraries(x, why)) return nullptr;
  // A null name makes Xlib take the server from the DISPLAY environment variable.
  XDisplay* display = x.OpenDisplay(nullptr);
  if (!display) {
    *why = InterfaceTextOf(InterfaceText::WhyNoXServer);
    return nullptr;
  }
  // Tried once here, so that a machine without a usable font is turned down with a reason before
  // any dialog is laid out.
  XftFont* probe = x.FontOpenName(display, DefaultScreen(display), "Sans:pixelsize=11");
  if (!probe) {
    x.CloseDisplay(display);
    *why = InterfaceTextOf(InterfaceText::WhyNoFont);
    return nullptr;
  }
  x.FontClose(display, probe);
  // From here the driver owns the connection and closes it when destroyed; the failing path above
  // closes it itself.
  return std::make_unique<X11Display>(x, display, transcriptPath);
}
