// The console's input-device words under the manager's controller engine:
// the safety mask, the analog board's enable bit and calibration, and the force-feedback
// setters, which reach only enabled joysticks with force feedback.
#include <engine/input/qpmd.h>
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vdevicecommands.h>
#include <engine/input/vmanagercontrollerhost.h>
#include <engine/input/vmotioncommands.h>
#include <engine/session/execcommand.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vmanager.h>
#include <platform/daqboard.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

namespace {

std::string g_devConsole;

class DeviceCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_devConsole.clear();
    VManager::SetConsolePrintHook([](const char* t) { g_devConsole += t; });
    testkit::WriteFile("vorta.ini", "");
    std::filesystem::create_directories("data/controls");
    testkit::WriteFile("data/controls/keys.ini",
                       "controllers\n{\n keyboard\n {\n  throttle\n  {\n   key=up\n  }\n }\n}\n");
    InstallControllerEngine();
    manager = std::make_unique<VManager>(1);
    ASSERT_TRUE(manager->SwitchControls("keys"));
  }
  void TearDown() override {
    SetManagerBoard(nullptr);
    board.reset();
    QPMD::SetLoader(nullptr);
    manager.reset();
    VManager::SetControllerEngineMaker(nullptr);
    VManager::SetConsolePrintHook(nullptr);
    VCommandWords::ResetDefaults();
  }
  std::string Run(const char* line) {
    g_devConsole.clear();
    // The words are first- to second-pass or need no track here: call the
    // handler of the word directly for third-pass ones.
    ExecCommand(line, VCMD_CONSOLE);
    return g_devConsole;
  }
  // A third-pass word's handler run on a line (no track is loaded here).
  std::string RunHandler(const char* word, const char* line) {
    g_devConsole.clear();
    const VCommandWord* w = VCommandWords::Find(word, 3);
    EXPECT_NE(w, nullptr);
    EXPECT_NE(w ? w->handler : nullptr, nullptr) << word;
    if (!w || !w->handler) return "";
    VCommandCall call{line, line + std::strlen(word), VCMD_CONSOLE, w};
    w->handler(call);
    return g_devConsole;
  }

  testkit::TempDir dir{true};
  std::unique_ptr<VManager> manager;
  std::unique_ptr<QPMD> board;
};

}  // namespace

TEST_F(DeviceCommandsTest, SafetySetsTheEnginesMask) {
  VControllerEngine* engine = GetManagerControllerEngine(manager.get());
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(Run("safety 12"), "Safety mask set to 0xc");
  EXPECT_EQ(engine->GetSafety(), 12);
}

TEST_F(DeviceCommandsTest, PmdWordsNeedABoard) {
  EXPECT_EQ(RunHandler("pmd on", "pmd on"), "");
  QPMD::SetLoader([](const char*) { return std::unique_ptr<platform::DaqBoardLibrary>(); });
  board = std::make_unique<QPMD>(nullptr, "controllers.pmd");
  SetManagerBoard(board.get());
  EXPECT_EQ(RunHandler("pmd on", "pmd on"), "PMD enabled\n");
  EXPECT_TRUE(board->IsEnabled());
  EXPECT_EQ(RunHandler("pmd off", "pmd off"), "PMD disabled\n");
  EXPECT_FALSE(board->IsEnabled());
  // Calibration words of the board.
  EXPECT_EQ(RunHandler("calibrate ", "calibrate pmdx"), "Unknown calibrate command (pmdx)\n");
  EXPECT_EQ(RunHandler("calibrate ", "calibrate pmda1"), "Calibrating; use 'calibrate save' to store.\n");
  EXPECT_TRUE(board->IsCalibrating());
  EXPECT_EQ(RunHandler("calibrate ", "calibrate save").rfind("Calibration saved & stopped.\n", 0), 0u);
  EXPECT_FALSE(board->IsCalibrating());
}

TEST_F(DeviceCommandsTest, ForceFeedbackReachesOnlyJoysticks) {
  // The keyboard is no force-feedback joystick.
  EXPECT_EQ(SetJoystickFeedback(GetManagerControllerEngine(manager.get()), "friction", 2.9f), 0);
  EXPECT_EQ(SetJoystickFeedback(nullptr, "friction", 2.9f), 0);
  for (const char* w : {"ff friction ", "ff stickfriction ", "ff damping ", "ff inertia "}) {
    const std::string line = std::string(w) + "2.9";
    EXPECT_EQ(RunHandler(w, line.c_str()), "") << w;
  }
}
