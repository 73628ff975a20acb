// Mode 4, "Road splines (F5)": builds the track's road spline, an ordered
// list of cross-section lines from the left to the right road edge. A line
// comes from the pick line; the mode can find the next cross-section of the
// road's models by itself, one step at a time, one step per frame
// (semi-automatic) or all at once (full-automatic). It also lays a free
// spline (a straight or curved extension from the last line, previewed
// before it is applied, optionally decorated with movable models) and sets
// the grip of a selection of lines.
//
// The panel's widgets belong to the program; it keeps the values below in
// the mode's panel record and calls the mode's panel entries.
//
// Main thread only.
#pragma once

#include <kerbwright_modes/editingmode.h>

#include <engine/track/vsplinerep.h>
#include <marl/dvector3.h>

#include <string>
#include <vector>

class QInfo;

// What the road-splines mode needs of the program besides the editor
// context: the snap-to-vertex switch, a progress dialog with Cancel and the
// movable objects of the track.
class SplineModeHost {
 public:
  virtual ~SplineModeHost() = default;
  virtual void SetSnapToVertex(bool on) = 0;
  // The two pick points (3 floats each) become a and b.
  virtual void SetPickLine(const float* a, const float* b) = 0;
  // The modifier bits (EditingMode::MOD_*) held now.
  virtual int GetModifiers() = 0;
  // A modal progress dialog ("title", "text") at (100, 100), 400 x 150.
  virtual void BeginProgress(const char* title, const char* text) = 0;
  // Shows done of total and the text; false once Cancel was pressed.
  virtual bool Progress(int done, int total, const char* text) = 0;
  virtual void EndProgress() = 0;
  // Adds the movable object described under key ("objects.<name>") of the
  // tree to the track; false when it could not be made.
  virtual bool AddMovableToTrack(QInfo& tree, const char* key) = 0;
};

class RoadSplinesMode : public EditingMode {
 public:
  enum Operation { OP_GOTO_PICK, OP_ADD, OP_REMOVE_LAST, OP_FIND_NEXT, OP_ROLL_FORWARD, OP_ROLL_BACKWARD };
  enum Axis { AXIS_X, AXIS_Y, AXIS_Z, AXIS_NONE };
  // Keys of the mode (Windows virtual-key codes with modifier bits).
  static constexpr int KEY_SHIFT = 0x10;
  static constexpr int KEY_A = 'A';
  static constexpr int KEY_C = 'C';
  static constexpr int KEY_N = 'N';
  static constexpr int KEY_R = 'R';
  static constexpr int KEY_X = 'X';
  static constexpr int KEY_Y = 'Y';
  static constexpr int KEY_Z = 'Z';
  static constexpr int KEY_EQUALS = 0xBB;
  static constexpr int KEY_COMMA = 0xBC;
  static constexpr int KEY_MINUS = 0xBD;
  static constexpr int KEY_PERIOD = 0xBE;
  static constexpr int KEY_OPEN_BRACKET = 0xDB;
  static constexpr int KEY_CLOSE_BRACKET = 0xDD;
  // Room reserved when the first line is added.
  static constexpr int RESERVE_LINES = 1000;
  // The automatic searches stop at a jump longer than 20 m (squared).
  static constexpr float MAX_STEP_SQUARED = 400;
  // And, whatever the road, at this many lines.
  static constexpr int MAX_SEARCH_LINES = 100000;
  // Progress of the full-automatic search: shown every (index count / 300)
  // triangles, every triangle for a small model.
  static constexpr int PROGRESS_STEPS = 300;

  // The values of the mode's panel (the program keeps them in step with
  // its widgets).
  struct Panel {
    bool snapToVertex = true;
    bool hidePreview = false;
    float length = 20;
    float iterations = 8;
    float width = 7;
    float radius = 0;
    bool showGrip = false;
    float gripFrom = 1;
    float gripTo = 1;
  };
  // Read from kerbwright.ini (freespline.decorate.*) when the panel is
  // built.
  struct Decoration {
    bool enable = false;
    float posOffset[3] = {0, 0, 0};
    float rotOffset[3] = {0, 0, 0};  // degrees
    std::string model;
  };

  RoadSplinesMode(ModeContext& context, SplineModeHost& host);
  ~RoadSplinesMode() override;

  void Enter() override;
  void OperationClick(int i) override;
  bool KeyPress(int key) override;
  void Paint3D(int flags) override;
  void OverlayText() override;
  void ResetSelection() override;

  Panel& GetPanel() { return panel; }
  Decoration& GetDecoration() { return decoration; }
  // The settings' decoration keys into the decoration record.
  void ReadDecoration(const QInfo* settings);

  // --- Panel entries
  void SnapClicked();
  // "Regenerate" and every change of a free-spline value.
  void BuildPreview();
  void ApplyFreeSpline();
  // Appends a copy of line 0 when there are more than 5 lines; false
  // otherwise.
  bool CloseLoop();
  void ApplyGrip();
  // The grip tab's label text.
  std::string GripText();

  // --- Lines
  void AddCrossSection();
  void RemoveLastCrossSection();
  void RollLines(int k);
  // The nearest model vertex ahead of the line from-to (across it, on the
  // side (0, 1, 0) x (to - from)) and roughly square to it; result is left
  // unchanged when there is none.
  void NearestVertexAhead(const DVector3& from, const DVector3& to, DVector3* result);
  // Moves the pick line to the next cross-section. With limits: false at a
  // closed road, a jump longer than 20 m or a line that did not move.
  bool FindNextCrossSection(bool limited);
  // Why a limited search step ended.
  enum Step { STEP_ON, STEP_CLOSED, STEP_JUMP, STEP_STUCK };
  Step FindNextStep(bool limited);

  // --- Searches
  // Adds the pick line and starts the one-line-per-frame search.
  void StartSemiAuto();
  // Called by the frame once per idle call while a track is open.
  void SearchStep();
  bool IsSemiAuto() const { return semiAuto; }
  void FullAutoSearch();

  // --- Selection of lines
  // The frame's Shift+drag selects lines only while this holds.
  bool LineSelectionActive();
  void ClearSelection() { selection.clear(); }
  // Adds every line that the segment a-b crosses (each line once).
  void SelectCrossedLines(const float* a, const float* b);
  const std::vector<int>& GetSelection() const { return selection; }
  std::vector<int>& Selection() { return selection; }
  // The overlay's selection line.
  std::string SelectionText();

  VSplineRep& GetPreview() { return preview; }
  int GetShownAxis() const { return shownAxis; }
  float GetShownZoom() const { return shownZoom; }
  int GetShownBase() const { return shownBase; }

 private:
  VSplineRep* Spline();
  void SetPick(const DVector3& a, const DVector3& b);
  // The spline changed: the save writes it, the track is modified.
  void Changed();
  void Decorate(const VSplineLine& line, QInfo& tree, int* count);

  SplineModeHost& host;
  Panel panel;
  Decoration decoration;
  std::vector<int> selection;
  bool semiAuto = false;
  VSplineRep preview;
  int shownAxis = AXIS_NONE;
  float shownZoom = 5;
  int shownBase = 0;
  // The spline.ini left unread was reported (once per track).
  bool unsavedWarned = false;
};
