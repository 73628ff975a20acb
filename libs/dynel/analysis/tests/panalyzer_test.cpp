// The run analyser on the headless frame: its layout, the event table
// (keys, pointer, wheel, widget clicks), playback on an injected clock,
// live runs and their port question, settings, the lists it paints, the
// signal list that chooses the bands, removing views, and the map's road.
#include <dynel/panalyzer.h>
#include <dynel/pgraphband.h>
#include <dynel/pgraphview.h>
#include <dynel/plaplist.h>
#include <dynel/plivepacket.h>
#include <dynel/plivesource.h>
#include <dynel/proadmap.h>
#include <dynel/prun.h>
#include <dynel/psignal.h>
#include <dynel/psignals.h>

#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qbytewriter.h>
#include <tessel/qcheck.h>
#include <tessel/qdialog.h>
#include <tessel/qevent.h>
#include <tessel/qinfo.h>
#include <tessel/qshell.h>
#include <tessel/qtimer.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include "support/widgetfixture.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// A recorded lap of 60 s at 0.5 s: speed 20..80 m/s, gear, pedals,
// acc_x -2..5, positions on a circle, distance, laps 0 and 1.
std::string WriteRun(const testkit::TempDir& dir, const char* name, const char* track = "ringwood") {
  PSignals set;
  const int n = 120;
  struct Def {
    const char* name;
    int type;
  };
  const Def defs[] = {
      {"velocity", PSignal::VELOCITY}, {"throttle", PSignal::THROTTLE}, {"brakes", PSignal::BRAKES},
      {"gear", PSignal::GEAR},         {"acc_x", PSignal::ACC_X},       {"distance", PSignal::DISTANCE},
      {"pos_x", PSignal::POS_X},       {"pos_z", PSignal::POS_Z},       {"lap", PSignal::LAP}};
  for (const Def& d : defs) {
    PSignal* s = set.AddSignal(d.name, d.type, n);
    s->SetTimeStep(0.5f);
    for (int i = 0; i < n; i++) {
      const float t = float(i) * 0.5f;
      float v = 0;
      switch (d.type) {
        case PSignal::VELOCITY:
          v = 20 + t;
          break;
        case PSignal::THROTTLE:
          v = i % 20 < 15 ? 1.0f : 0.0f;
          break;
        case PSignal::BRAKES:
          v = i % 20 < 15 ? 0.0f : 1.0f;
          break;
        case PSignal::GEAR:
          v = float(1 + i / 30);
          break;
        case PSignal::ACC_X:
          v = -2 + 7 * t / 59.5f;
          break;
        case PSignal::DISTANCE:
          v = 30 * t;
          break;
        case PSignal::POS_X:
          v = 100 * float(i) / n;
          break;
        case PSignal::POS_Z:
          v = 50 * float(i) / n;
          break;
        case PSignal::LAP:
          v = t < 40 ? 0.0f : 1.0f;
          break;
      }
      s->GetSamples()[i] = v;
    }
    s->SetCount(n);
  }
  set.AddProperty("track", track);
  set.AddProperty("CAR", "sample");
  const std::string path = dir.file(name);
  EXPECT_TRUE(set.Save(path.c_str()));
  return path;
}

// A live source that hands out what the test queued.
struct QueueSource : PLiveSource {
  explicit QueueSource(int p) : port(p) {}
  bool Receive(uint8_t* packet) override {
    if (queue.empty()) return false;
    std::memcpy(packet, queue.front().data(), PACKET_BYTES);
    queue.pop_front();
    return true;
  }
  int GetPort() const override { return port; }
  int port;
  std::deque<std::vector<uint8_t>> queue;
};
std::vector<int> g_openedPorts;
QueueSource* g_lastQueue = nullptr;
std::unique_ptr<PLiveSource> OpenQueue(int port) {
  g_openedPorts.push_back(port);
  auto q = std::make_unique<QueueSource>(port);
  g_lastQueue = q.get();
  return q;
}
// A live-data datagram at a time (ms) with a speed.
std::vector<uint8_t> LivePacket(int timeMs, float speed) {
  std::vector<uint8_t> p(PLiveSource::PACKET_BYTES, 0);
  std::memcpy(p.data(), "DSHD", 4);
  QByteWriter::U32LE(&p[4], uint32_t(PLivePacket::VERSION));
  QByteWriter w(p.data(), p.size());
  w.Seek(16);
  w.F32LE(speed);
  QByteWriter::U32LE(&p[60], uint32_t(timeMs));
  return p;
}

// The dialogs' answers, in order; each question is kept.
// Messages are answered OK; string and file dialogs take the next answer.
struct Asked {
  int kind;
  std::string title, text;
};
std::vector<Asked> g_asked;
std::vector<std::pair<int, std::string>> g_answers;
int Answer(QDialogRequest* r) {
  g_asked.push_back(Asked{r->kind, r->title, r->text});
  if (r->kind == QDialogRequest::MESSAGE) return 1;
  if (g_answers.empty()) return r->kind == QDialogRequest::FILE ? 1 : 0;
  auto a = g_answers.front();
  g_answers.erase(g_answers.begin());
  r->answer = a.second.c_str();
  return a.first;
}

uint32_t g_clock = 1000;
uint32_t Clock() {
  return g_clock;
}

struct RoadStandIn : PRoadMap {
  bool Load(const char* track) override {
    loads.push_back(track);
    if (std::string(track) != "ringwood") return false;
    return true;
  }
  int GetPointCount() const override { return loads.empty() || loads.back() != "ringwood" ? 0 : 4; }
  void GetPoint(int i, float* x, float* z) const override {
    *x = i == 1 || i == 2 ? 100.0f : 0.0f;
    *z = i >= 2 ? 50.0f : 0.0f;
  }
  std::vector<std::string> loads;
};

class PAnalyzerTest : public widgetfix::WidgetApp {
 protected:
  void SetUp() override {
    WidgetApp::SetUp();
    g_openedPorts.clear();
    g_asked.clear();
    g_answers.clear();
    QDialog::SetAnswerProc(Answer);
    QTimer::SetClock(Clock);
    an = std::make_unique<PAnalyzer>();
    an->SetLiveSourceFactory(OpenQueue);
    an->SetRect(0, 0, 1100, 480);
  }
  void TearDown() override {
    an.reset();
    QTimer::SetClock(nullptr);
    QDialog::SetAnswerProc(nullptr);
    WidgetApp::TearDown();
  }
  bool Key(int code) {
    QEvent e;
    e.type = QEvent::KEYPRESS;
    e.n = code;
    return an->HandleEvent(&e);
  }
  bool Pointer(int type, int button, int x, int y) {
    QEvent e;
    e.type = type;
    e.n = button;
    e.x = x;
    e.y = y;
    return an->HandleEvent(&e);
  }
  bool Click(QWindow* w) {
    QEvent e;
    e.type = QEvent::CLICK;
    e.win = w;
    return an->HandleEvent(&e);
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> t;
    for (const auto& d : Drawn()) t.push_back(d.text);
    return t;
  }
  static bool Has(const std::vector<std::string>& t, const std::string& s) {
    return std::find(t.begin(), t.end(), s) != t.end();
  }

  testkit::TempDir dir;
  std::unique_ptr<PAnalyzer> an;
};

}  // namespace

TEST_F(PAnalyzerTest, LayoutOfPanelsButtonsAndBoxes) {
  an->OpenRun(WriteRun(dir, "a.vtd").c_str());
  an->SetRect(10, 20, 1000, 700);
  PGraphView* g = an->GetGraphView();
  EXPECT_EQ(g->x, 260);
  EXPECT_EQ(g->y, 20);
  EXPECT_EQ(g->width, 500);
  EXPECT_EQ(g->height, 700);
  const char* texts[] = {"Add live run (Ctrl-L)", "Open run (Ctrl-O)", "Export DARAB (Ctrl-E)"};
  for (int i = 0; i < PAnalyzer::BUTTON_COUNT; i++) {
    QButton* b = an->GetButton(i);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->GetText(), texts[i]);
    EXPECT_EQ(b->GetX(), 20);
    EXPECT_EQ(b->GetY(), 20 + 700 - 40 - 35 * i);
    EXPECT_EQ(b->GetWidth(), 230);
    EXPECT_EQ(b->GetHeight(), 30);
  }
  // Laps 0 and 1 of the run, 18 pixels apart from 36 below the lap panel.
  ASSERT_EQ(an->GetLaps()->GetCount(), 2);
  for (int i = 0; i < 2; i++) {
    QCheck* box = an->GetLaps()->GetLap(i)->box;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetX(), 10);
    EXPECT_EQ(box->GetY(), 20 + 250 + 36 + 18 * i);
  }
  EXPECT_FALSE(an->IsMapLarge());
  EXPECT_EQ(an->GetMapRect().x, 10 + 1000 - 250);
  EXPECT_EQ(an->GetMapRect().y, 20 + 700 - 187);
  an->SetMapLarge();
  EXPECT_TRUE(an->IsMapLarge());
  EXPECT_EQ(an->GetMapRect().x, 260);
}

TEST_F(PAnalyzerTest, KeysOfTheEventTable) {
  an->OpenRun(WriteRun(dir, "a.vtd").c_str());
  PGraphView* g = an->GetGraphView();
  ASSERT_EQ(g->GetBandCount(), 4);
  ASSERT_FLOAT_EQ(g->GetXMax(), 60);
  an->SetCursor(30);
  struct Case {
    int key;
    bool consumed;
    float xMin, xMax, cursor;
  };
  const Case cases[] = {
      {107, true, 7.5f, 52.5f, 30},       // keypad +
      {QK_SHIFT | 189, true, 0, 60, 30},  // Shift with minus: all
      {187, true, 7.5f, 52.5f, 30},       // = +
      {109, true, 0, 60, 30},             // keypad -: kept inside the data
      {187, true, 7.5f, 52.5f, 30},       //
      {189, true, 0, 60, 30},             // - _
      {219, true, 0, 60, 29},             // [
      {221, true, 0, 60, 30},             // ]
      {QK_SHIFT | 219, true, 0, 60, 0},   // Shift+[
      {QK_SHIFT | 221, true, 0, 60, 60},  // Shift+]
      {'Q', false, 0, 60, 60},            // any other
      {QK_CTRL | 'O', true, 0, 60, 60},   // handled like Ctrl+E and Ctrl+L
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Key(c.key), c.consumed) << c.key;
    EXPECT_FLOAT_EQ(g->GetXMin(), c.xMin) << c.key;
    EXPECT_FLOAT_EQ(g->GetXMax(), c.xMax) << c.key;
    EXPECT_FLOAT_EQ(g->cursor, c.cursor) << c.key;
    EXPECT_FLOAT_EQ(g->selectionEnd, c.cursor) << c.key;
  }
  // Without settings the file dialogs are not opened.
  EXPECT_TRUE(reports->Warned("PAnalyzer:GuiOpenRun() - need info attached for settings"));
  EXPECT_TRUE(Key(QK_CTRL | 'E'));
  EXPECT_TRUE(reports->Warned("PAnalyzer:ExportDARAB() - need info attached for settings"));
  EXPECT_TRUE(g_asked.empty());
  // Views and the map.
  EXPECT_TRUE(Key('L'));
  EXPECT_EQ(an->GetViewType(), PAnalyzer::VIEW_LAPS);
  EXPECT_TRUE(g->IsLapsView());
  EXPECT_TRUE(Key('R'));
  EXPECT_EQ(an->GetViewType(), PAnalyzer::VIEW_RUN);
  EXPECT_TRUE(Key('M'));
  EXPECT_TRUE(an->IsMapLarge());
  EXPECT_TRUE(Key('M'));
  EXPECT_FALSE(an->IsMapLarge());
  EXPECT_STREQ(PAnalyzer::GetViewTypeName(2), "<?viewType?>");
  // Z zooms to the selection.
  g->cursor = 10;
  g->selectionEnd = 20;
  EXPECT_TRUE(Key('Z'));
  EXPECT_FLOAT_EQ(g->GetXMin(), 10);
  EXPECT_FLOAT_EQ(g->GetXMax(), 20);
}

TEST_F(PAnalyzerTest, PointerSetsTheCursorOnlyInsideThePlot) {
  an->OpenRun(WriteRun(dir, "a.vtd").c_str());
  PGraphView* g = an->GetGraphView();
  // Graph at x 250, 600 wide: plot from 350 to 800 maps 0..60 s.
  g_clock += 700;
  EXPECT_TRUE(Pointer(QEvent::BUTTONPRESS, 1, 350 + 225, 100));
  EXPECT_FLOAT_EQ(g->cursor, 30);
  EXPECT_EQ(an->GetPressedButtons(), 1 << 1);
  EXPECT_LT(an->GetBlinkMs(), 10);  // restarted
  EXPECT_FALSE(Pointer(QEvent::MOTIONNOTIFY, 0, 350 + 300, 100));
  EXPECT_FLOAT_EQ(g->selectionEnd, 40);
  EXPECT_FALSE(Pointer(QEvent::BUTTONRELEASE, 1, 0, 0));
  EXPECT_EQ(an->GetPressedButtons(), 0);
  // Right of the plot: the bit, no cursor.
  EXPECT_FALSE(Pointer(QEvent::BUTTONPRESS, 3, 350 + 460, 100));
  EXPECT_EQ(an->GetPressedButtons(), 1 << 3);
  EXPECT_FLOAT_EQ(g->cursor, 30);
  // Over the lap list, far left of the graph: no cursor either.
  EXPECT_FALSE(Pointer(QEvent::BUTTONPRESS, 1, 20, 300));
  // Button 3's release zooms to the selection.
  EXPECT_TRUE(Pointer(QEvent::BUTTONRELEASE, 3, 0, 0));
  EXPECT_FLOAT_EQ(g->GetXMin(), 30);
  EXPECT_FLOAT_EQ(g->GetXMax(), 40);
  // Wheel pans by a tenth of the width per notch; double clicks zoom.
  QEvent w;
  w.type = QEvent::WHEEL;
  w.x = w.y = -240;
  EXPECT_TRUE(an->HandleEvent(&w));
  EXPECT_FLOAT_EQ(g->GetXMin(), 32);
  EXPECT_TRUE(Pointer(QEvent::DOUBLECLICK, 3, 0, 0));
  EXPECT_FLOAT_EQ(g->GetXMax() - g->GetXMin(), 20);
  EXPECT_FALSE(Pointer(QEvent::DOUBLECLICK, 2, 0, 0));
  EXPECT_TRUE(Pointer(QEvent::DOUBLECLICK, 1, 0, 0));
  EXPECT_FLOAT_EQ(g->GetXMax() - g->GetXMin(), 15);
  EXPECT_FALSE(Pointer(QEvent::ENTER, 0, 0, 0));
}

TEST_F(PAnalyzerTest, PlaybackRunsOnTheClockAndStopsPastTheView) {
  an->OpenRun(WriteRun(dir, "a.vtd").c_str());
  PGraphView* g = an->GetGraphView();
  an->SetCursor(10);
  EXPECT_TRUE(Key(' '));
  EXPECT_TRUE(an->IsPlaying());
  g_clock += 2500;
  an->Update();
  EXPECT_FLOAT_EQ(g->cursor, 12.5f);
  // Space during playback stops it; again restarts at the cursor.
  EXPECT_TRUE(Key(' '));
  EXPECT_FALSE(an->IsPlaying());
  g_clock += 1000;
  an->Update();
  EXPECT_FLOAT_EQ(g->cursor, 12.5f);
  EXPECT_TRUE(Key(' '));
  g_clock += 500;
  an->Update();
  EXPECT_FLOAT_EQ(g->cursor, 13);
  // A click moves a running playback to the new cursor.
  EXPECT_TRUE(Pointer(QEvent::BUTTONPRESS, 1, 350 + 150, 100));
  g_clock += 1000;
  an->Update();
  EXPECT_FLOAT_EQ(g->cursor, 21);
  // Ctrl+space starts at the view's start; past the view's end it stops.
  g->SetXRange(5, 8);
  EXPECT_TRUE(Key(QK_CTRL | ' '));
  g_clock += 2000;
  an->Update();
  EXPECT_FLOAT_EQ(g->cursor, 7);
  g_clock += 2000;
  an->Update();
  EXPECT_FALSE(an->IsPlaying());
  EXPECT_FLOAT_EQ(g->cursor, 7);
}

TEST_F(PAnalyzerTest, LiveRunsTheirBandsPortsAndSettings) {
  QInfo info(dir.file("analyzer.ini").c_str(), QInfo::QUIET);
  an->SetInfo(&info);
  info.SetInt("app.live_run", 7000);
  an->LoadSettings();
  ASSERT_EQ(g_openedPorts, std::vector<int>{7000});
  PGraphView* g = an->GetGraphView();
  ASSERT_EQ(g->GetBandCount(), 4);
  const int types[] = {PSignal::VELOCITY, PSignal::GEAR, PSignal::THROTTLE, PSignal::BRAKES};
  for (int i = 0; i < 4; i++) EXPECT_EQ(g->GetBand(i)->GetEntry(0)->type, types[i]);
  EXPECT_EQ(an->GetViewType(), PAnalyzer::VIEW_LAPS);
  ASSERT_EQ(an->GetLaps()->GetCount(), 1);
  EXPECT_TRUE(an->GetLaps()->GetLap(0)->IsChecked());
  EXPECT_EQ(an->GetLaps()->GetLap(0)->box->GetState(), 1);
  EXPECT_EQ(an->GetLaps()->GetLap(0)->name, "Live lap (UDP port 7000)");

  // The same port again is refused and asked again; then 7001; no bands
  // more.
  g_answers = {{1, "7000"}, {1, "7001"}};
  EXPECT_TRUE(Key(QK_CTRL | 'L'));
  ASSERT_EQ(g_asked.size(), 3u);
  EXPECT_EQ(g_asked[0].kind, QDialogRequest::STRING);
  EXPECT_EQ(g_asked[0].title, "Add live run");
  EXPECT_EQ(g_asked[0].text, "Enter UDP port number to listen to:");
  EXPECT_EQ(g_asked[1].kind, QDialogRequest::MESSAGE);
  EXPECT_EQ(g_asked[1].text, "UDP port already being listened to.");
  EXPECT_EQ(g_openedPorts, (std::vector<int>{7000, 7001}));
  EXPECT_EQ(g->GetBandCount(), 4);
  // A text that is no port is refused as well; cancel ends the question.
  g_asked.clear();
  g_answers = {{1, "99999"}, {0, ""}};
  EXPECT_TRUE(Click(an->GetButton(PAnalyzer::BUTTON_LIVE_RUN)));
  ASSERT_EQ(g_asked.size(), 3u);
  EXPECT_EQ(g_asked[1].text, "Not a UDP port number (1 to 65535).");
  EXPECT_EQ(an->GetRuns()->GetCount(), 2);

  qstring lines[4];
  ASSERT_EQ(an->GetRunListText(lines, 4), 2);
  EXPECT_EQ(lines[0], "Run 1: Live run [LIVE] [SEL]");
  EXPECT_EQ(lines[1], "Run 2: Live run [LIVE]");

  // A full list shows its dialog.
  while (an->GetRuns()->GetCount() < PRunList::MAX_RUN) an->GetRuns()->AddRun("x");
  g_asked.clear();
  EXPECT_EQ(an->AddLiveRun(7100), nullptr);
  ASSERT_EQ(g_asked.size(), 1u);
  EXPECT_EQ(g_asked[0].text, "Can't add run (only a few allowed)");
}

TEST_F(PAnalyzerTest, ALiveRunsViewSpansTheDataReceived) {
  ASSERT_NE(an->AddLiveRun(7200), nullptr);
  QueueSource* src = g_lastQueue;
  PGraphView* g = an->GetGraphView();
  // The run view before any data: a short span, not the buffer's 36,000 s.
  EXPECT_TRUE(Key('R'));
  ASSERT_EQ(an->GetViewType(), PAnalyzer::VIEW_RUN);
  EXPECT_EQ(g->GetXMin(), 0);
  EXPECT_EQ(g->GetXMax(), PGraphView::kEmptySpan);
  // Data up to 25 s: the view, showing the run to its end, follows it.
  for (int ms = 100; ms <= 25000; ms += 100) src->queue.push_back(LivePacket(ms, 30));
  an->Update();
  EXPECT_NEAR(g->GetXMax(), 25.0f, 0.11f);
  // Zoomed into a part, the view stays there as more comes.
  g->SetXRange(2, 4);
  src->queue.push_back(LivePacket(30000, 30));
  an->Update();
  EXPECT_EQ(g->GetXMax(), 4);
  g->ZoomAll();
  EXPECT_NEAR(g->GetXMax(), 30.0f, 0.11f);
}

TEST_F(PAnalyzerTest, SettingsFileDialogsAndTheExport) {
  PAnalyzer bare;
  bare.LoadSettings();
  EXPECT_TRUE(reports->Erred("PAnalyzer:LoadSettings() needs info first"));

  QInfo info(dir.file("analyzer.ini").c_str(), QInfo::QUIET);
  PAnalyzer a2;
  a2.SetInfo(&info);
  a2.SetRect(0, 0, 1000, 480);
  a2.ExportDARAB();
  EXPECT_TRUE(reports->Warned("No run for ExportDARAB()"));
  // Ctrl+O through the open dialog.
  const std::string run = WriteRun(dir, "b.vtd");
  g_asked.clear();
  g_answers = {{0, run}};
  EXPECT_TRUE(a2.HandleEvent([] {
    static QEvent e;
    e.type = QEvent::KEYPRESS;
    e.n = QK_CTRL | 'O';
    return &e;
  }()));
  ASSERT_EQ(g_asked.size(), 1u);
  EXPECT_EQ(g_asked[0].title, "Open run...");
  ASSERT_EQ(a2.GetRuns()->GetCount(), 1);
  EXPECT_EQ(a2.GetRuns()->GetSelected(), a2.GetRuns()->GetRun(0));
  // The export writes what the set's own export writes.
  g_answers = {{0, dir.file("out.txt")}};
  a2.ExportDARAB();
  EXPECT_EQ(g_asked.back().title, "Export to WinDARAB...");
  a2.GetRuns()->GetRun(0)->GetSignals()->ExportDARAB(dir.file("ref.txt").c_str());
  EXPECT_EQ(testkit::ReadFile(dir.file("out.txt")), testkit::ReadFile(dir.file("ref.txt")));
  EXPECT_FALSE(testkit::ReadFile(dir.file("out.txt")).empty());
  // A refused export is shown.
  g_asked.clear();
  g_answers = {{0, dir.file("no/such/folder/x.txt")}};
  a2.ExportDARAB();
  ASSERT_EQ(g_asked.size(), 2u);
  EXPECT_EQ(g_asked[1].kind, QDialogRequest::MESSAGE);
}

TEST_F(PAnalyzerTest, ListsAsPainted) {
  an->SetRect(0, 0, 1000, 700);
  an->Paint();
  auto t = Texts();
  EXPECT_TRUE(Has(t, "Runs"));
  EXPECT_TRUE(Has(t, "** no runs loaded **"));
  EXPECT_TRUE(Has(t, "** no laps present **"));
  EXPECT_FALSE(Has(t, "Signal list"));
  const std::string path = WriteRun(dir, "a.vtd");
  an->OpenRun(path.c_str());
  an->SelectLap(1, true);
  an->Paint();
  const std::vector<widgetfix::DrawnText> drawn = Drawn();
  t.clear();
  for (const auto& d : drawn) t.push_back(d.text);
  // Texts longer than their panel are cut with "...": every text drawn in
  // a list panel ends inside it (8 pixels a character here).
  int inside = 0;
  for (const QRect* r : {&an->GetRunPanel(), &an->GetLapPanel(), &an->GetSignalPanel()})
    for (const auto& d : drawn)
      if (d.x >= r->x && d.x < r->x + r->wid && d.y >= r->y && d.y < r->y + r->hgt) {
        inside++;
        EXPECT_LE(d.x + 8 * int(d.text.size()), r->x + r->wid) << d.text;
      }
  EXPECT_GT(inside, 10);
  const std::string runLine = "Run 1: " + path + " (" + path + ") [SEL]";
  ASSERT_GT(8 * int(runLine.size()), an->GetRunPanel().wid) << "the test's path is long enough to be cut";
  auto cut = [&](const std::string& whole) {
    for (const std::string& x : t)
      if (x.size() > 3 && x.compare(x.size() - 3, 3, "...") == 0 &&
          whole.rfind(x.substr(0, x.size() - 3), 0) == 0)
        return true;
    return false;
  };
  EXPECT_TRUE(cut(runLine));
  EXPECT_TRUE(Has(t, "Run properties"));
  EXPECT_TRUE(Has(t, "Track: ringwood"));
  EXPECT_TRUE(Has(t, "Car: sample"));
  EXPECT_TRUE(Has(t, "Signal list"));
  EXPECT_TRUE(Has(t, "velocity"));
  EXPECT_TRUE(cut("1: " + path + " / lap 1"));
  EXPECT_TRUE(cut("2: " + path + " / lap 2"));
  EXPECT_TRUE(Has(t, "Laps"));
  EXPECT_TRUE(Has(t, "Run"));
  EXPECT_TRUE(Has(t, "time (s)"));
  EXPECT_TRUE(Has(t, "Velocity [m/s]"));
  EXPECT_TRUE(Has(t, "Add live run (Ctrl-L)"));
  // x labels of 0..60 s step by 5 with no decimals.
  EXPECT_TRUE(Has(t, "55"));
  EXPECT_TRUE(Has(t, "60"));
}

TEST_F(PAnalyzerTest, SignalListChoosesBandsAndRemovingViewsPacksThem) {
  an->OpenRun(WriteRun(dir, "a.vtd").c_str());
  PGraphView* g = an->GetGraphView();
  ASSERT_EQ(g->GetBandCount(), 4);
  // One box per signal of the first run, checked where a band shows it.
  const int expected[] = {1, 1, 1, 1, 0, 0, 0, 0, 0};
  for (int i = 0; i < 9; i++) {
    ASSERT_NE(an->GetSignalBox(i), nullptr);
    EXPECT_EQ(an->GetSignalBox(i)->GetState(), expected[i]) << i;
  }
  EXPECT_EQ(an->GetSignalBox(9), nullptr);
  // Checking acc_x (line 4) adds its band.
  QCheck* acc = an->GetSignalBox(4);
  acc->SetState(1);
  EXPECT_TRUE(Click(acc));
  EXPECT_EQ(g->GetBandCount(), 5);
  EXPECT_NE(g->FindBandWithType(PSignal::ACC_X), nullptr);
  // Removing the gear's type removes its view and closes the gap.
  PGraphBand* throttle = g->GetBand(2);
  EXPECT_TRUE(an->RemoveSignalType(PSignal::GEAR));
  EXPECT_EQ(g->GetBandCount(), 4);
  EXPECT_EQ(g->GetBand(1), throttle);
  EXPECT_EQ(an->GetSignalBox(3)->GetState(), 0);
  EXPECT_FALSE(an->RemoveSignalType(PSignal::GEAR));
  EXPECT_FALSE(an->RemoveSignalType(PSignal::STEER));
  // Unchecking a box removes its type; a view not in the list is left alone.
  QCheck* vel = an->GetSignalBox(0);
  vel->SetState(0);
  EXPECT_TRUE(Click(vel));
  EXPECT_EQ(g->FindBandWithType(PSignal::VELOCITY), nullptr);
  EXPECT_EQ(g->GetBandCount(), 3);
  PGraphBand stray(g);
  EXPECT_FALSE(an->RemoveView(&stray));
  EXPECT_TRUE(an->RemoveView(g->GetBand(0)));
  EXPECT_EQ(g->GetBandCount(), 2);
  // Lap boxes select laps.
  QCheck* lap = an->GetLaps()->GetLap(1)->box;
  lap->SetState(1);
  EXPECT_TRUE(Click(lap));
  EXPECT_TRUE(an->GetLaps()->GetLap(1)->IsChecked());
  lap->SetState(0);
  EXPECT_TRUE(Click(lap));
  EXPECT_FALSE(an->GetLaps()->GetLap(1)->IsChecked());
  QButton other(app->GetShell(), QRect(0, 0, 10, 10), "x");
  EXPECT_FALSE(Click(&other));
}

TEST_F(PAnalyzerTest, TheMapLoadsOnlyAnInstalledTrackNamedByTheRun) {
  RoadStandIn road;
  an->SetRoadMap(&road);
  an->OpenRun(WriteRun(dir, "a.vtd", "ringwood").c_str());
  an->Paint();
  an->Paint();
  EXPECT_EQ(road.loads, std::vector<std::string>{"ringwood"});
  // A track property that climbs out of the track folder is never asked for.
  an->OpenRun(WriteRun(dir, "b.vtd", "../../etc").c_str());
  an->Paint();
  EXPECT_EQ(road.loads, (std::vector<std::string>{"ringwood", ""}));
}

TEST_F(PAnalyzerTest, RunsWithoutSignalsAndRangesFarTooWideStillPaint) {
  // A file that cannot be read gives a run without signals: the bands of a
  // later type show nothing and read nothing.
  an->OpenRun(dir.file("missing.vtd").c_str());
  ASSERT_EQ(an->GetRuns()->GetCount(), 1);
  EXPECT_EQ(an->GetGraphView()->GetBandCount(), 0);
  EXPECT_EQ(an->GetGraphView()->AddSignalType(PSignal::VELOCITY) != nullptr, true);
  an->GetGraphView()->ZoomAll();
  an->GetGraphView()->ZoomToLap(1);
  an->Paint();
  EXPECT_TRUE(Has(Texts(), "** no laps present **"));
  // A run whose samples span 1e9 over an x range of 1e8 s: the labels stay
  // few.
  PAnalyzer wide;
  wide.SetRect(0, 0, 1100, 480);
  PSignals* set = wide.GetRuns()->AddRun("wide")->GetSignals();
  PSignal* s = set->AddSignal("velocity", PSignal::VELOCITY, 2);
  s->SetTimeStep(1e8f);
  s->GetSamples()[0] = -1e9f;
  s->GetSamples()[1] = 1e9f;
  s->SetCount(2);
  wide.GetGraphView()->AddSignalType(PSignal::VELOCITY);
  wide.GetGraphView()->SetXRange(0, 1e8f);
  Drawn();
  wide.Paint();
  const auto t = Texts();
  EXPECT_LT(t.size(), 200u);
  EXPECT_TRUE(Has(t, "0"));
  // The rectangle an analyser starts with (300 wide) leaves the graph no
  // room: it is not drawn, the rest is.
  PAnalyzer small;
  small.OpenRun(WriteRun(dir, "c.vtd").c_str());
  EXPECT_LT(small.GetGraphView()->width, 0);
  small.Paint();
  const auto smallTexts = Texts();
  EXPECT_TRUE(Has(smallTexts, "Runs"));
  EXPECT_FALSE(Has(smallTexts, "time (s)"));
}

TEST(PGraphView_Colors, CurveColoursByTypeAndByLap) {
  struct Case {
    int type;
    bool laps;
    int index, r, g, b;
  };
  const Case cases[] = {
      {PSignal::THROTTLE, false, 0, 0, 174, 0}, {PSignal::ACC_Y, false, 0, 0, 174, 0},
      {PSignal::BRAKES, false, 0, 200, 0, 0},   {PSignal::STEER, false, 0, 255, 0, 0},
      {PSignal::ACC_X, false, 0, 184, 184, 0},  {PSignal::ACC_Z, false, 0, 0, 0, 255},
      {PSignal::GEAR, false, 0, 0, 0, 255},     {PSignal::VELOCITY, false, 0, 255, 0, 255},
      {PSignal::LAP, false, 0, 255, 0, 255},    {PSignal::DISTANCE, false, 0, 0, 128, 0},
      {PSignal::SECTOR, false, 0, 128, 0, 128}, {PSignal::RPM, false, 0, 0, 0, 0},
      {PSignal::VELOCITY, true, 0, 0, 0, 255},  {PSignal::VELOCITY, true, 1, 255, 0, 0},
      {PSignal::GEAR, true, 2, 0, 128, 0},      {PSignal::GEAR, true, 4, 255, 0, 0},
  };
  for (const Case& c : cases) {
    int r, g, b;
    PGraphView::CurveColor(c.type, c.laps, c.index, &r, &g, &b);
    EXPECT_EQ(r, c.r) << c.type << " " << c.laps << " " << c.index;
    EXPECT_EQ(g, c.g) << c.type;
    EXPECT_EQ(b, c.b) << c.type;
  }
  EXPECT_STREQ(PGraphView::GetXTypeName(0), "time (s)");
  EXPECT_STREQ(PGraphView::GetXTypeName(1), "distance (m)");
  EXPECT_STREQ(PGraphView::GetXTypeName(7), "<?xtype?>");
}
