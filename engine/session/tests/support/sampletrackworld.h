// The sample track (data/tracks/ringwood) for painting tests and benchmarks:
// its special settings (sky colour, cameras, road spline) and its four
// models read from their .dof files into a scene graph, each piece drawn
// with a one-layer shader over a texture of one colour per model, so that a
// read-back tells road, kerbs, terrain and buildings apart. Needs a current
// GL context (the textures upload on construction).
#pragma once

#include <engine/track/vtrack.h>

#include <marl/dbitmaptexture.h>
#include <marl/dgeode.h>
#include <marl/dmaterial.h>
#include <marl/dshader.h>
#include <marl/dshaderlayer.h>
#include <tessel/qbitmap.h>
#include <tessel/qcolor.h>
#include <tessel/qfile.h>
#include <world/worldgeodenode.h>
#include <world/worldscene.h>

#include <GL/gl.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

struct SampleTrackModel {
  const char* name;
  uint8_t r, g, b;
};

// The models and the colour each is painted in.
inline const SampleTrackModel kSampleTrackModels[] = {
    {"terrain", 40, 160, 40},
    {"road", 100, 100, 100},
    {"kerbs", 220, 40, 40},
    {"buildings", 200, 180, 120},
};

class SampleTrackWorld {
 public:
  static std::string Dir() { return std::string(VT_SOURCE_DIR) + "/data/tracks/ringwood"; }

  explicit SampleTrackWorld(WorldScene* graph) {
    track.SetDir(Dir().c_str());
    loaded = track.LoadSpecial();
    for (const SampleTrackModel& m : kSampleTrackModels) {
      Piece p;
      const std::string path = Dir() + "/" + m.name + ".dof";
      p.model = std::make_unique<DGeode>(m.name);
      QFile f(path.c_str());
      if (!p.model->ImportDOF(&f)) loaded = false;
      QBitMap bm(32, 4, 4);
      for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) bm.SetColorAt(x, y, QColor(m.r, m.g, m.b));
      p.texture = new DBitMapTexture(&bm);
      p.shader = std::make_unique<DShader>();
      p.shader->layers = 1;
      DShaderLayer& l = p.shader->layer[0];
      l.SetTexture(p.texture);
      l.blendSrc = GL_ONE;
      l.blendDst = GL_ZERO;
      l.depthFunc = GL_LEQUAL;
      l.alphaFunc = GL_ALWAYS;
      l.texEnv = GL_REPLACE;
      l.flags |= DShaderLayer::DEPTH_WRITE;
      p.shader->flags &= ~(DShader::FOG | DShader::CULL_BACK);
      for (int i = 0; i < p.model->materials; i++)
        if (p.model->material[i]) p.model->material[i]->shader = p.shader.get();
      p.node = std::make_unique<WorldGeodeNode>(graph, m.name);
      p.node->UseGeode(p.model.get(), path.c_str());
      graph->AddNode(p.node.get());
      pieces.push_back(std::move(p));
    }
  }
  ~SampleTrackWorld() {
    for (Piece& p : pieces) {
      p.node.reset();
      p.shader.reset();
      if (p.texture && p.texture->Detach()) delete p.texture;
      p.model.reset();
    }
  }
  SampleTrackWorld(const SampleTrackWorld&) = delete;
  SampleTrackWorld& operator=(const SampleTrackWorld&) = delete;

  // The distance along the road (m, searched every metre) whose centre
  // point lies nearest to p.
  float NearestRoadDistance(const float p[3]) const {
    const float len = track.spline.GetLength();
    float best = 1e30f, bestD = 0;
    for (float d = 0; d < len; d += 1) {
      float q[3], back[3];
      if (!track.GetSplinePos(d, 0.5f, q, back)) continue;
      const float dx = q[0] - p[0], dz = q[2] - p[2];
      if (dx * dx + dz * dz < best) {
        best = dx * dx + dz * dz;
        bestD = d;
      }
    }
    return bestD;
  }
  // The road's centre point at distance d and the heading along the road
  // there (radians about +y, 0 facing +z).
  bool RoadPoint(float d, float out[3], float* heading) const {
    float ahead[3], back[3];
    if (!track.GetSplinePos(d, 0.5f, out, back) || !track.GetSplinePos(d + 0.5f, 0.5f, ahead, back))
      return false;
    *heading = std::atan2(ahead[0] - out[0], ahead[2] - out[2]);
    return true;
  }

  VTrack track;
  bool loaded = false;

 private:
  struct Piece {
    std::unique_ptr<DGeode> model;
    std::unique_ptr<DShader> shader;
    DTexture* texture = nullptr;
    std::unique_ptr<WorldGeodeNode> node;
  };
  std::vector<Piece> pieces;
};

}  // namespace testsupport
