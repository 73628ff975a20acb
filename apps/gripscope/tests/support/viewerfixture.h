// Test helpers of the viewer: a working folder with a copy of the sample
// installation, and the clean-up the process would leave to its end.
#pragma once

#include <string>

namespace viewerfix {

// Copies the tyre sample car (data/cars/tyres) and the shipped gripscope.ini into the working
// folder.
void InstallSample();
// Deletes the viewer's widgets, graphs and settings and resets its state.
void DestroyViewer();

}  // namespace viewerfix
