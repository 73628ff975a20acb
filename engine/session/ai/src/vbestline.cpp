#include <engine/session/vbestline.h>
#include <engine/session/vpaintstate.h>

#include <engine/session/vailines.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrobot.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/track/vsplinerep.h>
#include <engine/track/vtrack.h>

#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <marl/dgpushader.h>
#include <marl/dgpushadermanager.h>
#include <marl/dshader.h>
#include <marl/dtexture.h>
#include <marl/dtexturemanager.h>
#include <tessel/qos.h>
#include <world/worldrenderer.h>
#include <world/worldscene.h>

#include <algorithm>
#include <cmath>

namespace {

float Distance(const float* a, const float* b) {
  const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The cross-section whose distance along the road is the last not beyond d
// (the road's lines carry their distance from line 0).
int SectionAt(const VSplineRep& road, float d) {
  const VSplineLine* l = road.GetLines();
  const int n = road.GetLineCount();
  if (!l || n <= 0 || !(d > 0)) return 0;
  int lo = 0, hi = n - 1;
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (l[mid].distance <= d)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

}  // namespace

VBestLine::VBestLine(bool loadTexture) {
  if (loadTexture && marlPeekDGlobal()) {
    texture = marlGetTextureRef("data/images/bestline.tga");
    if (DTexture* t = texture ? marlGetTexture(texture) : nullptr) {
      t->SetWrap(GL_REPEAT, GL_REPEAT, GL_REPEAT, GL_REPEAT);
      t->SetLOD(0, 0, -3);
    }
  } else {
    // Without graphics there is nothing to load the programs into.
    programsTried = true;
  }
  CreateShader();
}

void VBestLine::CreateShader() {
  shader = new DShader();
  shader->SetName("bestline");
  shader->layers = 1;
  DShaderLayer& l = shader->layer[0];
  if (DTexture* t = texture ? marlGetTexture(texture) : nullptr) l.SetTexture(t);
  for (int c = 0; c < 4; c++) {
    l.ambient[c] = l.diffuse[c] = 1.0f;
    l.specular[c] = l.emission[c] = 0.0f;
  }
  l.shininess = 0;
  l.texEnv = GL_MODULATE;
  l.flags &= ~uint32_t(DShaderLayer::DEPTH_WRITE);
  l.flags |= DShaderLayer::NO_DEPTH_TEST | DShaderLayer::ALPHA_TO_COVERAGE;
  shader->SetSortOffset(600);
}

void VBestLine::LoadPrograms(const char* folder) {
  programsTried = true;
  if (!folder || !folder[0]) return;
  const qstring v = qstring(folder) + "/bestline_v.cg", f = qstring(folder) + "/bestline_f.cg";
  // A folder without them (or a strip without its texture) leaves the strip
  // to the fixed pipeline.
  if (!texture || !marlGetTexture(texture)) return;
  if (!QFileExists(v.cstr()) || !QFileExists(f.cstr())) return;
  DGPUShaderManager* m = marlGetGPUShaderManager();
  if (!m) return;
  // The shader holds the references it is given.
  int vp = m->LoadVertexShader(v.cstr());
  int fp = m->LoadFragmentShader(f.cstr());
  if (vp > 0 && fp > 0) {
    shader->vertexShader = vp;
    shader->fragmentShader = fp;
    return;
  }
  if (vp > 0) m->Release(vp);
  if (fp > 0) m->Release(fp);
}

bool VBestLine::HasPrograms() const {
  return shader && shader->vertexShader > 0 && shader->fragmentShader > 0;
}

bool VBestLine::BindShader(WorldScene* graph) {
  WorldRendererBase* r = graph ? graph->GetRenderer() : nullptr;
  if (!programsTried) {
    auto* wr = dynamic_cast<WorldRenderer*>(r);
    const char* folder = wr ? wr->GetShaderFolder() : "";
    LoadPrograms(folder && folder[0] ? folder : (vmgr ? vmgr->GetShaderPath() : ""));
  }
  if (r) r->ApplyShader(shader);
  DGPUShaderManager* m = HasPrograms() ? marlPeekGPUShaderManager() : nullptr;
  if (!m) return false;
  m->BindSet(shader->vertexShader, shader->fragmentShader, 0);
  // The programs take the matrices in force (the camera's view, and the
  // caller's own model matrix).
  float mv[16], p[16];
  const DGL& gl = DGL::Get();
  gl.GetFloatv(GL_MODELVIEW_MATRIX, mv);
  gl.GetFloatv(GL_PROJECTION_MATRIX, p);
  float mvp[16];
  for (int c = 0; c < 4; c++)
    for (int row = 0; row < 4; row++) {
      float sum = 0;
      for (int k = 0; k < 4; k++) sum += p[k * 4 + row] * mv[c * 4 + k];
      mvp[c * 4 + row] = sum;
    }
  for (int kind : {DGPUShader::VERTEX, DGPUShader::FRAGMENT})
    if (DGPUShader* s = m->GetBound(kind))
      if (s->HasParam(DGPUShader::P_MODELVIEWPROJ)) s->SetMatrix(DGPUShader::P_MODELVIEWPROJ, mvp);
  return true;
}

VBestLine::~VBestLine() {
  Destroy();
}

void VBestLine::Clear() {
  positions.clear();
  colours.clear();
  texCoords.clear();
  lineCount = vertexCount = 0;
}

void VBestLine::Destroy() {
  Clear();
  // The shader gives back its programs and its layer's texture reference.
  if (shader && marlPeekDGlobal())
    shader->layer[0].SetTexture(nullptr);
  else if (shader)
    shader->layer[0].texture = nullptr;  // the graphics global took it with it
  delete shader;
  shader = nullptr;
  DGlobal* g = marlPeekDGlobal();
  if (texture && g && g->GetTextureManager()) g->GetTextureManager()->Release(texture);
  texture = 0;
}

bool VBestLine::Build(const VSplineRep& road, const VAILines& lines) {
  Clear();
  const VSplineLine* l = road.GetLines();
  const int n = road.GetLineCount();
  if (!l || n <= 0) return false;
  lineCount = n;
  vertexCount = 2 * n;
  positions.assign(size_t(vertexCount) * 3, 0);
  colours.assign(size_t(vertexCount) * 4, 0);
  texCoords.assign(size_t(vertexCount) * 2, 0);

  // Racing position and target speed per section; a section the lines lack
  // keeps the road's middle and the speed before it.
  std::vector<float> u(size_t(n), 0.5f), v(size_t(n), 0);
  for (int i = 0; i < n; i++) {
    const VAILine* a = lines.GetLine(i);
    u[size_t(i)] = a ? a->uRacing : 0.5f;
    v[size_t(i)] = a ? a->velocity : (i > 0 ? v[size_t(i) - 1] : 0);
  }
  // Speed change per metre over the segment that leads into each section
  // (the last segment wraps to the first section); a segment of no length
  // changes nothing.
  std::vector<float> c(size_t(n), 0);
  float fmin = 0;
  for (int i = 1; i < n; i++) {
    const VSplineLine& a = l[i - 1];
    const VSplineLine& b = l[i];
    const float s = 0.5f * (Distance(a.left, b.left) + Distance(a.right, b.right));
    const float dv = v[size_t(i)] - v[size_t(i) - 1];
    c[size_t(i)] = s > 1e-6f && std::isfinite(dv) ? dv / s : 0;
    fmin = std::min(fmin, c[size_t(i)]);
  }
  const float x = std::max(-fmin / 2, 0.00001f);

  for (int i = 0; i < n; i++) {
    float red = 0, green = 1;
    if (c[size_t(i)] < 0) {
      const float b = std::clamp(-c[size_t(i)] / x, 0.0f, 1.0f);
      red = std::min(2 * b, 1.0f);
      green = 2 * b > 1 ? 2 - 2 * b : 1;
    }
    const float* left = l[i].left;
    const float* right = l[i].right;
    const float w = Distance(left, right);
    // One metre either side of the line; a section of no width has no
    // across direction: both vertices on its point.
    const float half = w > 1e-6f ? 1 / w : 0;
    const float fr[2] = {u[size_t(i)] - half, u[size_t(i)] + half};
    for (int k = 0; k < 2; k++) {
      const int vi = 2 * i + k;
      float* p = &positions[size_t(vi) * 3];
      for (int a = 0; a < 3; a++) p[a] = left[a] + (right[a] - left[a]) * fr[k];
      p[1] += 0.05f;
      float* col = &colours[size_t(vi) * 4];
      col[0] = red;
      col[1] = green;
      col[2] = 0;
      col[3] = 0.25f;
      texCoords[size_t(vi) * 2] = float(k);
      texCoords[size_t(vi) * 2 + 1] = 0.9f * float(i);
    }
  }
  return true;
}

int VBestLine::NearRanges(int section, int vertexCount, int out[4][2]) {
  if (vertexCount <= 0) return 0;
  if (vertexCount <= 2 * WINDOW_VERTICES) {
    out[0][0] = 0;
    out[0][1] = vertexCount;
    return 1;
  }
  // The window counts vertices: two per section, so a section's first vertex
  // is even and the two ranges meet at the car.
  int k = 2 * section;
  k = ((k % vertexCount) + vertexCount) % vertexCount;
  int used = 0;
  for (int start : {k, k - (WINDOW_VERTICES - 2)}) {
    start = ((start % vertexCount) + vertexCount) % vertexCount;
    const int first = std::min(WINDOW_VERTICES, vertexCount - start);
    out[used][0] = start;
    out[used][1] = first;
    used++;
    if (first < WINDOW_VERTICES) {
      out[used][0] = 0;
      out[used][1] = WINDOW_VERTICES - first;
      used++;
    }
  }
  return used;
}

void VBestLine::Paint(VScene* scene) {
  if (!scene && vmgr) scene = vmgr->GetScene();
  if (!(flags & PAINT) || !vmgr) return;
  VSceneCar* car = scene ? scene->GetLocalCar() : nullptr;
  VTrack* track = scene ? scene->GetTrack() : nullptr;
  if (!car || !track || track->spline.GetLineCount() <= 0) return;
  if (!IsBuilt()) {
    if (car->robot && car->robot->GetLines()) {
      Build(track->spline, *car->robot->GetLines());
    } else {
      // A car without a computer driver: the track's default lines.
      VAILines lines;
      lines.FromSpline(track->spline);
      // Colours follow relative speed changes: any top speed gives the same.
      lines.Load(track->GetDir().cstr(), track->GetDir().cstr(), "", 100);
      Build(track->spline, lines);
    }
  }
  WorldScene* graph = scene->GetGraph();
  // Painted inside the world: the renderer's state is given back whole.
  const VPaintState paintState(graph ? graph->GetPipe() : nullptr);
  BindShader(graph);
  PaintStrip(SectionAt(track->spline, car->trackDistance), vmgr->GetMonitors() > 1);
  if (DGPUShaderManager* m = HasPrograms() ? marlPeekGPUShaderManager() : nullptr) m->UnbindAll();
}

void VBestLine::PaintStrip(int section, bool whole) {
  if (!IsBuilt()) return;
  const VPaintState paintState(VPaintState::ManagerPipe());
  const DGL& gl = DGL::Get();
  gl.Enable(GL_TEXTURE_2D);
  gl.Disable(GL_ALPHA_TEST);
  gl.Enable(GL_DEPTH_TEST);
  gl.DepthMask(GL_FALSE);
  gl.Disable(GL_LIGHTING);
  gl.Enable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1, -1);
  if (DTexture* t = texture ? marlGetTexture(texture) : nullptr) {
    t->Select();
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  } else {
    gl.Disable(GL_TEXTURE_2D);
  }
  if (flags & BLEND) {
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    gl.Disable(GL_BLEND);
  }
  gl.EnableClientState(GL_VERTEX_ARRAY);
  gl.EnableClientState(GL_COLOR_ARRAY);
  gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
  gl.DisableClientState(GL_NORMAL_ARRAY);
  gl.VertexPointer(3, GL_FLOAT, 0, positions.data());
  gl.ColorPointer(4, GL_FLOAT, 0, colours.data());
  gl.TexCoordPointer(2, GL_FLOAT, 0, texCoords.data());
  if (whole) {
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, vertexCount);
  } else {
    int ranges[4][2];
    const int n = NearRanges(section, vertexCount, ranges);
    for (int i = 0; i < n; i++)
      if (ranges[i][1] >= 3) gl.DrawArrays(GL_TRIANGLE_STRIP, ranges[i][0], ranges[i][1]);
  }
  gl.Disable(GL_POLYGON_OFFSET_FILL);
  gl.DisableClientState(GL_COLOR_ARRAY);
  gl.DisableClientState(GL_VERTEX_ARRAY);
  gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
  gl.DepthMask(GL_TRUE);
  gl.Disable(GL_TEXTURE_2D);
  gl.Color4f(1, 1, 1, 1);
}
