// VRaceView: the race overlay painted over the 3-D view each frame: the
// focused car's finish state and one of the race views, with the race's
// two results tables (qualifying and race) that view 4 shows.
//
//   view  painter             content
//   0     none                nothing
//   1     PaintCrossing       the leader and the next car across the line
//   2     PaintSplits         the focused car's splits against the best lap
//   3     PaintCrossingList   every car of the leader's lap with its gap
//   4     PaintResults        the session's results table
//   5     PaintSimList        the running order with simulator numbers
//   6     PaintCarTimes       the focused car's lap, time and neighbours
//
// Positions are in the 800 x 600 virtual screen, scaled to the window;
// texts use the overlay font (the manager's default font). Main thread,
// with the window's GL context current and a 2-D projection of pixels.
#pragma once

#include <engine/session/vresultstable.h>

#include <tessel/qrect.h>

class QCanvas;
class QFont;
class VLapTiming;
class VRace;
class VScene;
class VSceneCar;
class VStandings;
struct VRaceHooks;

class VRaceView {
 public:
  // Box colours of PaintLabel.
  enum Kind { BLACK = 0, WHITE = 1, ORANGE = 2, GREY = 3, RED = 4 };
  static constexpr int ROW = 25;  // label row height and step

  // Not owned; race null: the manager's.
  VRaceView(VScene* scene, VLapTiming* timing, VStandings* standings, VRace* race = nullptr);
  ~VRaceView();
  VRaceView(const VRaceView&) = delete;
  VRaceView& operator=(const VRaceView&) = delete;

  static void SetCurrent(VRaceView* view);
  static VRaceView* GetCurrent();
  // The race's overlay and results slots.
  static void FillRaceHooks(VRaceHooks* hooks);

  // The overlay: the finish-flag state and the race view (nothing with the
  // race's flag 0x80). In view 4 while the race runs or shows its start
  // scene, the results are filled every frame.
  void PaintStart();
  // The session's results table: the ranking mode from race.qualify_ranking
  // in a qualifying session, else race.ranking (default 0), then filled.
  void UpdateResults();
  VResultsTable* GetResults(int sessionType) { return sessionType == 1 ? &qualifyResults : &raceResults; }

  // One boxed label: r from the virtual screen's top-left corner; inset > 0
  // right-aligns the text that far from the right edge, else it starts
  // -inset from the left; position >= 0 puts a red square with position + 1
  // at the left.
  void PaintLabel(const QRect& r, int kind, const char* text, int inset, int position);
  void PaintCrossing();
  void PaintSplits();
  void PaintCrossingList();
  void PaintResults();
  void PaintSimList();
  void PaintCarTimes();

  // The simulator number in a car or driver name: "_10", "_11", "_12"
  // first, then "_1" .. "_9"; 0 when none.
  static int GetSimNumber(const char* name);
  // View 5's label of a driver: "%s (sim %d)" (underscores shown as
  // blanks), "%s (simu %d)" in French (language 1), "-" without a driver.
  static void FormatSimLabel(const char* driver, int language, char* out, int size);
  // The application's language number (1: French), 0 at first.
  void SetLanguage(int number) { language = number; }
  int GetLanguage() const { return language; }
  // "%d.%02d:%02d.%d" from an hour up, "%d:%02d.%d" from a minute up, else
  // "%d.%d" (tenths); out holds 32 bytes.
  static void FormatRaceTime(int ms, char* out);

 private:
  VRace* Race() const;
  QCanvas* Canvas() const;
  void Text(const char* text, int x, int y, bool dark);
  // The first two rows of views 2 and 6 at (x, y); false without a
  // focused car.
  bool PaintCarHeader(int x, int y, int width);
  // An entry's driver name, or null with the error reported.
  const char* Driver(const VSceneCar* car, int index) const;

  VScene* scene;
  VLapTiming* timing;
  VStandings* standings;
  VRace* race;
  QFont* font = nullptr;
  int language = 0;
  VResultsTable qualifyResults, raceResults;
};
