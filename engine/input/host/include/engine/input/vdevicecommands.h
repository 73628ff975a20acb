// The console's words of the input devices, connected to the manager's
// controller engine and its analog input board: "pmd on", "pmd off",
// "ff friction N", "ff stickfriction N", "ff damping N", "ff inertia N"
// and "safety N".
//
// Main thread.
#pragma once

class VControllerEngine;

// Sets the words' handlers (InstallControllerEngine calls it).
void InstallDeviceCommands();
// The force-feedback setters of "ff ...": every enabled joystick with force
// feedback of the engine gets v truncated to an integer. Gives how many
// controllers were set.
int SetJoystickFeedback(VControllerEngine* engine, const char* which, float v);
