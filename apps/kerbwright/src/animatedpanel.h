// The animated objects mode in the editor's frame: the mode (AnimatedMode)
// with its tabbed panel of widgets ("Groups", "Creation", "Physics",
// "Joint", "Bone Anim."), built once by the GUI builder and shown only
// while the mode is current. Widget clicks and spinner edits are copied
// into the mode's panel state, the mode acts, and the widgets follow it.
//
// Main thread only.
#pragma once

#include <tessel/qrect.h>

class AnimatedMode;

// Puts the mode into the frame's mode table (mode 6).
void InstallAnimatedMode();
// Builds the panel at the rectangle (340 by 310), hidden.
void CreateAnimatedPanel(const QRect& r);
// The mode, or null before it is installed (tests).
AnimatedMode* GetAnimatedMode();
