// The one interface below USER and GDI: top-level surfaces, filling and text, input and time.
// A driver renders in its own units (pixels, character cells); USER and GDI work in device
// units that the driver defines through its font metrics.
#pragma once
#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "platform/gdi.h"

struct FontMetrics {
  int averageWidth;  // of the 52 letters, rounded
  int height;
  int size = 0;      // the character height asked for, by which a driver finds the font again
};

struct Surface;  // a driver's top-level drawing area

class DisplayDriver {
 public:
  virtual ~DisplayDriver() = default;
  virtual int LogPixelsY() const = 0;
  virtual int ScreenWidth() const = 0;
  virtual int ScreenHeight() const = 0;
  virtual FontMetrics Font(const std::string& face, int height) const = 0;
  virtual int TextWidth(const FontMetrics& font, const std::string& ansi) const = 0;

  virtual Surface* CreateSurface(HWND window, int width, int height) = 0;
  virtual void DestroySurface(Surface* surface) = 0;
  virtual void Fill(Surface* surface, const RECT& rect, COLORREF colour) = 0;
  // The edges of rect, one unit wide, within clip.
  virtual void Frame(Surface* surface, const RECT& rect, COLORREF colour, const RECT& clip) = 0;
  virtual void Text(Surface* surface, const FontMetrics& font, int x, int y, const std::string& ansi, COLORREF colour,
                    const RECT& clip) = 0;
  // The line under a mnemonic letter; displays of character cells underline the cells instead.
  virtual void Underline(Surface* surface, const RECT& rect, COLORREF colour) { Fill(surface, rect, colour); }
  virtual void Flush(Surface* surface) = 0;
  virtual void SetCursorShape(bool wait) = 0;

  // PeekMessage looked at the queue: deliver whatever input has arrived.
  virtual void Look() = 0;
  // A modal loop has nothing to do: wait for the user (posting the input into the queue), or
  // for the next timer, at most `millisecondsToTimer` (negative: no timer pending).
  virtual void Wait(HWND active, long millisecondsToTimer) = 0;
  // What a user would have seen (the transcript's lines); drawing drivers ignore it.
  virtual void Note(const std::string& utf8Line) = 0;
  // False where no one can answer: a headless display without a script.
  virtual bool UserPresent() const { return true; }
  // Whether anyone is left to answer what is shown next: not on a headless display whose script
  // is used up.
  virtual bool AnswersLeft() const { return true; }
  // Windows on a screen, each a window of the system's.
  virtual bool ShowsWindows() const { return false; }
  // The driver holds a screen (a terminal's modes, windows) that another program may use only
  // once the driver has stopped.
  virtual bool HoldsScreen() const { return false; }
};

// The four one-unit edges of a rectangle, each cut to clip (possibly empty): a frame on a
// display of pixels.
inline std::array<RECT, 4> FrameEdges(const RECT& r, const RECT& clip) {
  std::array<RECT, 4> edges = {RECT{r.left, r.top, r.right, static_cast<int16_t>(r.top + 1)},
                               RECT{r.left, static_cast<int16_t>(r.bottom - 1), r.right, r.bottom},
                               RECT{r.left, r.top, static_cast<int16_t>(r.left + 1), r.bottom},
                               RECT{static_cast<int16_t>(r.right - 1), r.top, r.right, r.bottom}};
  for (RECT& e : edges) e = {std::max(e.left, clip.left), std::max(e.top, clip.top), std::min(e.right, clip.right), std::min(e.bottom, clip.bottom)};
  return edges;
}

DisplayDriver& Display();
// Chooses and starts the driver by STOWLY_DISPLAY or the environment; false with a message
// on standard error when the one asked for cannot start. Without `windowsAllowed` the choice
// is made as if DISPLAY were not set.
bool StartDisplay(bool windowsAllowed = true);
void SetDisplayForTests(std::unique_ptr<DisplayDriver> driver);
// The driver ends: the terminal gets its modes and its screen back, the windows close.
void StopDisplay();
bool DisplayRunning();
