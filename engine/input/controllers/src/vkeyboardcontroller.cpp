/*
 * Reads a key's state from the host, as 0 while console input is open.
 */
#include <engine/input/vcontrollerhost.h>
#include <engine/input/vkeyboardcontroller.h>

int VKeyboardController::GetKey(int code) {
  if (!host || host->IsConsoleInputOpen()) return 0;
  return host->GetKeyState(code & 0xFF) & 1;
}
