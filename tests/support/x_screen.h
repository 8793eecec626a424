// A private X server (Xvfb) for one test, and what a person would see on it.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "support/tools.h"

struct ScreenArea {
  int x, y, width, height;
};

// The screen as a person sees it: one dump of the root window.
struct ScreenDump {
  int width = 0, height = 0;
  Bytes rgb;
  // The pixels of a colour, on the whole screen or in one area of it.
  int Count(uint32_t colour, const ScreenArea& in = {0, 0, 1 << 16, 1 << 16}) const;
  // The longest run of one colour in a row of the area: a meter's filled part.
  int LongestRun(uint32_t colour, const ScreenArea& in) const;
  uint32_t At(int x, int y) const;
};

class XScreen {
 public:
  // Its files (window geometry, dumps) go to `scratchFolder`.
  explicit XScreen(std::string scratchFolder) : scratch_(std::move(scratchFolder)) {}
  ~XScreen() { Stop(); }
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;
  // A server of its own at `dpi` dots per inch (it picks a free display and names it on a
  // pipe: tests run side by side), once it answers; the one before is stopped.
  void Start(const std::string& dpi);
  // A server that another started, for its lifetime.
  void Attach(const std::string& display) { display_ = display; }
  void Stop();
  const std::string& display() const { return display_; }
  // A shell command with DISPLAY naming this server.
  bool Run(const std::string& command) const;
  // Keys for the window whose name matches `pattern`, once it shows (20 seconds at most),
  // given the input focus first as a window manager would (without one, keys go wherever the
  // pointer is).
  void Keys(const std::string& pattern, const std::string& keys) const;
  // Where the window whose name matches `pattern` stands, once it shows (20 seconds at most).
  ScreenArea WindowArea(const std::string& pattern) const;
  bool WindowShown(const std::string& pattern) const;
  ScreenDump Dump() const;

 private:
  std::string scratch_, display_;
  pid_t server_ = -1;
};
