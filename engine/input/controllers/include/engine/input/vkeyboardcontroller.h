// VKeyboardController: keys from the host's key table; nothing while the
// console's input line is open.
#pragma once

#include <engine/input/vcontroller.h>

class VKeyboardController : public VController {
 public:
  const char* TypeName() const override { return "keyboard"; }
  int GetKey(int code) override;
};
