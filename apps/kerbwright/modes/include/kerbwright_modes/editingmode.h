// One editing mode of the track editor: the entries the frame calls while
// the mode is current (entering, the operation buttons, key presses, the
// 3-D paint and the overlay text lines).
//
// Main thread only.
#pragma once

class ModeContext;

class EditingMode {
 public:
  // Key codes are Windows virtual-key codes with modifier bits, matched whole.
  enum Key : int {
    KEY_ENTER = 0x0D,
    KEY_ESCAPE = 0x1B,
    KEY_PAGE_UP = 0x21,
    KEY_PAGE_DOWN = 0x22,
    KEY_END = 0x23,
    KEY_HOME = 0x24,
    KEY_LEFT = 0x25,
    KEY_RIGHT = 0x27,
    KEY_DELETE = 0x2E,
    MOD_SHIFT = 0x10000,
    MOD_CTRL = 0x40000,
    MOD_ALT = 0x80000,
  };
  // PaintOverlays flag: the track cameras mode's preview paint.
  enum { PAINT_PREVIEW = 2 };

  explicit EditingMode(ModeContext& context) : ctx(context) {}
  virtual ~EditingMode() = default;
  EditingMode(const EditingMode&) = delete;
  EditingMode& operator=(const EditingMode&) = delete;

  // Relabels the operation buttons and sets up the mode's state.
  virtual void Enter() = 0;
  // Another mode is entered: whatever this one hid shows again.
  virtual void Leave() {}
  // Operation button i (0..11); other indices do nothing.
  virtual void OperationClick(int i) = 0;
  // A key press; true when consumed (the frame goes on with its own keys
  // otherwise).
  virtual bool KeyPress(int key) {
    (void)key;
    return false;
  }
  // World-space paint of the mode's overlays (flags of PaintOverlays).
  virtual void Paint3D(int flags) { (void)flags; }
  // The mode's overlay text lines (through the context's line writer).
  virtual void OverlayText() {}
  // A new track replaces the old one: selections are forgotten.
  virtual void ResetSelection() {}

 protected:
  ModeContext& ctx;
};
