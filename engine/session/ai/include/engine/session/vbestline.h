// VBestLine: a translucent strip laid on the road along the computer
// drivers' racing line, green where the line keeps or gains speed and
// through yellow to red where it brakes (the hardest braking of the lap and
// everything braking at least half as hard are pure red). Two vertices per
// road cross-section, one metre either side of the line and 5 cm above the
// road, textured with data/images/bestline.tga (t runs 0.9 per section).
//
// Painted each frame for the local car; away from a multi-screen set-up only
// the part near the car: 49 sections behind it to 49 ahead, wrapping past the
// ends of the lap. Main thread with the GL context current.
#pragma once

#include <cstdint>
#include <vector>

class DShader;
class VAILines;
class VScene;
class VSplineRep;
class WorldScene;

class VBestLine {
 public:
  enum : uint32_t { PAINT = 0x1, BLEND = 0x2 };
  // The near-car window: vertices ahead of and behind the car's section.
  static constexpr int WINDOW_VERTICES = 100;

  // loadTexture false: no texture (tests and tools without a GL context).
  explicit VBestLine(bool loadTexture = true);
  ~VBestLine();
  VBestLine(const VBestLine&) = delete;
  VBestLine& operator=(const VBestLine&) = delete;

  uint32_t GetFlags() const { return flags; }
  void SetFlags(uint32_t f) { flags = f; }

  // The strip of the road's cross-sections with the lines' racing position
  // (u, 0 left edge .. 1 right edge) and target speed (m/s) of each; a
  // section the lines lack takes the middle of the road at the previous
  // speed. False (strip cleared) for a road without sections.
  bool Build(const VSplineRep& road, const VAILines& lines);
  void Clear();
  // Clear, the texture let go and the shader deleted.
  void Destroy();
  bool IsBuilt() const { return lineCount > 0; }

  // The local car's part of the strip (the scene's, or the manager's
  // without one; its track needs a road); builds it first from the car's
  // driving lines. Painted through the strip's own programs.
  void Paint(VScene* scene = nullptr);
  // Draws around cross-section `section` (whole: the whole strip).
  void PaintStrip(int section, bool whole);

  // The "bestline" shader: the strip's texture, white material, drawn late
  // (sort offset 600) without depth writes; its programs bestline_v.cg and
  // bestline_f.cg of the shader folder are loaded at the first paint (none
  // when the folder lacks them: the strip is drawn by the fixed pipeline).
  DShader* GetShader() const { return shader; }
  // Applies the shader through the graph's renderer, binds its programs
  // and gives them the current model-view-projection matrix. False when no
  // program is bound.
  bool BindShader(WorldScene* graph);
  bool HasPrograms() const;

  // The draws of the near-car window around a cross-section, as (first
  // vertex, vertex count) pairs into out (room for 4); the count of pairs.
  // A strip of at most 2 x WINDOW_VERTICES vertices is drawn whole.
  static int NearRanges(int section, int vertexCount, int out[4][2]);

  int GetLineCount() const { return lineCount; }
  int GetVertexCount() const { return vertexCount; }
  const float* GetPositions() const { return positions.data(); }
  const float* GetColours() const { return colours.data(); }
  const float* GetTexCoords() const { return texCoords.data(); }

 private:
  uint32_t flags = PAINT | BLEND;
  std::vector<float> positions;  // 2 vertices x 3 per section
  std::vector<float> colours;    // 2 vertices x RGBA per section
  std::vector<float> texCoords;  // 2 vertices x (s, t) per section
  int lineCount = 0;
  int vertexCount = 0;
  int texture = 0;            // texture reference, 0: none
  DShader* shader = nullptr;  // owned
  bool programsTried = false;

  void CreateShader();
  void LoadPrograms(const char* folder);
};
