// The track's invisible parts drawn as line overlays in the 3-D view:
// timelines, trigger lines, pit lines, grid and pit positions, track cameras
// and their zoom cubes, waypoints and the points of the road spline's
// triangles. The scene paints some of them when the main settings ask for
// them; the track editor paints those of its current mode.
//
// All painting is immediate-mode OpenGL in world coordinates (units are
// metres) with lighting, face culling and texturing off; the enables, line
// width, point size and colour in force before a call are restored after it.
//
// Main thread (the one with the GL context); no shared state.
#pragma once

#include <tessel/qcolor.h>

class PNewtonWorld;
class VTrack;
class VTrackVRML;

class VTrackOverlay {
 public:
  // Half size of the zoom cubes of a track camera.
  static constexpr float CAMERA_CUBE_SIZE = 2.0f;
  // Segments of a ring: one point every 12 degrees, the first repeated.
  static constexpr int RING_POINTS = 31;
  // Line widths (pixels) of the road triangles, the start line and the
  // selected cross-sections, and the size of a model point.
  static constexpr float SPLINE_WIDTH = 2.5f;
  static constexpr float START_LINE_WIDTH = 10;
  static constexpr float SELECTED_LINE_WIDTH = 5;
  static constexpr float MODEL_POINT_SIZE = 2;

  // --- Primitives (they set no state of their own besides colour and width)

  // Two vertical posts of height 1 at from and to, and the lines joining
  // their feet and their tops, in one colour and line width.
  static void PostLine(const QColor& colour, const float* from, const float* to, float width);
  // The same at the current line width; the post at to takes the second
  // colour.
  static void PostLine(const QColor& colour, const QColor& colour2, const float* from, const float* to);
  // A horizontal line loop around the centre, at the centre's height.
  static void Ring(const QColor& colour, const float* centre, float radius);
  // A filled cube around the point in pink tones.
  static void Cube(const float* centre, float halfSize);

  // --- Overlays of a track

  // Every timeline (yellow, width 1), trigger line (red), the four pit lines
  // (green 5, yellow 2.5, light blue 2, red 4), grid positions (green) and
  // pit positions (magenta).
  static void PaintPositions(const VTrack& track);
  // Each timeline from yellow (first post) to white.
  static void PaintTimelines(const VTrack& track);
  // Each trigger line from red to white.
  static void PaintTriggerLines(const VTrack& track);
  // For each camera the line pos to pos2 and the ring of its radius around
  // pos, red or (flag bit 2, selected) light red; for dolly cameras (flag
  // bit 3) the line pos to posDolly in green or (selected) light green.
  static void PaintCameras(const VTrack& track);
  // The three zoom cubes of one camera, or of every camera for -1.
  static void PaintCameraCubes(const VTrack& track, int camera);
  // For each waypoint the post line pos to posDir (red) and left to right
  // (green); the selected one (index, -1 for none) in the light tones.
  static void PaintWayPoints(const VTrack& track, int selected = -1);
  // Every corner of the spline's triangles as a 3-pixel point, the first
  // triangle's red and the others light green.
  static void PaintSplinePoints(const VTrack& track);
  // The road triangles as lines of width 2.5, pushed back by a polygon
  // offset of (10, 10): the left edge (the third edge of even triangles)
  // blue (0, 0, 0.99, alpha 0.99), every other edge red (alpha 0.7); with
  // colourByGrip every corner (1 - g, g, 0) where g is the long grip of its
  // cross-section to the power 8. Then the start line (the first triangle's
  // first edge) green, width 10, and each selected cross-section (index past
  // the last: the last) blue, width 5. Nothing without triangles.
  static void PaintSplines(const VTrack& track, const int* selectedLines, int selectedCount,
                           bool colourByGrip);
  // The radius ring of every ambient sound source, red or (flag bit 0,
  // selected) light red.
  static void PaintSoundSources(const VTrack& track);
  // Every vertex of every geob of every node as a 2-pixel green point.
  static void PaintModelPoints(const VTrackVRML& track);
  // Every polygon of every body of the physics world as a closed white
  // line loop; answers the number of polygons (0 without a world).
  static int PaintCollisionWireframe(const PNewtonWorld* world);

  // Colours the overlays use (also what the display tests look for).
  static QColor Red() { return QColor(255, 0, 0); }
  static QColor LightRed() { return QColor(255, 180, 180); }
  static QColor Green() { return QColor(0, 255, 0); }
  static QColor LightGreen() { return QColor(180, 255, 180); }
  static QColor Yellow() { return QColor(255, 255, 0); }
  static QColor White() { return QColor(255, 255, 255); }
  static QColor Magenta() { return QColor(255, 0, 255); }
  static QColor LightBlue() { return QColor(128, 128, 255); }
};
