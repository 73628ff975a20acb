// The controls switch of the engine manager with the controller engine's
// maker installed.
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vmanagercontrollerhost.h>
#include <engine/session/hosthooks.h>
#include <engine/session/vmanager.h>
#include <gtest/gtest.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <filesystem>

namespace {

// Writes a main ini and a controls file, installs the controller engine's maker and has a manager
// switch to that file by name. It then checks the engine found in the manager's slot: its
// controllers, a key press arriving as throttle, the safety setting and the mouse axes.
TEST(VManagerControllerHost, ControlsSwitchBuildsTheEngineFromTheNamedFile) {
  testkit::TempDir dir{true};
  testkit::WriteFile("vorta.ini",
                     "resolution\n{\n width=800\n height=600\n}\ncontrols\n{\n ignore_safety=1\n}\n");
  std::filesystem::create_directories("data/controls");
  testkit::WriteFile(
      "data/controls/mine.ini",
      "controllers\n{\n keyboard\n {\n  throttle\n  {\n   key=up\n  }\n }\n mouse\n {\n }\n}\n");
  InstallControllerEngine();
  // Capturing starts before the manager is built, because the safety warning is expected right
  // after its construction.
  ReportCapture reports;
  {
    VManager m(1);
    EXPECT_TRUE(reports.Warned("controls.ignore_safety is set"));
    ASSERT_TRUE(m.SwitchControls("mine"));
    qstring name;
    m.GetInfo()->GetString("ini.controls", name);
    EXPECT_STREQ(name.cstr(), "mine.ini");
    auto* engine = static_cast<VControllerEngine*>(m.GetSlot(VManager::SLOT_CONTROLLER_ENGINE).object);
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(engine->GetControllerCount(), 2);
    EXPECT_EQ(engine->GetController(0)->GetState(), VController::STATE_CONNECTED);
    HostKeyState[38] = 1;
    engine->Update(true);
    // The key is released before the value is read: the throttle of 1 comes from the Update made
    // while it was down.
    HostKeyState[38] = 0;
    EXPECT_FLOAT_EQ(engine->GetControlValue(VControlSource::THROTTLE), 1.0f);
    EXPECT_EQ(engine->GetSafety(), 0);
    // Without an application the pointer rests at the corner: the mouse
    // reads the manager's screen size around it.
    EXPECT_FLOAT_EQ(engine->GetController(1)->GetAxis(0), -1.0f);
    EXPECT_FLOAT_EQ(engine->GetController(1)->GetAxis(1), -1.0f);
  }
  // The maker is process-wide, so it is cleared for later tests, after the inner scope has
  // destroyed the manager.
  VManager::SetControllerEngineMaker(nullptr);
}

}  // namespace
