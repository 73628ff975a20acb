// The closing stretch of a closed road. The road spline has triangles only
// between consecutive lines, none from its last line back to line 0, while
// the lines' distances (and so the track length) count that stretch. A
// wheel there finds the track's model under it, not the road: taken as it
// comes the car would be off the road for a few metres at every lap, its
// lap distance 0 just before the line.
#pragma once

class VTrack;
struct VSurfaceInfo;

// True when the ground a wheel found (a model hit, not the spline) lies in
// the quad from the road's last line to line 0 of a closed road; u is
// across the road (0 left edge, 1 right edge), v along it (0 at the last
// line, 1 at line 0). False on an open road, with fewer than two lines, on
// the spline itself or without ground.
bool VClosingRoadUV(const VTrack* track, const VSurfaceInfo& surface, float* u, float* v);
