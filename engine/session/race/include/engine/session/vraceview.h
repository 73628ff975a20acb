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

#include <cstdint>
#include <string>
#include <vector>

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
  // The focused car's race flag while the race runs (disqualified, car
  // problem, or wrong direction when the race shows it), blinking: shown
  // while the simulated time modulo 1024 ms is below 670. Which flag
  // picture (FLAG_*) a car shows; NO_FLAG: none.
  enum FlagPicture { NO_FLAG = -1, FLAG_DISQUALIFY = 0, FLAG_CAR_PROBLEM, FLAG_WRONG_DIRECTION };
  static int FlagPictureOf(uint32_t carRaceFlags, uint32_t raceFlags);
  static bool FlagBlinkShown(int simTime) { return ((simTime % 1024) + 1024) % 1024 < 670; }
  // Whether the last PaintStart painted the flag picture, and the standings
  // picture (views 3 and 4).
  bool PaintedFlag() const { return paintedFlag; }
  // Whether the last PaintStart painted the finish flag.
  bool PaintedFinishFlag() const { return paintedFinishFlag; }
  // The screen rectangle (pixels from the top-left corner) around every
  // label box the last PaintStart painted; width 0 when it painted none.
  const QRect& GetLabelBounds() const { return labelBounds; }
  bool PaintedStandings() const { return paintedStandings; }
  // The application's language number (1: French), 0 at first.
  void SetLanguage(int number) { language = number; }
  int GetLanguage() const { return language; }
  // "%d.%02d:%02d.%d" from an hour up, "%d:%02d.%d" from a minute up, else
  // "%d.%d" (tenths); out holds 32 bytes.
  static void FormatRaceTime(int ms, char* out);
  // The lap the car header shows: the current lap (from 0) + 1, but never
  // beyond the race's laps (0 or VRace::NO_LAP_LIMIT: no limit).
  static int HeaderLap(int currentLap, int laps);

 private:
  VRace* Race() const;
  QCanvas* Canvas() const;
  // A text of the overlay font at (x, y) (canvas pixels from the top), in
  // black or white. While a view paints, the texts wait for its boxes and
  // are painted after them as one page (FlushTexts): the driver then
  // changes state twice a view instead of twice a label.
  void Text(const char* text, int x, int y, bool dark);
  void FlushTexts();
  // The first two rows of views 2 and 6 at (x, y); false without a
  // focused car.
  bool PaintCarHeader(int x, int y, int width);
  // A part of a picture: its edges as shares of the picture's width and
  // height, from the top-left corner.
  struct Part {
    float left = 0, top = 0, right = 1, bottom = 1;
  };
  // A picture (texture reference), or a part of it, over the virtual
  // rectangle r (from the top-left corner) in white at alpha a; false
  // without it.
  bool PaintPicture(int texture, const QRect& r, float a, const Part& part);
  bool PaintPicture(int texture, const QRect& r, float a);
  void PaintRaceFlag(VRace* r);
  void PaintStandingsPicture(int width, int height, int lower);
  // An entry's driver name, or null with the error reported.
  const char* Driver(const VSceneCar* car, int index) const;

  VScene* scene;
  VLapTiming* timing;
  VStandings* standings;
  VRace* race;
  QFont* font = nullptr;
  int language = 0;
  // Texture references (0: none): the three flags, the standings and the
  // race picture (the finish flag's).
  int flagTextures[3] = {0, 0, 0};
  int standingsTexture = 0;
  int raceTexture = 0;
  float standingsAlpha = 1;
  QRect flagRect{325, 160, 150, 110};
  bool paintedFlag = false, paintedStandings = false, paintedFinishFlag = false;
  QRect labelBounds;
  struct PendingText {
    std::string text;
    int x, y;
    bool dark;
  };
  std::vector<PendingText> pendingTexts;
  bool deferTexts = false;
  VResultsTable qualifyResults, raceResults;
};
