// The X11 display under Xvfb: a dialog window, driven by real key presses.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "support/self_extractor_run.h"

namespace {
class X11 : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xprop", "import"})
      if (!ToolAvailable(tool)) GTEST_SKIP() << tool << " is not installed (the test command installs it)";
    display_ = ":" + std::to_string(200 + getpid() % 500);
    server_ = fork();
    if (server_ == 0) {
      execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 100 && !RunShell("DISPLAY=" + display_ + " xdotool getmouselocation > /dev/null 2>&1"); i++) usleep(50000);
    w.Put("content/a.txt", ToBytesOf("a"));
    w.Shell("cd content && zip -q ../a.zip a.txt");
  }
  void TearDown() override {
    if (server_ > 0) kill(server_, SIGTERM);
  }
  void X(const std::string& command) { RunShell("DISPLAY=" + display_ + " " + command); }
  bool Seen(const std::string& prefix) { return TranscriptShows(w.Path("transcript"), prefix); }
  void Start(const std::string& sfx, const std::string& environment = "") {
    X("sh -c \"cd '" + w.path() + "' && " + environment + " STOWLY_TRANSCRIPT='" + w.Path("transcript") + "' '" + sfx +
      "'\" > /dev/null 2>&1 &");
  }
  // The screen as a person sees it: one dump of the root window.
  struct Dump {
    int width = 0, height = 0;
    Bytes rgb;
    int Count(uint32_t colour) const {
      int n = 0;
      for (size_t i = 0; i + 2 < rgb.size(); i += 3) n += static_cast<uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]) == colour;
      return n;
    }
  };
  Dump Screen() {
    Dump d;
    X("import -window root -depth 8 ppm:'" + w.Path("screen.ppm") + "'");
    Bytes b = ReadFile(w.Path("screen.ppm"));
    std::string head(b.begin(), b.begin() + std::min<size_t>(b.size(), 32));
    int maximum = 0, used = 0;
    if (std::sscanf(head.c_str(), "P6 %d %d %d%n", &d.width, &d.height, &maximum, &used) == 3 && maximum == 255)
      d.rgb.assign(b.begin() + used + 1, b.end());
    return d;
  }
  SfxWorkspace w;
  std::string display_;
  pid_t server_ = -1;
};

TEST_F(X11, ADialogWindowAndARunByTheKeyboard) {
  Start(w.Make("a.zip", "--folder out"));
  ASSERT_TRUE(Seen("dialog Stowly Self-Extractor [sfx]"));
  // Without a window manager the keys go to the window under the pointer, at the centre.
  X("xdotool search --sync --onlyvisible --name 'Stowly Self-Extractor' > /dev/null");
  X("xdotool mousemove 512 384 key Return");
  ASSERT_TRUE(Seen("status 1 Dateien erfolgreich"));
  EXPECT_EQ(w.Files("out").size(), 1u);
  X("xdotool mousemove 512 384 key Escape");  // Escape on the success box answers OK
  ASSERT_TRUE(Seen("box Stowly Self-Extractor | none | ok | 1 Dateien erfolgreich mit Unzip entpackt -> ok"));
  X("xdotool mousemove 512 384 key Escape");
  EXPECT_TRUE(Seen("exit 0"));
}

// The Help box wraps its two paragraphs within 5/8 of the screen's width and grows to hold them.
TEST_F(X11, ABoxGrowsToHoldALongText) {
  Start(w.Make("a.zip", "--folder out"));
  ASSERT_TRUE(Seen("dialog Stowly"));
  X("xdotool search --sync --onlyvisible --name 'Stowly Self-Extractor' > /dev/null");
  X("xdotool mousemove 512 384 key alt+h");
  X("xdotool search --sync --onlyvisible --name '^Stowly Self-Extractor$' getwindowgeometry > '" + w.Path("geometry") + "'");
  Bytes b = ReadFile(w.Path("geometry"));
  int width = 0, height = 0;
  size_t at = std::string(b.begin(), b.end()).find("Geometry: ");
  ASSERT_NE(at, std::string::npos);
  std::sscanf(std::string(b.begin(), b.end()).c_str() + at, "Geometry: %dx%d", &width, &height);
  EXPECT_LE(width, 1024 * 5 / 8 + 50);
  EXPECT_GE(height, 4 * 13 + 50) << "two lines of the first paragraph, a blank one and the second";
  X("xdotool mousemove 512 384 key Escape");
  ASSERT_TRUE(Seen("box Stowly Self-Extractor | none | ok | Zum Entpacken"));
  X("xdotool mousemove 512 384 key Escape");
  EXPECT_TRUE(Seen("exit 0"));
}

// The meter's filled part is navy on the screen while the run goes on, and it grows.
TEST_F(X11, TheMeterReachesTheScreenDuringARun) {
  w.PutLongRunArchive("long.zip");
  Start(w.Make("long.zip", "--folder out"), "STOWLY_CLOCK=virtual");  // the meter shows after 500 looks
  ASSERT_TRUE(Seen("dialog Stowly"));
  X("xdotool search --sync --onlyvisible --name 'Stowly Self-Extractor' > /dev/null");
  int navyBefore = Screen().Count(0x000080);
  X("xdotool mousemove 512 384 key Return");
  ASSERT_TRUE(Seen("meter shown"));
  std::set<int> navyAreas;
  for (int i = 0; i < 400 && !TranscriptHas(w.Path("transcript"), "meter hidden"); i++)
    navyAreas.insert(Screen().Count(0x000080) - navyBefore);
  navyAreas.erase(0);
  EXPECT_GE(navyAreas.size(), 2u) << "the filled part in COLOR_HIGHLIGHT, moving";
  ASSERT_TRUE(Seen("status 1 Dateien erfolgreich"));
  EXPECT_EQ(Screen().Count(0x000080), navyBefore) << "no meter left once it is hidden";
  X("xdotool mousemove 512 384 key Escape");
  X("xdotool mousemove 512 384 key Escape");
  EXPECT_TRUE(Seen("exit 0"));
}
}  // namespace
