// Scene graphs for the scene's tests: a bare one with one frame port (no
// painting), one that paints with the project's renderer programs (needs a
// current GL context), the editor's look-at view, and a finder of pure
// colours in a frame read back.
#pragma once

#include <marl/dcamera.h>
#include <marl/dcameramanager.h>
#include <marl/ddirector.h>
#include <marl/dframeportlist.h>
#include <marl/drail.h>
#include <tessel/qinfo.h>
#include <tessel/qrect.h>
#include <testkit/files.h>
#include <world/worldrenderer.h>
#include <world/worldscene.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// A graph without a renderer and one frame port w x h.
inline std::unique_ptr<WorldScene> MakeBareGraph(int w, int h) {
  auto graph = std::make_unique<WorldScene>();
  graph->GetCameraManager()->GetFramePorts()->Add(QRect(0, 0, w, h));
  return graph;
}

// A graph painting with data/renderer's shaders and default renderer
// settings (written to r.ini in the current folder), one frame port w x h.
inline std::unique_ptr<WorldScene> MakePaintingGraph(int w, int h) {
  auto graph = std::make_unique<WorldScene>(WorldRenderer::Make);
  const std::string renderer = std::string(VT_SOURCE_DIR) + "/data/renderer";
  auto* r = static_cast<WorldRenderer*>(graph->GetRenderer());
  r->SetShaderFolder((renderer + "/shaders").c_str());
  r->SetFullscreenShaderPath((renderer + "/fullscreen_shaders_hdr").c_str());
  testkit::WriteFile("r.ini", "renderer\n{\n}\n");
  QInfo settings("r.ini");
  graph->LoadSettings(&settings, "renderer");
  graph->GetCameraManager()->GetFramePorts()->Add(QRect(0, 0, w, h));
  return graph;
}

// The editor's way of painting: a director of its own (for the scene's
// frame port) with one look-at camera, placed by the test.
struct EditorView {
  DDirector director;
  DRail rail;
  DCamera camera;
  explicit EditorView(float fov, float zFar = 1000) {
    camera.method = DCamera::METHOD_LOOKAT;
    camera.up.Set(0, 1, 0);
    camera.fov = fov;
    camera.zNear = 0.2f;
    camera.zFar = zFar;
    rail.AddCamera(&camera);
    director.AddRail(&rail);
    director.SelectCamera(&rail, 0);
  }
  EditorView(const EditorView&) = delete;
  EditorView& operator=(const EditorView&) = delete;
  // Straight down at ground from 30 m.
  void LookDownAt(const DVector3& ground) {
    camera.position.Set(ground.x, ground.y + 30, ground.z + 0.01f);
    camera.target = ground;
  }
};

// Pixels of one pure colour: their count and the box around them.
struct PureInk {
  int n = 0, x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

// The pixels of an RGBA frame w x h where channel c is bright (over 150)
// and the other two dark (60 or less).
inline PureInk FindPureInk(const std::vector<uint8_t>& frame, int w, int h, int c) {
  PureInk k;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint8_t* p = &frame[(size_t(y) * size_t(w) + size_t(x)) * 4];
      bool pure = p[c] > 150;
      for (int o = 0; o < 3; o++)
        if (o != c && p[o] > 60) pure = false;
      if (!pure) continue;
      k.n++;
      k.x0 = std::min(k.x0, x);
      k.x1 = std::max(k.x1, x);
      k.y0 = std::min(k.y0, y);
      k.y1 = std::max(k.y1, y);
    }
  return k;
}

}  // namespace testsupport
