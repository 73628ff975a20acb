// QProp: a proportional slider: a knob in a trough along one axis (type 0
// horizontal, 1 vertical) or both (type 2), with an optional value label,
// a pending value shown beside the knob and an optional knob texture.
//
// Values run from the minimum to the maximum of each axis; the knob's
// position in the trough is (value - minimum) / (maximum - minimum) of the
// track (the trough less the knob). An axis argument of -1 means the
// slider's own axis: its type when that is 0 or 1, else axis 0.
//
// Mouse input (button 1 only; positions in the slider's coordinates, as the
// window procedure delivers them; other buttons are not handled):
//
//   event                 | idle (drag 0)                                    | dragging (drag 1)
//   ----------------------+--------------------------------------------------+-----------------------------------
//   press on the knob     | capture, anchor = position -> dragging           | (not reached: captured)
//   press in the trough   | value -/+ step towards the press, then as a      | (not reached: captured)
//                         | release: repaint, CLICK(n = value), stays idle   |
//   motion                | nothing, not handled                             | value follows the pointer; when
//                         |                                                  | the knob moved: repaint, CHANGE(n =
//                         |                                                  | value), anchor moves with the knob;
//                         |                                                  | flag CLICK_ON_DRAG: CLICK(x, y)
//                         |                                                  | every motion; not handled
//   release               | not handled                                      | uncapture, repaint, CLICK(n =
//                         |                                                  | value) -> idle
//
// n is the value of the slider's axis (0 for a two-axis slider). Events go
// to the slider's parent chain (window = the slider); a value change, which
// does not travel up the chain, is handed to the compound owner when the
// slider has one (the scroll bar it belongs to). The window manager offers
// an unconsumed motion twice (capture window, then target): one motion
// posts one CLICK.
//
// Main thread only.
#pragma once

#include <tessel/qrect.h>
#include <tessel/qstring.h>
#include <tessel/qwindow.h>

#include <cstdint>

class DTexture;

class QProp : public QWindow {
 public:
  enum Type : int32_t { HORIZONTAL = 0, VERTICAL = 1, BOTH = 2 };
  enum PropFlags : int32_t {
    SHOW_VALUE = 1,     // the label shows the value
    CLICK_ON_DRAG = 2,  // every drag motion also posts a CLICK
    PENDING = 4,        // a pending value is shown
  };
  // Purpose argument of the formatter.
  enum Purpose { FORMAT_LABEL = 0, FORMAT_PENDING = 1 };
  // Turns a value into text; none means "%d".
  typedef qstring (*Formatter)(QProp* slider, int value, int purpose);
  static constexpr int MIN_KNOB = 10, MAX_KNOB = 100;  // per cent of the trough

  QProp(QWindow* parent, const QRect& r, int type = HORIZONTAL, int flags = 0);
  ~QProp() override;
  const char* ClassName() const override { return "QProp"; }

  // The maximum becomes at least the minimum; the value is kept inside.
  void SetRange(int min, int max, int axis = -1);
  int GetMin(int axis = -1) const { return minimum[Axis(axis)]; }
  int GetMax(int axis = -1) const { return maximum[Axis(axis)]; }
  int GetValue(int axis = -1) const { return value[Axis(axis)]; }
  // Clamped to minimum..maximum.
  void SetValue(int v, int axis = -1);
  // visible x 100 / total per cent (100 when total is 0), 10..100; the step
  // becomes half of it.
  void SetKnobSize(int visible, int total, int axis = -1);
  int GetKnobSize(int axis = -1) const { return knob[Axis(axis)]; }
  // |s|, at most the maximum.
  void SetStep(int s, int axis = -1);
  int GetStep(int axis = -1) const { return step[Axis(axis)]; }
  // Refused (false) while dragging; else shows v (clamped) beside the knob.
  bool SetPendingValue(int v);
  void ClearPendingValue();
  bool HasPendingValue() const { return (propFlags & PENDING) != 0; }
  int GetPendingValue() const { return pending; }
  void ShowValue() { propFlags |= SHOW_VALUE; }
  void HideValue() { propFlags &= ~SHOW_VALUE; }
  void SetLabel(const char* text);
  const char* GetLabel() const { return label.cstr(); }
  void SetFormatter(Formatter f) { formatter = f; }
  // The knob texture and the part of it drawn on the knob (texels).
  void SetTexture(DTexture* t, const QRect& r);
  int GetType() const { return type; }
  int GetPropFlags() const { return propFlags; }
  bool IsDragging() const { return drag != 0; }

  // The knob in window coordinates.
  QRect GetKnobRect() const;
  // The value's text as the formatter (or "%d") gives it.
  qstring FormatValue(int v, int purpose);

  void Show() override;
  void Paint(QRect* r = nullptr) override;
  bool EvProcess(QEvent* e) override;
  bool EvButtonPress(int button, int x, int y) override;
  bool EvButtonRelease(int button, int x, int y) override;
  bool EvMotionNotify(int x, int y) override;

 private:
  int Axis(int axis) const {
    return axis == -1 ? (type == HORIZONTAL || type == VERTICAL ? type : 0) : axis & 1;
  }
  // The value of the slider's axis for events: 0 for a two-axis slider.
  int EventValue() const { return type == BOTH ? 0 : value[Axis(-1)]; }
  int Clamp(int v, int axis) const;
  // Knob offset along the axis of a value, and the value at an offset.
  int KnobOffset(int axis, int track) const;
  int ValueAt(int axis, int offset, int track) const;
  void Post(int type, int n, int x = 0, int y = 0);
  // Release handling: uncapture, repaint, idle, CLICK.
  void Finish();
  void PaintPending(const QRect& k);

  int32_t propFlags;
  int32_t drag;
  int32_t type;
  int32_t minimum[2];
  int32_t maximum[2];
  int32_t knob[2];
  int32_t step[2];
  int32_t value[2];
  int32_t anchor[2];
  qstring label;
  int32_t pending;
  Formatter formatter;
  DTexture* knobTexture;  // not owned
  QRect textureRect;
  uint32_t motionSerial;  // the frame's serial of the last motion handled
};
