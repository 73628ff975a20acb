// VTOD: thirteen curves over the hour of the day (0..24) that drive light
// and sky, each sampled into a 50-entry look-up table for the sun. Loaded at
// every track load from the track's "tod" folder, falling back to the
// installation's defaults. Main thread only.
#pragma once

#include <tessel/qstring.h>

#include <functional>
#include <memory>

class PCurved;
class PLut;
class QComm;
class QCurve;
class VSun;
struct QEvent;

class VTOD {
 public:
  enum {
    EXPOSURE,
    EXPOSURE_FACTOR,
    RAYLEIGH,
    MIE,
    SUN_DIFFUSE_R,
    SUN_DIFFUSE_G,
    SUN_DIFFUSE_B,
    SUN_AMBIENT_R,
    SUN_AMBIENT_G,
    SUN_AMBIENT_B,
    SUN_INTENSITY,
    EXTINCTION_FACTOR,
    NIGHT,
    MAX_CURVE
  };
  static constexpr int LUT_SIZE = 50;

  // Seconds of the time steps of "[" and "]" (with Shift: fast).
  static constexpr int STEP_SECONDS = 60, FAST_STEP_SECONDS = 3600;
  // Key codes of the editor's keys ("[" and "]" are the OEM bracket keys).
  static constexpr int KEY_ESCAPE = 27, KEY_N = 'N', KEY_BRACKET_OPEN = 219, KEY_BRACKET_CLOSE = 221;

  VTOD();
  ~VTOD();
  VTOD(const VTOD&) = delete;
  VTOD& operator=(const VTOD&) = delete;

  // The file name (without ".crv") of curve n.
  static const char* GetCurveName(int n);

  bool LoadBatch(const char* folder, const char* fallbackFolder);
  bool LoadCurve(const char* folder, const char* fallbackFolder, const char* name, QCurve** curve,
                 PLut** lut);
  void RegenerateTables();

  QCurve* GetCurve(int n) const { return n >= 0 && n < MAX_CURVE ? curve[n] : nullptr; }
  PLut* GetLut(int n) const { return n >= 0 && n < MAX_CURVE ? lut[n] : nullptr; }
  // Table n at the hour (0 when not loaded).
  float GetValue(int n, float hours) const;

  // --- The time-of-day editor ----------------------------------------
  // Where the track's curves are read from (LoadBatch's folder; empty
  // without one). The editor saves the curves there, also those read from
  // the installation's defaults, which stay untouched.
  const qstring& GetFolder() const { return folder; }
  // Opens the editor over the 13 curves in table order, the first one
  // current, its messages passed to print; false (nothing else) when one is
  // open already. windowWidth, windowHeight: 0 for the application window.
  bool OpenEditor(std::function<void(const char*)> print, int windowWidth = 0, int windowHeight = 0);
  void CloseEditor();
  PCurved* GetEditor() const { return editor.get(); }
  // The host's event entry: Escape closes the editor, "N" asks for the
  // highlighted point's value, "[" "]" (Shift: fast) move the time.
  bool EditorEvent(QEvent* event);
  // The host's per-frame step: the time marker and, after a change, the
  // tables and the sun's time.
  void EditorApply();
  // The sun's time moves by d seconds, wrapping around midnight.
  void StepTime(int deltaSeconds);
  // The sun the editor drives (asked each time; null: none).
  void SetSunSource(std::function<VSun*()> f) { sunSource = std::move(f); }
  // Asks for a number: the buffer holds the current value on entry and the
  // answer on return; false when cancelled. Unset: nothing is asked.
  using NumericPrompt = std::function<bool(char* buffer, int size)>;
  void SetNumericPrompt(NumericPrompt p) { numericPrompt = std::move(p); }
  // The editor's messages (the print given at opening).
  void EditorPrint(const char* text);

 private:
  void Free(int n);
  VSun* GetSun() const { return sunSource ? sunSource() : nullptr; }

  qstring folder;
  std::unique_ptr<PCurved> editor;
  std::unique_ptr<QComm> editorOutput;
  std::function<VSun*()> sunSource;
  NumericPrompt numericPrompt;

  QCurve* curve[MAX_CURVE] = {};
  PLut* lut[MAX_CURVE] = {};
};
