// The selection box the editing modes draw around a model: its twelve edges
// in marching dashes, black and white, moving one pixel every 50 ms.
//
// Main thread, inside the 3-D paint.
#pragma once

#include <cstdint>

class DBox;
class DVector3;

// The box moved by shift; ms counts the dashes' steps (any clock in ms).
void PaintMarchingBox(const DBox& box, const DVector3& shift, uint32_t ms);
