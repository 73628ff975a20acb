// The rear-view mirror rendered into a texture (or a frame buffer), the
// simple mirror that shows it flipped at the top of the window, and the
// side views rendered straight into halves of the window for multi-screen
// set-ups. Each renders the world a second time through the scene graph
// with a camera of its own.
#include <engine/session/enginehelpers.h>
#include <engine/session/vmanager.h>
#include <engine/session/vmultiview.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>

#include <marl/dcamera.h>
#include <marl/dfbotexture.h>
#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <marl/dgpushader.h>
#include <marl/dgpushadermanager.h>
#include <marl/dtexture.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <world/worldfog.h>
#include <world/worldnode.h>
#include <world/worldrenderer.h>
#include <world/worldrendererbase.h>
#include <world/worldscene.h>
#include <world/worldshaderparams.h>

#include <cmath>
#include <string>

namespace {

constexpr float kDegToRad = 1 / 57.29578f;
constexpr float kMirrorNear = 0.1f;      // m
constexpr float kMirrorAspect = 3;       // the mirror's picture is three times as wide as high
constexpr float kMirrorLookAhead = 5;    // m from the eye to the look-at point
constexpr float kSideViewOffset = 0.7f;  // m to the side of the car's origin
constexpr float kSideViewTurn = 20;      // degrees about the car's up axis
constexpr uint32_t kRendererMirrorOff = 0x10 | 0x10000;  // velocity and bloom passes

VMultiview* Multiview() {
  return vmgr ? vmgr->GetMultiview() : nullptr;
}

bool MultiviewIsActive() {
  VMultiview* mv = Multiview();
  return mv && (mv->IsMaster() || mv->IsSlave());
}

DTexture* MirrorTexture() {
  return vmgr ? static_cast<DTexture*>(vmgr->GetSlot(VManager::SLOT_MIRROR_TEXTURE).object) : nullptr;
}

DFBOTexture* MirrorFBO() {
  return vmgr ? static_cast<DFBOTexture*>(vmgr->GetSlot(VManager::SLOT_MIRROR_FBO).object) : nullptr;
}

// The mirror target, made on first use while texture mirrors are on: a
// frame buffer with mirrors.texture.fbo, else a plain texture that the
// rendered picture is copied into.
void EnsureMirrorTarget() {
  if (!vmgr || !(vmgr->GetFlags() & VManager::TEXTURE_MIRRORS) || MirrorTexture() || MirrorFBO()) return;
  const int w = vmgr->GetMirrorTextureWidth(), h = vmgr->GetMirrorTextureHeight();
  QInfo* info = vmgr->GetInfo();
  if (info && info->GetInt("mirrors.texture.fbo", 0)) {
    auto* fbo = new DFBOTexture(w, h);
    if (fbo->Create()) {
      VManagerSlot& slot = vmgr->GetSlot(VManager::SLOT_MIRROR_FBO);
      slot.object = fbo;
      slot.destroy = [](void* o) { delete static_cast<DFBOTexture*>(o); };
      return;
    }
    delete fbo;  // no frame buffers here: the copy path
  }
  auto* tex = new DTexture();
  tex->SetSize(w, h);
  tex->EnableMipmap(false);
  tex->DisableCompression();
  tex->SetInternalFormat(GL_RGB);
  tex->CreateTexture(true);
  VManagerSlot& slot = vmgr->GetSlot(VManager::SLOT_MIRROR_TEXTURE);
  slot.object = tex;
  slot.destroy = [](void* o) {
    auto* t = static_cast<DTexture*>(o);
    if (t->Detach()) delete t;
  };
}

void BindFBO(DFBOTexture* fbo) {
  DGL::Get().BindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo ? fbo->GetFramebuffer() : 0);
}

// The window's picture from (0, 0) into the whole mirror texture.
void CopyIntoTexture(DTexture* tex, int w, int h) {
  const DGL& gl = DGL::Get();
  gl.Disable(GL_DITHER);
  gl.Disable(GL_BLEND);
  gl.BindTexture(GL_TEXTURE_2D, tex->GetTextureID());
  gl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
}

// v rotated about the unit axis by angle (radians).
DVector3 RotateAround(const DVector3& v, const DVector3& axis, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  const float d = v.x * axis.x + v.y * axis.y + v.z * axis.z;
  const DVector3 cross(axis.y * v.z - axis.z * v.y, axis.z * v.x - axis.x * v.z, axis.x * v.y - axis.y * v.x);
  return DVector3(v.x * c + cross.x * s + axis.x * d * (1 - c), v.y * c + cross.y * s + axis.y * d * (1 - c),
                  v.z * c + cross.z * s + axis.z * d * (1 - c));
}

void LookFromTo(DCamera* c, const DVector3& eye, const DVector3& target) {
  c->method = DCamera::METHOD_LOOKAT;
  c->position = eye;
  c->target = target;
  c->up.Set(0, 1, 0);
  c->offset.Set(0, 0, 0);
}

// The world rendered through camera in place of the scene graph's own; the
// camera takes the rendered state (its matrices), the scene's camera goes
// back.
void RenderThrough(WorldScene* graph, DCamera* camera) {
  DCamera* sceneCamera = graph->GetCamera();
  DCamera saved;
  saved.CopyFrom(*sceneCamera);
  sceneCamera->CopyFrom(*camera);
  graph->Render();
  camera->CopyFrom(*sceneCamera);
  sceneCamera->CopyFrom(saved);
}

WorldNode* ForegroundNode() {
  return vmgr ? static_cast<WorldNode*>(vmgr->GetSlot(VManager::SLOT_FOREGROUND).object) : nullptr;
}

}  // namespace

DCamera* VScene::GetMirrorCamera() {
  if (!mirrorCamera) mirrorCamera = std::make_unique<DCamera>();
  return mirrorCamera.get();
}

DCamera* VScene::GetSideCamera() {
  if (!sideCamera) sideCamera = std::make_unique<DCamera>();
  return sideCamera.get();
}

void VScene::RenderMirror(bool fillGrey) {
  VMultiview* mv = Multiview();
  if (!mv || !graph) return;
  if (MultiviewIsActive() && (mv->GetFlags() & VMultiview::SIDE_VIEW_1)) RenderSideViews();
  const VManager::MirrorSettings ms = vmgr->GetMirrorSettings();
  mirrorCounter = (mirrorCounter + 1) % ms.updateRate;
  if (mirrorCounter != 0 || !(vmgr->GetFlags() & VManager::TEXTURE_MIRRORS)) return;
  EnsureMirrorTarget();
  DTexture* tex = MirrorTexture();
  DFBOTexture* fbo = MirrorFBO();
  if (!tex && !fbo) return;
  const DGL& gl = DGL::Get();
  const int w = fbo ? fbo->GetWidth() : tex->GetWidth(), h = fbo ? fbo->GetHeight() : tex->GetHeight();
  if (fbo) {
    BindFBO(fbo);
    gl.DepthMask(GL_TRUE);
    gl.Clear(GL_DEPTH_BUFFER_BIT);
  }
  if (fillGrey) {
    // The mirrors go off: their picture becomes plain grey on both paths
    // (the copy path greys the window's corner first; the next frame paints
    // over it).
    gl.ClearColor(0.5f, 0.5f, 0.5f, 1);
    if (fbo) {
      gl.Clear(GL_COLOR_BUFFER_BIT);
      BindFBO(nullptr);
    } else {
      gl.Scissor(0, 0, w, h);
      gl.Enable(GL_SCISSOR_TEST);
      gl.Clear(GL_COLOR_BUFFER_BIT);
      gl.Disable(GL_SCISSOR_TEST);
      CopyIntoTexture(tex, w, h);
    }
    mirrorRenders++;
    return;
  }
  VSceneCar* car = focusCar;
  if (!car) {
    if (fbo) BindFBO(nullptr);
    return;
  }
  DCamera* cam = GetMirrorCamera();
  cam->zNear = kMirrorNear;
  cam->zFar = ms.visibility;
  cam->aspect = kMirrorAspect;
  cam->fov = ms.fov;
  cam->viewportX = cam->viewportY = 0;
  cam->viewportWidth = w;
  cam->viewportHeight = h;
  cam->flags &= ~DCamera::FLAG_FRUSTUM;
  if (!fbo) {
    gl.Scissor(0, 0, w, h);
    gl.Enable(GL_SCISSOR_TEST);
  }
  car->SetMirrorView(true);
  WorldNode* foreground = ForegroundNode();
  if (foreground) foreground->Disable();
  // R: the car's rotation turned by the mirror angle about y.
  const float a = ms.angle * kDegToRad, ca = std::cos(a), sa = std::sin(a);
  const float turn[9] = {ca, 0, sa, 0, 1, 0, -sa, 0, ca};
  float r[9];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      r[i * 3 + j] = turn[i * 3] * car->rotation[j] + turn[i * 3 + 1] * car->rotation[3 + j] +
                     turn[i * 3 + 2] * car->rotation[6 + j];
  const float* o = ms.offset;
  const DVector3 eye(car->position.x + r[0] * o[0] + r[1] * o[1] + r[2] * o[2],
                     car->position.y + 1 + r[3] * o[0] + r[4] * o[1] + r[5] * o[2],
                     car->position.z + r[6] * o[0] + r[7] * o[1] + r[8] * o[2]);
  const DVector3 target(eye.x - kMirrorLookAhead * r[2], eye.y - kMirrorLookAhead * r[5],
                        eye.z - kMirrorLookAhead * r[8]);
  LookFromTo(cam, eye, target);
  // Fog, extinction and detail of the mirror's own.
  WorldFog& fog = graph->GetFog();
  const float fogStart = fog.start, fogEnd = fog.end;
  const float visibility = vmgr->GetVisibility();
  // fx.visibility 0 (the default) keeps the fog as it is: no division by 0.
  if (fog.mode == GL_LINEAR && visibility > 0) {
    fog.start *= ms.visibility / visibility;
    fog.end *= ms.visibility / visibility;
  }
  WorldShaderParams* params = graph->GetShaderParams();
  const float extinction = params ? params->word[WorldShaderParams::EXTINCTION] : 0;
  if (params) params->word[WorldShaderParams::EXTINCTION] = ms.extinction;
  DGlobal* global = marlGetDGlobal();
  const float lodFactor = global->lodFactor;
  global->lodFactor = ms.lodFactor;
  WorldRendererBase* renderer = graph->GetRenderer();
  const int32_t rendererFlags = renderer ? renderer->GetFlags() : 0;
  if (renderer) renderer->SetFlags(rendererFlags & ~int32_t(kRendererMirrorOff));
  const bool lod = (graph->GetFlags() & WorldScene::FLAG_LOD) != 0;
  graph->ClearFlags(WorldScene::FLAG_LOD);
  RenderThrough(graph, cam);
  if (lod) graph->SetFlags(WorldScene::FLAG_LOD);
  if (renderer) renderer->SetFlags(rendererFlags);
  global->lodFactor = lodFactor;
  if (params) params->word[WorldShaderParams::EXTINCTION] = extinction;
  fog.start = fogStart;
  fog.end = fogEnd;
  if (foreground) foreground->Enable();
  if (fbo) {
    BindFBO(nullptr);
  } else {
    CopyIntoTexture(tex, w, h);
    gl.DepthMask(GL_TRUE);
    gl.Clear(GL_DEPTH_BUFFER_BIT);
    gl.Disable(GL_SCISSOR_TEST);
  }
  car->SetMirrorView(false);
  mirrorRenders++;
}

void VScene::RenderSideViews() {
  VMultiview* mv = Multiview();
  if (!MultiviewIsActive() || !(mv->GetFlags() & VMultiview::SIDE_VIEW_1)) return;
  RenderSideView(false);
  if (mv->GetFlags() & VMultiview::SIDE_VIEW_2) RenderSideView(true);
}

void VScene::RenderSideView(bool second) {
  VSceneCar* car = focusCar;
  if (!car || !graph || !vmgr) return;
  const VManager::MirrorSettings ms = vmgr->GetMirrorSettings();
  const int winW = vmgr->GetResWidth(), winH = vmgr->GetResHeight();
  DCamera* cam = GetSideCamera();
  cam->aspect = kMirrorAspect;
  cam->fov = ms.fov;
  cam->zNear = kMirrorNear;
  cam->zFar = ms.visibility;
  cam->viewportX = second ? 0 : winW / 2;
  cam->viewportY = 0;
  cam->viewportWidth = winW / 2;
  cam->viewportHeight = winH;
  cam->flags = (cam->flags & ~DCamera::FLAG_FRUSTUM) | DCamera::FLAG_MIRROR;
  VMultiview* mv = Multiview();
  const bool flip = mv && mv->GetSideValue() < 0;
  const float* r = car->rotation;
  const DVector3 side(r[0], r[3], r[6]), up(r[1], r[4], r[7]), back(-r[2], -r[5], -r[8]);
  const float s = (second ? -kSideViewOffset : kSideViewOffset) * (flip ? -1 : 1);
  const DVector3 eye(car->position.x + side.x * s, car->position.y + side.y * s,
                     car->position.z + side.z * s);
  const DVector3 dir = RotateAround(back, up, (flip ? -kSideViewTurn : kSideViewTurn) * kDegToRad);
  LookFromTo(cam, eye, DVector3(eye.x + dir.x, eye.y + dir.y, eye.z + dir.z));
  car->SetMirrorView(true);
  // The mirrored projection turns every triangle's winding around: front
  // faces wind clockwise for the render, or the culling would keep only
  // the backs of things.
  glFrontFace(GL_CW);
  RenderThrough(graph, cam);
  glFrontFace(GL_CCW);
  car->SetMirrorView(false);
}

bool VScene::BindMirrorProgram() {
  if (!mirrorProgramTried) {
    mirrorProgramTried = true;
    // The renderer's shader folder (the manager's), or the manager's.
    auto* r = graph ? dynamic_cast<WorldRenderer*>(graph->GetRenderer()) : nullptr;
    std::string folder = r ? r->GetShaderFolder() : "";
    if (folder.empty() && vmgr) folder = vmgr->GetShaderPath();
    const std::string path = folder + "/mirror_hdr.cg";
    if (!folder.empty() && QFileExists(path.c_str()))
      if (DGPUShaderManager* m = marlGetGPUShaderManager())
        mirrorProgram = m->LoadFragmentShader(path.c_str());
  }
  DGPUShaderManager* m = mirrorProgram > 0 ? marlPeekGPUShaderManager() : nullptr;
  DGPUShader* p = m ? m->GetGPUShader(mirrorProgram) : nullptr;
  if (!p) return false;
  m->BindSet(0, mirrorProgram, 0);
  const float* w = graph ? graph->GetShaderParams()->word : nullptr;
  const float exposure = w ? w[WorldShaderParams::EXPOSURE] * w[WorldShaderParams::EXPOSURE_FACTOR] : 1.0f;
  // Given again only when it changed.
  if (exposure != mirrorExposure) {
    p->SetFloat(DGPUShader::P_EXPOSURE, exposure);
    mirrorExposure = exposure;
  }
  return true;
}

void VScene::PaintSimpleMirror() {
  if (!vmgr || !(vmgr->GetFlags() & VManager::SIMPLE_MIRRORS)) return;
  DTexture* tex = MirrorTexture();
  DFBOTexture* fbo = MirrorFBO();
  if (!tex && !fbo) return;
  const VManager::MirrorSettings ms = vmgr->GetMirrorSettings();
  const float x = ScaleToScreenX(float(ms.simpleX)), w = ScaleToScreenWidth(float(ms.simpleWid)),
              h = ScaleToScreenY(float(ms.simpleHgt));
  const float top = float(vmgr->GetResHeight()) - ScaleToScreenY(float(ms.simpleY));
  const DGL& gl = DGL::Get();
  // The frame: black, two pixels wider on every side. The quads run
  // clockwise on the screen: face culling off so that they show.
  gl.Disable(GL_CULL_FACE);
  gl.Disable(GL_TEXTURE_2D);
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_BLEND);
  gl.Color4f(0, 0, 0, 1);
  gl.Begin(GL_QUADS);
  gl.Vertex2f(x - 2, top + 2);
  gl.Vertex2f(x + w + 2, top + 2);
  gl.Vertex2f(x + w + 2, top - h - 2);
  gl.Vertex2f(x - 2, top - h - 2);
  gl.End();
  gl.BindTexture(GL_TEXTURE_2D, fbo ? fbo->GetColorTexture(0) : tex->GetTextureID());
  gl.Enable(GL_TEXTURE_2D);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gl.Color4f(1, 1, 1, 1);
  // A frame-buffer mirror holds a floating-point picture: through the
  // exposure to the screen.
  const bool hdr = fbo && BindMirrorProgram();
  // Mirrored: the texture's right edge on the left.
  gl.Begin(GL_QUADS);
  gl.TexCoord2f(ms.tcXEnd, 1);
  gl.Vertex2f(x, top);
  gl.TexCoord2f(ms.tcXStart, 1);
  gl.Vertex2f(x + w, top);
  gl.TexCoord2f(ms.tcXStart, 0);
  gl.Vertex2f(x + w, top - h);
  gl.TexCoord2f(ms.tcXEnd, 0);
  gl.Vertex2f(x, top - h);
  gl.End();
  gl.Disable(GL_TEXTURE_2D);
  if (hdr) marlPeekGPUShaderManager()->UnbindAll();
  if (MultiviewIsActive()) gl.Viewport(0, 0, vmgr->GetResWidth() / 2, vmgr->GetResHeight());
}
