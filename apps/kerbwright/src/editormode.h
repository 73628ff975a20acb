// EditorMode: one editing mode of the editor (positions, track cameras,
// key-frame cameras, model properties, road splines, ambient sounds,
// animated objects). The frame calls these entries at fixed points; every
// entry does nothing by default, so a mode supplies only what it has.
//
//   Enter        SetMode, when the mode becomes current
//   Paint3D      PaintOverlays, in world space (flags bit 2: preview paint)
//   PaintText    PaintOverlays, after the common overlay lines
//   Operation    a click on operation button 0..11
//   Key          a key press (key code with modifier bits); true: consumed
//   Widget       a click on a widget that is no command button
//   PreEvent     every event before the editor sees it; true: consumed
//   HidePanel    SetMode, when another mode becomes current
#pragma once

class QWindow;
struct QEvent;

class EditorMode {
 public:
  virtual ~EditorMode() = default;
  virtual void Enter() {}
  virtual void Paint3D(int flags) { (void)flags; }
  virtual void PaintText() {}
  virtual void Operation(int button) { (void)button; }
  virtual bool Key(int key) {
    (void)key;
    return false;
  }
  virtual void Widget(QWindow* widget) { (void)widget; }
  virtual bool PreEvent(QEvent* e) {
    (void)e;
    return false;
  }
  virtual void HidePanel() {}
};
