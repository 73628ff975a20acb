// Sliders without a display: the drag state table with input through the
// window procedure (for sliders away from x 0, as the tyre viewer places
// them), steps in the trough, ranges, knob sizes, pending values and the
// texts a formatter gives.
#include <tessel/qapp.h>
#include <tessel/qeventqueue.h>
#include <tessel/qprop.h>
#include <tessel/qshell.h>
#include <tessel/qwindowmanager.h>

#include "support/widgetfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
using appfix::Button;
using appfix::Move;

class QPropTest : public widgetfix::WidgetApp {
 protected:
  QWindowManager* WM() { return app->GetWindowManager(); }
  std::unique_ptr<QProp> Make(const QRect& r, int type = QProp::HORIZONTAL, int flags = 0) {
    return std::make_unique<QProp>(app->GetShell(), r, type, flags);
  }
  void Press(int x, int y) {
    appfix::Advance(1000);  // never a double click
    Button(1, true, x, y);
    Run();
  }
  void Release(int x, int y) {
    Button(1, false, x, y);
    Run();
  }
};

TEST_F(QPropTest, SettersClampAsTheSliderExpects) {
  auto p = Make(QRect(10, 10, 200, 20));
  EXPECT_EQ(p->GetMin(), 0);
  EXPECT_EQ(p->GetMax(), 100);
  EXPECT_EQ(p->GetKnobSize(), 50);
  EXPECT_EQ(p->GetStep(), 25);
  EXPECT_EQ(p->GetEventMask(), 7);
  EXPECT_TRUE(p->HasMotionCompression());
  EXPECT_TRUE(p->GetFlags() & 0x20);
  struct Row {
    int visible, total, knob, step;
  };
  const Row knobs[] = {
      {5, 100, 10, 5}, {300, 100, 100, 50}, {7, 0, 100, 50}, {25, 100, 25, 12}, {0, 5, 10, 5}};
  for (const Row& r : knobs) {
    p->SetKnobSize(r.visible, r.total);
    EXPECT_EQ(p->GetKnobSize(), r.knob) << r.visible << "/" << r.total;
    EXPECT_EQ(p->GetStep(), r.step) << r.visible << "/" << r.total;
  }
  p->SetStep(-30);
  EXPECT_EQ(p->GetStep(), 30);
  p->SetStep(500);
  EXPECT_EQ(p->GetStep(), 100);
  p->SetValue(150);
  EXPECT_EQ(p->GetValue(), 100);
  p->SetValue(-5);
  EXPECT_EQ(p->GetValue(), 0);
  p->SetRange(50, 20);
  EXPECT_EQ(p->GetMin(), 50);
  EXPECT_EQ(p->GetMax(), 50);
  EXPECT_EQ(p->GetValue(), 50);  // kept inside the new range
  // Axes: -1 is the slider's own; a two-axis slider keeps both.
  auto v = Make(QRect(10, 40, 20, 200), QProp::VERTICAL);
  v->SetRange(0, 10);
  EXPECT_EQ(v->GetMax(1), 10);
  EXPECT_EQ(v->GetMax(0), 100);
  auto both = Make(QRect(40, 40, 100, 100), QProp::BOTH);
  both->SetValue(30, 0);
  both->SetValue(70, 1);
  EXPECT_EQ(both->GetValue(), 30);
  EXPECT_EQ(both->GetValue(1), 70);
}

TEST_F(QPropTest, TheKnobSitsAtTheValuesShareOfTheTrack) {
  auto p = Make(QRect(10, 10, 200, 20));
  EXPECT_EQ(p->GetKnobRect(), QRect(0, 0, 100, 20));
  p->SetValue(50);
  EXPECT_EQ(p->GetKnobRect(), QRect(50, 0, 100, 20));
  p->SetValue(100);
  EXPECT_EQ(p->GetKnobRect(), QRect(100, 0, 100, 20));
  // A range that starts above 0: the minimum is at the left end.
  p->SetRange(50, 150);
  p->SetValue(50);
  EXPECT_EQ(p->GetKnobRect().x, 0);
  p->SetValue(150);
  EXPECT_EQ(p->GetKnobRect().x, 100);
  p->SetValue(100);
  EXPECT_EQ(p->GetKnobRect().x, 50);
  // An empty range puts the knob at the start.
  p->SetRange(7, 7);
  EXPECT_EQ(p->GetKnobRect().x, 0);
  auto v = Make(QRect(10, 40, 20, 200), QProp::VERTICAL);
  v->SetKnobSize(10, 100);
  v->SetValue(100);
  EXPECT_EQ(v->GetKnobRect(), QRect(0, 180, 20, 20));
  auto both = Make(QRect(40, 40, 100, 200), QProp::BOTH);
  both->SetValue(100, 0);
  EXPECT_EQ(both->GetKnobRect(), QRect(50, 0, 50, 100));
}

// One row of the drag table: an input in shell coordinates, then the value,
// whether the slider drags and holds the capture, and the events of the
// slider that reached the program (type and n).
struct Step {
  const char* what;
  enum { PRESS, MOVE, RELEASE } kind;
  int x, y;
  int value;
  bool dragging;
  std::vector<std::pair<int, int>> events;
};

void Walk(widgetfix::WidgetApp* t, QProp* p, int x0, int y0, const std::vector<Step>& steps,
          std::vector<QEvent> (*posted)(widgetfix::WidgetApp*)) {
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    appfix::Advance(1000);
    if (s.kind == Step::MOVE)
      Move(x0 + s.x, y0 + s.y);
    else
      Button(1, s.kind == Step::PRESS, x0 + s.x, y0 + s.y);
    for (int i = 0; i < 100 && QEventCount() > 0; i++) app->Step();
    EXPECT_EQ(p->GetValue(), s.value);
    EXPECT_EQ(p->IsDragging(), s.dragging);
    EXPECT_EQ(app->GetWindowManager()->GetCapture() == p, s.dragging);
    std::vector<std::pair<int, int>> got;
    for (const QEvent& e : posted(t))
      if (e.win == p && (e.type == QEvent::CLICK || e.type == QEvent::CHANGE)) got.emplace_back(e.type, e.n);
    EXPECT_EQ(got, s.events);
  }
}

class QPropDrag : public QPropTest {
 public:
  static std::vector<QEvent> Take(widgetfix::WidgetApp* t) { return static_cast<QPropDrag*>(t)->Posted(); }
};

TEST_F(QPropDrag, TheKnobFollowsThePointerWhereverTheSliderSits) {
  // The tyre viewer's sliders sit at x 13 and beyond 500; the knob must
  // stay under the pointer in both (window-relative motion).
  for (int x0 : {0, 13, 510}) {
    SCOPED_TRACE("slider at x " + std::to_string(x0));
    auto p = Make(QRect(x0, 100, 120, 20));
    p->SetKnobSize(20, 100);  // knob 24 wide, track 96
    const std::vector<Step> steps = {
        {"press on the knob", Step::PRESS, 5, 10, 0, true, {}},
        {"move 48 right: half the track", Step::MOVE, 53, 10, 50, true, {{QEvent::CHANGE, 50}}},
        {"move 24 more", Step::MOVE, 77, 12, 75, true, {{QEvent::CHANGE, 75}}},
        {"off the slider to the left: the minimum", Step::MOVE, -200, 12, 0, true, {{QEvent::CHANGE, 0}}},
        {"back to the start: nothing moves", Step::MOVE, 5, 40, 0, true, {}},
        {"past the right end: the maximum", Step::MOVE, 400, 10, 100, true, {{QEvent::CHANGE, 100}}},
        {"release anywhere posts the value", Step::RELEASE, 400, 10, 100, false, {{QEvent::CLICK, 100}}},
        {"motion after the release does nothing", Step::MOVE, 10, 10, 100, false, {}},
    };
    Walk(this, p.get(), x0, 100, steps, Take);
  }
}

TEST_F(QPropDrag, APressInTheTroughStepsTowardsIt) {
  auto p = Make(QRect(300, 50, 200, 20));
  p->SetKnobSize(10, 100);  // knob 20 wide, step 5
  p->SetStep(25);
  p->SetValue(90);  // knob at 162..181
  const std::vector<Step> steps = {
      {"press right of the knob: up to the maximum",
       Step::PRESS,
       190,
       10,
       100,
       false,
       {{QEvent::CLICK, 100}}},
      {"its release posts nothing more", Step::RELEASE, 190, 10, 100, false, {}},
      {"press left of the knob", Step::PRESS, 10, 10, 75, false, {{QEvent::CLICK, 75}}},
      {"release", Step::RELEASE, 10, 10, 75, false, {}},
  };
  Walk(this, p.get(), 300, 50, steps, Take);
  // Other buttons do nothing.
  appfix::Advance(1000);
  Button(3, true, 310, 60);
  Button(3, false, 310, 60);
  Run();
  EXPECT_EQ(p->GetValue(), 75);
  EXPECT_TRUE(OfType(Posted(), QEvent::CLICK, p.get()).empty());
}

TEST_F(QPropDrag, VerticalAndTwoAxisSlidersDragOnTheirAxes) {
  auto v = Make(QRect(600, 100, 20, 220), QProp::VERTICAL);
  v->SetKnobSize(10, 100);  // knob 22 high, track 198
  const std::vector<Step> steps = {
      {"press on the knob", Step::PRESS, 10, 5, 0, true, {}},
      {"down 99", Step::MOVE, 10, 104, 50, true, {{QEvent::CHANGE, 50}}},
      {"release", Step::RELEASE, 10, 104, 50, false, {{QEvent::CLICK, 50}}},
  };
  Walk(this, v.get(), 600, 100, steps, Take);
  auto both = Make(QRect(200, 200, 100, 100), QProp::BOTH);
  const std::vector<Step> both_steps = {
      {"press on the knob", Step::PRESS, 10, 10, 0, true, {}},
      {"right and down", Step::MOVE, 35, 60, 50, true, {{QEvent::CHANGE, 0}}},
      {"release: n is 0 for two axes", Step::RELEASE, 35, 60, 50, false, {{QEvent::CLICK, 0}}},
  };
  Walk(this, both.get(), 200, 200, both_steps, Take);
  EXPECT_EQ(both->GetValue(1), 100);
}

// The window manager offers the motion to the capture window and, as the
// slider does not consume it, again to its target (the slider itself): one
// motion still posts one click.
TEST_F(QPropTest, ClickOnDragPostsEveryMotionWithItsPosition) {
  auto p = Make(QRect(100, 100, 200, 20), QProp::HORIZONTAL, QProp::CLICK_ON_DRAG);
  Button(1, true, 110, 110);
  Run();
  Posted();
  Move(115, 111);
  Run();
  auto ev = Posted();
  auto clicks = OfType(ev, QEvent::CLICK, p.get());
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].x, 15);
  EXPECT_EQ(clicks[0].y, 11);
  EXPECT_EQ(OfType(ev, QEvent::CHANGE, p.get()).size(), 1u);
  Button(1, false, 115, 111);
  Run();
}

TEST_F(QPropTest, APendingValueIsRefusedWhileDraggingAndDrawnBesideTheKnob) {
  auto p = Make(QRect(100, 100, 400, 20));
  p->SetKnobSize(10, 100);  // knob 40 wide, track 360
  p->SetFormatter([](QProp*, int v, int purpose) {
    return qstring((std::string(purpose == QProp::FORMAT_PENDING ? "p" : "v") + std::to_string(v)).c_str());
  });
  EXPECT_TRUE(p->SetPendingValue(150));
  EXPECT_EQ(p->GetPendingValue(), 100);
  EXPECT_TRUE(p->HasPendingValue());
  Drawn();
  p->Paint();
  // Knob at 0..39, pending knob at 360: the bar runs 40..399 and the text
  // does not fit after it, so it ends one pixel before the bar's end, in
  // black.
  auto d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].text, "p100");
  EXPECT_EQ(d[0].x, 100 + 400 - 1 - 32);
  EXPECT_EQ(d[0].rgba, QColor(0, 0, 0, 255).GetRGBA());
  EXPECT_EQ(d[0].y, 100 + 2);
  p->SetPendingValue(20);  // pending knob at 72: text after the bar in white
  p->Paint();
  d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].x, 100 + 40 + 72 + 1);
  EXPECT_EQ(d[0].rgba, QColor(255, 255, 255, 255).GetRGBA());
  // Pending left of the knob.
  p->SetValue(100);
  p->SetPendingValue(50);  // knob at 360, pending at 180: text before the bar
  p->Paint();
  d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].x, 100 + 180 - 1 - 24);
  p->SetPendingValue(0);  // at 0: no room left of it, so after the bar's start in black
  p->Paint();
  d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].x, 100 + 1);
  EXPECT_EQ(d[0].rgba, QColor(0, 0, 0, 255).GetRGBA());
  // While dragging it is refused and changes nothing.
  Button(1, true, 100 + 370, 110);
  Run();
  ASSERT_TRUE(p->IsDragging());
  EXPECT_FALSE(p->SetPendingValue(70));
  EXPECT_EQ(p->GetPendingValue(), 0);
  Button(1, false, 100 + 370, 110);
  Run();
  p->ClearPendingValue();
  EXPECT_FALSE(p->HasPendingValue());
  // The value as label, through the formatter, centred over the slider.
  p->ShowValue();
  p->Paint();
  d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].text, "v100");
  EXPECT_EQ(d[0].x, 100 + (400 - 32) / 2);
  EXPECT_STREQ(p->GetLabel(), "v100");
  p->HideValue();
  p->SetLabel("");
  p->Paint();
  EXPECT_TRUE(Drawn().empty());
  p->SetFormatter(nullptr);
  EXPECT_STREQ(p->FormatValue(-12, 0).cstr(), "-12");
}
}  // namespace
