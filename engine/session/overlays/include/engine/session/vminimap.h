// VMinimap: a small plan view of the track in a corner of the screen with an
// arrow for each car, and the road line of a track for other small maps.
//
// The map: after a track has loaded, its road spline is drawn once into a
// 512 x 512 off-screen target (never the window, which may be smaller and
// holds the frame) and kept as a texture whose grey background is fully
// transparent. The road fills the area (11, 11, 489, 489) of the texture
// with one scale for x and z (map pixels per metre); a track taller than
// wide is pushed to the right edge of the area (the x shift). Texture rows
// count z from the smallest z; on screen z grows downwards. Each frame the
// texture and the car arrows are painted at the manager's minimap.x, .y,
// .wid, .hgt (virtual units) while minimap.enable is on.
//
// The road line (PRoadMap, for the run analyser): the middle of every
// cross-section line of an installed track's road spline ("spline.ini" in
// the track folder under data/tracks), in the world's horizontal plane (x,
// z; m).
//
// Main thread; Build, Paint and the texture need the GL context current.
#pragma once

#include <dynel/proadmap.h>
#include <marl/dvector3.h>
#include <tessel/qrect.h>

#include <cstdint>
#include <vector>

class VSplineRep;

class VMinimap : public PRoadMap {
 public:
  enum : uint32_t { OUTLINE = 0x1 };  // black outline and light-grey road; else a black road
  static constexpr int TEXTURE_SIZE = 512;
  static constexpr float MAP_OFFSET = 11, MAP_SIZE = 489;
  // The road's drawn width in map pixels, whatever its real width.
  static constexpr float ROAD_PIXELS = 10.24f;

  // loadTexture false: no car arrows (tests and tools without a GL context).
  explicit VMinimap(bool loadTexture = true);
  ~VMinimap() override;
  VMinimap(const VMinimap&) = delete;
  VMinimap& operator=(const VMinimap&) = delete;

  // Only plain folder names of installed tracks load; an empty name clears
  // the line.
  bool Load(const char* track) override;
  int GetPointCount() const override { return int(points.size() / 2); }
  void GetPoint(int i, float* x, float* z) const override;

  uint32_t GetFlags() const { return flags; }
  void SetFlags(uint32_t f) { flags = f; }
  // The road to draw (not owned); null: the current track's, looked up when
  // needed.
  void SetRoad(const VSplineRep* r) { road = r; }
  const VSplineRep* GetRoad();

  // Fits the road into the map area (bounds, scales, x shift) without
  // drawing; false for a road without cross-sections.
  bool Fit();
  // Fit, then draws the road into the map texture; false (texture as it
  // was) for a road without cross-sections or without an off-screen target.
  bool Build();
  bool IsBuilt() const { return built; }
  // The map and the car arrows (only while minimap.enable is on).
  void Paint();
  // The map texture from (x, y) to (x + w, y - h), window pixels, y up.
  void PaintMap(float x, float y, float w, float h);
  // The car arrows over a map painted at (x, y); the ghost car first, then
  // every shown car from the last slot down.
  void PaintCars(float x, float y, float w, float h);

  // A world point in a rectangle r (y down) that shows the whole texture:
  // the same place the painted map shows it.
  void WorldToMap(const DVector3& p, const QRect& r, float& outX, float& outY) const;
  // The texel (x from the left, y from the bottom row) a world point is
  // drawn at.
  void WorldToTexel(float x, float z, float* tx, float* ty) const;

  // The map scale (map pixels per metre) and the x shift (map pixels).
  float GetScale() const { return scale; }
  float GetXShift() const { return xShift; }
  const float* GetBounds() const { return bounds; }  // min x, max x, min z, max z, min y, max y
  float GetAlpha() const { return alpha; }
  void SetAlpha(float a) { alpha = a; }
  // The GL texture holding the map (0 before the first Build).
  uint32_t GetTextureID() const { return mapTexture; }

 private:
  std::vector<float> points;  // x, z pairs of the road line
  uint32_t flags = OUTLINE;
  const VSplineRep* road = nullptr;
  uint32_t mapTexture = 0;
  int carTexture = 0;  // texture reference, 0: none
  bool built = false;
  float bounds[6] = {0, 0, 0, 0, 0, 0};
  float scale = 1;   // map pixels per metre, x and z alike
  float xShift = 0;  // map pixels
  float alpha = 1;
};
