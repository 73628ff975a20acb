// The road splines mode (4) and the ambient sounds mode (5) in the editor's
// frame: the modes over the editor's mode context, the road splines panel
// (the "Snap to vertex" check and the "Free spline" / "Grip" tabs below the
// first column of operation buttons), the per-frame search step and the
// line selection the event procedure drives.
//
// Main thread only.
#pragma once

#include <marl/dvector3.h>

class AmbientSoundsMode;
class RoadSplinesMode;

// Creates both modes (once) and puts them in the frame's mode table.
void InstallSplineModes();
// Null before InstallSplineModes.
RoadSplinesMode* GetRoadSplinesMode();
AmbientSoundsMode* GetAmbientSoundsMode();
// A new track: the modes forget their selections.
void ResetSplineModeSelections();
// One step of the semi-automatic road search (idle, with a track open);
// true while the search goes on.
bool RoadSplineSearchStep();
// Whether Shift+drag selects road lines now (mode 4 with "Show grip level
// visually" on).
bool RoadSplineLineSelectionActive();
void RoadSplineClearLineSelection();
// Adds the road lines that the segment a-b crosses to the selection.
void RoadSplineSelectCrossed(const DVector3& a, const DVector3& b);
