// The X11 display under Xvfb: a dialog window, driven by real key presses.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>

#include "support/self_extractor_run.h"

namespace {
class X11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ToolAvailable("Xvfb") || !ToolAvailable("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed (the test command installs them)";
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
  SfxWorkspace w;
  std::string display_;
  pid_t server_ = -1;
};

TEST_F(X11, ADialogWindowAndARunByTheKeyboard) {
  std::string sfx = w.Make("a.zip", "--folder out");
  X("sh -c \"cd '" + w.path() + "' && STOWLY_TRANSCRIPT='" + w.Path("transcript") + "' '" + sfx + "'\" > /dev/null 2>&1 &");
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
}  // namespace
