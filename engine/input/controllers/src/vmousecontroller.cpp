/*
 * Input samples the host's pointer into centred axes and three buttons, which GetAxis and
 * GetButton return until the next Input.
 */
#include <engine/input/vcontrollerhost.h>
#include <engine/input/vmousecontroller.h>

void VMouseController::Input() {
  if (!host) return;
  int px = 0, py = 0, mask = 0, width = 1, height = 1;
  host->GetPointer(px, py, mask);
  host->GetScreenSize(width, height);
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  // The left edge is -1 and the centre 0: at width 1920, px 1440 gives 480 * 2 / 1920 = 0.5.
  x = static_cast<float>(px - width / 2) * (2.0f / static_cast<float>(width));
  y = static_cast<float>(py - height / 2) * 2.0f / static_cast<float>(height);
  // Bit 0 is skipped: a mask of 2 sets button 0.
  for (int i = 0; i < 3; i++) buttons[i] = (mask >> (i + 1)) & 1;
}

float VMouseController::GetAxis(int axis) {
  return axis == 0 ? x : axis == 1 ? y : 0.0f;
}

int VMouseController::GetButton(int button) {
  return button >= 0 && button < 3 ? buttons[button] : 0;
}
