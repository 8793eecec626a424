/*
 * Runs an Xvfb server as a child process, works its windows with xdotool and reads its screen back
 * as pixels. Start or Attach sets the display name that Run puts in front of each command, so one
 * of them comes before the other calls that reach the screen. Window geometry and dumps pass
 * through files in the scratch folder, which are then parsed.
 */
#include "support/x_screen.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

int ScreenDump::Count(uint32_t colour, const ScreenArea& in) const {
  int n = 0;
  // The area is clipped to the dump, so the default area of 65536 by 65536 covers the whole screen
  // and an empty dump counts 0.
  for (int y = std::max(in.y, 0); y < std::min(in.y + in.height, height); y++)
    for (int x = std::max(in.x, 0); x < std::min(in.x + in.width, width); x++) n += At(x, y) == colour;
  return n;
}

int ScreenDump::LongestRun(uint32_t colour, const ScreenArea& in) const {
  int longest = 0;
  for (int y = std::max(in.y, 0); y < std::min(in.y + in.height, height); y++)
    for (int x = std::max(in.x, 0), run = 0; x < std::min(in.x + in.width, width); x++) {
      // Another colour ends the run; `run` also starts at 0 in each row, so runs never join across
      // rows.
      run = At(x, y) == colour ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  return longest;
}

uint32_t ScreenDump::At(int x, int y) const {
  // Three bytes a pixel, rows without padding: at width 1024, pixel (2, 1) begins at byte (1024 +
  // 2) * 3 = 3078. The point must lie inside the dump.
  const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
  return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
}

void XScreen::Start(const std::string& dpi) {
  Stop();
  int named[2];
  ASSERT_EQ(pipe(named), 0);
  server_ = fork();
  if (server_ == 0) {
    close(named[0]);
    std::string fd = std::to_string(named[1]);
    // -noreset: resources that xrdb sets stay when its connection ends.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-dpi", dpi.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
           "-noreset", static_cast<char*>(nullptr));
    // Reached only when execlp fails; the pipe then closes and the parent reads an empty number.
    _exit(127);
  }
  // While the parent held this end open, a server that died unnamed would leave the read below
  // waiting for ever.
  close(named[1]);
  // The whole line: the server writes the number and its line end apart, and dies if the
  // pipe is closed between the two.
  std::string number;
  char c;
  while (read(named[0], &c, 1) == 1 && c != '\n') number += c;
  close(named[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb named no display";
  display_ = ":" + number;
  for (int i = 0; i < 100 && !Run("xdotool getmouselocation > /dev/null 2>&1"); i++) usleep(50000);
}

void XScreen::Stop() {
  // Attach leaves server_ alone, so a server that another started is not stopped here. The test
  // for > 0 also matters because kill with -1 signals every process it may.
  if (server_ > 0 && kill(server_, SIGTERM) == 0) waitpid(server_, nullptr, 0);
  server_ = -1;
}

bool XScreen::Run(const std::string& command) const { return RunShell("DISPLAY=" + display_ + " " + command); }

void XScreen::Keys(const std::string& pattern, const std::string& keys) const {
  Run("timeout 20 xdotool search --sync --onlyvisible --name '" + pattern + "' windowfocus --sync");
  Run("xdotool key " + keys);
}

ScreenArea XScreen::WindowArea(const std::string& pattern) const {
  std::string geometry = scratch_ + "/geometry";
  Run("timeout 20 xdotool search --sync --onlyvisible --name '" + pattern + "' getwindowgeometry > '" + geometry + "'");
  Bytes b = ReadFile(geometry);
  std::string text(b.begin(), b.end());
  ScreenArea a{};
  size_t at = text.find("Position: "), size = text.find("Geometry: ");
  // The shell empties the file before the search runs, so a window that never shows leaves no
  // earlier geometry behind, and the area stays all zero.
  if (at != std::string::npos && size != std::string::npos) {
    std::sscanf(text.c_str() + at, "Position: %d,%d", &a.x, &a.y);
    std::sscanf(text.c_str() + size, "Geometry: %dx%d", &a.width, &a.height);
  }
  return a;
}

bool XScreen::WindowShown(const std::string& pattern) const {
  return Run("xdotool search --onlyvisible --name '" + pattern + "' > /dev/null 2>&1");
}

ScreenDump XScreen::Dump() const {
  ScreenDump d;
  std::string file = scratch_ + "/screen.ppm";
  Run("import -window root -depth 8 ppm:'" + file + "'");
  Bytes b = ReadFile(file);
  std::string head(b.begin(), b.begin() + std::min<size_t>(b.size(), 32));
  int maximum = 0, used = 0;
  // `used` ends behind the maximum's last digit, and one whitespace byte follows: after "P6 1024
  // 768 255" it is 15, and the pixels begin at byte 16.
  if (std::sscanf(head.c_str(), "P6 %d %d %d%n", &d.width, &d.height, &maximum, &used) == 3 && maximum == 255)
    d.rgb.assign(b.begin() + used + 1, b.end());
  return d;
}
