/*
 * Draws the track's road once into a texture and paints that texture each frame with an arrow per
 * visible car on top. Fit measures the road and sets the bounds, scale and shift; WorldToTexel
 * depends on them, and both the map and the arrows go through it, which is what keeps cars on the
 * road. Build runs Fit first, draws off screen, turns the background transparent and uploads the
 * result. Load is a separate path that only collects the road's centre points from a track's
 * spline file.
 */
#include <engine/session/vminimap.h>
#include <engine/session/vpaintstate.h>

#include <engine/session/enginehelpers.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/track/vsplinerep.h>
#include <engine/track/vtrack.h>

#include <marl/dfbotexture.h>
#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <marl/dtexture.h>
#include <marl/dtexturemanager.h>
#include <tessel/qapp.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qshell.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

// The car arrows' size (virtual units).
constexpr float kArrowSize = 22;

}  // namespace

// The alpha setting is read even when no texture is wanted. The arrow texture needs the graphics
// globals; without them carTexture stays empty and PaintCars draws plain quads.
VMinimap::VMinimap(bool loadTexture) {
  if (vmgr && vmgr->GetInfo()) alpha = vmgr->GetInfo()->GetFloat("minimap.alpha", 1.0f);
  if (!loadTexture || !marlPeekDGlobal()) return;
  carTexture = marlGetTextureRef("data/images/car_indicator.tga");
  if (DTexture* t = carTexture ? marlGetTexture(carTexture) : nullptr)
    t->SetWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT, GL_REPEAT);
}

VMinimap::~VMinimap() {
  if (mapTexture) {
    const GLuint id = mapTexture;
    DGL::Get().DeleteTextures(1, &id);
  }
  // The globals or their texture manager may already be gone at shutdown, so both are tested
  // before the reference is given back.
  DGlobal* g = marlPeekDGlobal();
  if (carTexture && g && g->GetTextureManager()) g->GetTextureManager()->Release(carTexture);
}

// Fills points with x, z pairs, one per spline line, each midway between the left and right edge:
// edges at x 2 and 10 give 6. The old points go first, so a refused name or a lacking file leaves
// the list empty and returns false.
bool VMinimap::Load(const char* track) {
  points.clear();
  if (!track || !*track || !QIsPlainName(track)) return false;
  const std::string path = std::string("data/tracks/") + track + "/spline.ini";
  if (!QFileExists(path.c_str())) return false;
  QInfo info(path.c_str(), QInfo::QUIET);
  VSplineRep r;
  r.Load(info);
  const VSplineLine* lines = r.GetLines();
  for (int i = 0; lines && i < r.GetLineCount(); i++) {
    points.push_back((lines[i].left[0] + lines[i].right[0]) / 2);
    points.push_back((lines[i].left[2] + lines[i].right[2]) / 2);
  }
  return !points.empty();
}

// An index outside the list gives 0, 0 rather than an error.
void VMinimap::GetPoint(int i, float* x, float* z) const {
  if (i < 0 || i >= GetPointCount()) {
    *x = *z = 0;
    return;
  }
  *x = points[size_t(2 * i)];
  *z = points[size_t(2 * i + 1)];
}

// Looks the spline up in the scene's track at first need and keeps the pointer. The track owns the
// spline; it is null until a scene with a track exists.
const VSplineRep* VMinimap::GetRoad() {
  if (!road && vmgr && vmgr->GetScene() && vmgr->GetScene()->GetTrack())
    road = &vmgr->GetScene()->GetTrack()->spline;
  return road;
}

// Measures the road and derives one scale for both axes, so the map keeps its proportions. Returns
// false without spline lines and then leaves the earlier bounds and scale alone.
bool VMinimap::Fit() {
  const VSplineRep* r = GetRoad();
  const VSplineLine* l = r ? r->GetLines() : nullptr;
  const int n = r ? r->GetLineCount() : 0;
  if (!l || n <= 0) return false;
  // Lowest and highest x, then z, then y. The start values are inverted so that the first section
  // replaces them.
  float b[6] = {99999, -99999, 99999, -99999, 99999, -99999};
  auto take = [&b](const float* p) {
    b[0] = std::min(b[0], p[0]);
    b[1] = std::max(b[1], p[0]);
    b[2] = std::min(b[2], p[2]);
    b[3] = std::max(b[3], p[2]);
    b[4] = std::min(b[4], p[1]);
    b[5] = std::max(b[5], p[1]);
  };
  // The spline's drawn range, from its first to its last index (modulo n):
  // every section the road's drawing touches. A range that ends where it
  // starts, or goes all the way round (the usual paint_end = count), is the
  // whole track.
  const int first = ((r->GetPaintStart() % n) + n) % n;
  // Widened to 64 bits so the difference can't overflow. With 100 lines, a start of 90 and an end
  // of 110, first is 90 and span 20, giving 21 sections: 90 to 99 and then 0 to 10.
  const int64_t span = int64_t(r->GetPaintEnd()) - r->GetPaintStart();
  const int sections = span > 0 && span < n ? int(span) + 1 : n;
  for (int k = 0; k < sections; k++) {
    const int i = (first + k) % n;
    take(l[i].left);
    take(l[i].right);
  }
  std::copy(b, b + 6, bounds);
  // A road along one axis has no extent across it: a metre at least, so the
  // scale stays finite.
  const float xRange = std::max(bounds[1] - bounds[0], 1.0f);
  const float zRange = std::max(bounds[3] - bounds[2], 1.0f);
  // The longer side of the road decides the scale. A road 400 wide in x and 1000 in z takes sz,
  // and xShift becomes 0.6 * MAP_SIZE, so the road fills the last 0.4 of the map's width. When x
  // is the longer side there is no shift and the road starts at the low z edge.
  const float sx = MAP_SIZE / xRange, sz = MAP_SIZE / zRange;
  if (sx > sz) {
    xShift = (1 - sz / sx) * MAP_SIZE;
    scale = sz;
  } else {
    xShift = 0;
    scale = sx;
  }
  return true;
}

// Valid only after Fit has set bounds, scale and xShift. The lowest z lands at MAP_OFFSET, so
// texel y grows with world z.
void VMinimap::WorldToTexel(float x, float z, float* tx, float* ty) const {
  *tx = MAP_OFFSET + xShift + (x - bounds[0]) * scale;
  *ty = MAP_OFFSET + (z - bounds[2]) * scale;
}

void VMinimap::WorldToMap(const DVector3& p, const QRect& r, float& outX, float& outY) const {
  float tx, ty;
  WorldToTexel(p.x, p.z, &tx, &ty);
  // The painted map shows texture row 0 at its top.
  outX = float(r.x) + tx * float(r.wid) / TEXTURE_SIZE;
  outY = float(r.y) + ty * float(r.hgt) / TEXTURE_SIZE;
}

// Needs a GL context. A failed fit or off-screen target returns false before mapTexture is
// touched, so a map built earlier remains.
bool VMinimap::Build() {
  if (!Fit()) return false;
  const VSplineRep* r = GetRoad();
  const VSplineLine* l = r->GetLines();
  const int n = r->GetLineCount();
  const DGL& gl = DGL::Get();

  // A scratch target for this call only; its pixels are read back and uploaded to mapTexture,
  // which lives on.
  DFBOTexture target(TEXTURE_SIZE, TEXTURE_SIZE);
  target.NoDepthBuffer();
  if (!target.Create()) {
    qwarn("VMinimap: no off-screen target for the map; the minimap stays empty");
    return false;
  }
  std::vector<uint8_t> pixels(size_t(TEXTURE_SIZE) * TEXTURE_SIZE * 4);
  {
    const DFBOPixelPass pass(target);
    // This grey marks the background. It reads back as 127 or 128 depending on rounding, and the
    // loop after the pass clears exactly those two values, so the road must not be painted in
    // them.
    gl.ClearColor(0.5f, 0.5f, 0.5f, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    for (GLenum cap : {GL_BLEND, GL_LIGHTING, GL_DEPTH_TEST, GL_FOG, GL_CULL_FACE, GL_TEXTURE_2D,
                       GL_SCISSOR_TEST, GL_ALPHA_TEST})
      gl.Disable(cap);
    gl.Enable(GL_DITHER);

    // The road's two edges per section, pulled together about its middle to
    // ROAD_PIXELS apart; a section of no width is crossed at right angles to
    // the road's way.
    const float half = ROAD_PIXELS / 2;
    // Four floats per section: left x, y and right x, y in texels. ok marks the sections for which
    // they could be worked out.
    std::vector<float> edge(size_t(n) * 4, 0);
    std::vector<bool> ok(size_t(n), false);
    for (int i = 0; i < n; i++) {
      float mx, my, lx, ly, rx, ry;
      WorldToTexel((l[i].left[0] + l[i].right[0]) / 2, (l[i].left[2] + l[i].right[2]) / 2, &mx, &my);
      WorldToTexel(l[i].left[0], l[i].left[2], &lx, &ly);
      WorldToTexel(l[i].right[0], l[i].right[2], &rx, &ry);
      float dx = rx - lx, dy = ry - ly;
      float len = std::sqrt(dx * dx + dy * dy);
      // Uses the way to the next section's middle, turned by a right angle: a step of (3, 4) gives
      // (-4, 3) with length 5.
      if (len < 1e-4f) {
        const int j = (i + 1) % n;
        float nx, ny;
        WorldToTexel((l[j].left[0] + l[j].right[0]) / 2, (l[j].left[2] + l[j].right[2]) / 2, &nx, &ny);
        dx = -(ny - my);
        dy = nx - mx;
        len = std::sqrt(dx * dx + dy * dy);
      }
      // Neither a width nor a way to the next section: there is no direction to use, and dividing
      // by len would blow up. The section stays not ok and both segments touching it are left out.
      if (len < 1e-4f) continue;
      dx *= half / len;
      dy *= half / len;
      float* e = &edge[size_t(i) * 4];
      e[0] = mx - dx;
      e[1] = my - dy;
      e[2] = mx + dx;
      e[3] = my + dy;
      ok[size_t(i)] = true;
    }
    const int first = ((r->GetPaintStart() % n) + n) % n;
    int last = ((r->GetPaintEnd() % n) + n) % n;
    // An empty or reversed range means the whole track. With 100 lines and first 0, a
    // point-to-point road ends at 99 and gets no segment from its finish back to its start; a
    // closed road has last equal to first and gets all 100.
    if (r->GetPaintEnd() <= r->GetPaintStart()) last = r->IsPointToPoint() ? (first + n - 1) % n : first;
    // Segments (i, i + 1) from the first index to the last (a closed road:
    // all the way round).
    std::vector<int> segs;
    // last is compared after the step, so first equal to last walks the full circle instead of
    // stopping at once. guard ends the walk after n steps in any case.
    for (int i = first, guard = 0; guard < n; guard++) {
      const int j = (i + 1) % n;
      if (ok[size_t(i)] && ok[size_t(j)]) segs.push_back(i);
      i = j;
      if (i == last) break;
    }
    // Draws one edge of the road as separate lines, side 0 the left and 1 the right. Separate
    // lines let segs have gaps without joining across them.
    auto edges = [&](int side) {
      gl.Begin(GL_LINES);
      for (int i : segs) {
        const float* a = &edge[size_t(i) * 4 + size_t(side) * 2];
        const float* b = &edge[size_t((i + 1) % n) * 4 + size_t(side) * 2];
        gl.Vertex2f(a[0], a[1]);
        gl.Vertex2f(b[0], b[1]);
      }
      gl.End();
    };
    // The black outline goes down first as wide lines along both edges; the light road is then
    // filled over their inner halves, which leaves black only on the outside.
    if (flags & OUTLINE) {
      gl.Enable(GL_BLEND);
      gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      gl.Enable(GL_LINE_SMOOTH);
      gl.Hint(GL_LINE_SMOOTH_HINT, GL_NICEST);
      glLineWidth(ROAD_PIXELS);
      gl.Color4f(0, 0, 0, 1);
      edges(0);
      edges(1);
      // Round points at the sections fill the notches that wide lines leave where they meet at an
      // angle.
      gl.Enable(GL_POINT_SMOOTH);
      gl.PointSize(ROAD_PIXELS);
      gl.Begin(GL_POINTS);
      for (int i : segs) {
        gl.Vertex2f(edge[size_t(i) * 4], edge[size_t(i) * 4 + 1]);
        gl.Vertex2f(edge[size_t(i) * 4 + 2], edge[size_t(i) * 4 + 3]);
      }
      gl.End();
      gl.Disable(GL_LINE_SMOOTH);
      gl.Disable(GL_POINT_SMOOTH);
      gl.Disable(GL_BLEND);
      gl.Color4f(0.9f, 0.9f, 0.9f, 1);
    } else {
      gl.Color4f(0, 0, 0, 1);
    }
    gl.Begin(GL_QUADS);
    // The corners go round the segment: left and right of this section, then right and left of the
    // next. Any other order would cross the quad over itself.
    for (int i : segs) {
      const float* a = &edge[size_t(i) * 4];
      const float* b = &edge[size_t((i + 1) % n) * 4];
      gl.Vertex2f(a[0], a[1]);
      gl.Vertex2f(a[2], a[3]);
      gl.Vertex2f(b[2], b[3]);
      gl.Vertex2f(b[0], b[1]);
    }
    gl.End();
    glLineWidth(1);
    gl.PointSize(1);

    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    // Must stay inside the block, while the off-screen target is in use. The first row read is
    // texel y 0, the road's lowest z.
    gl.ReadPixels(0, 0, TEXTURE_SIZE, TEXTURE_SIZE, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  }

  // The grey background becomes fully transparent.
  for (size_t i = 0; i < pixels.size(); i += 4) {
    const uint8_t* p = &pixels[i];
    if ((p[0] == 128 && p[1] == 128 && p[2] == 128) || (p[0] == 127 && p[1] == 127 && p[2] == 127))
      pixels[i] = pixels[i + 1] = pixels[i + 2] = pixels[i + 3] = 0;
  }
  // A rebuild reuses the texture name, so repeated calls don't pile up textures.
  if (!mapTexture) {
    GLuint id = 0;
    gl.GenTextures(1, &id);
    mapTexture = id;
  }
  gl.BindTexture(GL_TEXTURE_2D, mapTexture);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, TEXTURE_SIZE, TEXTURE_SIZE, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                pixels.data());
  gl.BindTexture(GL_TEXTURE_2D, 0);
  built = true;
  return true;
}

void VMinimap::Paint() {
  if (!vmgr || !(vmgr->GetFlags() & VManager::MINIMAP_ENABLE)) return;
  if (!app || !app->GetShell()) return;
  const VPaintState paintState(VPaintState::ManagerPipe());
  const QRect& m = vmgr->GetMinimapRect();
  const float x = ScaleToScreenX(float(m.x));
  const float w = ScaleToScreenWidth(float(m.wid));
  const float h = ScaleToScreenY(float(m.hgt));
  // The rectangle counts y from the top of the screen, GL from the bottom. In a window 1200 high a
  // scaled m.y of 1000 gives y 200, the map's top edge; the map reaches down from there to y - h.
  const float y = float(app->GetShell()->GetHeight()) - ScaleToScreenY(float(m.y));
  PaintMap(x, y, w, h);
  PaintCars(x, y, w, h);
}

void VMinimap::PaintMap(float x, float y, float w, float h) {
  if (!mapTexture) return;
  const VPaintState paintState(VPaintState::ManagerPipe());
  const DGL& gl = DGL::Get();
  // The quad runs clockwise on the screen: the world's face culling would
  // drop it.
  gl.Disable(GL_CULL_FACE);
  gl.Disable(GL_DEPTH_TEST);
  gl.Enable(GL_TEXTURE_2D);
  gl.BindTexture(GL_TEXTURE_2D, mapTexture);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.Disable(GL_LIGHTING);
  gl.Color4f(1, 1, 1, alpha);
  gl.Begin(GL_QUADS);
  // Texture row 0 goes to the top edge y and the last row to y - h. PaintCars counts texels down
  // from y in the same way, so the two must change together.
  gl.TexCoord2f(0, 0);
  gl.Vertex2f(x, y);
  gl.TexCoord2f(1, 0);
  gl.Vertex2f(x + w, y);
  gl.TexCoord2f(1, 1);
  gl.Vertex2f(x + w, y - h);
  gl.TexCoord2f(0, 1);
  gl.Vertex2f(x, y - h);
  gl.End();
  gl.BindTexture(GL_TEXTURE_2D, 0);
  gl.Disable(GL_TEXTURE_2D);
  gl.Color4f(1, 1, 1, 1);
}

// Takes the same rectangle as PaintMap. It works without a map texture too, but the arrows are
// only placed rightly once Fit has run.
void VMinimap::PaintCars(float x, float y, float w, float h) {
  VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  if (!scene) return;
  // Map pixels to window pixels, across and down.
  const float fx = w / TEXTURE_SIZE, fy = h / TEXTURE_SIZE;
  const float cw = ScaleToScreenWidth(kArrowSize), ch = ScaleToScreenY(kArrowSize);
  DTexture* t = carTexture ? marlGetTexture(carTexture) : nullptr;
  const DGL& gl = DGL::Get();
  if (t) {
    gl.Enable(GL_TEXTURE_2D);
    t->Select();
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  } else {
    gl.Disable(GL_TEXTURE_2D);
  }
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_CULL_FACE);
  auto arrow = [&](const VSceneCar* car, bool highlight, float a) {
    float tx, ty;
    WorldToTexel(car->position.x, car->position.z, &tx, &ty);
    const float cx = x + tx * fx, cy = y - ty * fy;
    // The car's heading on the map (degrees about the screen normal).
    const float deg = 180 - std::atan2(car->rotation[6], car->rotation[8]) * 57.29578f;
    // With rotation[6] 0 and rotation[8] 1 the angle is 180, which turns the t = 1 end of the
    // arrow to the bottom of the screen, the way z grows on the map.
    const float rad = deg / 57.29578f, c = std::cos(rad), s = std::sin(rad);
    const float corner[4][2] = {
        {-0.3f * cw, 0.5f * ch}, {0.3f * cw, 0.5f * ch}, {0.3f * cw, -0.5f * ch}, {-0.3f * cw, -0.5f * ch}};
    // The arrow image holds two pictures side by side: the right half for the highlighted car and
    // the ghost, the left half for the others.
    const float s0 = highlight ? 0.5f : 0, s1 = highlight ? 1 : 0.5f;
    const float tc[4][2] = {{s0, 1}, {s1, 1}, {s1, 0}, {s0, 0}};
    gl.Color4f(1, 1, 1, a);
    gl.Begin(GL_QUADS);
    for (int i = 0; i < 4; i++) {
      gl.TexCoord2f(tc[i][0], tc[i][1]);
      gl.Vertex2f(cx + c * corner[i][0] - s * corner[i][1], cy + s * corner[i][0] + c * corner[i][1]);
    }
    gl.End();
  };
  if (const VSceneCar* ghost = scene->GetGhostCar())
    if (!(ghost->flags & VSceneCar::FLAG_HIDDEN)) arrow(ghost, true, 0.6f);
  // Counts down so that car 0 is painted last and lies over the others; the ghost, painted before
  // the loop, lies under them all.
  for (int i = scene->GetCarCount() - 1; i >= 0; i--) {
    const VSceneCar* car = scene->GetCar(i);
    if (!car || (car->flags & VSceneCar::FLAG_HIDDEN)) continue;
    const bool focused = car == scene->GetFocusCar();
    arrow(car, focused, focused ? 1.0f : 0.7f);
  }
  gl.Disable(GL_TEXTURE_2D);
  gl.Color4f(1, 1, 1, 1);
}
