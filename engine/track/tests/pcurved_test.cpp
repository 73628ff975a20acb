// The time-of-day editor: its conversions, the mouse (hover, drag, add,
// delete), its keys, the engine entries (Escape, the numeric entry, the
// time steps, the apply step) and saving and reloading the curve files.
#include <engine/track/pcurved.h>
#include <engine/track/vsun.h>
#include <engine/track/vtod.h>

#include <dynel/plut.h>
#include <tessel/qcomm.h>
#include <tessel/qcurve.h>
#include <tessel/qevent.h>
#include <tessel/qinfo.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

namespace {

// Graph 800 x 600 at (40, 40) for a window of 880 x 680.
constexpr int kCurvedWinW = 880, kCurvedWinH = 680;

QEvent CurvedEvent(int type, int x = 0, int y = 0, int n = 0) {
  QEvent e;
  e.type = type;
  e.x = x;
  e.y = y;
  e.n = n;
  return e;
}

QEvent CurvedKey(int n) {
  return CurvedEvent(QEvent::KEYPRESS, 0, 0, n);
}

// Collects the editor's messages.
class CurvedLines : public QComm {
 public:
  CurvedLines() : QComm(int(CALLBACK)) {}
  int OutLine(const char* text) override {
    lines.push_back(text);
    return 0;
  }
  std::vector<std::string> lines;
};

void WriteCurvedFile(const std::string& path, float ymax, const std::vector<std::pair<float, float>>& pts,
                     const char* extra = "") {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path);
  f << "curve\n{\n  xname=hour\n  yname=value\n  xmin=0\n  xmax=24\n  ymin=0\n  ymax=" << ymax
    << "\n  points=" << pts.size() << "\n";
  for (size_t i = 0; i < pts.size(); i++)
    f << "  point" << i << "\n  {\n    x=" << pts[i].first << "\n    y=" << pts[i].second << "\n  }\n";
  f << "}\n" << extra;
}

std::string ReadCurvedFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A curve of range x 0..24, y 0..ymax with the given points.
struct CurvedCurve {
  explicit CurvedCurve(float ymax, std::vector<std::pair<float, float>> pts = {{0, 0}, {12, 1}, {24, 0}}) {
    curve.SetRange(0, 0, 24, ymax);
    for (auto& p : pts) curve.AddPoint(p.first, p.second, 0);
  }
  QCurve curve;
};

// All 13 curves in the defaults' folder (range y 0..2).
void WriteCurvedDefaults(const char* folder, const char* extra = "") {
  for (int n = 0; n < VTOD::MAX_CURVE; n++)
    WriteCurvedFile(std::string(folder) + "/" + VTOD::GetCurveName(n) + ".crv", 2, {{0, 0}, {12, 1}, {24, 0}},
                    extra);
}

}  // namespace

TEST(PCurved, ConversionsFollowTheGraphAndTheZoom) {
  PCurved ed(kCurvedWinW, kCurvedWinH);
  EXPECT_EQ(ed.width, 800);
  EXPECT_EQ(ed.height, 600);
  CurvedCurve c(2);
  ed.SelectCurve(&c.curve);
  float sx, sy, x, y;
  ed.CurveToScreen(12, 1, &sx, &sy);
  EXPECT_FLOAT_EQ(sx, 440);
  EXPECT_FLOAT_EQ(sy, 340);
  ed.ScreenToCurve(440, 340, &x, &y);
  EXPECT_FLOAT_EQ(x, 12);
  EXPECT_FLOAT_EQ(y, 1);
  // Zoom 5 on ymax 2: the axis runs from 0 to 0.4.
  ed.zoom = 5;
  EXPECT_FLOAT_EQ(ed.GetZoomedYMax(), 0.4f);
  ed.CurveToScreen(0, 0.4f, &sx, &sy);
  EXPECT_FLOAT_EQ(sy, 40);
  ed.ScreenToCurve(40, 340, &x, &y);
  EXPECT_FLOAT_EQ(y, 0.2f);
  // A range above 0 zooms from its bottom: never inverted.
  c.curve.SetRange(0, 1, 24, 3);
  EXPECT_FLOAT_EQ(ed.GetZoomedYMax(), 1.4f);
  ed.CurveToScreen(0, 1.4f, &sx, &sy);
  EXPECT_FLOAT_EQ(sy, 40);
  // A collapsed range still gives finite places.
  c.curve.SetRange(5, 2, 5, 2);
  ed.zoom = 1;
  ed.CurveToScreen(5, 2, &sx, &sy);
  EXPECT_TRUE(std::isfinite(sx) && std::isfinite(sy));
  ed.ScreenToCurve(100, 100, &x, &y);
  EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
  // Both bounds count for inside.
  EXPECT_TRUE(ed.IsInside(40, 40));
  EXPECT_FALSE(ed.IsInside(39, 300));
  EXPECT_FALSE(ed.IsInside(840, 300));
  EXPECT_FALSE(ed.IsInside(300, 640));
}

TEST(PCurved, HoverDragAddAndDelete) {
  PCurved ed(kCurvedWinW, kCurvedWinH);
  CurvedCurve c(2);
  ed.AddGhostCurve(&c.curve);
  ed.SelectCurve(&c.curve);
  // Hover: less than 10 pixels.
  QEvent e = CurvedEvent(QEvent::MOTIONNOTIFY, 449, 340);
  EXPECT_TRUE(ed.HandleEvent(&e));
  EXPECT_EQ(ed.highlighted, 1);
  e = CurvedEvent(QEvent::MOTIONNOTIFY, 446, 347);  // 9.2 px
  ed.HandleEvent(&e);
  EXPECT_EQ(ed.highlighted, 1);
  e = CurvedEvent(QEvent::MOTIONNOTIFY, 450, 340);
  ed.HandleEvent(&e);
  EXPECT_EQ(ed.highlighted, -1);

  // Press on the point, drag it up: y follows (x stays), clamped to ymax.
  e = CurvedEvent(QEvent::MOTIONNOTIFY, 440, 340);
  ed.HandleEvent(&e);
  e = CurvedEvent(QEvent::BUTTONPRESS, 440, 340, 1);
  EXPECT_TRUE(ed.HandleEvent(&e));
  EXPECT_EQ(ed.dragged, 1);
  e = CurvedEvent(QEvent::MOTIONNOTIFY, 500, 190);
  ed.HandleEvent(&e);
  EXPECT_FLOAT_EQ(c.curve.GetPoint(1)->x, 12);
  EXPECT_FLOAT_EQ(c.curve.GetPoint(1)->y, 1.5f);
  EXPECT_TRUE(ed.flags & PCurved::CHANGED);
  ed.zoom = 5;  // the axis ends at 0.4, the clamp stays the curve's range
  e = CurvedEvent(QEvent::MOTIONNOTIFY, 500, 41);
  ed.HandleEvent(&e);
  EXPECT_LE(c.curve.GetPoint(1)->y, 0.4f);
  ed.zoom = 1;
  // Below the graph: hidden; back inside: shown; released there: kept.
  e = CurvedEvent(QEvent::MOTIONNOTIFY, 440, 660);
  ed.HandleEvent(&e);
  EXPECT_TRUE(ed.draggedOutside);
  EXPECT_TRUE(c.curve.GetPoint(1)->flags & QCurvePoint::EXCLUDED);
  EXPECT_FLOAT_EQ(c.curve.GetPoint(1)->y, 0);  // clamped to ymin
  e = CurvedEvent(QEvent::MOTIONNOTIFY, 440, 340);
  ed.HandleEvent(&e);
  EXPECT_FALSE(ed.draggedOutside);
  EXPECT_FALSE(c.curve.GetPoint(1)->flags & QCurvePoint::EXCLUDED);
  e = CurvedEvent(QEvent::BUTTONRELEASE, 440, 340, 1);
  EXPECT_TRUE(ed.HandleEvent(&e));
  EXPECT_EQ(c.curve.GetCount(), 3);
  EXPECT_EQ(ed.dragged, -1);
  EXPECT_EQ(ed.highlighted, -1);

  // Dragged below the graph and released there: deleted.
  e = CurvedEvent(QEvent::MOTIONNOTIFY, 440, 340);
  ed.HandleEvent(&e);
  e = CurvedEvent(QEvent::BUTTONPRESS, 440, 340, 1);
  ed.HandleEvent(&e);
  e = CurvedEvent(QEvent::MOTIONNOTIFY, 440, 700);
  ed.HandleEvent(&e);
  e = CurvedEvent(QEvent::BUTTONRELEASE, 440, 700, 1);
  ed.HandleEvent(&e);
  ASSERT_EQ(c.curve.GetCount(), 2);
  EXPECT_FLOAT_EQ(c.curve.GetPoint(1)->x, 24);

  // A press away from the points adds one (type 1) there and drags it.
  ed.flags &= ~PCurved::CHANGED;
  e = CurvedEvent(QEvent::MOTIONNOTIFY, 240, 190);
  ed.HandleEvent(&e);
  e = CurvedEvent(QEvent::BUTTONPRESS, 240, 190, 1);
  EXPECT_TRUE(ed.HandleEvent(&e));
  ASSERT_EQ(c.curve.GetCount(), 3);
  EXPECT_FLOAT_EQ(c.curve.GetPoint(1)->x, 6);
  EXPECT_FLOAT_EQ(c.curve.GetPoint(1)->y, 1.5f);
  EXPECT_EQ(c.curve.GetPointType(1), 1);
  EXPECT_EQ(ed.dragged, 1);
  EXPECT_TRUE(ed.flags & PCurved::CHANGED);
  e = CurvedEvent(QEvent::BUTTONRELEASE, 240, 190, 1);
  ed.HandleEvent(&e);
  // Beside the graph (outside its hours) nothing is added.
  e = CurvedEvent(QEvent::MOTIONNOTIFY, 20, 300);
  ed.HandleEvent(&e);
  e = CurvedEvent(QEvent::BUTTONPRESS, 20, 300, 1);
  ed.HandleEvent(&e);
  EXPECT_EQ(c.curve.GetCount(), 3);
  EXPECT_EQ(ed.dragged, -1);
}

TEST(PCurved, KeysAndTheirResults) {
  PCurved ed(kCurvedWinW, kCurvedWinH);
  CurvedLines out;
  ed.SetOutput(&out);
  CurvedCurve a(2), b(2);
  EXPECT_TRUE(ed.AddGhostCurve(&a.curve));
  EXPECT_TRUE(ed.AddGhostCurve(&b.curve));
  QEvent e = CurvedKey('Z');
  EXPECT_FALSE(ed.HandleEvent(&e)) << "no current curve";
  ed.SelectCurve(&a.curve);
  EXPECT_EQ(ed.GetCurrentIndex(), 0);
  EXPECT_EQ(ed.GetCurveCount(), 2);

  // Left at the first curve and Right at the last stay.
  e = CurvedKey(37);
  EXPECT_FALSE(ed.HandleEvent(&e));
  EXPECT_EQ(ed.GetCurrent(), &a.curve);
  e = CurvedKey(39);
  EXPECT_FALSE(ed.HandleEvent(&e));
  EXPECT_EQ(ed.GetCurrent(), &b.curve);
  EXPECT_EQ(ed.GetCurrentIndex(), 1);
  EXPECT_FALSE(ed.HandleEvent(&e));
  EXPECT_EQ(ed.GetCurrent(), &b.curve);
  e = CurvedKey(37);
  ed.HandleEvent(&e);
  EXPECT_EQ(ed.GetCurrent(), &a.curve);

  // Z cycles, an odd zoom returns to 1.
  const float zooms[] = {5, 10, 100, 1000, 1, 5};
  for (float z : zooms) {
    e = CurvedKey('Z');
    EXPECT_FALSE(ed.HandleEvent(&e));
    EXPECT_FLOAT_EQ(ed.zoom, z);
  }
  ed.zoom = 3;
  ed.HandleEvent(&e);
  EXPECT_FLOAT_EQ(ed.zoom, 1);

  // Space hides (with its message) and shows.
  e = CurvedKey(32);
  EXPECT_TRUE(ed.HandleEvent(&e));
  EXPECT_FALSE(ed.flags & PCurved::OPAQUE);
  ASSERT_EQ(out.lines.size(), 1u);
  EXPECT_EQ(out.lines[0], "Hiding editor - SPACE to show again\n");
  EXPECT_TRUE(ed.HandleEvent(&e));
  EXPECT_TRUE(ed.flags & PCurved::OPAQUE);
  EXPECT_EQ(out.lines.size(), 1u);

  // Unknown keys and events.
  e = CurvedKey('Q');
  EXPECT_FALSE(ed.HandleEvent(&e));
  e = CurvedEvent(QEvent::KEYRELEASE, 0, 0, 'Z');
  EXPECT_FALSE(ed.HandleEvent(&e));

  // A full table refuses with its warning.
  PCurved full(kCurvedWinW, kCurvedWinH);
  for (int i = 0; i < PCurved::MAX_CURVES; i++) ASSERT_TRUE(full.AddGhostCurve(&a.curve));
  ReportCapture rc;
  EXPECT_FALSE(full.AddGhostCurve(&b.curve));
  EXPECT_TRUE(rc.Reported("PCurved:AddGhostCurve(); out of space (max 100 curves)"));
  EXPECT_EQ(full.FindCurve(&b.curve), -1);
}

TEST(PCurved, EngineEntriesEscapeNumbersTimeAndApply) {
  testkit::TempDir dir(true);
  WriteCurvedDefaults("data/renderer/tod");
  VTOD tod;
  tod.LoadBatch("data/tracks/t/tod", "data/renderer/tod");
  VSun sun;
  sun.SetTimeOfDay(23 * 3600 + 1800, true);
  tod.SetSunSource([&sun] { return &sun; });
  std::vector<std::string> printed;
  QEvent e = CurvedKey(27);
  EXPECT_FALSE(tod.EditorEvent(&e)) << "no editor";
  ASSERT_TRUE(tod.OpenEditor([&printed](const char* t) { printed.push_back(t); }, kCurvedWinW, kCurvedWinH));
  EXPECT_FALSE(tod.OpenEditor(nullptr)) << "one editor at a time";
  PCurved* ed = tod.GetEditor();
  ASSERT_NE(ed, nullptr);
  EXPECT_EQ(ed->GetCurveCount(), VTOD::MAX_CURVE);
  EXPECT_EQ(ed->GetCurrent(), tod.GetCurve(VTOD::EXPOSURE));

  // Shift+"]" at 23:30 gives 00:30; "[" at 00:30 gives 00:29; the editor
  // consumes mouse events (result false here).
  e = CurvedKey(VTOD::KEY_BRACKET_CLOSE | QK_SHIFT);
  EXPECT_TRUE(tod.EditorEvent(&e));
  EXPECT_EQ(sun.GetTimeOfDay(), 1800);
  e = CurvedKey(VTOD::KEY_BRACKET_OPEN);
  EXPECT_TRUE(tod.EditorEvent(&e));
  EXPECT_EQ(sun.GetTimeOfDay(), 1740);
  e = CurvedKey(VTOD::KEY_BRACKET_OPEN | QK_SHIFT);
  EXPECT_TRUE(tod.EditorEvent(&e));
  EXPECT_EQ(sun.GetTimeOfDay(), 86400 - 1860);
  e = CurvedEvent(QEvent::MOTIONNOTIFY, 440, 340);
  EXPECT_FALSE(tod.EditorEvent(&e));
  EXPECT_EQ(ed->highlighted, 1);

  // "N": the answer, checked and held to the curve's range.
  struct Case {
    const char* answer;
    bool confirm;
    float y;
  } cases[] = {{"0.5", true, 0.5f},    {"abc", true, 0.5f}, {"nan", true, 0.5f}, {"inf", true, 0.5f},
               {"1.25 ", true, 1.25f}, {"7", true, 2.0f},   {"-3", true, 0.0f},  {"1", false, 0.0f}};
  std::string shown;
  for (const Case& k : cases) {
    tod.SetNumericPrompt([&](char* buf, int size) {
      shown = buf;
      std::snprintf(buf, size_t(size), "%s", k.answer);
      return k.confirm;
    });
    e = CurvedKey(VTOD::KEY_N);
    EXPECT_FALSE(tod.EditorEvent(&e));
    EXPECT_FLOAT_EQ(ed->GetCurrent()->GetPoint(1)->y, k.y) << k.answer;
  }
  EXPECT_EQ(shown, "0.000000");

  // Apply: the time marker; the tables only after a change.
  ed->flags &= ~PCurved::CHANGED;
  sun.SetTimeOfDay(6 * 3600, true);
  tod.GetCurve(VTOD::EXPOSURE)->GetPoint(1)->y = 2;  // not through the editor
  tod.EditorApply();
  EXPECT_FLOAT_EQ(ed->currentHour, 6);
  EXPECT_NEAR(tod.GetValue(VTOD::EXPOSURE, 12), 1, 0.1f);  // the table as loaded
  ed->flags |= PCurved::CHANGED;
  tod.EditorApply();
  EXPECT_NEAR(tod.GetValue(VTOD::EXPOSURE, 12), 2, 0.1f);
  EXPECT_FALSE(ed->flags & PCurved::CHANGED);
  EXPECT_EQ(sun.GetTimeOfDay(), 6 * 3600);

  // A dragged point at x 25 sets 86399; at x -1 it sets 0.
  ed->dragged = 1;
  ed->GetCurrent()->GetPoint(1)->x = 25;
  ed->flags |= PCurved::CHANGED;
  tod.EditorApply();
  EXPECT_EQ(sun.GetTimeOfDay(), 86399);
  ed->GetCurrent()->GetPoint(1)->x = -1;
  ed->flags |= PCurved::CHANGED;
  tod.EditorApply();
  EXPECT_EQ(sun.GetTimeOfDay(), 0);

  // Escape closes with its message.
  e = CurvedKey(VTOD::KEY_ESCAPE);
  EXPECT_TRUE(tod.EditorEvent(&e));
  EXPECT_EQ(tod.GetEditor(), nullptr);
  ASSERT_FALSE(printed.empty());
  EXPECT_EQ(printed.back(), "Exiting TOD editor\n");
  tod.EditorApply();  // nothing without an editor
}

TEST(PCurved, SaveIntoTheTrackAndReload) {
  testkit::TempDir dir(true);
  WriteCurvedDefaults("data/renderer/tod", "other\n{\n  kept=yes\n}\n");
  const std::string defaultsBefore = ReadCurvedFile("data/renderer/tod/night.crv");
  VTOD tod;
  tod.LoadBatch("data/tracks/t/tod", "data/renderer/tod");
  std::vector<std::string> printed;
  ASSERT_TRUE(tod.OpenEditor([&printed](const char* t) { printed.push_back(t); }, kCurvedWinW, kCurvedWinH));
  PCurved* ed = tod.GetEditor();
  // Edit night (the last curve): move its middle point to 1.5.
  for (int i = 0; i < VTOD::MAX_CURVE - 1; i++) {
    QEvent right = CurvedKey(39);
    tod.EditorEvent(&right);
  }
  ASSERT_EQ(ed->GetCurrent(), tod.GetCurve(VTOD::NIGHT));
  QEvent e = CurvedEvent(QEvent::MOTIONNOTIFY, 440, 340);
  tod.EditorEvent(&e);
  e = CurvedEvent(QEvent::BUTTONPRESS, 440, 340, 1);
  tod.EditorEvent(&e);
  e = CurvedEvent(QEvent::MOTIONNOTIFY, 440, 190);
  tod.EditorEvent(&e);
  e = CurvedEvent(QEvent::BUTTONRELEASE, 440, 190, 1);
  tod.EditorEvent(&e);
  e = CurvedKey('S' | QK_CTRL);
  EXPECT_TRUE(tod.EditorEvent(&e) == false);  // handled by the editor
  EXPECT_EQ(printed.back(), "Saving single curve...\n");

  // Written into the track, other keys kept; the defaults untouched.
  ASSERT_TRUE(std::filesystem::exists("data/tracks/t/tod/night.crv"));
  EXPECT_EQ(ReadCurvedFile("data/renderer/tod/night.crv"), defaultsBefore);
  QInfo saved("data/tracks/t/tod/night.crv");
  EXPECT_EQ(saved.GetInt("other.kept"), 0);
  qstring kept;
  saved.GetString("other.kept", kept);
  EXPECT_STREQ(kept.cstr(), "yes");
  {
    VTOD again;
    again.LoadBatch("data/tracks/t/tod", "data/renderer/tod");
    QCurve* a = again.GetCurve(VTOD::NIGHT);
    QCurve* b = tod.GetCurve(VTOD::NIGHT);
    ASSERT_EQ(a->GetCount(), b->GetCount());
    for (int i = 0; i < a->GetCount(); i++) {
      EXPECT_FLOAT_EQ(a->GetPoint(i)->x, b->GetPoint(i)->x);
      EXPECT_FLOAT_EQ(a->GetPoint(i)->y, b->GetPoint(i)->y);
    }
    EXPECT_FLOAT_EQ(a->GetPoint(1)->y, 1.5f);
  }

  // Ctrl+L: a change not saved is undone.
  tod.GetCurve(VTOD::NIGHT)->GetPoint(1)->y = 0.25f;
  e = CurvedKey('L' | QK_CTRL);
  tod.EditorEvent(&e);
  EXPECT_EQ(printed.back(), "Reloading curve...\n");
  EXPECT_FLOAT_EQ(tod.GetCurve(VTOD::NIGHT)->GetPoint(1)->y, 1.5f);
  EXPECT_TRUE(ed->flags & PCurved::CHANGED);

  // Ctrl+Shift+S writes all 13 into the track.
  e = CurvedKey('S' | QK_CTRL | QK_SHIFT);
  tod.EditorEvent(&e);
  EXPECT_EQ(printed.back(), "Saving ALL 13 curves...\n");
  for (int n = 0; n < VTOD::MAX_CURVE; n++)
    EXPECT_TRUE(std::filesystem::exists(std::string("data/tracks/t/tod/") + VTOD::GetCurveName(n) + ".crv"))
        << n;

  // A file that can't be written is reported.
  std::filesystem::remove("data/tracks/t/tod/night.crv");
  std::filesystem::create_directories("data/tracks/t/tod/night.crv");
  tod.GetCurve(VTOD::NIGHT)->GetPoint(1)->y = 0.75f;
  ReportCapture rc;
  e = CurvedKey('S' | QK_CTRL);
  tod.EditorEvent(&e);
  EXPECT_EQ(printed.back(), "Can't write the curve file 'data/tracks/t/tod/night.crv'\n");
}
