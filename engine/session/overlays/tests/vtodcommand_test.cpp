// "edit tod": the editor opens once over the thirteen curves, a second call
// only says so, and its messages reach the console.
#include <engine/session/vcommandwords.h>
#include <engine/session/vmanager.h>
#include <engine/session/vtodcommand.h>
#include <engine/track/pcurved.h>
#include <engine/track/vtod.h>
#include <tessel/qdebug.h>
#include <tessel/qevent.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

namespace {

std::string g_todConsole;

}  // namespace

TEST(VTODCommand, OpensOnceAndTalksOnTheConsole) {
  testkit::TempDir dir(true);
  testkit::WriteFile("vorta.ini", "");
  VManager::SetConsolePrintHook([](const char* t) { g_todConsole += t; });
  {
    auto manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
    g_todConsole.clear();
    VTOD* tod = manager->GetTOD();
    ASSERT_NE(tod, nullptr);
    {
      ReportCapture rc;  // no curve files here: empty curves
      tod->LoadBatch("data/tracks/x/tod", "data/renderer/tod");
    }
    const VCommandCall call{"edit tod", "", VCommandSource(0), nullptr};
    CommandEditTOD(call);
    EXPECT_EQ(g_todConsole, "TOD editor started.\n");
    ASSERT_NE(tod->GetEditor(), nullptr);
    EXPECT_EQ(tod->GetEditor()->GetCurveCount(), VTOD::MAX_CURVE);
    EXPECT_EQ(tod->GetEditor()->GetCurrentIndex(), 0);
    PCurved* first = tod->GetEditor();
    CommandEditTOD(call);
    EXPECT_EQ(g_todConsole, "TOD editor started.\nTOD editor already active.\n");
    EXPECT_EQ(tod->GetEditor(), first);
    // Without a track there is no sun: the time keys change nothing.
    QEvent e;
    e.type = QEvent::KEYPRESS;
    e.n = VTOD::KEY_BRACKET_CLOSE;
    EXPECT_TRUE(tod->EditorEvent(&e));
    tod->EditorApply();
    e.n = VTOD::KEY_ESCAPE;
    EXPECT_TRUE(tod->EditorEvent(&e));
    EXPECT_EQ(tod->GetEditor(), nullptr);
    EXPECT_NE(g_todConsole.find("Exiting TOD editor\n"), std::string::npos);
    // Open again and leave it open: the manager's tear-down deletes it.
    CommandEditTOD(call);
    EXPECT_NE(tod->GetEditor(), nullptr);
  }
  VManager::SetConsolePrintHook(nullptr);
  qlog_resetstate();
}
