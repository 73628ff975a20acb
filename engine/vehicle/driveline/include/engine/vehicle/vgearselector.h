// VGearSelector: the state machine of an external gear-selector lever
// (controls file global.gearbox_c2). The controller engine owns it: at each
// controller update it forms the input code from the four controls
// "generic1" .. "generic4" (InputCode), calls Update, and then holds the
// "shiftup" control at 1 while the output is "+" and "shiftdown" while it
// is "-".
//
//   input | output              | reverse latch
//   ------+---------------------+--------------
//     0   | "+" or "-" -> "D"    | cleared
//     1   | "-"                  |
//     4   | "+"                  |
//     8   | "N" unless latched   |
//     9   | "R"                  | set
//   other | unchanged            |
//
// "R" therefore holds through "N" inputs until a 0 input clears the latch,
// and "D" is reached only from "+" or "-". Every input is kept as the last
// input. Main thread (the controller update).
#pragma once

#include <cstdint>

class VGearSelector {
 public:
  enum Output { DRIVE = 0, REVERSE = 1, NEUTRAL = 2, UP = 3, DOWN = 4 };

  VGearSelector() = default;

  void Update(int input);
  // The code of the four generic controls: bit 0 "generic1", bit 1
  // "generic2", bit 2 "generic3", bit 3 "generic4", each set when its value
  // is not 0.
  static int InputCode(float generic1, float generic2, float generic3, float generic4);
  // "D", "R", "N", "+", "-", or "<?stateOut?>".
  static const char* GetStateName(int output);

  int GetOutput() const { return output; }
  void SetOutput(int o) { output = o; }
  int GetLastInput() const { return lastInput; }
  bool IsReverseLatched() const { return reverseLatch != 0; }
  int GetOwnerValue() const { return ownerValue; }
  void SetOwnerValue(int v) { ownerValue = v; }

 private:
  int32_t lastInput = 0;
  int32_t output = NEUTRAL;
  uint8_t reverseLatch = 0;
  int32_t ownerValue = 0;
};
