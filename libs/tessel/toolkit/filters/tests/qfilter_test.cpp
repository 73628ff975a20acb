/*
 * Checks the animated value control and the pixel filters it drives, on bitmaps small enough to
 * state the expected bytes in full. Control tests step frames by hand and compare what the
 * callback reported; filter tests set the amount, run Do and compare the pixel's four bytes. The
 * callbacks are plain function pointers, so their results land in file-level globals, which a test
 * must reset before it counts on them.
 */
#include <tessel/qfilter.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

#include <tessel/qbitmap.h>
#include <tessel/qcolor.h>
#include <tessel/qcontrol.h>
#include <tessel/qfilterbrightness.h>
#include <tessel/qfiltercolorize.h>
#include <tessel/qfilterfade.h>
#include <tessel/qfiltergray.h>

#include "support/imagefixtures.h"

using imagefix::Bytes;
using Reports = ReportCapture;

namespace {

std::vector<int> g_values;
void Collect(QControl*, void*, int v) {
  g_values.push_back(v);
}

// Steps the control n frames and returns what its callback reported.
std::vector<int> Step(QControl& c, int n) {
  // Cleared first so that the result holds this call's reports alone and consecutive calls can be
  // compared separately.
  g_values.clear();
  for (int i = 0; i < n; i++) c.Iterate();
  return g_values;
}

// A 1 x 1 bitmap (QBitMap copies do not carry pixels, so it is built in place).
struct OnePixel : QBitMap {
  OnePixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a) : QBitMap(32, 1, 1, 0) {
    pixels[0] = r;
    pixels[1] = g;
    pixels[2] = b;
    pixels[3] = a;
  }
};

Bytes Pixel(const QBitMap& bm) {
  return Bytes(bm.GetBuffer(), bm.GetBuffer() + 4);
}

}  // namespace

TEST(QControl, KeyFramesAnimateTheValueAndFinish) {
  QControl c;
  EXPECT_TRUE(c.IsDone());
  EXPECT_STREQ(c.ClassName(), "QControl");
  c.SetCallback(Collect, nullptr);
  c.Key(10, 90);
  EXPECT_FALSE(c.IsDone());
  // The ramp reaches its target on the tenth report, at counter 9, so each frame adds 90 / 9 = 10
  // rather than 90 / 10 = 9.
  EXPECT_EQ(Step(c, 10), (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
  EXPECT_EQ(Step(c, 1), std::vector<int>{});  // counter 10: nothing
  EXPECT_EQ(Step(c, 1), std::vector<int>{90});
  EXPECT_TRUE(c.IsDone());
  EXPECT_EQ(Step(c, 3), std::vector<int>{});
  EXPECT_EQ(c.GetValue(), 90);
}

TEST(QControl, KeyLimitsAndReplacement) {
  Reports rep;
  QControl c;
  c.Key(-1, 5);
  EXPECT_TRUE(rep.Reported("QControl::Key was given keyframe<0"));
  EXPECT_EQ(c.GetKeyCount(), 0);
  // Five added keys give a count of six because the start key at frame 0 is counted too; that
  // fills the table, and the next key is refused.
  for (int f = 1; f <= 5; f++) c.Key(f * 10, f);
  EXPECT_EQ(c.GetKeyCount(), 6);
  c.Key(60, 6);
  EXPECT_TRUE(rep.Reported("Max control keys reached (6)"));
  EXPECT_EQ(c.GetKeyCount(), 6);
  // A key at an existing frame drops every later key.
  c.Key(20, 7);
  // Frames 0, 10 and the replaced 20 remain; 30, 40 and 50 are gone.
  EXPECT_EQ(c.GetKeyCount(), 3);
  // Replacing the start key leaves one key: nothing to animate between.
  c.Key(0, 1);
  EXPECT_EQ(c.GetKeyCount(), 1);
  c.Iterate();
  EXPECT_TRUE(rep.Warned("QControl::Iterate: no keys, but not done (BUG)"));
  EXPECT_TRUE(c.IsDone());
}

TEST(QControl, SetValueIsReportedOnceOnTheNextStep) {
  QControl c;
  c.SetCallback(Collect, nullptr);
  c.SetValue(5);
  EXPECT_EQ(Step(c, 3), std::vector<int>{5});
  EXPECT_TRUE(c.IsDone());
}

TEST(QControl, KeysAtFramesZeroAndOneJumpToTheirValue) {
  for (int frame : {0, 1}) {
    SCOPED_TRACE(frame);
    QControl c;
    c.SetCallback(Collect, nullptr);
    c.SetValue(3);
    // Uses up the pending report of 3, so that what is collected below comes from the key.
    Step(c, 1);
    c.Key(frame, 40);
    const std::vector<int> got = Step(c, 4);
    ASSERT_FALSE(got.empty());
    // Just the last report is compared; how many come before it is left open.
    EXPECT_EQ(got.back(), 40);
    EXPECT_EQ(c.GetValue(), 40);
    EXPECT_TRUE(c.IsDone());
  }
}

TEST(QFilter, BrightnessAndFadeMoveValuesByPerCent) {
  // Positive brightness goes that share of the way to 255, negative of the way to 0, truncated: at
  // 50, 55 becomes 55 + 200 x 50 / 100 = 155 and 0 becomes 127. Fade applies the opposite sign to
  // alpha alone: at -50, 100 becomes 100 + 155 x 50 / 100 = 177.
  const struct {
    int amount;
    Bytes in, brightness, fade;
  } cases[] = {
      {100, {10, 200, 55, 80}, {255, 255, 255, 80}, {10, 200, 55, 0}},
      {-100, {10, 200, 55, 80}, {0, 0, 0, 80}, {10, 200, 55, 255}},
      {50, {55, 0, 255, 100}, {155, 127, 255, 100}, {55, 0, 255, 50}},
      {-50, {55, 0, 255, 100}, {27, 0, 127, 100}, {55, 0, 255, 177}},
      {300, {10, 20, 30, 40}, {255, 255, 255, 40}, {10, 20, 30, 0}},  // acts as 100
      {0, {10, 20, 30, 40}, {10, 20, 30, 40}, {10, 20, 30, 40}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount);
    QFilterBrightness b;
    QFilterFade f;
    b.GetAmount()->SetValue(c.amount);
    f.GetAmount()->SetValue(c.amount);
    OnePixel bm(c.in[0], c.in[1], c.in[2], c.in[3]);
    b.Do(&bm);
    EXPECT_EQ(Pixel(bm), c.brightness);
    // A fresh pixel, because the brightness filter has changed the first one in place.
    OnePixel fm(c.in[0], c.in[1], c.in[2], c.in[3]);
    f.Do(&fm);
    EXPECT_EQ(Pixel(fm), c.fade);
  }
}

TEST(QFilter, GrayAndColorize) {
  QFilterGray g;
  EXPECT_STREQ(g.ClassName(), "QFilter");
  g.GetAmount()->SetValue(200);  // acts as 128
  OnePixel red(255, 0, 0, 7);
  g.Do(&red);
  EXPECT_EQ(Pixel(red), (Bytes{73, 73, 73, 7}));
  g.GetAmount()->SetValue(64);  // half way: 255 + 64 x (73 - 255) / 128 = 164
  OnePixel half(255, 0, 0, 7);
  g.Do(&half);
  // The zero channels rise by 64 x 73 / 128 = 36, truncated.
  EXPECT_EQ(Pixel(half), (Bytes{164, 36, 36, 7}));

  Reports rep;
  QFilterColorize c(QColor(200, 100, 50, 3));
  // The alpha of 3 passed in comes back as FF.
  EXPECT_EQ(c.GetColor().GetRGBA(), 0xC86432FFu);
  OnePixel white(255, 255, 255, 9);
  c.Do(&white);  // amount 0: unchanged, only the trace
  EXPECT_EQ(Pixel(white), (Bytes{255, 255, 255, 9}));
  EXPECT_TRUE(rep.Total() == 0);
  EXPECT_EQ(rep.Debug(), std::vector<std::string>{"QFilter0Colorize\n"});
  // An amount of 1 already gives the full tint, not a small step towards it: white takes the
  // colour exactly.
  c.GetAmount()->SetValue(1);
  c.Do(&white);
  EXPECT_EQ(Pixel(white), (Bytes{200, 100, 50, 9}));
  c.SetColor(QColor(0, 255, 0, 0));
  OnePixel grey(100, 100, 100, 1);
  c.Do(&grey);
  EXPECT_EQ(Pixel(grey), (Bytes{0, 100, 0, 1}));

  QFilter base;
  base.Do(&grey);
  EXPECT_TRUE(rep.Reported("QFilter::Do abstract call"));
}

namespace {
int g_filterCalls = 0;
void* g_user = nullptr;
void CountCalls(QFilter*, void* user) {
  g_filterCalls++;
  g_user = user;
}
std::vector<QControl*> g_registered;
void AddHook(QControl* c) {
  g_registered.push_back(c);
}
void RemoveHook(QControl* c) {
  std::erase(g_registered, c);
}
}  // namespace

TEST(QFilter, AmountChangesCallTheFilterAndTheAmountDiesWithIt) {
  QFilter::SetAmountHooks(AddHook, RemoveHook);
  {
    QFilterFade f;
    int tag = 0;
    f.SetCallback(CountCalls, &tag);
    ASSERT_EQ(g_registered.size(), 1u);
    EXPECT_EQ(g_registered[0], f.GetAmount());
    g_filterCalls = 0;
    f.GetAmount()->Key(3, 30);
    while (!f.GetAmount()->IsDone()) f.GetAmount()->Iterate();
    EXPECT_EQ(g_filterCalls, 4);  // 0, 15, 30 and the final report of 30
    EXPECT_EQ(g_user, &tag);
  }
  // Destroying the filter took its control out of the manager's hands.
  EXPECT_TRUE(g_registered.empty());
  // The hooks are static, so left in place they would also act on filters made by later tests.
  QFilter::SetAmountHooks(nullptr, nullptr);
}

TEST(QFilter, GreyFromAlphaOutlineAndShadow) {
  QBitMap bm(32, 2, 1, 0);
  uint8_t* p = bm.GetBuffer();
  const Bytes in = {10, 20, 30, 0, 10, 20, 30, 99};
  std::copy(in.begin(), in.end(), p);
  QFilter::GrayFromAlpha(&bm);
  // Alpha is copied into all three colour bytes, whatever they held: 0 blackens the first pixel,
  // 99 greys the second.
  EXPECT_EQ(Bytes(p, p + 8), (Bytes{0, 0, 0, 0, 99, 99, 99, 99}));

  // One lit pixel in the middle of 3 x 3: its four neighbours take the colour.
  QBitMap o(32, 3, 3, 0);
  // Red alone is set and alpha stays 0, which still counts as lit.
  o.GetAddress(1, 1)[0] = 200;
  QFilter::Outline(&o, QColor(1, 2, 3, 4));
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 3; x++) {
      const uint8_t* q = o.GetAddress(x, y);
      // True when exactly one coordinate is 1, which picks the four edge neighbours and leaves out
      // the corners.
      const bool side = (x == 1) != (y == 1);
      if (x == 1 && y == 1) continue;
      EXPECT_EQ(Bytes(q, q + 4), side ? (Bytes{1, 2, 3, 4}) : Bytes(4, 0)) << x << "," << y;
    }

  // Shadow: the pixel 1 left and 1 + 1 rows up has R 255.
  QBitMap s(32, 3, 3, 0);
  s.GetAddress(0, 2)[0] = 255;
  QFilter::Shadow(&s, 1, 1, QColor(9, 8, 7, 6));
  // With offsets 1 and 1 the source at (0, 2) lands on (0 + 1, 2 - 1 - 1) = (1, 0); the next
  // pixel, (2, 0), must stay clear.
  const uint8_t* q = s.GetAddress(1, 0);
  EXPECT_EQ(Bytes(q, q + 4), (Bytes{9, 8, 7, 6}));
  q = s.GetAddress(2, 0);
  EXPECT_EQ(Bytes(q, q + 4), Bytes(4, 0));
}
