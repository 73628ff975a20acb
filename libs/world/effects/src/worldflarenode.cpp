/*
 * Draws a light's glow as a quad fixed to the light's orientation, larger the more directly it
 * faces the eye and, within limits, the farther away it is. SetNormal prepares the orientation,
 * Enter keeps the model matrix of the traversal, and Paint combines both with the camera to get a
 * size. The corners are cached in the node's own space and rebuilt only when that size differs
 * from builtSize. Paint also records in drawn whether the glow was really painted.
 */
#include <marl/dcamera.h>
#include <marl/dgl.h>
#include <marl/dgpushadermanager.h>
#include <marl/dpipe.h>
#include <marl/dshader.h>
#include <marl/dtexture.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <world/worldflarenode.h>
#include <world/worldrenderblock.h>
#include <world/worldrenderer.h>
#include <world/worldscene.h>
#include <world/worldtraversal.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {
std::string Key(const char* prefix, const char* rest) {
  return std::string(prefix ? prefix : "") + rest;
}
}  // namespace

WorldFlareNode::WorldFlareNode(WorldScene* scene_, const char* name_, QInfo* info, const char* prefix)
    : WorldGraphicsNode(scene_, name_, "flare"),
      shader(new DShader()),
      texture(nullptr),
      normal(0, 0, 1),
      sizeFactor(1),
      horizontalScale(1),
      intensity(1),
      builtSize(0),
      drawn(false) {
  draw.mode = WorldDrawRecord::MODE_TRIANGLES;
  offset[0] = offset[1] = 0;
  shader->SetName("WorldFlarePoly");
  shader->flags &= ~(0x10u | 0x80u);
  shader->layer[0].texEnv = GL_MODULATE;
  // Blended, so that it sorts with the see-through blocks.
  shader->layer[0].blendSrc = GL_SRC_ALPHA;
  shader->layer[0].blendDst = GL_ONE;
  shader->SetSortOffset(SORT_OFFSET);
  for (int i = 0; i < 4; i++) shader->layer[0].emission[i] = 1.0f;
  // The textured glow is drawn through the programs of the name boards (a
  // picture times the colour).
  if (DGPUShaderManager* m = marlGetGPUShaderManager()) {
    shader->vertexShader = m->LoadVertexShader("data/renderer/shaders/floatingname_v.cg");
    shader->fragmentShader = m->LoadFragmentShader("data/renderer/shaders/floatingname_f.cg");
  }
  SetFlags(FLAG_SELF_PAINT);
  LoadSettings(info, prefix);
}

WorldFlareNode::~WorldFlareNode() {
  delete shader;
}

void WorldFlareNode::LoadSettings(QInfo* info, const char* prefix) {
  if (!info) return;
  const float zero[3] = {0, 0, 0}, forward[3] = {0, 0, 1}, white[3] = {1, 1, 1};
  float v[3];
  info->GetFloats(Key(prefix, ".pos").c_str(), 3, v, zero);
  position.Set(v[0], v[1], v[2]);
  info->GetFloats(Key(prefix, ".normal").c_str(), 3, v, forward);
  SetNormal(DVector3(v[0], v[1], v[2]));
  info->GetFloats(Key(prefix, ".color").c_str(), 3, v, white);
  for (int i = 0; i < 3; i++) shader->layer[0].emission[i] = v[i];
  sizeFactor = info->GetFloat(Key(prefix, ".size_factor").c_str(), 1.0f);
  horizontalScale = info->GetFloat(Key(prefix, ".hor_scale").c_str(), 1.0f);
  intensity = info->GetFloat(Key(prefix, ".intensity").c_str(), 1.0f);
  info->GetFloats(Key(prefix, ".z_offset").c_str(), 2, offset, zero);
  // Size 0 marks the cached corners as stale, since position and scale may have changed; the next
  // Paint with another size rebuilds them.
  builtSize = 0;
}

void WorldFlareNode::SetNormal(const DVector3& n) {
  const DVector3 up(0, 1, 0);
  const float len = n.Length();
  DVector3 unit = n;
  // The quad is turned with the up axis as reference: a normal along it
  // (either way) or one without a direction has no side to build from.
  if (!(len > 1e-6f) || !std::isfinite(len)) {
    qwarn("WorldFlareNode:SetNormal(); normal (%g,%g,%g) has no direction; using 0,0,1", double(n.x),
          double(n.y), double(n.z));
    unit.Set(0, 0, 1);
  } else {
    unit *= 1.0f / len;
    // Only the downward case is caught here; an upward normal is left to MakeBasis, which reports
    // failure by returning false.
    if (unit.Dot(up) < -0.99999f) {
      qwarn("WorldFlareNode:SetNormal(); can't use 'down' (0,-1,0); using 0,0,1");
      unit.Set(0, 0, 1);
    }
  }
  if (!orientation.MakeBasis(unit, up)) {
    qwarn("WorldFlareNode:SetNormal(); can't use 'up' (0,1,0); using 0,0,1");
    unit.Set(0, 0, 1);
    orientation.MakeBasis(unit, up);
  }
  normal = unit;
  builtSize = 0;
}

// Gives half the quad's height. Facing the eye squarely (a 1) at distance 20, with intensity and
// sizeFactor 1, the distance term is 2 and the result 1. At a 0.5 the fifth power cuts that to
// 1/32, so the glow collapses quickly as the light turns away.
float WorldFlareNode::SizeFor(float a, float distance) const {
  if (!(a > 0)) return 0;
  const float s = std::clamp(distance * 0.1f, intensity * 0.75f, intensity * 5.0f);
  return std::pow(a, 5.0f) * 0.5f * sizeFactor * s;
}

void WorldFlareNode::Build(float f) {
  const float h = horizontalScale;
  // The corners run in the same order as kTex in Paint; changing one without the other would twist
  // the picture.
  local[0].Set(f * h, f, 0);
  local[1].Set(-f * h, f, 0);
  local[2].Set(-f * h, -f, 0);
  local[3].Set(f * h, -f, 0);
  for (int i = 0; i < 4; i++) {
    DVector3 t;
    orientation.TransformVector(local[i], &t);
    corner[i] = t + position;
  }
  builtSize = f;
}

int WorldFlareNode::Enter(WorldTraversal* t) {
  WorldRenderBlock* b = ReserveRenderBlock();
  b->shader = shader;
  b->draw = &draw;
  // At depth 0 there is no parent transform, so the block gets a null model. Otherwise the block
  // points at the node's own copy, which stays valid while the traversal moves on to other nodes.
  if (!t || t->depth == 0) {
    model.SetIdentity();
    b->model = nullptr;
  } else {
    t->Resolve();
    model = t->model;
    b->model = &model;
  }
  return 0;
}

int WorldFlareNode::Paint(WorldRendererBase* base) {
  WorldRenderer* r = dynamic_cast<WorldRenderer*>(base);
  // Cleared before the early returns, so a pass that paints nothing also leaves it false.
  drawn = false;
  if (!r || !r->GetPipe() || r->GetPassMode() != WorldRenderer::PASS_COLOR) return 0;
  DCamera* cam = GetScene()->GetCamera();
  DVector3 eye;
  cam->GetFrom(&eye);
  const float* m = model.m;
  // The position is taken to world space by hand, w included, because the eye it is compared with
  // is in world space.
  const float w = m[3] * position.x + m[7] * position.y + m[11] * position.z + m[15];
  DVector3 p(m[0] * position.x + m[4] * position.y + m[8] * position.z + m[12],
             m[1] * position.x + m[5] * position.y + m[9] * position.z + m[13],
             m[2] * position.x + m[6] * position.y + m[10] * position.z + m[14]);
  if (w != 0 && w != 1) p *= 1.0f / w;
  DVector3 toEye = eye - p;
  const float distance = toEye.Length();
  if (distance > 0) toEye *= 1.0f / distance;
  model.TransformVector(normal, &worldNormal);
  const float a = worldNormal.Dot(toEye);
  if (!(a > 0)) return 0;  // facing away, or edge-on
  const float* mv = cam->modelView.m;
  // This is the normal's sideways part as the camera sees it: 0 when it points straight along the
  // view, up to 1 or -1 when it points fully to one side.
  const float k = worldNormal.x * mv[0] + worldNormal.y * mv[1] + worldNormal.z * mv[2];
  const float f = SizeFor(a, distance);
  if (f != builtSize) Build(f);

  DPipe* pipe = r->GetPipe();
  const DGL& gl = DGL::Get();
  r->ApplyShader(shader);
  pipe->Enable(DPipe::DEPTH_TEST);
  pipe->Disable(DPipe::CULL_FACE);
  pipe->Disable(DPipe::LIGHTING);
  pipe->SetActiveTexture(0);
  pipe->Enable(DPipe::BLEND);
  if (texture) {
    pipe->GetCurrentTexUnit().Enable2D();
    // With alpha 1 the glow's colour is added in full to the picture, so it can only brighten what
    // lies behind.
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE);
    texture->Select();
    pipe->SetTexEnvMode(GL_MODULATE);
    const float* e = shader->layer[0].emission;
    gl.Color4f(e[0], e[1], e[2], 1);
  } else {
    // ApplyShader may have bound the textured programs; the plain quad needs them gone to show its
    // own colour, a black at 0.3 alpha.
    if (DGPUShaderManager* m = marlPeekGPUShaderManager()) m->UnbindAll();
    pipe->GetCurrentTexUnit().Disable2D();
    gl.Color4f(0, 0, 0, 0.3f);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  pipe->SetDepthFunc(GL_LEQUAL);
  pipe->Enable(DPipe::POLYGON_OFFSET_FILL);
  // The configured z_offset shifts the quad's depth against nearby surfaces; it is set back to 0
  // after drawing so that later polygons are not shifted.
  glPolygonOffset(offset[0], offset[1]);
  pipe->Disable(DPipe::DEPTH_WRITE);
  // The texture turns with the light's roll as seen by the camera.
  const unsigned mode = pipe->GetMatrixMode();
  pipe->SetMatrixMode(GL_TEXTURE);
  gl.PushMatrix();
  DMatrix4 turn, rot, back;
  // The moves by 0.5 make the picture turn about its middle instead of its corner. A k of 0.5
  // turns it by -45 degrees.
  turn.Translate(0.5f, 0.5f, 0);
  rot.SetRotationZ(-90.0f * k * 3.14159265f / 180.0f);
  back.Translate(-0.5f, -0.5f, 0);
  turn.Multiply(rot);
  turn.Multiply(back);
  gl.MultMatrixf(turn.m);
  static const float kTex[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
  gl.Begin(GL_QUADS);
  for (int i = 0; i < 4; i++) {
    gl.TexCoord2f(kTex[i][0], kTex[i][1]);
    gl.Vertex3f(corner[i].x, corner[i].y, corner[i].z);
  }
  gl.End();
  gl.PopMatrix();
  // The matrix mode found on entry is restored after the pop; otherwise later matrix calls would
  // change the texture matrix.
  pipe->SetMatrixMode(mode);
  if (DGPUShaderManager* m = marlPeekGPUShaderManager()) m->UnbindAll();
  if (WorldRenderStatistics* s = r->GetStatistics()) s->drawCalls++;
  pipe->GetCurrentTexUnit().Enable2D();
  glPolygonOffset(0, 0);
  pipe->Disable(DPipe::POLYGON_OFFSET_FILL);
  pipe->Enable(DPipe::DEPTH_WRITE);
  drawn = true;
  return 0;
}
