/*
 * Joins runs, the laps cut from them, a graph view, lists, buttons and a track map into one window
 * area. Opening a file or a live port adds a run, cuts its laps and then lays out the check boxes
 * and the graph again. Key, mouse and click events end in changes to the graph's cursor, selection
 * end and x range, which the map markers read as well. Update moves that shared cursor while
 * playback runs and takes in live datagrams; Paint then draws the resulting state. The lists hold
 * plain pointers between boxes, laps and runs, so the order of creation, layout and deletion
 * matters.
 */
#include <dynel/panalyzer.h>
#include <dynel/pgraphband.h>
#include <dynel/pgraphview.h>
#include <dynel/plaplist.h>
#include <dynel/plivesource.h>
#include <dynel/proadmap.h>
#include <dynel/prun.h>
#include <dynel/psignal.h>
#include <dynel/psignals.h>

#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qcanvas.h>
#include <tessel/qcheck.h>
#include <tessel/qdebug.h>
#include <tessel/qeval.h>
#include <tessel/qevent.h>
#include <tessel/qfiledialog.h>
#include <tessel/qfont.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qshell.h>
#include <tessel/qstringdialog.h>
#include <tessel/qtextdialog.h>
#include <tessel/qwindowmanager.h>

#include <GL/gl.h>

#include <cctype>
#include <cmath>
#include <string>

namespace {

// The text as far as it fits into width pixels in the canvas's font, cut with
// "..." when it does not fit whole: lists keep their texts inside their
// panels.
std::string Fitted(QCanvas* cv, const std::string& text, int width) {
  QFont* f = cv ? cv->GetFont() : nullptr;
  // Without a canvas or font nothing can be measured and the text comes back uncut. A text exactly
  // as wide as the space still fits.
  if (!f || f->GetWidth(text.c_str()) <= float(width)) return text;
  const float dots = f->GetWidth("...");
  // The prefix is shortened byte by byte until it and the dots fit together: with 100 pixels and
  // dots 9 wide, the prefix may take 91.
  size_t n = text.size();
  while (n > 0 && f->GetWidth(text.c_str(), int(n)) + dots > float(width)) n--;
  // Where not even the dots fit, the result is empty rather than text running out of the panel.
  return n == 0 && dots > float(width) ? std::string() : text.substr(0, n) + "...";
}

// Key codes of the analyser's keys, with the modifier bits.
enum Key : int32_t {
  kSpace = 32,
  // The modifier bits are part of the code, so one switch tells Space from Ctrl-Space, and a
  // letter's plain case does not match while Ctrl is held.
  kCtrlSpace = QK_CTRL | 32,
  kL = 'L',
  kR = 'R',
  kM = 'M',
  kZ = 'Z',
  kPadPlus = 107,
  kPlus = 187,
  kPadMinus = 109,
  kMinus = 189,
  kShiftPadMinus = QK_SHIFT | 109,
  kShiftMinus = QK_SHIFT | 189,
  kBracketOpen = 219,
  kBracketClose = 221,
  kShiftBracketOpen = QK_SHIFT | 219,
  kShiftBracketClose = QK_SHIFT | 221,
  kCtrlE = QK_CTRL | 'E',
  kCtrlL = QK_CTRL | 'L',
  kCtrlO = QK_CTRL | 'O',
};

const char* const kButtonText[PAnalyzer::BUTTON_COUNT] = {"Add live run (Ctrl-L)", "Open run (Ctrl-O)",
                                                          "Export DARAB (Ctrl-E)"};
// The lap list and the map both pick a colour by a lap's place among the checked laps, modulo 3,
// so the fourth checked lap is blue again.
const int kLapColors[3][3] = {{0, 0, 255}, {255, 0, 0}, {0, 128, 0}};

// Largest path the file dialog hands back, terminator included.
constexpr int kPathBytes = 1024;

// "Name" from "name": first letter upper case, the rest lower case.
std::string Capitalised(const char* text) {
  std::string s = text ? text : "";
  for (size_t i = 0; i < s.size(); i++) {
    // toupper and tolower are undefined for negative values, which a plain char above 127 can be,
    // hence the unsigned char.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    s[i] = char(i == 0 ? std::toupper(c) : std::tolower(c));
  }
  return s;
}

}  // namespace

// The graph is built from the raw pointers of the run and lap lists. Members are initialised in
// the order the class declares them, so both lists must stay declared before the graph.
PAnalyzer::PAnalyzer(QWindow* parent_)
    : parent(parent_ ? parent_ : (app ? static_cast<QWindow*>(app->GetShell()) : nullptr)),
      runs(std::make_unique<PRunList>()),
      laps(std::make_unique<PLapList>()),
      graph(std::make_unique<PGraphView>(runs.get(), laps.get())) {
  // Must come before the first lap is added, because a lap added without a box parent gets no
  // check box.
  laps->SetBoxParent(parent);
  blink.Restart();
  if (parent) {
    for (int i = 0; i < BUTTON_COUNT; i++)
      buttons[i] = new QButton(parent, QRect(0, 0, 230, 30), kButtonText[i]);
  }
  // The buttons were made at 0, 0; this call computes the panels and moves them into place.
  SetRect(rect.x, rect.y, rect.wid, rect.hgt);
}

// Runs and laps go with the analyser: the lap list deletes its check boxes,
// the run list every run's set and live source.
PAnalyzer::~PAnalyzer() {
  for (QButton*& b : buttons) {
    delete b;
    b = nullptr;
  }
  // The boxes go before the runs whose signals they list. Laps point at their runs without owning
  // them, so the lap list is also emptied before the run list.
  for (int i = 0; i < signalBoxCount; i++) delete signalBoxes[i];
  signalBoxCount = 0;
  laps.reset();
  graph.reset();
  runs.reset();
}

// Splits the area into three columns: runs and laps on the left, signals on the right, the graph
// in what is left between them. The large map covers the graph's place, the small one the foot of
// the signal panel.
void PAnalyzer::SetRect(int x, int y, int w, int h) {
  rect = QRect(x, y, w, h);
  runPanel = QRect(x, y, PANEL_WIDTH, 100);
  lapPanel = QRect(x, y + 250, PANEL_WIDTH, 300);
  graph->SetRect(x + PANEL_WIDTH, y, w - 2 * PANEL_WIDTH, h);
  signalPanel = QRect(x + w - PANEL_WIDTH, y, PANEL_WIDTH, h);
  largeMap = QRect(x + PANEL_WIDTH, y, w - 2 * PANEL_WIDTH, h);
  smallMap = QRect(x + w - PANEL_WIDTH, y + h - SMALL_MAP_HEIGHT, PANEL_WIDTH, SMALL_MAP_HEIGHT);
  // A new area brings back the small map, since the old map rectangle would still hold coordinates
  // of the previous layout.
  mapRect = smallMap;
  // Comes last because it reads the panels set above.
  LayoutWidgets();
}

// Check boxes that would fall below their panel are hidden rather than
// drawn over the map or the buttons.
void PAnalyzer::LayoutWidgets() {
  for (int i = 0; i < laps->GetCount(); i++) {
    QCheck* box = laps->GetLap(i)->box;
    if (!box) continue;
    // PaintLapList takes its row positions and visibility from the boxes, so a change to this
    // formula moves the lap texts too.
    const int by = lapPanel.y + 36 + BOX_LINE * i;
    box->SetPos(lapPanel.x, by);
    if (by + BOX_LINE <= lapPanel.y + lapPanel.hgt)
      box->Show();
    else
      box->Hide();
  }
  // The buttons stack upwards from the bottom: in an area 600 high their tops lie 560, 525 and 490
  // below its top.
  for (int i = 0; i < BUTTON_COUNT; i++)
    if (buttons[i]) buttons[i]->SetPos(rect.x + 10, rect.y + rect.hgt - 40 - 35 * i);
  // Boxes made here start at 0, 0 and rely on the loop below for their place.
  MakeSignalBoxes();
  // The foot of the signal panel is left to the small map.
  const int bottom = signalPanel.y + signalPanel.hgt - SMALL_MAP_HEIGHT;
  for (int i = 0; i < signalBoxCount; i++) {
    // Row 0 belongs to the panel title, so signal 0 goes in row 1. PaintSignalList uses the same
    // formula and must change with it.
    const int by = signalPanel.y + BOX_LINE * (i + 1);
    signalBoxes[i]->SetPos(signalPanel.x + 2, by);
    if (by + BOX_LINE <= bottom)
      signalBoxes[i]->Show();
    else
      signalBoxes[i]->Hide();
  }
}

// The signal list's boxes follow the first run: made once it has signals.
void PAnalyzer::MakeSignalBoxes() {
  PRun* first = runs->GetRun(0);
  // Runs are not removed or reordered, so run 0 stays the same and the boxes are made a single
  // time; later layouts return here.
  if (!parent || !first || first == signalBoxRun) return;
  signalBoxRun = first;
  const PSignals* set = first->GetSignals();
  for (int i = 0; i < set->GetSignalCount() && signalBoxCount < MAX_SIGNAL_LINE; i++) {
    QCheck* box = new QCheck(parent, QRect(0, 0, QCheck::BOX, QCheck::BOX));
    // The box carries its signal's type, which is how ToggleSignal and UpdateSignalBoxes get from
    // a box to a graph band.
    box->SetUserValue(set->GetSignal(i)->GetType());
    signalBoxes[signalBoxCount++] = box;
  }
  UpdateSignalBoxes();
}

// Box states are derived from the graph's bands, so boxes of equal type, such as two slip angles,
// are checked and unchecked together.
void PAnalyzer::UpdateSignalBoxes() {
  for (int i = 0; i < signalBoxCount; i++)
    signalBoxes[i]->SetState(graph->FindBandWithType(signalBoxes[i]->GetUserValue()) ? 1 : 0);
}

void PAnalyzer::ToggleSignal(QCheck* box) {
  const int type = box->GetUserValue();
  // The box's current state is taken as the wish. When the graph refuses to add the type, the box
  // is unchecked again.
  if (box->GetState()) {
    if (!graph->FindBandWithType(type) && !graph->AddSignalType(type)) box->SetState(0);
  } else {
    RemoveSignalType(type);
  }
  graph->Layout();
  UpdateSignalBoxes();
}

const char* PAnalyzer::GetViewTypeName(int type) {
  switch (type) {
    case VIEW_RUN:
      return "Run";
    case VIEW_LAPS:
      return "Laps";
    default:
      return "<?viewType?>";
  }
}

void PAnalyzer::SetViewType(int type) {
  // Choosing the current view again keeps the user's zoom, as the range is reset further down.
  if (type == viewType) return;
  viewType = type;
  // In the laps view x counts from a lap's start and not from the run's, so the range set below is
  // 0 to the longest checked lap, and empty when none is checked.
  graph->SetLapsView(type == VIEW_LAPS);
  if (type == VIEW_RUN)
    graph->ZoomAll();
  else if (type == VIEW_LAPS)
    graph->SetXRange(0, laps->GetLongestLap());
}

// The opened run becomes the only selected one: the map, the properties
// and the export follow the run the user opened last.
PRun* PAnalyzer::OpenRun(const char* path) {
  PRun* run = runs->AddRunFromFile(path);
  if (!run) return nullptr;
  // The loop includes the run just added, so its flag has to be set after it.
  for (int i = 0; i < runs->GetCount(); i++) runs->GetRun(i)->flags &= ~PRun::SELECTED;
  run->flags |= PRun::SELECTED;
  laps->AddLapsOfRun(run);
  // A first run shows its speed, gear and pedals at once, as a live run
  // does; the signal list adds and removes the others.
  if (runs->GetCount() == 1 && graph->GetBandCount() == 0) {
    // Types the file has no signal for are left out, so that no empty band appears.
    for (int type : {PSignal::VELOCITY, PSignal::GEAR, PSignal::THROTTLE, PSignal::BRAKES})
      if (run->GetSignals()->FindSignal(type)) graph->AddSignalType(type);
    graph->ZoomAll();
  }
  // Gives the new laps' boxes their places and, for a first run, makes the signal list's boxes.
  LayoutWidgets();
  graph->Layout();
  return run;
}

PRun* PAnalyzer::AddLiveRun(int port) {
  // Read before the run is added, since the count is at least 1 afterwards.
  const bool first = runs->GetCount() == 0;
  PRun* run = runs->AddLiveRun("Live run", port, liveFactory);
  if (!run) {
    QMessageDlg("Error", "Can't add run (only a few allowed)", 1);
    return nullptr;
  }
  // Unlike an opened file, a live run leaves an existing selection alone.
  if (!runs->GetSelected()) run->flags |= PRun::SELECTED;
  // The count before adding is the index the new lap will get: with no laps yet, the live lap is
  // lap 0.
  const int lap = laps->GetCount();
  laps->AddLapsOfRun(run);
  if (first) {
    // Checked before the laps view is switched on, because SetViewType takes its range from the
    // checked laps.
    SelectLap(lap, true);
    for (int type : {PSignal::VELOCITY, PSignal::GEAR, PSignal::THROTTLE, PSignal::BRAKES})
      graph->AddSignalType(type);
    SetViewType(VIEW_LAPS);
  }
  LayoutWidgets();
  graph->Layout();
  return run;
}

void PAnalyzer::GuiOpenRun() {
  if (!info) {
    qwarn("PAnalyzer:GuiOpenRun() - need info attached for settings");
    return;
  }
  char path[kPathBytes] = "";
  if (QFileDlg("Open run...", info, "open_run", path)) OpenRun(path);
}

// The port is asked again until it is free among the live runs or the
// question is cancelled; a text that is no port (outside 1..65535) is
// refused the same way.
void PAnalyzer::GuiAddLiveRun() {
  // The buffer outlives a refused answer, so the next question shows the text just entered for
  // correction.
  char text[64] = "7000";
  while (QStringDlg("Add live run", "Enter UDP port number to listen to:", text, int(sizeof(text))) == 1) {
    const int port = Eval(text);
    if (port < 1 || port > 65535) {
      QMessageDlg("Error", "Not a UDP port number (1 to 65535).", 1);
      continue;
    }
    if (runs->FindByLivePort(port)) {
      QMessageDlg("Error", "UDP port already being listened to.", 1);
      continue;
    }
    AddLiveRun(port);
    return;
  }
}

void PAnalyzer::ExportDARAB() {
  if (!info) {
    qwarn("PAnalyzer:ExportDARAB() - need info attached for settings");
    return;
  }
  PRun* run = runs->GetSelected();
  if (!run) {
    qwarn("No run for ExportDARAB()");
    return;
  }
  qdbg("Export DARAB\n");
  char path[kPathBytes] = "";
  if (!QFileDlg("Export to WinDARAB...", info, "export_darab", path)) return;
  // The user asked for the file: a refusal is shown, not only logged.
  if (!run->GetSignals()->ExportDARAB(path)) {
    std::string text = "The run could not be exported to ";
    text += path;
    text += " (see the log).";
    QMessageDlg("Error", text.c_str(), 1);
  }
}

void PAnalyzer::LoadSettings() {
  if (!info) {
    qerr("PAnalyzer:LoadSettings() needs info first");
    return;
  }
  // A missing setting reads as 0, which means no live run at start.
  const int port = info->GetInt("app.live_run", 0);
  if (port != 0) AddLiveRun(port);
}

void PAnalyzer::StartPlaybackAtCursor() {
  playback.Reset();
  // Sets the timer ahead so that its reading equals the cursor's time: a cursor at 12.5 s gives
  // 12500 ms, which Update turns back into 12.5.
  playback.AdjustMilliSeconds(int(std::lround(double(graph->cursor) * 1000.0)));
  playback.Start();
}

void PAnalyzer::StartPlaybackAtViewStart() {
  playback.Reset();
  playback.AdjustMilliSeconds(int(std::lround(double(graph->GetXMin()) * 1000.0)));
  playback.Start();
}

// Cursor and selection end are the two ends of the selection, so giving them one value empties it.
// Playback has to stop, or the next Update would overwrite the new place.
void PAnalyzer::SetCursor(float value) {
  graph->cursor = graph->selectionEnd = value;
  StopPlayback();
}

// The step is in seconds, the unit of the graph's x axis; the bracket keys pass -1 and 1.
void PAnalyzer::MoveCursor(float delta) {
  graph->cursor += delta;
  graph->selectionEnd = graph->cursor;
  StopPlayback();
}

// The laps view switched on before any lap was checked has an empty range:
// the first lap checked then shows whole.
void PAnalyzer::SelectLap(int i, bool on) {
  laps->SetChecked(i, on);
  // In the run view the check changes the lap and its box, but the graph's range stays as it is.
  if (viewType != VIEW_LAPS) return;
  graph->flags |= PGraphView::LAYOUT;
  // An empty range of 0 to 0 becomes 0 to 92 when a 92 s lap is checked. A range that is not empty
  // is kept, so checking further laps does not undo a zoom.
  if (graph->GetXMax() <= graph->GetXMin()) graph->SetXRange(0, laps->GetLongestLap());
}

bool PAnalyzer::RemoveView(PGraphBand* view) {
  if (!graph->RemoveBand(view)) return false;
  graph->Layout();
  return true;
}

bool PAnalyzer::RemoveSignalType(int type) {
  PGraphBand* band = graph->FindBandWithType(type);
  if (!band) return false;
  band->RemoveSignalType(type);
  // A band that still shows another type stays; one left without entries is taken out of the
  // graph.
  if (band->GetEntryCount() == 0) RemoveView(band);
  // Done here as well as in ToggleSignal, so a removal that no box started leaves no stale check.
  for (int i = 0; i < signalBoxCount; i++)
    if (signalBoxes[i]->GetUserValue() == type) signalBoxes[i]->SetState(0);
  return true;
}

// Turns a window point into graph time, or -1 outside the graph. The right and bottom edges count
// as outside. Callers test for x >= 0, so a point at a time before 0 is ignored too.
float PAnalyzer::GraphXAt(int px, int py) const {
  const PGraphView& g = *graph;
  if (px < g.x || px >= g.x + g.width || py < g.y || py >= g.y + g.height) return -1;
  return g.PixelToX(float(px - g.x));
}

bool PAnalyzer::HandleEvent(QEvent* e) {
  if (!e) return false;
  // Window points: the event's place in its target window moved by that
  // window's place.
  const int px = e->x + (e->win ? e->win->GetX() : 0);
  const int py = e->y + (e->win ? e->win->GetY() : 0);
  switch (e->type) {
    case QEvent::KEYPRESS:
      switch (e->n) {
        case kSpace:
          if (IsPlaying())
            StopPlayback();
          else
            StartPlaybackAtCursor();
          return true;
        case kCtrlSpace:
          StartPlaybackAtViewStart();
          return true;
        case kL:
          SetViewType(VIEW_LAPS);
          return true;
        case kR:
          SetViewType(VIEW_RUN);
          return true;
        case kM:
          if (IsMapLarge())
            SetMapSmall();
          else
            SetMapLarge();
          return true;
        case kZ:
          graph->ZoomToSelection();
          return true;
        case kPadPlus:
        case kPlus:
          graph->ZoomIn();
          return true;
        case kPadMinus:
        case kMinus:
          graph->ZoomOut();
          return true;
        case kShiftPadMinus:
        case kShiftMinus:
          graph->ZoomAll();
          return true;
        case kBracketOpen:
          MoveCursor(-1);
          return true;
        case kBracketClose:
          MoveCursor(1);
          return true;
        case kShiftBracketOpen:
          SetCursor(graph->GetXMin());
          return true;
        case kShiftBracketClose:
          SetCursor(graph->GetXMax());
          return true;
        case kCtrlE:
          ExportDARAB();
          return true;
        case kCtrlL:
          GuiAddLiveRun();
          return true;
        // Handled like its neighbours: a host that saw it unconsumed could
        // act on the same key a second time.
        case kCtrlO:
          GuiOpenRun();
          return true;
        default:
          return false;
      }
    case QEvent::BUTTONPRESS: {
      // Bit n stands for button n; the limit of 30 keeps the shift inside a signed 32-bit int.
      if (e->n >= 0 && e->n < 31) pressed |= 1 << e->n;
      const float x = GraphXAt(px, py);
      // Written as a negation so that a NaN is refused as well. The button is already noted as
      // pressed, even for a press outside the graph.
      if (!(x >= 0)) return false;
      // A press starts an empty selection; MOTIONNOTIFY then moves its end while the cursor stays
      // as the other end.
      graph->cursor = graph->selectionEnd = x;
      blink.Restart();
      // Sets the playback timer to the new place; otherwise Update would jump back to the old
      // time.
      if (IsPlaying()) StartPlaybackAtCursor();
      return true;
    }
    case QEvent::BUTTONRELEASE:
      if (e->n >= 0 && e->n < 31) pressed &= ~(1 << e->n);
      // Releasing button 3 zooms to the span dragged since the press, while a drag with button 1
      // just leaves the selection standing.
      if (e->n == 3) {
        graph->ZoomToSelection();
        return true;
      }
      return false;
    case QEvent::MOTIONNOTIFY:
      // The mask holds buttons 1 and 3 (2 + 8 = 10). Outside the graph the selection end keeps its
      // last place.
      if (pressed & ((1 << 1) | (1 << 3))) {
        const float x = GraphXAt(px, py);
        if (x >= 0) graph->selectionEnd = x;
      }
      return false;
    case QEvent::WHEEL:
      // Here e->x is the wheel's turn and not a position: one standard notch is 120, so a turn of
      // 240 pans by 2.
      graph->Pan(float(e->x) / 120.0f);
      return true;
    case QEvent::DOUBLECLICK:
      if (e->n == 1) {
        graph->ZoomIn();
        return true;
      }
      if (e->n == 3) {
        graph->ZoomOut();
        return true;
      }
      return false;
    case QEvent::CLICK: {
      // Needed before the comparisons below: a null window would equal the null box of a lap that
      // has none.
      if (!e->win) return false;
      if (e->win == buttons[BUTTON_LIVE_RUN]) {
        GuiAddLiveRun();
        return true;
      }
      if (e->win == buttons[BUTTON_OPEN_RUN]) {
        GuiOpenRun();
        return true;
      }
      if (e->win == buttons[BUTTON_EXPORT]) {
        ExportDARAB();
        return true;
      }
      for (int i = 0; i < laps->GetCount(); i++) {
        if (laps->GetLap(i)->box != e->win) continue;
        SelectLap(i, laps->GetLap(i)->box->GetState() != 0);
        return true;
      }
      for (int i = 0; i < signalBoxCount; i++) {
        if (signalBoxes[i] != e->win) continue;
        ToggleSignal(signalBoxes[i]);
        return true;
      }
      return false;
    }
    default:
      return false;
  }
}

void PAnalyzer::Update() {
  if (playback.IsRunning()) {
    const float t = float(playback.GetMilliSeconds()) * 0.001f;
    // Playback ends at the right edge of the view, leaving the cursor at the last time set before
    // it.
    if (t > graph->GetXMax()) {
      StopPlayback();
    } else {
      graph->cursor = graph->selectionEnd = t;
    }
  }
  // The run view follows the data a live run receives while it shows the
  // run up to its end (not while the user looks at a part of it).
  float from = 0, before = 0;
  // The end of the data must be read before the datagrams are taken, or growth could not be told.
  const bool had = viewType == VIEW_RUN && graph->GetDataRange(&from, &before);
  bool taken = false;
  // UpdateLive stands first in the expression on purpose: with taken in front, the short circuit
  // would leave the runs after the first successful one unread in this frame.
  for (int i = 0; i < runs->GetCount(); i++) taken = runs->GetRun(i)->UpdateLive() || taken;
  float to = 0;
  // The left edge stays and the right one follows: a view of 0 to 60 over 60 s of data becomes 0
  // to 60.5 when half a second arrives, while a view of 10 to 30 is left alone.
  if (taken && had && graph->GetXMax() >= before && graph->GetDataRange(&from, &to) && to > before)
    graph->SetXRange(graph->GetXMin(), to);
}

QCanvas* PAnalyzer::Canvas() const {
  return parent ? parent->GetCanvas() : nullptr;
}

void PAnalyzer::Paint() {
  QCanvas* cv = Canvas();
  if (!cv) return;
  QFont* font = app ? app->GetFont() : nullptr;
  if (font) cv->SetFont(font);
  const int fh = cv->GetFont() ? cv->GetFont()->GetHeight() : 12;
  const int lineH = fh + 1;
  // The host may paint the analyser over a 3-D frame.
  if (cv->GetGLContext()) {
    // Texturing or lighting left on by the 3-D frame would alter the flat colours drawn here.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
  }
  cv->SetBlendMode(QCanvas::BLEND_OFF);
  cv->SetColor(255, 255, 255);
  cv->Rectfill(rect);
  // Painted from back to front: the panels follow the graph, the map comes after both since it may
  // cover the graph, and the window manager's widgets go on top.
  graph->Draw(cv, blink.GetMilliSeconds());
  PaintSignalList(cv, lineH);
  PaintRunList(cv, lineH);
  PaintLapList(cv, fh);
  PaintMap(cv);
  if (app && app->GetWindowManager()) app->GetWindowManager()->PaintAll();
}

// Leaves the colour at white, so callers set their own text colour afterwards.
void PAnalyzer::PaintTitle(QCanvas* cv, int x, int y, int w, const char* title, int lineH) {
  cv->SetBlendMode(QCanvas::BLEND_OFF);
  cv->SetColor(0, 0, 0);
  cv->Rectfill(x, y, w, lineH);
  cv->SetColor(255, 255, 255);
  cv->Text(Fitted(cv, title, w - 4).c_str(), x + 2, y);
}

void PAnalyzer::PaintSignalList(QCanvas* cv, int lineH) {
  PRun* first = runs->GetRun(0);
  if (!first) return;
  PaintTitle(cv, signalPanel.x, signalPanel.y, signalPanel.wid, "Signal list", lineH);
  cv->SetColor(0, 0, 0);
  const PSignals* set = first->GetSignals();
  for (int i = 0; i < set->GetSignalCount(); i++) {
    // Boxes are made in signal order, so box i belongs to signal i. Rows go downwards, so the
    // first hidden box ends the list.
    QCheck* box = GetSignalBox(i);
    if (box && !box->IsVisible()) break;
    const int ly = signalPanel.y + BOX_LINE * (i + 1);
    // A signal without a box, such as one beyond MAX_SIGNAL_LINE, is held to the limit
    // LayoutWidgets applies to boxes.
    if (!box && ly + BOX_LINE > signalPanel.y + signalPanel.hgt - SMALL_MAP_HEIGHT) break;
    cv->Text(Fitted(cv, set->GetSignal(i)->GetName(), signalPanel.wid - 4 - QCheck::TEXT_X).c_str(),
             signalPanel.x + 2 + QCheck::TEXT_X, ly);
  }
}

// Returns the number of lines there are, which can exceed max; lines past max are counted but not
// stored.
int PAnalyzer::GetRunListText(qstring* lines, int max) const {
  int n = 0;
  auto add = [&](const std::string& s) {
    if (n < max) lines[n] = s.c_str();
    n++;
  };
  if (runs->GetCount() == 0) add("** no runs loaded **");
  for (int i = 0; i < runs->GetCount(); i++) {
    const PRun* run = runs->GetRun(i);
    std::string s = "Run " + std::to_string(i + 1) + ": " + run->GetName();
    const char* file = run->GetSignals()->GetFileName();
    if ((run->flags & PRun::LIVE) || run->GetLiveSource())
      s += " [LIVE]";
    else if (file && *file)
      s += std::string(" (") + file + ")";
    if (run->flags & PRun::SELECTED) s += " [SEL]";
    add(s);
  }
  return n;
}

// The properties of the selected run follow the runs, down to the lap
// list's top at most.
void PAnalyzer::PaintRunList(QCanvas* cv, int lineH) {
  PaintTitle(cv, runPanel.x, runPanel.y, runPanel.wid, "Runs", lineH);
  const int limit = lapPanel.y;
  int ly = runPanel.y + lineH;
  qstring lines[PRunList::MAX_RUN + 1];
  const int n = GetRunListText(lines, PRunList::MAX_RUN + 1);
  cv->SetColor(0, 0, 0);
  for (int i = 0; i < n && ly + lineH <= limit; i++, ly += lineH)
    cv->Text(Fitted(cv, lines[i].cstr() ? lines[i].cstr() : "", runPanel.wid - 4).c_str(), runPanel.x + 2,
             ly);
  const PRun* sel = runs->GetSelected();
  if (!sel) return;
  ly += lineH;
  // The title is left out unless a property row fits below it: with rows of 13 pixels, 26 must be
  // free.
  if (ly + 2 * lineH > limit) return;
  PaintTitle(cv, runPanel.x, ly, runPanel.wid, "Run properties", lineH);
  ly += lineH;
  cv->SetColor(0, 0, 0);
  const PSignals* set = sel->GetSignals();
  for (int i = 0; i < set->GetPropertyCount() && ly + lineH <= limit; i++, ly += lineH) {
    qstring name, value;
    set->GetProperty(i, name, value);
    const std::string text = Capitalised(name.cstr()) + ": " + value.cstr();
    cv->Text(Fitted(cv, text, runPanel.wid - 4).c_str(), runPanel.x + 2, ly);
  }
}

void PAnalyzer::PaintLapList(QCanvas* cv, int fh) {
  PaintTitle(cv, lapPanel.x, lapPanel.y, lapPanel.wid, "Laps", fh + 1);
  cv->SetColor(0, 0, 0);
  if (laps->GetCount() == 0) {
    cv->Text("** no laps present **", lapPanel.x + 2, lapPanel.y + fh + 1);
    return;
  }
  int checked = 0;
  for (int i = 0; i < laps->GetCount(); i++) {
    const PLap* lap = laps->GetLap(i);
    // Checked laps are counted even when their row is hidden, which keeps the colours in step with
    // the map's markers.
    const int index = lap->IsChecked() ? checked++ : -1;
    if (!lap->box || !lap->box->IsVisible()) continue;
    const int bx = lap->box->GetX(), by = lap->box->GetY();
    if (index >= 0) {
      const int* c = kLapColors[index % 3];
      cv->SetColor(c[0], c[1], c[2]);
      cv->Rectfill(bx + 22, by + 1, fh - 1, fh - 1);
      cv->SetColor(0, 0, 0);
      cv->Rectangle(bx + 22, by + 1, fh - 1, fh - 1);
    }
    cv->SetColor(0, 0, 0);
    const std::string text = std::to_string(i + 1) + ": " + lap->name.cstr();
    // The text starts to the right of the box and the colour square: with a font height of 12, 40
    // pixels from the box. It ends 2 pixels short of the panel's edge.
    cv->Text(Fitted(cv, text, lapPanel.x + lapPanel.wid - 2 - (bx + fh + 28)).c_str(), bx + fh + 28, by);
  }
}

// The road of the selected run's track when it names an installed track;
// the markers are placed on the road's extent, or on the run's own
// positions without a road.
void PAnalyzer::PaintMap(QCanvas* cv) {
  PRun* sel = runs->GetSelected();
  if (!sel) return;
  qstring track;
  sel->GetSignals()->FindProperty("track", track);
  // Paint runs for each frame, so the road is loaded when the track name changes and not every
  // time. mapTried covers the first call, when both names may be empty and so equal.
  if (roadMap && (!mapTried || !(track == mapTrack))) {
    // Set before loading, so a track without a road is not tried again in the next frame.
    mapTried = true;
    mapTrack = track;
    // The name comes from a run's properties, so one that is not a plain name does not reach the
    // loader as a path.
    if (track.IsEmpty() || !QIsPlainName(track.cstr()) || !roadMap->Load(track.cstr())) roadMap->Load("");
  }
  const bool large = IsMapLarge();
  // The large map lies over the graph and is blended so that the curves stay visible through it.
  cv->SetBlendMode(large ? QCanvas::BLEND_ALPHA : QCanvas::BLEND_OFF);
  if (large)
    cv->SetColor(255, 255, 255, 200);
  else
    cv->SetColor(230, 230, 230);
  cv->Rectfill(mapRect);
  cv->SetBlendMode(QCanvas::BLEND_OFF);

  // The extent: the road's, else the run's positions'.
  float x0 = 1e30f, x1 = -1e30f, z0 = 1e30f, z1 = -1e30f;
  auto grow = [&](float x, float z) {
    // An infinite coordinate would stretch the extent until the rest of the road shrank to a
    // point.
    if (!std::isfinite(x) || !std::isfinite(z)) return;
    x0 = std::fmin(x0, x);
    x1 = std::fmax(x1, x);
    z0 = std::fmin(z0, z);
    z1 = std::fmax(z1, z);
  };
  const int points = roadMap ? roadMap->GetPointCount() : 0;
  for (int i = 0; i < points; i++) {
    float x, z;
    roadMap->GetPoint(i, &x, &z);
    grow(x, z);
  }
  if (points == 0) {
    const PSignal* sx = sel->GetSignals()->FindSignal(PSignal::POS_X);
    const PSignal* sz = sel->GetSignals()->FindSignal(PSignal::POS_Z);
    if (sx && sz) {
      float a, b, c, d;
      sx->GetMinMax(&a, &b);
      sz->GetMinMax(&c, &d);
      // Two opposite corners are enough to span the box of the recorded positions.
      grow(a, c);
      grow(b, d);
    }
  }
  // The extent starts inverted (1e30 above -1e30), so without a usable point this test fails and
  // the map stays an empty panel.
  if (!(x1 >= x0) || !(z1 >= z0)) return;
  const float inner = 5;
  const float w = float(mapRect.wid) - 2 * inner, h = float(mapRect.hgt) - 2 * inner;
  // A direction without extent gets 1 instead of a division by zero. The smaller factor serves
  // both directions to keep the shape: 190 by 90 pixels for 950 by 300 m give 0.2 and 0.3, so 0.2
  // is used.
  const float sx = (x1 - x0) > 0 ? w / (x1 - x0) : 1, sz = (z1 - z0) > 0 ? h / (z1 - z0) : 1;
  const float scale = sx < sz ? sx : sz;
  const float cx = float(mapRect.x) + float(mapRect.wid) / 2, cy = float(mapRect.y) + float(mapRect.hgt) / 2;
  const float mx = (x0 + x1) / 2, mz = (z0 + z1) / 2;
  // World z runs up the map.
  auto project = [&](float x, float z, int* px, int* py) {
    const float fx = cx + (x - mx) * scale, fy = cy - (z - mz) * scale;
    // Tested before rounding, as lround has no defined result for such values. Finite points are
    // then held to the map's edges, so a marker off the road's extent shows at the border.
    if (!std::isfinite(fx) || !std::isfinite(fy)) return false;
    *px = int(std::lround(std::fmin(std::fmax(fx, float(mapRect.x)), float(mapRect.x + mapRect.wid))));
    *py = int(std::lround(std::fmin(std::fmax(fy, float(mapRect.y)), float(mapRect.y + mapRect.hgt))));
    return true;
  };
  cv->SetColor(64, 64, 64);
  int fx = 0, fy = 0, lx = 0, ly = 0;
  for (int i = 0; i < points; i++) {
    float x, z;
    roadMap->GetPoint(i, &x, &z);
    int px, py;
    if (!project(x, z, &px, &py)) continue;
    if (i == 0) {
      fx = px;
      fy = py;
    } else {
      cv->Line(lx, ly, px, py);
    }
    lx = px;
    ly = py;
  }
  // Joins the last point to the first as a closed circuit; with two points that line is already
  // drawn.
  if (points > 2) cv->Line(lx, ly, fx, fy);

  const int size = large ? 20 : 5;
  auto marker = [&](PRun* run, float t, int r, int g, int b) {
    const PSignals* set = run->GetSignals();
    const PSignal* px = set->FindSignal(PSignal::POS_X);
    const PSignal* pz = set->FindSignal(PSignal::POS_Z);
    if (!px || !pz) return;
    int mxp, myp;
    if (!project(px->GetValueAt(t), pz->GetValueAt(t), &mxp, &myp)) return;
    cv->SetColor(r, g, b);
    // Centred on the position: a small marker of 5 pixels starts 2 to the left of it and 2 above.
    cv->Rectfill(mxp - size / 2, myp - size / 2, size, size);
  };
  if (viewType == VIEW_LAPS) {
    int index = 0;
    for (int i = 0; i < laps->GetCount(); i++) {
      const PLap* lap = laps->GetLap(i);
      if (!lap->IsChecked() || !lap->run) continue;
      // The colour is used up before the checks below can skip the lap, so the remaining markers
      // keep the colours shown in the lap list.
      const int c = index++ % 3;
      // A live run's datagrams carry no position: its lap has no marker.
      if ((lap->run->flags & PRun::LIVE) || !lap->run->GetSignals()->FindSignal(PSignal::DISTANCE)) continue;
      // The selection end counts from the lap's start here: at 10 s into a lap that began at 95 s,
      // the position is read at 105 s of the run.
      marker(lap->run, graph->selectionEnd + lap->start, kLapColors[c][0], kLapColors[c][1],
             kLapColors[c][2]);
    }
  } else {
    // In the run view the selection end is already a time within the run, so it needs no offset.
    marker(sel, graph->selectionEnd, 0, 255, 0);
  }
}
