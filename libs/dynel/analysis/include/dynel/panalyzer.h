// PAnalyzer: the run analyser: recorded runs (.vtd files) and live runs
// (telemetry datagrams over UDP) as signal curves in the graph view, the
// lists of runs with their properties, of laps with check boxes to overlay
// them and of the first run's signals with check boxes that choose the
// graph's bands, the car's position on a map of the road, and the export
// of a run for WinDARAB. Drawn with the toolkit's canvas and widgets into
// the host's window: the host attaches a settings tree, gives the analyser
// its rectangle, passes it its events and calls Update and Paint once per
// painted frame. What comes from the engine (live sources, the road line)
// the host hands in. Main thread.
#pragma once

#include <dynel/prunlist.h>

#include <tessel/qrect.h>
#include <tessel/qstring.h>
#include <tessel/qtimer.h>

#include <memory>

class PGraphBand;
class PGraphView;
class PLapList;
class PRoadMap;
class PRun;
class QButton;
class QCanvas;
class QCheck;
class QInfo;
class QWindow;
struct QEvent;

class PAnalyzer {
 public:
  enum ViewType { VIEW_RUN = 0, VIEW_LAPS = 1 };
  enum ButtonIndex { BUTTON_LIVE_RUN = 0, BUTTON_OPEN_RUN = 1, BUTTON_EXPORT = 2, BUTTON_COUNT = 3 };
  // Lines of the signal list (one check box each): a set's signals at most.
  static constexpr int MAX_SIGNAL_LINE = 100;
  static constexpr int PANEL_WIDTH = 250;
  static constexpr int SMALL_MAP_HEIGHT = 187;
  // Pixels between the lines of the check box lists.
  static constexpr int BOX_LINE = 18;

  // parent: the window the buttons and check boxes are made in and whose
  // canvas the analyser paints with (the application's shell when none).
  explicit PAnalyzer(QWindow* parent = nullptr);
  ~PAnalyzer();
  PAnalyzer(const PAnalyzer&) = delete;
  PAnalyzer& operator=(const PAnalyzer&) = delete;

  // The settings tree (not owned): the file dialogs keep their folders in
  // it, LoadSettings reads it.
  void SetInfo(QInfo* info_) { info = info_; }
  QInfo* GetInfo() const { return info; }
  // Opens a live run's source on a port; without one live runs receive
  // nothing.
  void SetLiveSourceFactory(PRunList::LiveSourceFactory f) { liveFactory = f; }
  // The road line of the map (not owned); without one the map shows the
  // markers over the run's own positions.
  void SetRoadMap(PRoadMap* map) { roadMap = map; }

  void SetRect(int x, int y, int w, int h);
  const QRect& GetRect() const { return rect; }
  void LayoutWidgets();
  void SetViewType(int type);
  int GetViewType() const { return viewType; }
  // "Run", "Laps" or "<?viewType?>".
  static const char* GetViewTypeName(int type);

  // A run from a .vtd file (none when the run list is full); it becomes the
  // selected run.
  PRun* OpenRun(const char* path);
  PRun* AddLiveRun(int port);
  void GuiOpenRun();
  void GuiAddLiveRun();
  void ExportDARAB();
  void LoadSettings();
  // True when the event was consumed.
  bool HandleEvent(QEvent* e);
  void Update();
  void Paint();

  void StartPlaybackAtCursor();
  void StartPlaybackAtViewStart();
  void StopPlayback() { playback.Stop(); }
  bool IsPlaying() const { return playback.IsRunning(); }
  void SetCursor(float value);
  void MoveCursor(float delta);
  bool IsMapLarge() const { return mapRect.x == largeMap.x && mapRect.y == largeMap.y; }
  void SetMapLarge() { mapRect = largeMap; }
  void SetMapSmall() { mapRect = smallMap; }
  const QRect& GetMapRect() const { return mapRect; }
  // The panels of the signal, run and lap lists (their texts stay inside).
  const QRect& GetSignalPanel() const { return signalPanel; }
  const QRect& GetRunPanel() const { return runPanel; }
  const QRect& GetLapPanel() const { return lapPanel; }
  // Checks or unchecks lap i and its box.
  void SelectLap(int i, bool on);

  // The graph's bands are its views: removing one packs the rest.
  bool RemoveView(PGraphBand* view);
  // Removes the type from the band showing it (the band too when it is
  // left empty) and clears the type's check marks in the signal list;
  // false when no band shows it.
  bool RemoveSignalType(int type);

  PGraphView* GetGraphView() const { return graph.get(); }
  PRunList* GetRuns() const { return runs.get(); }
  PLapList* GetLaps() const { return laps.get(); }
  QButton* GetButton(int i) const { return i >= 0 && i < BUTTON_COUNT ? buttons[i] : nullptr; }
  // The check box of line i of the signal list, none beyond the first
  // run's signals.
  QCheck* GetSignalBox(int i) const { return i >= 0 && i < signalBoxCount ? signalBoxes[i] : nullptr; }
  int GetPressedButtons() const { return pressed; }
  // The blink timer's milliseconds (restarted at every click into the
  // graph).
  int GetBlinkMs() { return blink.GetMilliSeconds(); }
  // The texts of the run list as painted, one per line.
  int GetRunListText(qstring* lines, int max) const;

 private:
  // The x value under a window point, -1 outside the graph's plot.
  float GraphXAt(int px, int py) const;
  void MakeSignalBoxes();
  void UpdateSignalBoxes();
  void ToggleSignal(QCheck* box);
  QCanvas* Canvas() const;
  void PaintTitle(QCanvas* cv, int x, int y, int w, const char* title, int lineH);
  void PaintSignalList(QCanvas* cv, int lineH);
  void PaintRunList(QCanvas* cv, int lineH);
  void PaintLapList(QCanvas* cv, int fh);
  void PaintMap(QCanvas* cv);

  QWindow* parent;
  QRect rect{50, 50, 300, 300};
  QRect signalPanel, runPanel, lapPanel, mapRect, largeMap, smallMap;
  std::unique_ptr<PRunList> runs;
  std::unique_ptr<PLapList> laps;
  std::unique_ptr<PGraphView> graph;
  QTimer blink, playback;
  QButton* buttons[BUTTON_COUNT] = {};
  QCheck* signalBoxes[MAX_SIGNAL_LINE] = {};
  int signalBoxCount = 0;
  PRun* signalBoxRun = nullptr;  // the run whose signals the boxes list
  int viewType = VIEW_RUN;
  int pressed = 0;
  QInfo* info = nullptr;
  PRunList::LiveSourceFactory liveFactory = nullptr;
  PRoadMap* roadMap = nullptr;
  qstring mapTrack;  // the track whose road the map holds
  bool mapTried = false;
};
