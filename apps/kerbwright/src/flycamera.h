// FlyCamera: the editor's free-fly camera. The Up and Down arrows speed it
// up along the view axis (the speed decays when they are let go), the mouse
// position steers it while it moves, and it holds the view transform that
// the frame copies into the scene camera.
//
// Update reads the held keys from the host key table; Step does the same
// work from given values (tests).
// Main thread only.
#pragma once

#include "viewtransform.h"

class QTimer;

class FlyCamera {
 public:
  enum Mode { MODE_DRAG = 0, MODE_FLY = 1, MODE_SPLINE = 2 };
  static constexpr int KEY_UP = 0x26, KEY_DOWN = 0x28;
  static constexpr int KEY_SHIFT_C = 0x10043;
  static constexpr float MAX_SPEED = 0.03f;  // units per ms
  static constexpr int MAX_STEP_MS = 100;

  // What one step sees of the world outside.
  struct Input {
    bool up = false, down = false;
    int mouseX = 0, mouseY = 0;  // pointer in the window
    int width = 1, height = 1;   // the window's size
  };

  FlyCamera();
  ~FlyCamera();
  FlyCamera(const FlyCamera&) = delete;
  FlyCamera& operator=(const FlyCamera&) = delete;

  const char* GetModeName() const;
  int GetMode() const { return mode; }
  // Next mode; true when it wrapped to the first.
  bool NextMode();
  // Shift-C cycles the mode; the key is never consumed.
  bool HandleKey(int key);
  bool IsMoving() const;
  void Stop();

  // One idle frame: the time since the last update (at most 100 ms), the
  // arrow keys from the host key table, the pointer as given (window
  // coordinates) in a window of the given size.
  void Update(int mouseX, int mouseY, int width, int height);
  // One step of dtMs milliseconds (clamped to 0..100) with the given input.
  void Step(int dtMs, const Input& in);

  ViewTransform transform;
  float fov = 50;
  float speed = 0, strafe = 0, lift = 0;

 private:
  QTimer* timer;
  int lastTime = 0;
  int mode = MODE_FLY;
};
