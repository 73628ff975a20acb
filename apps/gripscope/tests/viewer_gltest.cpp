// The viewer's frame on the test display: the first 100 frames end with the
// program's own buffer swap, the later ones are presented by the
// application frame, one present per frame either way, and a frame after
// the hundredth is still complete (its screenshot shows the graphs).
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>
#include <platform/window.h>
#include <tessel/qapp.h>
#include <tessel/qcolor.h>
#include <tessel/qdebug.h>
#include <tessel/qeventqueue.h>
#include <tessel/qglcontext.h>
#include <tessel/qimage.h>
#include <tessel/qinfo.h>
#include <tessel/qshell.h>
#include <tessel/qtitlebar.h>
#include <tessel/qxwindow.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include "support/viewerfixture.h"
#include "viewer.h"

namespace {

class ViewerGL : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "no DISPLAY";
    ASSERT_TRUE(platform::WindowDisplayAvailable()) << platform::WindowLastError();
    viewerfix::InstallSample();
    reports = std::make_unique<ReportCapture>();
    hookBefore = qerr_sethook(nullptr);
    qerr_sethook(hookBefore);
    QEventFree();
    viewer.settings = OpenSettings();
    QInfo* s = viewer.settings;
    viewer.area = QRect(15, 32, s->GetInt("view.width", 512), s->GetInt("view.height", 512));
    new QApp(GRIPSCOPE_APP_NAME, GRIPSCOPE_APP_TITLE);
    app->PrefNoBC();
    app->SetWindowRect(QRect(0, 0, s->GetInt("resolution.width", 640), s->GetInt("resolution.height", 480)));
    app->Create();
    viewer.titleBar = new QTitleBar(app->GetShell(), GRIPSCOPE_TITLE, app->GetFont());
    ::Setup();
  }
  void TearDown() override {
    qerr_sethook(hookBefore);
    viewerfix::DestroyViewer();
    delete app;
    reports.reset();
  }
  // n frames drawn: the viewer rests between them unless asked for one.
  static void Frames(int n) {
    while (n > 0) {
      app->RequestFrame();
      if (app->Step() == QApp::STEP_IDLE) n--;
    }
  }
  testkit::TempDir dir{true};
  std::unique_ptr<ReportCapture> reports;
  QReportHook hookBefore = nullptr;
};

TEST_F(ViewerGL, EveryFrameIsPresentedOnceAlsoAfterTheHundredth) {
  QGLContext* c = app->GetShell()->GetQXWindow()->GetGLContext();
  ASSERT_NE(c, nullptr);
  while (QEventCount()) app->Step();
  const uint32_t swaps = c->GetSwapCount();
  Frames(99);
  EXPECT_EQ(viewer.frameCount, 99);
  EXPECT_EQ(c->GetSwapCount() - swaps, 99u);
  Frames(11);
  // The program swapped 100 times; the frame presented the other 10.
  EXPECT_EQ(viewer.frameCount, 100);
  EXPECT_EQ(c->GetSwapCount() - swaps, 110u);
  // A frame past the hundredth, as its present sees it.
  app->QueueScreenshot(app->GetShell(), dir.file("late.tga").c_str());
  Frames(1);
  EXPECT_EQ(c->GetSwapCount() - swaps, 111u);
  QImage img(dir.file("late.tga").c_str());
  ASSERT_TRUE(img.IsRead());
  QColor col;
  img.GetColorAt(900, 500, &col);
  EXPECT_EQ(col.GetRGB(), 0xD4D0C8u);  // the face colour around the graphs
  img.GetColorAt(30, 200, &col);
  EXPECT_EQ(col.GetRGB(), 0xFFFFFFu);  // the graph area
  // The red curve crosses the middle of the area (Fy is 0 near slip angle 0).
  int red = 0;
  for (int y = 32; y < 32 + 470; y++)
    for (int x = 370; x < 380; x++) {
      img.GetColorAt(x, y, &col);
      if (col.GetR() > 170 && col.GetG() < 110 && col.GetB() < 110) red++;
    }
  EXPECT_GT(red, 5);
  EXPECT_EQ(reports->Total(), 0) << reports->All();
}

TEST_F(ViewerGL, CurvesAtTheHighestLoadStayInsideTheGraphArea) {
  // 30,000 N: the aligning moment runs far past its 200 Nm range; with the
  // focus on it, its load shadows go further still.
  SetLoad(30000.0f);
  viewer.focus = 3;
  ApplyFocus();
  while (QEventCount()) app->Step();
  app->QueueScreenshot(app->GetShell(), dir.file("high.tga").c_str());
  Frames(1);
  QImage img(dir.file("high.tga").c_str());
  ASSERT_TRUE(img.IsRead());
  const QRect& a = viewer.area;
  // The curves' colours: the green moment, the red lateral force (faded or
  // not); anything strongly green or red outside the area is a curve.
  auto curve = [](const QColor& c) {
    return (c.GetG() > c.GetR() + 40 && c.GetG() > c.GetB() + 40) ||
           (c.GetR() > c.GetG() + 60 && c.GetR() > c.GetB() + 60);
  };
  int inside = 0, outside = 0;
  QColor col;
  for (int y = 0; y < img.GetHeight(); y++)
    for (int x = 0; x < a.x + a.wid + 5; x++) {
      img.GetColorAt(x, y, &col);
      if (!curve(col)) continue;
      const bool in = x >= a.x && x < a.x + a.wid && y >= a.y && y < a.y + a.hgt;
      (in ? inside : outside)++;
    }
  EXPECT_GT(inside, 500);
  EXPECT_EQ(outside, 0);
  // The area's frame is intact where the moment's curve leaves it: its
  // bottom edge under the graph's centre keeps the bevel's grey.
  img.GetColorAt(a.x + a.wid / 2 + 60, a.y + a.hgt - 1, &col);
  EXPECT_FALSE(curve(col));
}

}  // namespace
