#include <marl/dfrustum.h>
#include <marl/dgl.h>
#include <marl/dgpushader.h>
#include <marl/dgpushadermanager.h>
#include <marl/dpipe.h>
#include <marl/dshader.h>
#include <marl/dtexture.h>
#include <world/worldlightnode.h>
#include <world/worldrenderer.h>
#include <world/worldrenderlight.h>
#include <world/worldscene.h>
#include <world/worldtraversal.h>

#include <platform/gpu.h>

#include <cmath>
#include <string>

namespace {
const DMatrix4 kIdentity;
}  // namespace

WorldLightNode::WorldLightNode(WorldScene* scene_, const char* name_, const char* shaderFolder)
    : WorldGraphicsNode(scene_, name_, "light"),
      fov(20),
      aspect(5),
      nearDistance(0.2f),
      farDistance(1000),
      shader(new DShader()),
      texture(nullptr),
      frustum(new DFrustum()),
      vertexRef(0),
      fragmentRef(0),
      vertex(nullptr),
      fragment(nullptr),
      begun(false) {
  color[0] = color[1] = color[2] = 1;
  SetFlags(FLAG_SELF_PAINT | FLAG_UPDATE);
  shader->SetName("lightPrj");
  shader->layers = 1;
  shader->layer[0].flags &= ~uint32_t(DShaderLayer::DEPTH_WRITE | DShaderLayer::NO_DEPTH_TEST);
  shader->layer[0].texEnv = GL_MODULATE;
  shader->SetSortOffset(SORT_OFFSET);
  if (DGPUShaderManager* m = marlGetGPUShaderManager()) {
    const std::string folder(shaderFolder ? shaderFolder : "");
    vertexRef = m->LoadVertexShader((folder + "/projected_texture_v.cg").c_str());
    fragmentRef = m->LoadFragmentShader((folder + "/projected_texture_f.cg").c_str());
    vertex = vertexRef > 0 ? m->GetGPUShader(vertexRef) : nullptr;
    fragment = fragmentRef > 0 ? m->GetGPUShader(fragmentRef) : nullptr;
  }
  // The picture is bound to unit 1 (unit 0 keeps the block's own texture).
  if (fragment && fragment->GetProgram())
    if (platform::GpuParameter* p = platform::GpuGetNamedParameter(fragment->GetProgram(), "lightTexture"))
      platform::GpuSetTextureUnit(p, 1);
}

WorldLightNode::~WorldLightNode() {
  if (DGPUShaderManager* m = marlPeekGPUShaderManager()) {
    if (vertexRef > 0) m->Release(vertexRef);
    if (fragmentRef > 0) m->Release(fragmentRef);
  }
  delete shader;
  delete frustum;
}

void WorldLightNode::SetTexture(DTexture* t) {
  texture = t;
  if (!t) return;
  t->Select();
  DGL::Get().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  DGL::Get().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
}

bool WorldLightNode::IsReady() const {
  return texture && vertex && fragment && vertex->GetProgram() && fragment->GetProgram();
}

int WorldLightNode::Enter(WorldTraversal* t) {
  WorldRendererBase* r = GetScene()->GetRenderer();
  if (!shader || !texture || !IsEnabled() || !r ||
      !(r->GetFlags() & WorldRendererBase::FLAG_PROJECTED_LIGHTS))
    return 0;
  WorldRenderLight* l = GetScene()->ReserveRenderLight(this);
  if (t) {
    t->Resolve();
    l->matrix = t->model;
  }
  return 0;
}

DMatrix4 WorldLightNode::Projection() const {
  DMatrix4 p;
  p.SetAll(0);
  const float f = 1.0f / std::tan(fov * 0.5f * 3.14159265f / 180.0f);
  p.m[0] = f / aspect;
  p.m[5] = f;
  p.m[10] = (nearDistance + farDistance) / (nearDistance - farDistance);
  p.m[11] = -1;
  p.m[14] = 2 * farDistance * nearDistance / (nearDistance - farDistance);
  return p;
}

DMatrix4 WorldLightNode::WorldToLight() const {
  DMatrix4 m = Projection();
  DMatrix4 inverse;
  lightMatrix.GetInverseOrthonormal(&inverse);
  m.Multiply(inverse);
  return m;
}

void WorldLightNode::UpdateFrustum() {
  frustum->SetFromMatrix(WorldToLight());
}

bool WorldLightNode::IsOutside(const DBox& box) const {
  // A light that cannot draw lights nothing: no block is drawn for it.
  if (!begun) return true;
  // Every plane is tested (the quick visibility test stops at the first
  // plane a box straddles, and the side planes reach behind the projector).
  return frustum->ClassifyBox(box) < 0;
}

void WorldLightNode::BeginLight(WorldRenderer* r, WorldRenderLight*) {
  begun = false;
  if (!texture || !r || !r->GetPipe()) return;
  // Drawing without a program would put the blocks' own colours on top of
  // the picture.
  if (!IsReady()) return;
  DPipe* pipe = r->GetPipe();
  const DGL& gl = DGL::Get();
  pipe->SetActiveTexture(1);
  texture->Select();
  pipe->SetMatrixMode(GL_TEXTURE);
  // The frustum the blocks are culled by is the volume the texture matrix
  // maps onto the picture (in front of the projector).
  const DMatrix4 worldToLight = WorldToLight();
  UpdateFrustum();
  DMatrix4 bias;
  bias.Scale(0.5f, 0.5f, 0.5f);
  bias.m[12] = bias.m[13] = bias.m[14] = 0.5f;
  bias.Multiply(worldToLight);
  gl.LoadMatrixf(bias.m);
  // Per light: the state matrices, then the cached values.
  // The texture matrix as loaded (reading it back would depend on the unit
  // the driver has active).
  const float* texMatrix = bias.m;
  float modelView[16], projection[16];
  gl.GetFloatv(GL_MODELVIEW_MATRIX, modelView);
  gl.GetFloatv(GL_PROJECTION_MATRIX, projection);
  DMatrix4 mvp, mv;
  for (int i = 0; i < 16; i++) {
    mvp.m[i] = projection[i];
    mv.m[i] = modelView[i];
  }
  mvp.Multiply(mv);
  vertex->SetMatrix(DGPUShader::P_TEXTUREMATRIX, texMatrix);
  vertex->SetMatrix(DGPUShader::P_MODELVIEWPROJ, mvp.m);
  vertex->SetMatrix(DGPUShader::P_MODELMATRIX, lightMatrix.m);
  vertex->SetFloat(DGPUShader::P_FAR, farDistance);
  vertex->SetVector3(DGPUShader::P_CENTER, lightMatrix.m[12], lightMatrix.m[13], lightMatrix.m[14]);
  fragment->SetMatrix(DGPUShader::P_TEXTUREMATRIX, texMatrix);
  fragment->SetVector3(DGPUShader::P_LIGHTCOLOR, color[0], color[1], color[2]);
  if (DGPUShaderManager* m = marlPeekGPUShaderManager()) m->BindSet(vertexRef, fragmentRef, 0);
  pipe->Enable(DPipe::BLEND);
  // Screen blending: each light adds its colour times what the picture
  // still lacks of white, so that lights overlapping on one surface (a grid
  // of cars) brighten it towards white but never reach it; on a dark
  // surface one light adds what it adds with plain adding.
  gl.BlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
  pipe->Enable(DPipe::DEPTH_TEST);
  pipe->SetDepthFunc(GL_LEQUAL);
  pipe->Disable(DPipe::DEPTH_WRITE);
  // The colour pass may have placed the surfaces through another program:
  // the lit surface is pulled a little towards the eye so that it passes
  // the depth test against itself.
  pipe->Enable(DPipe::POLYGON_OFFSET_FILL);
  glPolygonOffset(-1, -1);
  begun = true;
}

void WorldLightNode::SetBlockParameters(WorldRenderer*, const DMatrix4* model, DShader* blockShader) {
  if (!begun) return;
  vertex->SetMatrix(DGPUShader::P_MODELMATRIX, model ? model->m : kIdentity.m);
  fragment->SetFloat(DGPUShader::P_SCALE, blockShader ? blockShader->bounceAmount : 1.0f);
  fragment->SetFloat(DGPUShader::P_ALPHA, blockShader ? blockShader->bounceAlpha : 1.0f);
  // The renderer's block set-up binds the block's own programs; the light's
  // take their place.
  if (DGPUShaderManager* m = marlPeekGPUShaderManager()) m->BindSet(vertexRef, fragmentRef, 0);
}

void WorldLightNode::EndLight(WorldRenderer* r, WorldRenderLight*) {
  if (!r || !r->GetPipe()) return;
  DPipe* pipe = r->GetPipe();
  const DGL& gl = DGL::Get();
  if (DGPUShaderManager* m = marlPeekGPUShaderManager()) m->UnbindAll();
  pipe->SetMatrixMode(GL_TEXTURE);
  gl.LoadIdentity();
  glPolygonOffset(0, 0);
  pipe->Disable(DPipe::POLYGON_OFFSET_FILL);
  pipe->SetMatrixMode(GL_MODELVIEW);
  begun = false;
}
