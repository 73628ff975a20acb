// VViewElt: one HUD element of a view: an engine variable shown as a static
// image, a rotating needle, a time text, a sliding image or image digits.
// Load reads it from its subtree of views.ini and converts 2-D elements from
// the 800 x 600 virtual screen to window pixels; after loading only the
// sample-and-hold and the flash timer change.
//
// Value pipeline (GetValue): held or read value, map curve, clamp to
// [minValue, maxValue], factor, inversion, clamp to [min, max], flashing.
// Needles and bars map the clamped value linearly onto their angle and
// offset ranges.
//
// Coordinates of 2-D elements are window pixels with y up; 3-D elements are
// metres in the car body's frame. Angles in degrees. Main thread, except
// UpdateHold, which runs in the car's step (the held value is one float).
#pragma once

#include <tessel/qstring.h>

#include <cstdint>

class DShader;
class PSampleHold;
class QCurve;
class QInfo;
class QTimer;
class VView;
class VViewSet;

class VViewElt {
 public:
  enum Kind { KIND_NONE = 0, STATIC = 1, ANGULAR = 2, TIME = 3, LINEAR = 4, DIGITAL = 5 };
  enum : uint32_t { IS3D = 1, HORIZONTAL = 2, INVERT = 4 };
  enum Format { FMT_SIMPLE = 0, FMT_TIME = 1, FMT_RELATIVE_TIME = 2, FMT_FLOAT_1 = 3, FMT_TIME_OF_DAY = 4 };
  // Variable codes (see ReadVariable); -1 for an unknown name.
  enum Var {
    VAR_UNKNOWN = -1,
    VAR_RPM = 0,
    VAR_LAPTIME = 1,
    VAR_BESTTIME = 2,
    VAR_GEAR = 3,
    VAR_VELOCITY = 4,
    VAR_LAP = 5,
    VAR_VELOCITY_WC = 6,
    VAR_GFORCE_LAT = 7,
    VAR_GFORCE_LON = 8,
    VAR_THROTTLE = 9,
    VAR_BRAKING = 10,
    VAR_CLUTCH = 11,
    VAR_GEARBOX_VEL = 12,
    VAR_BRAKE_HELP_ACTIVE = 13,
    VAR_ODOMETER = 14,
    VAR_ABS_ACTIVE = 15,
    VAR_TC_ACTIVE = 16,
    VAR_MZ = 17,
    VAR_RACEPOSITION = 18,
    VAR_INTERMEDIATE = 19,
    VAR_PACENOTE = 22,
    VAR_TIMEDIFF_FRONT = 23,
    VAR_TIMEDIFF_REAR = 24,
    VAR_INDICATOR_LEFT = 25,
    VAR_INDICATOR_RIGHT = 26,
    VAR_LIGHTS = 27,
    VAR_HIGHBEAM = 28,
    VAR_HANDBRAKES = 29,
    VAR_PREVIEW = 30,
    VAR_STEERING = 31,
    VAR_BRAKE_BALANCE = 32,
    VAR_USER1 = 33,  // .. VAR_USER1 + 7
    VAR_FUEL = 41,
    VAR_FUEL_NORMALIZED = 42,
    VAR_FUEL_AVG_LAP = 43,
    VAR_FUEL_AVG_CONSUMPTION = 44,
    VAR_FUEL_INST_CONSUMPTION = 45,
    VAR_TIME_OF_DAY = 46,
    VAR_RPM_WARNING = 47,
    VAR_AI_LINE_DELTA = 48,
    VAR_SPEED_LIMITER = 49,
    VAR_COUNT = 50,
    // Asked of the car only (no name): the distance driven this lap, m.
    VAR_CAR_LAP_DISTANCE = 100
  };
  static constexpr int MAX_TEXT = 64;  // longest painted text, with the NUL
  // The image attached when an element names none.
  static constexpr const char* MISSING_IMAGE = "view_image_does_not_exist.dds";

  explicit VViewElt(VView* owner);
  ~VViewElt();
  VViewElt(const VViewElt&) = delete;
  VViewElt& operator=(const VViewElt&) = delete;

  // Reads the element under path (e.g. "views.view0.elt3"); returns true.
  bool Load(QInfo* info, const char* path);
  // The code of a variable name; -1 when unknown.
  static int FindVariable(const char* name);
  static const char* GetVariableName(int code);

  // --- Values ---------------------------------------------------------------
  float ReadVariable() const;
  float GetValue();
  int GetIntValue();
  float GetAngle();
  float GetOffset();
  // One sample-and-hold step of dt seconds with the current variable.
  void UpdateHold(float dt);
  // The text a time or digital element paints (out holds MAX_TEXT bytes).
  void FormatText(char* out);
  static void FormatTimeText(int ms, char* out);
  static void FormatDigital(int format, int digits, float value, char* out);

  // --- Painting -------------------------------------------------------------
  // In the current model-view matrix; needs the GL context.
  void Paint();

  // --- Settings (as loaded) ---------------------------------------------------
  VView* GetView() const { return view; }
  VViewSet* GetViewSet() const;
  int kind = KIND_NONE;
  uint32_t flags = 0;
  float x = 0, y = 0, z = 0;
  float width = 0, height = 0;
  float pivotX = 0, pivotY = 0, pivotZ = 0;
  float xa = 0, ya = 0, za = 0;
  float normal[3] = {0, 0, 1};
  int flashDuration = 0;  // ms; 0 steady
  int format = FMT_SIMPLE;
  int srcCharWid = 0, srcCharHgt = 0, srcCharX = 0, srcCharY = 0;
  float charWid = 0, charHgt = 0, charDx = 0;
  int digits = 1;
  int var = 0;
  float min = -99999, max = 99999;
  float minValue = 0, maxValue = 0;
  float minAngle = 0, maxAngle = 0;
  float minOffset = 0, maxOffset = 0;
  float factor = 1;
  bool Is3D() const { return (flags & IS3D) != 0; }
  PSampleHold* GetSampleHold() const { return hold; }
  QTimer* GetFlashTimer() const { return flashTimer; }
  QCurve* GetCurve() const { return curve; }
  int GetImage() const { return image; }
  DShader* GetShader() const { return shader; }
  const char* GetImageName() const { return imageName.cstr() ? imageName.cstr() : ""; }

 private:
  void LoadImage(QInfo* info, const char* path);
  void LoadMap(QInfo* info, const char* path);
  void ConvertToScreen();
  void CreateShader();
  void Release();
  void PaintQuad(float angle, float offset);
  void PaintTime();
  void PaintDigital();
  void BindPrograms();
  float Flash(float v);

  VView* view;
  QTimer* flashTimer = nullptr;
  PSampleHold* hold = nullptr;
  QCurve* curve = nullptr;
  int image = 0;  // texture reference, 0 none
  qstring imageName;
  DShader* shader = nullptr;
  int vertexProgram = 0, fragmentProgram = 0;
  bool flashRunning = false;
};
