// The time-of-day editor in the race host on the test display, driven with
// xdotool: the race host runs the sample track in a real window, "edit tod"
// opens the editor on the exposure curve, the pointer drags the 12:00 point
// up by a quarter of the graph and Ctrl+S saves it. Then the curve file in
// the track's tod folder holds the new value, and the panel read back shows
// the white graph with the red curve.
#include <racehost/racehost.h>

#include <engine/session/enginehelpers.h>
#include <engine/session/vmanager.h>
#include <engine/track/pcurved.h>
#include <engine/track/vtod.h>
#include <marl/dglobal.h>
#include <platform/os_process.h>
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qcurve.h>
#include <tessel/qevent.h>
#include <tessel/qinfo.h>
#include <tessel/qshell.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kTodW = 800, kTodH = 600;
const char* const kTodTitle = "Race host TOD editor";

RaceHost* g_todHost = nullptr;

bool TodHostEvent(QEvent* e) {
  return g_todHost && g_todHost->HandleEvent(e);
}

// xdotool with its arguments; its exit code.
int TodXdo(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string err;
  const int pid = platform::SpawnProcess(argv, &err);
  if (pid <= 0) return -1;
  int code = -1;
  if (platform::WaitProcess(pid, 20000, &code) != 1) {
    platform::TerminateProcess(pid, 500);
    return -1;
  }
  return code;
}

// The host's frames with the window's events, for about ms.
void TodPump(RaceHost& host, int ms) {
  for (int t = 0; t < ms; t += 20) {
    app->ProcessPending();
    host.Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

TEST(RaceHostTODE2E, CurvePointDraggedWithXdotoolIsSavedAndShown) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the end-to-end tests need the test display";
  testkit::TempDir dir{true};
  // The track folder is the test's own (the sample's files linked), so
  // that the saved curves land here.
  testkit::LinkSampleData(std::filesystem::path(VT_SOURCE_DIR) / "data");
  SetScreenScaleWindow(kTodW, kTodH);
  ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("racehost_tod", kTodTitle, kTodW, kTodH));
  marlGetDGlobal();
  {
    RaceHost::Options o;
    o.hud = true;
    RaceHost host(o);
    ASSERT_TRUE(host.IsOk());
    host.Start();
    host.OpenTODEditor();
    VTOD* tod = host.GetManager()->GetTOD();
    PCurved* ed = tod->GetEditor();
    ASSERT_NE(ed, nullptr);
    QCurve* c = ed->GetCurrent();
    ASSERT_EQ(c, tod->GetCurve(VTOD::EXPOSURE));
    ASSERT_GE(c->GetCount(), 3);
    g_todHost = &host;
    app->SetEventProc(TodHostEvent);
    TodPump(host, 300);

    // Point 2 (12:00, 1.0; range 0..4) dragged up by a quarter of the graph.
    float sx, sy;
    ed->CurveToScreen(c->GetPoint(2)->x, c->GetPoint(2)->y, &sx, &sy);
    const std::string x = std::to_string(int(sx)), y0 = std::to_string(int(sy)),
                      y1 = std::to_string(int(sy) - ed->height / 8),
                      y2 = std::to_string(int(sy) - ed->height / 4);
    ASSERT_EQ(TodXdo({"search", "--sync", "--name", kTodTitle, "windowfocus", "--sync", "%1"}), 0);
    ASSERT_EQ(TodXdo({"search", "--name", kTodTitle, "mousemove", "--window", "%1", x, y0, "sleep", "0.2"}),
              0);
    TodPump(host, 200);
    ASSERT_EQ(TodXdo({"mousedown", "1", "sleep", "0.2"}), 0);
    TodPump(host, 200);
    ASSERT_EQ(TodXdo({"search", "--name", kTodTitle, "mousemove", "--window", "%1", x, y1, "sleep", "0.1",
                      "mousemove", "--window", "%1", x, y2, "sleep", "0.2"}),
              0);
    TodPump(host, 300);
    ASSERT_EQ(TodXdo({"mouseup", "1", "sleep", "0.2"}), 0);
    TodPump(host, 300);
    EXPECT_EQ(ed->dragged, -1);
    EXPECT_NEAR(c->GetPoint(2)->x, 12.0f, 0.05f);
    EXPECT_NEAR(c->GetPoint(2)->y, 2.0f, 0.05f) << "the point was not dragged";
    const float dragged = c->GetPoint(2)->y;

    ASSERT_EQ(TodXdo({"key", "ctrl+s", "sleep", "0.2"}), 0);
    TodPump(host, 300);
    QInfo saved("data/tracks/ringwood/tod/exposure.crv");
    EXPECT_FLOAT_EQ(saved.GetFloat("curve.point2.y"), dragged) << "Ctrl+S did not save the curve";
    QInfo defaults("data/renderer/tod/exposure.crv");
    EXPECT_FLOAT_EQ(defaults.GetFloat("curve.point2.y"), 1.0f);

    // The panel read back: the graph nearly white, the curve red.
    app->GetShell()->GetCanvas()->Select();
    glClearColor(0.1f, 0.2f, 0.3f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    host.PaintHud();
    std::vector<uint8_t> pixels;
    testkit::ReadBackBuffer(kTodW, kTodH, &pixels);
    int white = 0, red = 0, inside = 0;
    for (int py = ed->top + 1; py < ed->top + ed->height - 1; py++)
      for (int px = ed->left + 1; px < ed->left + ed->width - 1; px++) {
        // Read back from the bottom; the panel's y runs from the top.
        const uint8_t* p = &pixels[(size_t(kTodH - 1 - py) * kTodW + size_t(px)) * 4];
        inside++;
        if (p[0] > 230 && p[1] > 230 && p[2] > 230) white++;
        if (p[0] > 150 && p[1] < 60 && p[2] < 60) red++;
      }
    EXPECT_GT(white, inside / 2) << "the panel is not painted";
    EXPECT_GT(red, 20) << "the curve is not painted";
    app->SetEventProc(nullptr);
    g_todHost = nullptr;
  }
  DGlobalCleanup();
  marlSetCleanupRegistrar(QAppAddCleanupProc);
  delete app;
  ResetScreenScale();
}
