// VMouseController: the pointer as two axes (x -1 at the left edge, 0 at the
// centre; y grows downwards) and three buttons, sampled at its input
// period.
#pragma once

#include <engine/input/vcontroller.h>

class VMouseController : public VController {
 public:
  const char* TypeName() const override { return "mouse"; }
  void Input() override;
  float GetAxis(int axis) override;
  int GetButton(int button) override;

 private:
  float x = 0, y = 0;
  int32_t buttons[3] = {};
};
