// The graph view drawn on a real window and read back: curves inside their
// bands in their type's colour, the zero line of a symmetric band, the
// title boxes with their text, the selection mark, and the blinking cursor.
#include <dynel/pgraphband.h>
#include <dynel/pgraphview.h>
#include <dynel/prun.h>
#include <dynel/prunlist.h>
#include <dynel/psignal.h>
#include <dynel/psignals.h>

#include <tessel/qcanvas.h>
#include <tessel/qfont.h>
#include <tessel/qglcontext.h>
#include <tessel/qxwindow.h>

#include <platform/window.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr int W = 700, H = 400;

class PGraphViewDraw : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY") || !platform::WindowDisplayAvailable()) return;
    window = new QXWindow(nullptr, 0, 0, W, H);
    window->Create();
    QFont::SetWindow(window);
    font = new QFont("ms sans serif", 12);
    font->Create();
  }
  static void TearDownTestSuite() {
    delete font;
    font = nullptr;
    QFont::SetWindow(nullptr);
    delete window;
    window = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need a display";
    ASSERT_TRUE(window && window->IsCreated()) << "no OS window: " << platform::WindowLastError();
    cv = new QCanvas(window);
    cv->SetGLContext(window->GetGLContext());
    cv->Select();
    cv->Set2D();
    cv->SetFont(font);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // A run of 60 s at 0.5 s: velocity 20..80, acc_x -2..5.
    PSignals* set = runs.AddRun("a")->GetSignals();
    PSignal* v = set->AddSignal("velocity", PSignal::VELOCITY, 121);
    PSignal* a = set->AddSignal("acc_x", PSignal::ACC_X, 121);
    for (PSignal* s : {v, a}) {
      s->SetTimeStep(0.5f);
      s->SetCount(121);
    }
    for (int i = 0; i <= 120; i++) {
      v->GetSamples()[i] = 20 + float(i) / 2;
      a->GetSamples()[i] = -2 + 7 * float(i) / 120;
    }
    view.SetRect(0, 0, W, H);
    view.AddSignalType(PSignal::VELOCITY);
    view.AddSignalType(PSignal::ACC_X);
  }
  void TearDown() override { delete cv; }

  void Grab() {
    pixels.assign(size_t(W) * H * 4, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<uint8_t> up(pixels.size());
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
    for (int y = 0; y < H; y++)
      std::copy(up.begin() + size_t(H - 1 - y) * W * 4, up.begin() + size_t(H - y) * W * 4,
                pixels.begin() + size_t(y) * W * 4);
  }
  int Count(int x0, int y0, int x1, int y1, const std::function<bool(int, int, int)>& f) const {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) {
        const uint8_t* p = &pixels[(size_t(y) * W + size_t(x)) * 4];
        n += f(p[0], p[1], p[2]);
      }
    return n;
  }

  inline static QXWindow* window = nullptr;
  inline static QFont* font = nullptr;
  QCanvas* cv = nullptr;
  PRunList runs;
  PGraphView view{&runs, nullptr};
  std::vector<uint8_t> pixels;
};

bool Magenta(int r, int g, int b) {
  return r == 255 && g == 0 && b == 255;
}
bool Olive(int r, int g, int b) {
  return r == 184 && g == 184 && b == 0;
}
bool Black(int r, int g, int b) {
  return r < 40 && g < 40 && b < 40;
}
bool Red(int r, int g, int b) {
  return r == 255 && g == 0 && b == 0;
}
bool DarkRed(int r, int g, int b) {
  return r == 128 && g == 0 && b == 0;
}

}  // namespace

TEST_F(PGraphViewDraw, CurvesStayInTheirBandsWithZeroLineTitlesAndCursor) {
  view.cursor = view.selectionEnd = 30;
  view.Draw(cv, 0);
  Grab();
  PGraphBand* vel = view.GetBand(0);
  PGraphBand* acc = view.GetBand(1);
  ASSERT_EQ(vel->width, W - 150);
  // Velocity in the first band only, acc_x in the second only.
  const int velIn = Count(vel->x, vel->y, vel->x + vel->width, vel->y + vel->height, Magenta);
  EXPECT_GT(velIn, vel->width / 2);
  EXPECT_EQ(Count(0, 0, W, H, Magenta), velIn);
  const int accIn = Count(acc->x, acc->y, acc->x + acc->width, acc->y + acc->height, Olive);
  EXPECT_GT(accIn, acc->width / 2);
  EXPECT_EQ(Count(0, 0, W, H, Olive), accIn);
  // Velocity 20..80 fills its band: 20 on the bottom row at the left, 80
  // on the top row at the right.
  EXPECT_GT(Count(vel->x, vel->y + vel->height - 4, vel->x + 4, vel->y + vel->height, Magenta), 0);
  EXPECT_GT(Count(vel->x + vel->width - 4, vel->y, vel->x + vel->width, vel->y + 4, Magenta), 0);
  // acc_x -2..5 is drawn -5..5 with a black zero line through the middle.
  ASSERT_TRUE(acc->IsSymmetric());
  const int zeroY = acc->y + acc->height / 2;
  EXPECT_GT(Count(acc->x + 200, zeroY - 1, acc->x + acc->width, zeroY + 2, Black), acc->width - 250);
  // The title boxes hold dark text.
  EXPECT_GT(Count(vel->x + 2, vel->y + 2, vel->x + 110, vel->y + 15, Black), 15);
  EXPECT_GT(Count(acc->x + 2, acc->y + 2, acc->x + 110, acc->y + 15, Black), 15);
  // The cursor at 30 s, through the plot; the selection marked on both
  // curves.
  const int cx = view.x + int(view.XToPixel(30));
  EXPECT_GT(Count(cx - 1, vel->y, cx + 2, acc->y + acc->height, Red), vel->height + acc->height - 20);
  EXPECT_GT(Count(cx - 6, vel->y, cx + 6, vel->y + vel->height, DarkRed), 10);
  EXPECT_GT(Count(cx - 6, acc->y, cx + 6, acc->y + acc->height, DarkRed), 10);
  // In the dark half of the blink the cursor is gone.
  glClear(GL_COLOR_BUFFER_BIT);
  view.Draw(cv, 600);
  Grab();
  EXPECT_EQ(Count(cx - 1, vel->y, cx + 2, acc->y + acc->height, Red), 0);
}
