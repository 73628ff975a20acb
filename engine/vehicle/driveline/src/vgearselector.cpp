/*
 * Turns a bit code of four buttons into a selector state; shift pulses fall back to drive on
 * release, while reverse and neutral stay.
 */
#include <engine/vehicle/vgearselector.h>

void VGearSelector::Update(int input) {
  switch (input) {
    case 0:
      if (output == UP || output == DOWN) output = DRIVE;
      reverseLatch = 0;
      break;
    case 1:
      output = DOWN;
      break;
    case 4:
      output = UP;
      break;
    case 8:
      // Letting go of code 9 can pass through 8, which must not turn reverse into neutral; the
      // latch holds until all buttons are released.
      if (!reverseLatch) output = NEUTRAL;
      break;
    case 9:
      output = REVERSE;
      reverseLatch = 1;
      break;
    default:
      break;
  }
  lastInput = input;
}

int VGearSelector::InputCode(float generic1, float generic2, float generic3, float generic4) {
  return (generic1 != 0 ? 1 : 0) | (generic2 != 0 ? 2 : 0) | (generic3 != 0 ? 4 : 0) |
         (generic4 != 0 ? 8 : 0);
}

const char* VGearSelector::GetStateName(int o) {
  static const char* const kNames[] = {"D", "R", "N", "+", "-"};
  return o >= 0 && o <= DOWN ? kNames[o] : "<?stateOut?>";
}
