/*
 * Draws a three-axis marker in the scene and lets the keyboard move it. VEditorUtilities creates
 * the marker under a group node and turns Alt key presses into Move calls. When the scene is
 * traversed, Enter fills a render block with the marker's shader and draw item, while Paint issues
 * the lines at position plus offset. WindowToWorld stands apart from this path: it maps a window
 * point back into the world using whatever OpenGL matrices are current.
 */
#include <engine/session/vgizmo.h>

#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>

#include <marl/dgl.h>
#include <marl/dpipe.h>
#include <marl/dshader.h>
#include <tessel/qdebug.h>
#include <tessel/qevent.h>
#include <world/worldgroupnode.h>
#include <world/worldrenderblock.h>
#include <world/worldrenderer.h>
#include <world/worldscene.h>

#include <GL/gl.h>

#include <cmath>

namespace {

// The inverse of a column-major 4x4 matrix; false when it has none.
bool GizmoInvert(const double m[16], double out[16]) {
  // Holds the transposed cofactors, still undivided. Working in a local array leaves out untouched
  // on failure and lets it be the same array as m.
  double inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // The first column of m times the first row of inv gives the determinant, so no further
  // cofactors are needed.
  const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // The test is for exactly zero, so a nearly singular matrix still passes; the finite check stops
  // overflow and NaN from reaching the result.
  if (det == 0 || !std::isfinite(det)) return false;
  for (int i = 0; i < 16; i++) out[i] = inv[i] / det;
  return true;
}

// b = a * v (column-major a, 4-vector v).
void GizmoTransform(const double a[16], const double v[4], double out[4]) {
  // Each row is written while v is still being read, so out must not be the same array as v.
  for (int r = 0; r < 4; r++) out[r] = a[r] * v[0] + a[4 + r] * v[1] + a[8 + r] * v[2] + a[12 + r] * v[3];
}

// c = a * b (column-major).
void GizmoMultiply(const double a[16], const double b[16], double out[16]) {
  // Entries of a and b are read again after the first results are stored, so out must be a
  // separate array.
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++) {
      double s = 0;
      for (int k = 0; k < 4; k++) s += a[k * 4 + r] * b[c * 4 + k];
      out[c * 4 + r] = s;
    }
}

}  // namespace

VGizmo::VGizmo(WorldScene* scene_, const char* name_) : WorldGraphicsNode(scene_, name_, "gizmo") {
  item.mode = ITEM_KIND;
  CreateShader();
  SetFlags(FLAG_SELF_PAINT);
}

VGizmo::~VGizmo() {
  delete shader;
}

void VGizmo::CreateShader() {
  // The constructor also comes through here, so the member must start as null for the first delete
  // to do nothing.
  delete shader;
  shader = new DShader();
  shader->SetName("gizmo");
  shader->layers = 1;
  shader->flags &= ~(DShader::FOG | DShader::CULL_BACK);  // no fog, both faces
  // Without depth writes the thin lines do not hide geometry that is painted after them.
  shader->layer[0].flags &= ~DShaderLayer::DEPTH_WRITE;
  shader->sortOffset = SORT_OFFSET;
  shader->SetSortOffset(SORT_OFFSET);
}

// The block receives pointers to this node's own shader and item, so the node must outlive the
// block's use.
int VGizmo::Enter(WorldTraversal*) {
  if (!shader) return 0;
  WorldRenderBlock* b = ReserveRenderBlock();
  b->shader = shader;
  b->draw = &item;
  item.mode = ITEM_KIND;
  return 0;
}

void VGizmo::SetPosition(float x, float y, float z) {
  position[0] = x;
  position[1] = y;
  position[2] = z;
}

void VGizmo::SetOffset(float x, float y, float z) {
  offset[0] = x;
  offset[1] = y;
  offset[2] = z;
}

// Moves position only; offset stays as set and is added in GetOrigin.
void VGizmo::Move(float dx, float dy, float dz) {
  position[0] += dx;
  position[1] += dy;
  position[2] += dz;
}

void VGizmo::GetOrigin(float out[3]) const {
  for (int i = 0; i < 3; i++) out[i] = position[i] + offset[i];
}

int VGizmo::Paint(WorldRendererBase* base) {
  // The cast yields null for any other kind of renderer, and then nothing is drawn.
  WorldRenderer* r = dynamic_cast<WorldRenderer*>(base);
  if (!r || !shader) return 0;
  // Has to come before the pipe calls below, which override state the shader may have set.
  r->ApplyShader(shader);
  const DGL& gl = DGL::Get();
  // Plain coloured lines, whatever the shader's layer left bound.
  if (DPipe* pipe = r->GetPipe()) {
    pipe->Disable(DPipe::LIGHTING);
    pipe->Disable(DPipe::BLEND);
    pipe->SetAlphaFunc(GL_ALWAYS, 0);
    pipe->Disable(DPipe::ALPHA_TEST);
    pipe->SetActiveTexture(0);
    pipe->GetCurrentTexUnit().Disable2D();
    pipe->Enable(DPipe::DEPTH_TEST);
    // Depth is still tested, so nearer geometry covers the lines; equal depth counts as visible.
    pipe->SetDepthFunc(GL_LEQUAL);
    pipe->Disable(DPipe::DEPTH_WRITE);
  }
  float p[3];
  GetOrigin(p);
  gl.LineWidth(2);
  gl.Begin(GL_LINES);
  // Red runs along x, green along y and blue along z. With origin (1, 2, 3) and length 5 the red
  // line ends at (6, 2, 3).
  gl.Color4f(1, 0, 0, 1);
  gl.Vertex3f(p[0], p[1], p[2]);
  gl.Vertex3f(p[0] + length, p[1], p[2]);
  gl.Color4f(0, 1, 0, 1);
  gl.Vertex3f(p[0], p[1], p[2]);
  gl.Vertex3f(p[0], p[1] + length, p[2]);
  gl.Color4f(0, 0, 1, 1);
  gl.Vertex3f(p[0], p[1], p[2]);
  gl.Vertex3f(p[0], p[1], p[2] + length);
  gl.End();
  // Turns texturing on unit 0 and depth writes back on for whatever is painted next.
  if (DPipe* pipe = r->GetPipe()) {
    pipe->GetCurrentTexUnit().Enable2D();
    pipe->Enable(DPipe::DEPTH_WRITE);
  }
  if (WorldRenderStatistics* s = r->GetStatistics()) s->drawCalls++;
  return 0;
}

// Needs a current OpenGL context whose modelview and projection matrices are those the point was
// drawn with. The third window coordinate is the depth, 0 at the near end and 1 at the far end of
// the default depth range.
void VGizmo::WindowToWorld(const float window[3], float world[3]) {
  double model[16], proj[16];
  GLint view[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  glGetDoublev(GL_PROJECTION_MATRIX, proj);
  glGetIntegerv(GL_VIEWPORT, view);
  double pm[16], inv[16];
  // Projection on the left: a vertex passes through the modelview matrix first.
  GizmoMultiply(proj, model, pm);
  // Set before the first test, so a failed conversion leaves the caller with the origin rather
  // than old values.
  world[0] = world[1] = world[2] = 0;
  if (view[2] <= 0 || view[3] <= 0 || !GizmoInvert(pm, inv)) {
    qwarn("Unproject failed");
    return;
  }
  // Maps the viewport to -1..1 on each axis. In a viewport of 800 x 600 at (0, 0), the window
  // point (400, 300, 0.5) becomes (0, 0, 0). OpenGL counts window y from the bottom.
  const double ndc[4] = {2.0 * (window[0] - view[0]) / view[2] - 1.0,
                         2.0 * (window[1] - view[1]) / view[3] - 1.0, 2.0 * window[2] - 1.0, 1.0};
  double w[4];
  GizmoTransform(inv, ndc, w);
  // A zero w means the point lies at infinity and cannot be divided out.
  if (w[3] == 0 || !std::isfinite(w[3])) {
    qwarn("Unproject failed");
    return;
  }
  for (int i = 0; i < 3; i++) world[i] = float(w[i] / w[3]);
  // Back to the window, as a check.
  const double back[4] = {w[0] / w[3], w[1] / w[3], w[2] / w[3], 1.0};
  double c[4];
  GizmoTransform(pm, back, c);
  // This only warns; the world point computed above is kept.
  if (c[3] == 0 || !std::isfinite(c[3])) qwarn("Project failed");
}

// --- VEditorUtilities ------------------------------------------------------------

VEditorUtilities::VEditorUtilities(WorldScene* scene) {
  // A null scene falls back to the manager's scene graph. If that is missing too, both nodes are
  // still created but stay outside any graph.
  if (!scene && vmgr) scene = vmgr->GetSceneGraph();
  group = new WorldGroupNode(scene, "editorUtilitiesGroup");
  group->SetSubtreeKindMask(WorldNode::KIND_GRAPHICS);
  gizmo = new VGizmo(scene, "gizmo");
  if (scene) {
    // The group enters the scene first because the gizmo is then added with it as parent.
    scene->AddNode(group);
    group->PropagateKind();
    scene->AddNode(gizmo, group);
  }
}

VEditorUtilities::~VEditorUtilities() {
  // The child is deleted before the group it hangs under.
  delete gizmo;
  delete group;
}

// Returns true only if the key moved the gizmo, so the caller can pass other events on. The keys
// work in pairs: 7 and 1 move along x, 8 and 2 along y, 9 and 3 along z, with the upper digit
// going the positive way.
bool VEditorUtilities::HandleKey(const QEvent& e) {
  if (e.type != QEvent::KEYPRESS || !(e.n & QK_ALT) || !gizmo) return false;
  // Only the low 16 bits are compared, so modifiers held above them do not prevent a match.
  switch (e.n & 0xFFFF) {
    case '7':
      gizmo->Move(STEP, 0, 0);
      return true;
    case '1':
      gizmo->Move(-STEP, 0, 0);
      return true;
    case '8':
      gizmo->Move(0, STEP, 0);
      return true;
    case '2':
      gizmo->Move(0, -STEP, 0);
      return true;
    case '9':
      gizmo->Move(0, 0, STEP);
      return true;
    case '3':
      gizmo->Move(0, 0, -STEP);
      return true;
    default:
      return false;
  }
}

// A null car, a missing manager or a missing scene all count as not in the scene.
bool IsCarInScene(const VSceneCar* car) {
  VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  return car && scene && scene->GetCarIndex(car) >= 0;
}
