// Signing on with the 3-D controls library, as far as it is present.
#include <gtest/gtest.h>

#include "core/stub_state.h"
#include "ui/controls3d.h"

namespace {
// The functions below append to this list in the order they are called, so a test can check the
// sequence as well as the fact of a call.
std::vector<std::string> calls;
void Register() { calls.push_back("register"); }
void AutoSubclass() { calls.push_back("autosubclass"); }
void Unregister() { calls.push_back("unregister"); }

const BuiltInExport complete[] = {{"Ctl3dRegister", Register}, {"Ctl3dAutoSubclass", AutoSubclass}, {"Ctl3dUnregister", Unregister}};
// Ctl3dUnregister is left out here, so signing on could never be undone.
const BuiltInExport lacking[] = {{"Ctl3dRegister", Register}, {"Ctl3dAutoSubclass", AutoSubclass}};

class Controls3d : public ::testing::Test {
 protected:
  // The Windows 95 flag is reset here because the last test leaves it set and TearDown clears only
  // the modules.
  void SetUp() override {
    calls.clear();
    ClearBuiltInModules();
    RunningOnWindows95 = false;
  }
  void TearDown() override { ClearBuiltInModules(); }
};

TEST_F(Controls3d, TheOlderLibraryAloneIsUsedAndSignedOffAtTheEnd) {
  RegisterBuiltInModule("CTL3D.DLL", complete, 3);
  Setup3dControls(true, nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"register", "autosubclass"}));
  Setup3dControls(false, nullptr);
  EXPECT_EQ(calls.back(), "unregister");
}

TEST_F(Controls3d, AMissingExportMeansNoSignOn) {
  RegisterBuiltInModule("CTL3DV2.DLL", lacking, 2);
  Setup3dControls(true, nullptr);
  // Signing off after a refused sign-on must stay silent too.
  Setup3dControls(false, nullptr);
  EXPECT_TRUE(calls.empty());
}

TEST_F(Controls3d, Windows95AndNoLibraryDoNothing) {
  Setup3dControls(true, nullptr);
  EXPECT_TRUE(calls.empty());
  // With a complete library present, only the Windows 95 flag can keep the list empty.
  RegisterBuiltInModule("CTL3DV2.DLL", complete, 3);
  RunningOnWindows95 = true;
  Setup3dControls(true, nullptr);
  Setup3dControls(false, nullptr);
  EXPECT_TRUE(calls.empty());
}
}  // namespace
