// VControllerStats: the controller engine's part of the statistics pages'
// controls page (page 4), after the car's name:
//
//   Safety: <names joined by ", "> (<bits>)
//   Controller <name>: lock <degrees>        one per controller
//   Controller FF: Friction f, stick s, damping d, inertia i
//                                             after a joystick with force feedback
//   Ctl <type> (<input>): <value> (raw <raw>) one per control type that has a control
//
// InstallControllerEngine installs it as the pages' controllers section.
// Main thread.
#pragma once

#include <string>

class VControl;
class VControllerEngine;
class VStatsLines;

class VControllerStats {
 public:
  static void Write(const VControllerEngine* engine, VStatsLines* out);
  // The control's input as text: the axis name, "button n", "pov n",
  // "key k", or "-".
  static std::string InputName(const VControl& control);
  static void Install();
};
