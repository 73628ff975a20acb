// The widgets on a real display (the test run's Xvfb): a pixel or two of
// each one's look, read back from the shell's back buffer.
#include <tessel/qapp.h>
#include <tessel/qbitmap.h>
#include <tessel/qbutton.h>
#include <tessel/qcanvas.h>
#include <tessel/qcheck.h>
#include <tessel/qcolor.h>
#include <tessel/qedit.h>
#include <tessel/qeventqueue.h>
#include <tessel/qfiledialog.h>
#include <tessel/qfont.h>
#include <tessel/qgroup.h>
#include <tessel/qlabel.h>
#include <tessel/qlistbox.h>
#include <tessel/qprogress.h>
#include <tessel/qprop.h>
#include <tessel/qradio.h>
#include <tessel/qshell.h>
#include <tessel/qtextdialog.h>
#include <tessel/qtitlebar.h>
#include <tessel/qwindowmanager.h>
#include <testkit/reportcapture.h>

#include "support/appfixture.h"

#include <platform/window.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

namespace {
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

constexpr Rgb kFace{212, 208, 200}, kBlack{0, 0, 0}, kWhite{255, 255, 255};

class WidgetsGL : public ::testing::Test {
 protected:
  static constexpr int W = 320, H = 240;
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "no DISPLAY";
    ASSERT_TRUE(platform::WindowDisplayAvailable()) << platform::WindowLastError();
    reports = std::make_unique<ReportCapture>();
    QEventFree();
    new QApp("widgetstest", "Widgets GL test");
    app->SetWindowRect(QRect(30, 40, W, H));
    app->PrefNoBC();
    app->Create();
    QCanvas* cv = app->GetShell()->GetCanvas();
    cv->SetMode(1);
    cv->SetColor(0, 0, 0, 255);
    cv->Rectfill(0, 0, W, H);
  }
  void TearDown() override {
    delete app;
    reports.reset();
  }
  void Grab() {
    bm = std::make_unique<QBitMap>(32, W, H);
    app->GetShell()->GetCanvas()->ReadPixels(bm.get(), 0, 0, W, H);
  }
  Rgb At(int x, int y) const {
    QColor c;
    bm->GetColorAt(x, y, &c);
    return Rgb{c.GetR(), c.GetG(), c.GetB()};
  }
  int Count(int x0, int y0, int x1, int y1, Rgb c) const {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) n += At(x, y) == c;
    return n;
  }
  std::unique_ptr<ReportCapture> reports;
  std::unique_ptr<QBitMap> bm;
};

class QButtonGL : public WidgetsGL {};
class QCheckGL : public WidgetsGL {};
class QRadioGL : public WidgetsGL {};
class QTitleBarGL : public WidgetsGL {};
class QEditGL : public WidgetsGL {};
class QFileDialogGL : public WidgetsGL {};
class QTextDialogGL : public WidgetsGL {};
class QListBoxGL : public WidgetsGL {};
class QProgressGL : public WidgetsGL {};
class QPropGL : public WidgetsGL {};
class QGroupGL : public WidgetsGL {};

TEST_F(QButtonGL, AButtonHasARaisedFrameAFaceAndItsIcon) {
  QButton b(app->GetShell(), QRect(20, 20, 40, 20), "$PLAY");
  QButton pressed(app->GetShell(), QRect(80, 20, 40, 20), "X");
  pressed.EvButtonPress(1, 5, 5);
  QButton sel(app->GetShell(), QRect(140, 20, 40, 20), "");
  sel.SetSelectedColor(QColor(100, 100, 255, 255));
  sel.Select();
  b.Paint();
  pressed.Paint();
  sel.Paint();
  Grab();
  // Raised: dark outer edge, light inner top rows.
  EXPECT_EQ(At(21, 20), (Rgb{70, 70, 70}));
  EXPECT_EQ(At(23, 22), (Rgb{252, 252, 252}));
  EXPECT_EQ(At(25, 26), kFace);
  // The triangle: left 10, top 5, 20 wide, 10 high; its middle is black.
  EXPECT_EQ(At(20 + 14, 20 + 10), kBlack);
  EXPECT_EQ(At(20 + 8, 20 + 10), kFace);
  // Pressed: the dark inner rows of the sunken frame.
  EXPECT_EQ(At(83, 22), (Rgb{124, 124, 124}));
  // Selected: the fill inside the frame.
  EXPECT_EQ(At(150, 30), (Rgb{100, 100, 255}));
}

namespace {
GLuint g_widgetTexture = 0;
bool BindWidgetTexture(DTexture*, int* w, int* h) {
  glBindTexture(GL_TEXTURE_2D, g_widgetTexture);
  *w = 2;
  *h = 1;
  return true;
}
}  // namespace

TEST_F(QButtonGL, ButtonAndKnobTexturesComeThroughTheTextureSlot) {
  const uint8_t texels[8] = {255, 0, 0, 255, 0, 255, 0, 255};  // red, green
  glGenTextures(1, &g_widgetTexture);
  glBindTexture(GL_TEXTURE_2D, g_widgetTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  QWindow::SetTextureBinder(BindWidgetTexture);
  DTexture* t = reinterpret_cast<DTexture*>(&g_widgetTexture);
  QButton b(app->GetShell(), QRect(20, 20, 40, 20), "");
  b.SetTextures(t, QRect(0, 0, 1, 1), t, QRect(1, 0, 1, 1));
  b.Paint();
  QProp p(app->GetShell(), QRect(20, 60, 100, 20));
  p.SetTexture(t, QRect(1, 0, 1, 1));
  p.Paint();
  Grab();
  EXPECT_EQ(At(40, 30), (Rgb{255, 0, 0}));  // normal: the red texel
  EXPECT_EQ(At(30, 70), (Rgb{0, 255, 0}));  // the knob's texel
  EXPECT_EQ(At(100, 70), (Rgb{128, 128, 128}));
  b.EvButtonPress(1, 5, 5);
  b.Paint();
  Grab();
  EXPECT_EQ(At(40, 30), (Rgb{0, 255, 0}));  // pressed: the active texel
  QWindow::SetTextureBinder(nullptr);
  glDeleteTextures(1, &g_widgetTexture);
}

TEST_F(QCheckGL, ACheckedBoxShowsTheMark) {
  QCheck c(app->GetShell(), QRect(20, 20, 0, 0), "C");
  c.SetState(1);
  QCheck off(app->GetShell(), QRect(60, 20, 0, 0), "");
  c.Paint();
  off.Paint();
  Grab();
  EXPECT_EQ(At(20 + 5, 20 + 8), kBlack);  // the mark's long stroke
  EXPECT_EQ(At(60 + 5, 20 + 8), kFace);
  EXPECT_EQ(At(61, 20), (Rgb{70, 70, 70}));  // the raised box
}

TEST_F(QRadioGL, ASelectedRadioShowsTheDot) {
  QRadio r(app->GetShell(), QRect(20, 60, 0, 0), "R", 1);
  r.SetState(1);
  QRadio off(app->GetShell(), QRect(60, 60, 0, 0), "", 1);
  r.Paint();
  off.Paint();
  Grab();
  EXPECT_EQ(At(20 + 6, 60 + 2 + 6), kBlack);
  EXPECT_EQ(At(20 + 6, 60 + 2 + 3), (Rgb{80, 80, 80}));
  EXPECT_EQ(At(60 + 6, 60 + 2 + 6), kWhite);
}

TEST_F(QTitleBarGL, TheBarRunsFromDarkToLightBlueWithAWhiteTitle) {
  QWindow frame(app->GetShell(), 100, 100, 200, 100);
  frame.Create();
  QTitleBar t(&frame, "Title");
  t.Paint();
  Grab();
  const Rgb top = At(250, 102), bottom = At(250, 102 + t.GetHeight() - 1);
  EXPECT_LE(std::abs(top.r - 10) + std::abs(top.g - 36) + std::abs(top.b - 106), 24) << top;
  EXPECT_LE(std::abs(bottom.r - 126) + std::abs(bottom.g - 172) + std::abs(bottom.b - 220), 24) << bottom;
  EXPECT_GT(Count(106, 104, 160, 102 + t.GetHeight(), kWhite), 10);
}

TEST_F(QEditGL, AnEditShowsTextSelectionAndCursor) {
  QEdit e(app->GetShell(), QRect(20, 20, 200, 0), 50, "Hello world", 0);
  app->GetWindowManager()->SetFocus(&e);
  while (QEventCount()) app->Step();  // the focus-in selects all
  e.Paint();
  Grab();
  // The selection's blue behind the text, a dark glyph pixel somewhere.
  EXPECT_GT(Count(24, 24, 120, 24 + e.GetHeight() - 8, (Rgb{126, 172, 220})), 100);
  int dark = 0;
  for (int y = 24; y < 20 + e.GetHeight() - 4; y++)
    for (int x = 24; x < 120; x++) dark += At(x, y).r < 80;
  EXPECT_GT(dark, 10);
  // Cleared selection: a white row and the red cursor at column 0.
  e.SetText("Hi");
  QEvent home;
  home.type = QEvent::KEYPRESS;
  home.n = 36;  // Home clears the selection
  home.win = &e;
  e.EvProcess(&home);
  e.Paint();
  Grab();
  EXPECT_EQ(Count(24, 24, 200, 24 + 12, (Rgb{126, 172, 220})), 0);
  EXPECT_EQ(At(24, 28), (Rgb{255, 80, 80}));
  EXPECT_EQ(At(25, 28), (Rgb{255, 80, 80}));
  EXPECT_EQ(At(200, 28), kWhite);
}

TEST_F(QEditGL, TheCursorAtTheEndAndTheSelectionCoverTheWholeDrawnText) {
  const char* text = "mmmmwwwwHHHH";
  QEdit e(app->GetShell(), QRect(20, 20, 280, 0), 50, text, 0);
  app->GetWindowManager()->SetFocus(&e);
  while (QEventCount()) app->Step();  // the focus-in selects all
  e.Paint();
  Grab();
  const int rowTop = 24, rowBottom = 20 + e.GetHeight() - 4;
  // The text's ink: dark pixels on the selection's blue.
  auto lastInk = [&]() {
    int last = -1;
    for (int y = rowTop; y < rowBottom; y++)
      for (int x = 24; x < 296; x++)
        if (At(x, y).r < 80) last = std::max(last, x);
    return last;
  };
  const int ink = lastInk();
  ASSERT_GT(ink, 24);
  // The selection reaches past the last glyph.
  int selEnd = -1;
  for (int x = 24; x < 296; x++)
    if (At(x, rowTop + 1) == (Rgb{126, 172, 220})) selEnd = x;
  EXPECT_GE(selEnd, ink);
  // End: no selection, the cursor right after the text.
  QEvent end;
  end.type = QEvent::KEYPRESS;
  end.n = 35;
  end.win = &e;
  e.EvProcess(&end);
  e.Paint();
  Grab();
  int cursor = -1;
  for (int x = 24; x < 296 && cursor < 0; x++)
    if (At(x, rowTop + 4) == (Rgb{255, 80, 80})) cursor = x;
  ASSERT_GT(cursor, 24);
  EXPECT_EQ(cursor, 24 + int(e.GetFont()->GetWidth(text)));
  EXPECT_GT(cursor, lastInk());
}

TEST_F(QFileDialogGL, TheFileDialogPaintsItsPanelUnderItsChildren) {
  // The shell under it is black; a 400 x 510 dialog starts at the shell's
  // top-left corner (it does not fit the 320 x 240 shell).
  QFileDialog d(app->GetShell(), QRect(10, 20, 400, 510), "Open");
  EXPECT_EQ(d.GetRect().x, 0);
  EXPECT_EQ(d.GetRect().y, 0);
  app->GetWindowManager()->PaintAll();
  Grab();
  // Between the left edge and the list, and below the title bar.
  EXPECT_EQ(Count(4, 40, 11, 200, kFace), 7 * 160);
  EXPECT_EQ(Count(0, 0, W, H, kBlack), 0);
}

TEST_F(QTextDialogGL, ALongMessageIsDrawnWholeAboveTheButtons) {
  // Twelve long lines: more than the 320 x 240 shell holds and more than
  // the canvas draws at once (1,024 characters).
  std::string text;
  for (int i = 0; i < 12; i++)
    text += "Warning: line " + std::to_string(i) + " of a long report, " + std::string(70, 'x') + "\n";
  QTextDialog d(app->GetShell(), QRect(10, 10, 200, 100), "Error", text.c_str(), 0);
  app->GetWindowManager()->PaintAll();
  Grab();
  const QRect r = d.GetRect(), label = d.GetLabel()->GetRect(), ok = d.GetOKButton()->GetRect();
  // As wide as the shell, and inside it.
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.wid, W);
  EXPECT_LE(r.y + r.hgt, H);
  const int lh = app->GetFont()->GetHeight();
  const std::string shown = d.GetLabel()->GetText();
  const int lines = int(std::count(shown.begin(), shown.end(), '\n')) + 1;
  // Every line has its ink, the last ("...") too, and all of it lies above
  // the buttons.
  for (int i = 0; i < lines; i++) {
    int dark = 0;
    for (int y = label.y + i * lh; y < label.y + (i + 1) * lh; y++)
      for (int x = label.x; x < label.x + 40; x++) dark += At(x, y).r < 80;
    EXPECT_GT(dark, 2) << "line " << i;
  }
  EXPECT_LE(label.y + lines * lh, ok.y);
  EXPECT_EQ(reports->Total(), 0) << reports->All();
}

TEST_F(QListBoxGL, TheSelectedItemIsDarkBlue) {
  QListBox l(app->GetShell(), QRect(10, 10, 120, 100), 0);
  l.AddItem("one");
  l.AddItem("two");
  l.Select(1);
  l.Paint();
  Grab();
  const int rowH = l.GetFont()->GetHeight();
  EXPECT_EQ(At(120, 10 + 4 + rowH + rowH / 2), (Rgb{0, 0, 128}));
  EXPECT_EQ(At(120, 10 + 4 + rowH / 2), kWhite);
  EXPECT_EQ(At(10, 10), (Rgb{70, 70, 70}));
}

TEST_F(QProgressGL, TheBarIsWhiteUpToItsShare) {
  QProgress p(app->GetShell(), QRect(150, 10, 108, 20));
  p.SetProgress(1, 2);
  p.Paint();
  Grab();
  // (108 - 8) / 2 = 50 white pixels from x 4.
  EXPECT_EQ(At(150 + 4, 20), kWhite);
  EXPECT_EQ(At(150 + 53, 20), kWhite);
  EXPECT_EQ(At(150 + 54, 20), (Rgb{140, 140, 140}));
}

TEST_F(QPropGL, TheKnobSitsInAGreyTrough) {
  QProp s(app->GetShell(), QRect(150, 50, 100, 16));
  s.Paint();
  Grab();
  EXPECT_EQ(At(150 + 20, 58), kFace);
  EXPECT_EQ(At(150 + 80, 58), (Rgb{128, 128, 128}));
}

TEST_F(QGroupGL, AGroupIsARaisedFrame) {
  QGroup g(app->GetShell(), QRect(150, 100, 100, 60), "");
  g.Paint();
  Grab();
  EXPECT_EQ(At(151, 100), (Rgb{70, 70, 70}));
  EXPECT_EQ(At(153, 102), (Rgb{252, 252, 252}));
  EXPECT_EQ(At(200, 130), kBlack);  // nothing inside
}
}  // namespace
