/*
 * Draws a scene's render blocks in colour, depth, shadow, light and velocity passes, and owns the
 * motion blur, auto exposure, bloom targets and cube maps around them. Init and LoadSettings come
 * first, then SetCamera for a view. The pass methods set passMode and pass-wide state and leave
 * the drawing to RenderBlocks, which sets up each shader, points the arrays at a piece and paints
 * its layers. The prepared shader, bound buffers and gathered draws carry over from block to
 * block, so code that changes OpenGL state in between must reset or flush them.
 */
#include <marl/dcamera.h>
#include <marl/dcameramanager.h>
#include <marl/dcubemap.h>
#include <marl/ddistorter.h>
#include <marl/dfbotexture.h>
#include <marl/dframeport.h>
#include <marl/dframeportlist.h>
#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <marl/dgpushader.h>
#include <marl/dgpushadermanager.h>
#include <marl/dmasker.h>
#include <marl/dpipe.h>
#include <marl/dshader.h>
#include <marl/dshaderlayer.h>
#include <marl/dtexture.h>
#include <marl/marlrandom.h>
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qdebug.h>
#include <tessel/qglcontext.h>
#include <tessel/qinfo.h>
#include <tessel/qopengl.h>
#include <tessel/qrect.h>
#include <tessel/qshell.h>
#include <world/worldautoexposure.h>
#include <world/worldbonepalette.h>
#include <world/worldframeclock.h>
#include <world/worldgraphicsnode.h>
#include <world/worldlightsource.h>
#include <world/worldmotionblur.h>
#include <world/worldrenderblock.h>
#include <world/worldrenderer.h>
#include <world/worldrenderlight.h>
#include <world/worldscene.h>
#include <world/worldshaderparams.h>
#include <world/worldshadowmapper.h>
#include <world/worldskinarrays.h>
#include <world/worldsunrecord.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

namespace {
// A buffer offset as the pointer argument the array calls take.
inline const void* At(uint32_t first, uint32_t bytesPerVertex) {
  // Vertex 100 in an array of 12-byte positions lies at byte 1200. The result is an offset into
  // the bound buffer, not an address to read from.
  return reinterpret_cast<const void*>(uintptr_t(first) * bytesPerVertex);
}

// Shader flag: polygon offset fill.
constexpr uint32_t kShaderPolygonOffset = 0x4;

std::string Key(const char* prefix, const char* rest) {
  return std::string(prefix ? prefix : "") + rest;
}

// Judged by the source factor alone: GL_ONE counts as opaque whatever the destination factor is.
// The depth passes stop at the first block that fails this test.
bool IsOpaque(const DShaderLayer& l) {
  return l.blendSrc == GL_ONE;
}

// The program of a reference, or null (reference 0 is "none" and not
// reported).
DGPUShader* ProgramOf(int ref) {
  if (ref <= 0) return nullptr;
  DGPUShaderManager* m = marlPeekGPUShaderManager();
  return m ? m->GetGPUShader(ref) : nullptr;
}

void ReadMatrix(GLenum which, float m[16]) {
  DGL::Get().GetFloatv(which, m);
}

// Inverse transpose of the upper 3x3 of a model-view matrix, in a 4x4
// (translation dropped): the normal matrix. It is the cofactor matrix over
// the determinant.
void InverseTranspose(const float m[16], float out[16]) {
  // The matrix is stored column by column, hence 4 * c + r.
  auto M = [m](int r, int c) { return m[4 * c + r]; };
  // Starts as the identity, which is also the answer for a matrix that can't be inverted (det is
  // 0).
  for (int k = 0; k < 16; k++) out[k] = (k % 5 == 0) ? 1.0f : 0.0f;
  float cof[3][3];
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) {
      // Taking the next two rows and columns in a circle gives each cofactor its sign without a
      // separate factor. For a scale of 2 on all axes the diagonal cofactors are 4 and det is 8,
      // so normals are scaled by 0.5.
      const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
      cof[r][c] = M(r1, c1) * M(r2, c2) - M(r1, c2) * M(r2, c1);
    }
  }
  const float det = M(0, 0) * cof[0][0] + M(0, 1) * cof[0][1] + M(0, 2) * cof[0][2];
  if (det == 0) return;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) out[4 * c + r] = cof[r][c] / det;
}

// Copies a current OpenGL matrix into a program parameter. A null program, or one without the
// parameter, is passed over before the matrix is read back.
void SetStateMatrix(DGPUShader* p, int param, GLenum which) {
  if (!p || !p->HasParam(param)) return;
  float m[16];
  ReadMatrix(which, m);
  p->SetMatrix(param, m);
}
}  // namespace

WorldRendererBase* WorldRenderer::Make() {
  return new WorldRenderer();
}

// Makes the helpers that live as long as the renderer; frame buffers and programs wait until they
// are needed or LoadSettings asks for them. At the end it registers itself as the global renderer,
// which the destructor undoes.
WorldRenderer::WorldRenderer()
    : layerLimit(LAYER_LIMIT),
      motionBlur(nullptr),
      frameTime(0),
      currentNode(nullptr),
      unitsInUse(0),
      passMode(PASS_COLOR),
      currentLight(nullptr),
      stencilShadowMode(0),
      cubeMaps(CUBE_MAPS),
      fullscreenFolder("data/renderer/fullscreen_shaders"),
      velocityVertex(0),
      velocityFragment(0),
      bloomVertex(0),
      bloomBright(0),
      bloomFilter(0),
      autoExposure(nullptr),
      emptyFragment(0) {
  flags = INITIAL_FLAGS;
  std::memset(jitter, 0, sizeof(jitter));
  bloomSize[0] = bloomSize[1] = 0;
  for (DFBOTexture*& t : bloomTarget) t = nullptr;
  motionBlur = new WorldMotionBlur(this);
  autoExposure = new WorldAutoExposure();
  for (int i = 0; i < CUBE_MAPS; i++) {
    cubeMap[i] = new DCubeMap();
    char name[32];
    std::snprintf(name, sizeof(name), "cubeMap%d", i);
    cubeMap[i]->SetName(name);
  }
  marlGetDGlobal()->SetRenderer(this);
}

// Clears the global pointer only if it still names this renderer, so that another one registered
// since stays. motionBlur still points at the bloom targets when they are deleted, but its
// destructor doesn't touch them. A cube map is deleted only when Detach returns true.
WorldRenderer::~WorldRenderer() {
  if (DGlobal* g = marlPeekDGlobal())
    if (g->GetRenderer() == this) g->SetRenderer(nullptr);
  ReleaseProgram(velocityVertex);
  ReleaseProgram(velocityFragment);
  ReleaseProgram(bloomVertex);
  ReleaseProgram(bloomBright);
  ReleaseProgram(bloomFilter);
  ReleaseProgram(emptyFragment);
  delete autoExposure;
  for (DFBOTexture*& t : bloomTarget) {
    delete t;
    t = nullptr;
  }
  for (DCubeMap*& c : cubeMap) {
    if (c && c->Detach()) delete c;
    c = nullptr;
  }
  delete motionBlur;
}

// Sets the reference to 0 as well, so a second release does nothing and set-up code that tests for
// 0 loads the program again.
void WorldRenderer::ReleaseProgram(int32_t& ref) {
  if (ref > 0)
    if (DGPUShaderManager* m = marlPeekGPUShaderManager()) m->Release(ref);
  ref = 0;
}

// --- Set-up -------------------------------------------------------------------

void WorldRenderer::Init(DPipe* pipe_) {
  pipe = pipe_;
  // Single pass is cleared here and set again below if texture combining, DOT3 or a second texture
  // unit is missing. A single_pass setting therefore counts only when LoadSettings runs after
  // Init.
  flags &= ~FLAG_SINGLE_PASS;
  QGLContext* ctx = QGLContext::GetCurrent();
  if (ctx) ctx->Select();
  QOpenGL* ogl = ctx ? ctx->GetOpenGL() : nullptr;
  // Starts as true and is cleared only in the last branch, where nothing was found missing.
  bool warned = true;
  if (!ogl || !ogl->HasFeature(QOpenGL::TEXTURE_ENV_COMBINE)) {
    qwarn("WorldRenderer: no ARB_texture_env_combine extension");
  } else if (!ogl->HasFeature(QOpenGL::TEXTURE_ENV_DOT3)) {
    qwarn("WorldRenderer: no ARB_texture_env_dot3 extension");
  } else if (pipe && pipe->GetTexUnitCount() == 1) {
    qwarn("WorldRenderer: just 1 texture unit");
  } else {
    warned = false;
  }
  // The extension and both of its entry points (a missing one would be a
  // stub that draws nothing).
  const DGL& driver = DGL::Driver();
  // DrawsFromBase asks for this flag. Without it each piece gets array pointers of its own and no
  // draws are gathered.
  baseVertexDraws = ogl && ogl->IsExtensionSupported("GL_ARB_draw_elements_base_vertex") &&
                    driver.DrawElementsBaseVertex != DGL::Stubs().DrawElementsBaseVertex &&
                    driver.MultiDrawElementsBaseVertex != DGL::Stubs().MultiDrawElementsBaseVertex;
  if (warned) {
    qwarn("WorldRenderer: reverting back to single pass (no multitexture)");
    flags |= FLAG_SINGLE_PASS;
  }
}

void WorldRenderer::LoadAutoExposureSettings(QInfo* info, const char* prefix) {
  autoExposure->LoadSettings(info, prefix);
}

// Reads the renderer's settings and hands the motion blur part on. The motion blur must be loaded
// before depth of field, jitter and auto exposure, which ask it for its passes and render target.
// A null info changes nothing and still returns true.
bool WorldRenderer::LoadSettings(QInfo* info, const char* prefix) {
  if (!info) return true;
  auto bit = [&](const char* key, bool def, int32_t b) {
    SetBit(b, info->GetBool(Key(prefix, key).c_str(), def));
  };
  bit(".paint.wireframe", false, FLAG_PAINT_WIREFRAME);
  bit(".paint.normals", false, FLAG_PAINT_NORMALS);
  bit(".paint.triangles", true, FLAG_PAINT_TRIANGLES);
  bit(".use_array_elements", false, FLAG_ARRAY_ELEMENTS);
  // Only switched on here, not off, since Init may have set it for want of texture units.
  if (info->GetInt(Key(prefix, ".single_pass").c_str(), 0) != 0) flags |= FLAG_SINGLE_PASS;
  // The flag has the opposite sense of the setting: a fog of 0, which is also the default, sets
  // FLAG_FOG_OFF.
  SetBit(FLAG_FOG_OFF, info->GetInt(Key(prefix, ".fog").c_str(), 0) == 0);
  SetBit(FLAG_ENVMAPS, info->GetInt(Key(prefix, ".use_envmaps").c_str(), 1) != 0);
  if (info->GetInt(Key(prefix, ".use_vbo").c_str(), 0) != 0) {
    QGLContext* ctx = QGLContext::GetCurrent();
    QOpenGL* ogl = ctx ? ctx->GetOpenGL() : nullptr;
    // Asking for buffers isn't enough: without the extension the flag is cleared and the renderer
    // goes on without them.
    if (ogl && ogl->HasFeature(QOpenGL::VERTEX_BUFFER_OBJECT)) {
      flags |= FLAG_VBO;
    } else {
      qwarn("use_vbo=1 but ARB_vertex_buffer_object extension is not present; not using VBO");
      flags &= ~FLAG_VBO;
    }
  } else {
    flags &= ~FLAG_VBO;
  }
  flags |= FLAG_SHADER_GLOBAL;
  bit(".projected_lights", true, FLAG_PROJECTED_LIGHTS);
  {
    std::string k = Key(prefix, ".stencil_shadows");
    if (info->GetInt(k.c_str(), 0) != 0)
      qerr("%s is 1, but stencil shadows are not supported anymore.", k.c_str());
  }
  stencilShadowMode = 0;
  SetBit(FLAG_STENCIL_SIMPLE, info->GetInt(Key(prefix, ".stencil_shadows.simple").c_str(), 0) != 0);
  flags |= FLAG_HDR;
  if (info->GetBool(Key(prefix, ".bloom.enable").c_str(), false)) flags |= FLAG_BLOOM;
  bloomSize[0] = info->GetInt(Key(prefix, ".bloom.width").c_str(), 512);
  bloomSize[1] = info->GetInt(Key(prefix, ".bloom.height").c_str(), 512);
  // Kept at 1 or more, because BloomSetup makes its targets by halving these sizes.
  if (bloomSize[0] < 1) bloomSize[0] = 1;
  if (bloomSize[1] < 1) bloomSize[1] = 1;
  std::string mbPrefix = Key(prefix, ".motion_blur");
  motionBlur->LoadSettings(info, mbPrefix.c_str());
  // The depth passes bind this program in place of a shader's own fragment program. It is loaded
  // once, also when settings are read again.
  if (!emptyFragment) {
    std::string f = std::string(shaderFolder.cstr()) + "/empty_f.cg";
    emptyFragment = marlGetGPUShaderManager()->LoadFragmentShader(f.c_str());
  }
  if (info->GetBool(Key(prefix, ".depth_of_field").c_str(), false)) {
    // Depth of field comes from gathering several passes with a moved eye, so a single pass can't
    // show it.
    if (motionBlur->GetPasses() >= 2) {
      flags |= FLAG_DEPTH_OF_FIELD;
    } else {
      qwarn(
          "Renderer.depth_of_field is on, but %s.motionBlurPasses is only %d; use motion_blur_passes above 2",
          mbPrefix.c_str(), motionBlur->GetPasses());
      flags &= ~FLAG_DEPTH_OF_FIELD;
    }
  } else {
    flags &= ~FLAG_DEPTH_OF_FIELD;
  }
  SetBit(FLAG_ATI, info->GetBool(Key(prefix, ".ati").c_str(), false));
  if (QGLContext* ctx = QGLContext::GetCurrent()) {
    QOpenGL* ogl = ctx->GetOpenGL();
    if (ogl && std::strstr(ogl->renderer.cstr(), "ATI")) {
      qinfo("WorldRenderer: you have an ATI graphics card (%s). Working around some long-term bugs.",
            ogl->renderer.cstr());
      flags |= FLAG_ATI;
    }
  }
  // One jitter value per pass; the table holds MAX_JITTER, and passes
  // beyond it reuse the table from its start.
  int passes = motionBlur->GetPasses();
  for (int i = 0; i < passes && i < MAX_JITTER; i++)
    jitter[i] = float(marlRandom() % 1000) * 0.0001f - 0.00005f;
  // Auto exposure is created on the render target, so it needs the FBO method to have succeeded in
  // LoadSettings above.
  if (motionBlur->GetRenderTarget()) autoExposure->Create(motionBlur->GetRenderTarget(), this);
  return true;
}

// --- One view -------------------------------------------------------------------

void WorldRenderer::SetCamera(DCamera* cam) {
  // The camera is only borrowed. Its position and viewport size are changed while the matrices are
  // made and put back at the end, so it comes out as it went in. A null camera is stored and
  // nothing else happens.
  camera = cam;
  if (!cam) return;
  // Depth of field moves the eye by the pass's jitter for this view only;
  // the camera's own position is restored once its matrices are made, so
  // cameras copied back after the view do not drift.
  const DVector3 ownPosition = cam->position;
  if (flags & FLAG_DEPTH_OF_FIELD) {
    float j = jitter[motionBlur->GetCurrentPass() % MAX_JITTER];
    cam->position.x += j;
    cam->position.y += j;
    cam->position.z += j;
  }
  const int keptWidth = cam->viewportWidth, keptHeight = cam->viewportHeight;
  QRect r(0, 0, keptWidth, keptHeight);
  // The first frame port gives only the corner of the view; the size stays the camera's.
  if (scene) {
    DFramePortList* ports = scene->GetCameraManager()->GetFramePorts();
    if (ports->GetCount() > 0) {
      r.x = ports->Get(0)->GetRect().x;
      r.y = ports->Get(0)->GetRect().y;
    }
  }
  // The projection is made for the size that the motion blur reports, so SetViewRect must come
  // before the two lines that ask for it.
  motionBlur->SetViewRect(r);
  cam->viewportWidth = motionBlur->GetViewWidth();
  cam->viewportHeight = motionBlur->GetViewHeight();
  if (QGLContext::GetCurrent()) {
    cam->SetupProjection(pipe);
    if (pipe) pipe->SetMatrixMode(GL_MODELVIEW);
  } else {
    cam->InstallState();
    cam->ComputeProjection();
  }
  cam->viewportWidth = keptWidth;
  cam->viewportHeight = keptHeight;
  cam->position = ownPosition;
}

// The time is read once, so the programs in all passes of the view get the same P_TIME. The
// velocity pass comes last and draws into a target of its own.
void WorldRenderer::RenderAll() {
  frameTime = WorldFrameClock::Get()->time;
  RenderColor();
  RenderLights();
  if (flags & FLAG_VELOCITY) RenderVelocity();
}

void WorldRenderer::RenderColor() {
  if (!scene) return;
  // passMode steers RenderBlocks and nearly everything it calls, so it must be set before the loop
  // starts.
  passMode = PASS_COLOR;
  // Blocks without programs fog through OpenGL: it gets the scene's fog
  // (left at OpenGL's own, a density of 1, every fixed-function model a few
  // metres off would be the fog's colour, black).
  const WorldFog& fog = scene->GetFog();
  glFogi(GL_FOG_MODE, GLint(fog.mode));
  glFogf(GL_FOG_DENSITY, fog.density);
  glFogf(GL_FOG_START, fog.start);
  glFogf(GL_FOG_END, fog.end);
  glFogfv(GL_FOG_COLOR, fog.color);
  glHint(GL_FOG_HINT, GLenum(fog.hint));
  RenderBlocks(scene->GetRenderBlocks(), scene->GetRenderBlockCount());
}

// Fills the depth buffer only: the colour mask is off for the whole block loop and back on after
// it. RenderBlocks leaves out the sky, blocks whose first layer writes no depth, and the list from
// its first blended block on.
void WorldRenderer::RenderDepth() {
  if (!scene || !pipe) return;
  passMode = PASS_DEPTH;
  pipe->Enable(DPipe::DEPTH_WRITE);
  DGL::Get().ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  RenderBlocks(scene->GetRenderBlocks(), scene->GetRenderBlockCount());
  DGL::Get().ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// As RenderDepth, but RenderBlocks also leaves out shaders without CAST_SHADOW, and
// PaintFirstLayer sets the bone weights of skinned blocks.
void WorldRenderer::RenderShadowDepth() {
  if (!scene || !pipe) return;
  passMode = PASS_SHADOW_DEPTH;
  pipe->Enable(DPipe::DEPTH_WRITE);
  DGL::Get().ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  RenderBlocks(scene->GetRenderBlocks(), scene->GetRenderBlockCount());
  DGL::Get().ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Goes through all blocks once for each light. currentLight must be set while the loop runs:
// RenderBlocks culls by it, and SetupShaderState asks it for the block's parameters. A light whose
// node is no WorldLightSource is skipped.
void WorldRenderer::RenderLights() {
  if (!scene || !pipe || scene->GetRenderLightCount() == 0) return;
  passMode = PASS_LIGHTS;
  pipe->Disable(DPipe::LIGHTING);
  pipe->Disable(DPipe::FOG);
  pipe->SetDepthFunc(GL_LEQUAL);
  pipe->Enable(DPipe::BLEND);
  // SetupLayer only switches blending on in this pass and sets no factors, so those in force when
  // RenderBlocks starts hold for its blocks.
  DGL::Get().BlendFunc(GL_ONE, GL_ZERO);
  for (int i = 0; i < scene->GetRenderLightCount(); i++) {
    WorldRenderLight* l = &scene->GetRenderLights()[i];
    WorldLightSource* src = dynamic_cast<WorldLightSource*>(l->node);
    if (!src) continue;
    src->BeginLight(this, l);
    currentLight = l;
    RenderBlocks(scene->GetRenderBlocks(), scene->GetRenderBlockCount());
    src->EndLight(this, l);
  }
  // Cleared so that no later pass finds a pointer into the scene's light list.
  currentLight = nullptr;
}

// Loads the two programs when first needed; a reference still at 0 is tried again on the next
// call.
void WorldRenderer::SetupVelocityPrograms() {
  if (velocityVertex && velocityFragment) return;
  DGPUShaderManager* m = marlGetGPUShaderManager();
  std::string base(fullscreenFolder.cstr());
  if (!velocityVertex) velocityVertex = m->LoadVertexShader((base + "/motion_blur_v.cg").c_str());
  if (!velocityFragment) velocityFragment = m->LoadFragmentShader((base + "/motion_blur_f.cg").c_str());
}

// Draws the blocks' motion since the last view into the velocity target. The last view's matrices
// come from StoreViewMatrices, which RestoreState calls, so RestoreState must run after this pass;
// before it, the old matrices would already be the new ones. Without a target the pass is skipped.
void WorldRenderer::RenderVelocity() {
  DFBOTexture* target = motionBlur->GetVelocityTarget();
  if (!target || !scene || !pipe) return;
  SetupVelocityPrograms();
  QGLContext* ctx = QGLContext::GetCurrent();
  DFBOTexture* previous = ctx ? ctx->BindFramebuffer(target) : nullptr;
  const DGL& gl = DGL::Get();
  // Pixels that no block covers keep this zero.
  gl.ClearColor(0, 0, 0, 0);
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  passMode = PASS_VELOCITY;
  pipe->Disable(DPipe::LIGHTING);
  pipe->Disable(DPipe::FOG);
  pipe->SetDepthFunc(GL_LEQUAL);
  pipe->Enable(DPipe::BLEND);
  gl.BlendFunc(GL_ONE, GL_ZERO);
  DGPUShader* v = ProgramOf(velocityVertex);
  DGPUShader* f = ProgramOf(velocityFragment);
  SetStateMatrix(v, DGPUShader::P_TEXTUREMATRIX, GL_TEXTURE_MATRIX);
  SetStateMatrix(v, DGPUShader::P_MODELVIEWPROJ, GL_MODELVIEW_MATRIX);  // refined per block
  if (v) v->SetFloat(DGPUShader::P_DT, WorldFrameClock::GetStep());
  SetStateMatrix(f, DGPUShader::P_TEXTUREMATRIX, GL_TEXTURE_MATRIX);
  // Bound once for the whole loop, since SetupShaderState binds no programs in this pass.
  if (DGPUShaderManager* m = marlPeekGPUShaderManager()) m->BindSet(velocityVertex, velocityFragment, 0);
  RenderBlocks(scene->GetRenderBlocks(), scene->GetRenderBlockCount());
  if (DGPUShaderManager* m = marlPeekGPUShaderManager()) m->UnbindAll();
  // Puts back the target that was bound before, so that later drawing goes on where it was.
  if (ctx) ctx->BindFramebuffer(previous);
}

// Reads the matrices in force at this moment, so it must be called while the view's own are still
// loaded.
void WorldRenderer::StoreViewMatrices() {
  ReadMatrix(GL_MODELVIEW_MATRIX, previousView.m);
  ReadMatrix(GL_PROJECTION_MATRIX, previousProjection.m);
}

// Switches off textures, coordinate arrays and coordinate generation on each unit the pipe counts,
// and leaves unit 0 active, as the other methods expect.
void WorldRenderer::DisableTextureUnits() {
  if (!pipe) return;
  for (int u = 0; u < pipe->GetTexUnitCount(); u++) {
    pipe->SetActiveTexture(u);
    DPipe::TexUnit& t = pipe->GetCurrentTexUnit();
    t.Disable2D();
    t.DisableArray();
    pipe->SetTexEnvMode(GL_MODULATE);
    t.DisableCubeMap();
    for (int c = 0; c < 4; c++) t.Disable(c);
  }
  pipe->SetActiveTexture(0);
}

// Leaves a known state after a view: no textures, arrays, lighting, fog, blending or depth test,
// but depth writes on and the usual alpha factors set. With the velocity pass on, it also keeps
// the matrices for the next view.
void WorldRenderer::RestoreState() {
  if (!pipe) return;
  DisableTextureUnits();
  pipe->SetTexEnvMode(GL_MODULATE);
  pipe->DisableArray(DPipe::ARRAY_VERTEX);
  pipe->DisableArray(DPipe::ARRAY_NORMAL);
  pipe->DisableArray(DPipe::ARRAY_COLOR);
  pipe->DisableArray(DPipe::ARRAY_TANGENT);
  pipe->Enable(DPipe::DEPTH_WRITE);
  pipe->Disable(DPipe::LIGHTING);
  pipe->Disable(DPipe::FOG);
  pipe->SetDepthFunc(GL_LEQUAL);
  pipe->Disable(DPipe::BLEND);
  DGL::Get().BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  pipe->Disable(DPipe::DEPTH_TEST);
  if (flags & FLAG_VELOCITY) StoreViewMatrices();
}

void WorldRenderer::RenderWarp() {
  // The warp follows its grid: made again a while after the last move.
  if (DDistorter* d = motionBlur->GetDistorter()) d->Update();
}

// Without the FBO method there is no target and nothing to resolve.
void WorldRenderer::ResolveTarget() {
  if (DFBOTexture* t = motionBlur->GetRenderTarget()) t->Resolve();
}

// Either pointer may be null when the caller has no use for that value.
bool WorldRenderer::UpdateAutoExposure(float* exposure, float* luminance) {
  autoExposure->Update();
  if (exposure) *exposure = autoExposure->GetExposure();
  if (luminance) *luminance = autoExposure->GetLuminance();
  return true;
}

void WorldRenderer::SetAutoExposure(float value) {
  autoExposure->SetExposure(value);
}

bool WorldRenderer::FinishFrame() {
  return motionBlur->FinishFrame();
}

// Paints the warp's points and the mask's help while they are being edited. The warp's Update runs
// before the early return, so pending changes of its grid are taken in even when nothing is
// edited.
void WorldRenderer::PaintEditTools(DEdgeBlend* edgeBlend) {
  DDistorter* d = motionBlur->GetDistorter();
  DMasker* m = motionBlur->GetMasker();
  if (d) d->Update();
  const bool warpEditing = d && d->IsEditing(), maskEditing = m && m->IsEditing();
  if (!warpEditing && !maskEditing) return;
  // 2-D tools over the finished frame, with the window's frame buffer.
  if (QGLContext* ctx = QGLContext::GetCurrent()) ctx->BindFramebuffer(nullptr);
  DGPUShaderManager* shaders = marlPeekGPUShaderManager();
  // A bound program would take the place of the fixed-function state that the tools set.
  if (shaders) shaders->UnbindAll();
  // The tools set their own 2-D state; the pipe's record of the state stays
  // true because everything is given back afterwards.
  const DGL& gl = DGL::Get();
  gl.PushAttrib(GL_ALL_ATTRIB_BITS);
  gl.MatrixMode(GL_PROJECTION);
  gl.PushMatrix();
  gl.MatrixMode(GL_MODELVIEW);
  gl.PushMatrix();
  if (warpEditing) {
    d->SetEdgeBlend(edgeBlend);
    d->PaintOverlay();
    d->PaintPoints();
  }
  if (maskEditing) m->PaintHelp();
  gl.MatrixMode(GL_PROJECTION);
  gl.PopMatrix();
  gl.MatrixMode(GL_MODELVIEW);
  gl.PopMatrix();
  gl.PopAttrib();
  // The mode was switched above without the pipe, so OpenGL is set to the one the pipe has on
  // record.
  gl.MatrixMode(pipe->GetMatrixMode());
}

// The warp goes first: while it is being edited the mask gets no events, not even those the warp
// has no use for. False means that no tool handled the event.
bool WorldRenderer::ProcessEditEvent(const QEvent* event) {
  DDistorter* d = motionBlur->GetDistorter();
  if (d && d->IsEditing()) return d->ProcessEvent(event);
  DMasker* m = motionBlur->GetMasker();
  if (m && m->IsEditing()) return m->ProcessEvent(event);
  return false;
}

void WorldRenderer::SetInitState() {
  if (!pipe) {
    qwarn("WorldRenderer:SetInitState(); no pipe yet");
    return;
  }
  pipe->Disable(DPipe::LIGHTING);
}

// An index out of range gives null rather than an error. The cube maps stay the renderer's.
DCubeMap* WorldRenderer::GetCubeMap(int i) const {
  return (i >= 0 && i < cubeMaps) ? cubeMap[i] : nullptr;
}

void WorldRenderer::RenderObjects() {
  qfatal("WorldRenderer:RenderObjects(DRenderObjectInfo,count) is obsolete");
}

void WorldRenderer::SortQuake3() {
  qerr("WorldRenderer:SortQuake3() still has buggy camFrom");
}

// --- The block loop -----------------------------------------------------------------

void WorldRenderer::RenderBlocks(WorldRenderBlock* blocks, int count) {
  // Each turn of the outer loop sets up one shader, and the inner loop draws the run of
  // neighbouring blocks that share it. On the way out textures, programs, buffers and the texture
  // matrix are reset, so the next pass starts from a known state.
  if (!pipe) {
    qwarn("WorldRenderer:RenderBlocks(); no pipe yet");
    return;
  }
  const DGL& gl = DGL::Get();
  pipe->SetMatrixMode(GL_MODELVIEW);
  // The view alone, read before any model matrix is multiplied in. SetupLayerTexture turns
  // reflection vectors with it.
  ReadMatrix(GL_MODELVIEW_MATRIX, loopView.m);
  WorldShadowMapper* mapper = scene ? scene->GetShadowMapper() : nullptr;
  (void)mapper;
  colourWhite = false;
  // While this is on, a buffer stays bound until another is needed, and the Bind methods skip a
  // repeated bind.
  keepBuffers = true;
  // Buffers count as unbound on entry. The loop keeps this true for its next call by releasing
  // them before it returns.
  boundArray = boundIndex = 0;
  arraysInBuffers = arraysKept = false;
  baseVertex = 0;
  for (int i = 0; i < count; i++) {
    WorldRenderBlock* b = &blocks[i];
    DShader* shader = b->shader;
    if (!shader) continue;
    // Set again only by PaintMultiTexture, so a run never inherits the layers of the shader before
    // it.
    preparedShader = nullptr;
    pipe->SetMatrixMode(GL_TEXTURE);
    const DShaderLayer& first = shader->layer[0];
    switch (passMode) {
      case PASS_DEPTH:
      case PASS_SHADOW_DEPTH:
        if ((shader->flags & DShader::SKY) || !first.WritesDepth()) continue;
        if (passMode == PASS_SHADOW_DEPTH && !(shader->flags & DShader::CAST_SHADOW)) continue;
        if (!IsOpaque(first)) i = count;  // the blended blocks follow: the loop ends
        break;
      case PASS_LIGHTS:
        if ((shader->flags & DShader::SKY) || b->model) continue;
        // Only a block with a node has a bounding box to test, so one without is drawn for each
        // light.
        if (currentLight && b->node) {
          WorldLightSource* src = dynamic_cast<WorldLightSource*>(currentLight->node);
          if (src && src->IsOutside(b->node->GetBoundingBox())) continue;
        }
        break;
      default:
        break;
    }
    // Leaves before the model matrix is pushed, so the matrix stack stays balanced.
    if (i >= count) break;
    if (b->model) {
      pipe->SetMatrixMode(GL_MODELVIEW);
      gl.PushMatrix();
      gl.MultMatrixf(b->model->m);
      // The product is kept in the scene, where SetGPUParameters picks it up for blocks with a
      // model matrix.
      if (scene) scene->GetModelViewProjection().Product(scene->GetViewProjection(), *b->model);
    }
    pipe->SetMatrixMode(GL_TEXTURE);
    unitsInUse = 0;
    if (passMode == PASS_VELOCITY) {
      SetupShaderState(shader, b);
      // RenderVelocity has bound the programs already; only the parameters change from block to
      // block.
      if (DGPUShader* v = ProgramOf(velocityVertex)) {
        v->SetFloat(DGPUShader::P_SCALE, (shader->flags & DShader::MOTION_BLUR) ? 1.0f : 0.0f);
        DMatrix4 prev;
        prev.Product(previousProjection, previousView);
        prev.Multiply(b->previousModel ? *b->previousModel : identity);
        v->SetMatrix(DGPUShader::P_PREVMODELVIEWPROJ, prev.m);
        if (scene) v->SetMatrix(DGPUShader::P_MODELVIEWPROJ, scene->GetViewProjection().m);
        v->SetMatrix(DGPUShader::P_MODELMATRIX, b->model ? b->model->m : identity.m);
      }
    } else if (flags & FLAG_FULL_SHADERS) {
      SetupShaderState(shader, b);
    }
    for (;;) {
      // Static pieces packed into shared buffers: the next block of a run
      // keeps the arrays of the last and only moves its base vertex.
      const bool keep = SharesArrays(b);
      // Gathered draws use the arrays as they stand when they are flushed, so they must go out
      // before the arrays change.
      if (!keep) FlushDraws();
      SetGeometry(b->node, b->draw);
      if (DrawsFromBase(b)) {
        // The arrays point at the start of the buffers; the piece's own
        // first vertex is the draw's base vertex.
        baseVertex = int32_t(geometry.vboFirstVertex);
        geometry.vboFirstVertex = 0;
      }
      if (!keep) SetVertexArrays(shader);
      // Tells PaintMultiTexture to leave the arrays alone and DrawElements to gather the draw. It
      // holds for this piece only and is cleared after the painting.
      arraysKept = keep;
      if (b->node && b->node->HasFlags(WorldNode::FLAG_SELF_PAINT)) {
        // The node sets what it likes: nothing is known afterwards.
        preparedShader = nullptr;
        colourWhite = false;
        // Unbinds the buffers, so plain pointers given by the node aren't read as buffer offsets.
        // With preparedShader at null the next block can't share arrays that the node may have
        // changed.
        ReleaseBuffers();
        b->node->Paint(this);
        preparedShader = nullptr;
        colourWhite = false;
        // The record still says that no buffer is bound, so a node that binds one without
        // BindArrayBuffer or BindIndexBuffer must unbind it itself.
        keepBuffers = true;
      } else if (passMode == PASS_COLOR && (flags & FLAG_FULL_SHADERS)) {
        if (flags & FLAG_PAINT_TRIANGLES) {
          if (flags & FLAG_SINGLE_PASS) {
            PaintSinglePass(shader);
          } else {
            PaintMultiTexture(b);
          }
        }
      } else {
        // Depth, shadow, light and velocity passes need only the first layer; so does colour
        // without FLAG_FULL_SHADERS.
        PaintFirstLayer(b);
      }
      arraysKept = false;
      baseVertex = 0;
      // Only the colour pass draws in runs. In the others each block goes through the outer loop's
      // tests and set-up.
      if (passMode != PASS_COLOR) break;
      // A run of blocks with one shader and no model matrices shares the
      // shader state.
      if (i + 1 < count && blocks[i + 1].shader == shader && !b->model && !blocks[i + 1].model) {
        // Moving i on here keeps the outer loop from drawing the block twice. The block gets its
        // own geometry but skips SetupShaderState.
        b = &blocks[++i];
        continue;
      }
      // The helper drawings below set arrays and switches of their own, so the gathered pieces
      // must be drawn first.
      FlushDraws();
      if (flags & FLAG_PAINT_WIREFRAME) PaintWireframe();
      if ((flags & FLAG_PAINT_NORMALS) && geometry.normal) PaintVectors(geometry.normal, 3);
      if ((flags & FLAG_PAINT_TANGENTS) && geometry.tangent) PaintVectors(geometry.tangent, 4);
      break;
    }
    // b may have moved along a run, but runs hold no blocks with a model matrix, so this test
    // matches the push above.
    if (b->model) {
      pipe->SetMatrixMode(GL_MODELVIEW);
      gl.PopMatrix();
    }
  }
  FlushDraws();
  preparedShader = nullptr;
  colourWhite = false;
  ReleaseBuffers();
  if (DGPUShaderManager* m = marlPeekGPUShaderManager()) m->UnbindAll();
  DisableTextureUnits();
  pipe->SetMatrixMode(GL_TEXTURE);
  // Clears the scale or rotation that a layer left in the texture matrix of unit 0.
  gl.LoadIdentity();
  pipe->SetMatrixMode(GL_MODELVIEW);
  pipe->Enable(DPipe::DEPTH_WRITE);
  pipe->Disable(DPipe::ALPHA_TEST);
  pipe->Disable(DPipe::ALPHA_TO_COVERAGE);
  pipe->SetAlphaFunc(GL_ALWAYS, 0);
}

// Sets culling, fog, polygon offset and programs for a shader in the current pass. The depth
// passes draw both faces. The light pass hands over to the light source and returns early, so its
// fog stays off as RenderLights left it, and no program of the shader is bound.
void WorldRenderer::SetupShaderState(DShader* shader, const WorldRenderBlock* block) {
  if (!shader || !pipe) return;
  if (passMode == PASS_DEPTH || passMode == PASS_SHADOW_DEPTH) {
    pipe->Disable(DPipe::CULL_FACE);
  } else if (shader->flags & DShader::CULL_BACK) {
    pipe->Enable(DPipe::CULL_FACE);
    pipe->SetCullFace(GL_BACK);
  } else if (shader->flags & DShader::CULL_FRONT) {
    pipe->Enable(DPipe::CULL_FACE);
    pipe->SetCullFace(GL_FRONT);
  } else {
    pipe->Disable(DPipe::CULL_FACE);
  }
  if (passMode == PASS_LIGHTS) {
    if (currentLight)
      if (WorldLightSource* src = dynamic_cast<WorldLightSource*>(currentLight->node))
        src->SetBlockParameters(this, block ? block->model : nullptr, shader);
    return;
  }
  // A shader with a vertex program gets the fog as parameters from SetGPUParameters instead, and
  // velocities must not be mixed with a fog colour.
  if (shader->vertexShader || passMode == PASS_VELOCITY) {
    pipe->Disable(DPipe::FOG);
  } else if (shader->flags & DShader::FOG) {
    pipe->Enable(DPipe::FOG);
  } else {
    pipe->Disable(DPipe::FOG);
  }
  if (passMode != PASS_VELOCITY && (shader->flags & kShaderPolygonOffset)) {
    pipe->Enable(DPipe::POLYGON_OFFSET_FILL);
  } else {
    pipe->Disable(DPipe::POLYGON_OFFSET_FILL);
  }
  DGPUShaderManager* m = marlPeekGPUShaderManager();
  if (passMode == PASS_COLOR) {
    if (shader->vertexShader && m) {
      // The set must match the parameters that follow: each bound stage is given its own, as the
      // programs don't share them.
      m->BindSet(shader->vertexShader, shader->fragmentShader, shader->geometryShader);
      SetGPUParameters(shader, ProgramOf(shader->vertexShader), block);
      if (shader->fragmentShader) SetGPUParameters(shader, ProgramOf(shader->fragmentShader), block);
      if (shader->geometryShader) SetGPUParameters(shader, ProgramOf(shader->geometryShader), block);
    } else if (m) {
      m->UnbindAll();
    }
  } else if (passMode == PASS_DEPTH || passMode == PASS_SHADOW_DEPTH) {
    if (!m) return;
    if (shader->vertexShader) {
      // The shader's own vertex program is kept, so that depth lands where the colour pass draws;
      // the colour work is left to the empty fragment program.
      m->BindSet(shader->vertexShader, emptyFragment, 0);
      SetGPUParameters(shader, ProgramOf(shader->vertexShader), block);
    } else if (emptyFragment) {
      m->BindSet(0, emptyFragment, 0);
    } else {
      m->UnbindAll();
    }
  }
}

// Skips a bind that is already in force. The record counts only while keepBuffers is on; otherwise
// each call binds. A bind made past this method would leave the record wrong.
void WorldRenderer::BindArrayBuffer(uint32_t name) {
  if (keepBuffers && name == boundArray) return;
  DGL::Get().BindBufferARB(GL_ARRAY_BUFFER_ARB, name);
  boundArray = name;
}

// Works as BindArrayBuffer does. DrawElements also compares boundIndex to see whether gathered
// draws must go out first.
void WorldRenderer::BindIndexBuffer(uint32_t name) {
  if (keepBuffers && name == boundIndex) return;
  DGL::Get().BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, name);
  boundIndex = name;
}

// Ends the keeping of buffers with none bound, as code that passes plain pointers needs. A second
// call does nothing.
void WorldRenderer::ReleaseBuffers() {
  if (!keepBuffers) return;
  BindArrayBuffer(0);
  BindIndexBuffer(0);
  keepBuffers = false;
}

namespace {
// Every array of the piece (and its indices) lies in a buffer object.
bool AllInBuffers(const WorldDrawRecord& d) {
  // A piece without some array has a null pointer for it, and then a missing buffer doesn't count
  // against the piece.
  return d.vboVertex && d.vboIndex && (d.vboNormal || !d.normal) && (d.vboTexCoord || !d.texCoord) &&
         (d.vboColor || !d.color) && (d.vboTangent || !d.tangent);
}
}  // namespace

// Tells whether a piece can be drawn with the arrays at the start of its buffers and a base
// vertex. The base moves every array, so one in client memory, such as skin weights, would be read
// at the wrong place. ArrayElement and adjacency draws in DrawElements pass no base vertex and are
// ruled out too.
bool WorldRenderer::DrawsFromBase(const WorldRenderBlock* block) const {
  if (!baseVertexDraws || !block->draw || block->skin || (flags & FLAG_ARRAY_ELEMENTS)) return false;
  if (block->node && block->node->HasFlags(WorldNode::FLAG_SELF_PAINT)) return false;
  const WorldDrawRecord& d = *block->draw;
  return d.mode != WorldDrawRecord::MODE_TRIANGLES_ADJACENCY && AllInBuffers(d);
}

// Tells whether the arrays of the last piece can serve this one as they are. The shader must still
// be prepared, and each buffer must be the same, absent ones included. The first vertex in the
// arrays record must be 0: pointers set to a piece's own first vertex would be added to the base.
bool WorldRenderer::SharesArrays(const WorldRenderBlock* block) const {
  if (!arraysInBuffers || !keepBuffers || block->shader != preparedShader || !DrawsFromBase(block))
    return false;
  const WorldDrawRecord& d = *block->draw;
  return arrays.vboFirstVertex == 0 && d.vboVertex == arrays.vboVertex && d.vboNormal == arrays.vboNormal &&
         d.vboTexCoord == arrays.vboTexCoord && d.vboColor == arrays.vboColor &&
         d.vboTangent == arrays.vboTangent;
}

// Works on a copy, since RenderBlocks changes vboFirstVertex and the scene's record must stay as
// it is. A null record gives an empty one, so nothing of the previous piece is drawn again.
void WorldRenderer::SetGeometry(WorldNode* node, const WorldDrawRecord* draw) {
  currentNode = node;
  if (draw) {
    geometry = *draw;
  } else {
    geometry = WorldDrawRecord();
  }
}

// Points positions, normals and tangents at the current geometry and notes it in arrays for
// SharesArrays. OpenGL reads a pointer as an offset while a buffer is bound, so the right buffer
// is bound before each pointer call, and buffer 0 before a plain pointer.
void WorldRenderer::SetVertexArrays(DShader* shader) {
  const DGL& gl = DGL::Get();
  arrays = geometry;
  arraysInBuffers = AllInBuffers(geometry);
  if (geometry.vboVertex) {
    BindArrayBuffer(geometry.vboVertex);
    gl.VertexPointer(3, GL_FLOAT, 0, At(geometry.vboFirstVertex, 12));
    if (!keepBuffers) BindArrayBuffer(0);
  } else {
    if (keepBuffers) BindArrayBuffer(0);
    gl.VertexPointer(3, GL_FLOAT, 0, geometry.vertex);
  }
  pipe->EnableArray(DPipe::ARRAY_VERTEX);
  // These passes need no normals, so only positions are set here; texture coordinates follow with
  // the layer.
  if (passMode == PASS_LIGHTS || passMode == PASS_VELOCITY || !(flags & FLAG_FULL_SHADERS)) {
    pipe->DisableArray(DPipe::ARRAY_NORMAL);
    if (passMode == PASS_LIGHTS || passMode == PASS_VELOCITY) pipe->DisableArray(DPipe::ARRAY_TANGENT);
    return;
  }
  if (geometry.vboNormal) {
    BindArrayBuffer(geometry.vboNormal);
    gl.NormalPointer(GL_FLOAT, 0, At(geometry.vboFirstVertex, 12));
    if (!keepBuffers) BindArrayBuffer(0);
    pipe->EnableArray(DPipe::ARRAY_NORMAL);
  } else if (geometry.normal) {
    if (keepBuffers) BindArrayBuffer(0);
    gl.NormalPointer(GL_FLOAT, 0, geometry.normal);
    pipe->EnableArray(DPipe::ARRAY_NORMAL);
  } else {
    pipe->DisableArray(DPipe::ARRAY_NORMAL);
  }
  // Tangents cost an array, so they are set only for shaders that ask for them and pieces that
  // have them. They have four floats, hence 16 bytes a vertex.
  if (shader && (shader->flags & DShader::TANGENTS) && (geometry.vboTangent || geometry.tangent)) {
    if (geometry.vboTangent) {
      BindArrayBuffer(geometry.vboTangent);
      gl.VertexAttribPointerARB(DPipe::TANGENT_ATTRIB, 4, GL_FLOAT, GL_FALSE, 0,
                                At(geometry.vboFirstVertex, 16));
      if (!keepBuffers) BindArrayBuffer(0);
    } else {
      if (keepBuffers) BindArrayBuffer(0);
      gl.VertexAttribPointerARB(DPipe::TANGENT_ATTRIB, 4, GL_FLOAT, GL_FALSE, 0, geometry.tangent);
    }
    pipe->EnableArray(DPipe::ARRAY_TANGENT);
  } else {
    pipe->DisableArray(DPipe::ARRAY_TANGENT);
  }
}

// Works on the active texture unit, so it is called once for each unit in use. Colours belong to
// no unit and are simply set again.
void WorldRenderer::SetColorAndTexCoordArrays(DShader* /*shader*/) {
  const DGL& gl = DGL::Get();
  if (geometry.vboColor || geometry.color) {
    if (geometry.vboColor) {
      BindArrayBuffer(geometry.vboColor);
      gl.ColorPointer(3, GL_FLOAT, 0, At(geometry.vboFirstVertex, 12));
      if (!keepBuffers) BindArrayBuffer(0);
    } else {
      if (keepBuffers) BindArrayBuffer(0);
      gl.ColorPointer(3, GL_FLOAT, 0, geometry.color);
    }
    pipe->EnableArray(DPipe::ARRAY_COLOR);
    colourWhite = false;  // drawing from a colour array leaves the current colour undefined
  } else {
    // Without vertex colours the model is white: fixed-function lighting and
    // the programs (which light gl_Color) both read the current colour, which
    // the last colour array or the 2-D drawing may have left at anything.
    pipe->DisableArray(DPipe::ARRAY_COLOR);
    if (!colourWhite) gl.Color4f(1, 1, 1, 1);
    colourWhite = true;
  }
  DPipe::TexUnit& u = pipe->GetCurrentTexUnit();
  if (geometry.vboTexCoord) {
    BindArrayBuffer(geometry.vboTexCoord);
    gl.TexCoordPointer(2, GL_FLOAT, 0, At(geometry.vboFirstVertex, 8));
    if (!keepBuffers) BindArrayBuffer(0);
    u.EnableArray();
  } else if (geometry.texCoord) {
    if (keepBuffers) BindArrayBuffer(0);
    gl.TexCoordPointer(2, GL_FLOAT, 0, geometry.texCoord);
    u.EnableArray();
  } else {
    u.DisableArray();
  }
}

// Gives a vertex program the bone weights and indices as texture coordinates of units 6 and 7.
// Blocks without a skin or a vertex program are left alone. It must come after the loops that
// switch off unused units, or they would switch these arrays off again.
void WorldRenderer::SetSkinArrays(const WorldRenderBlock* block) {
  if (!block || !block->skin || !block->shader || !block->shader->vertexShader) return;
  const DGL& gl = DGL::Get();
  // The arrays now include client memory, so the next piece may not share them.
  arraysInBuffers = false;
  const int keep = pipe->GetActiveTexture();
  if (keepBuffers) BindArrayBuffer(0);
  gl.ClientActiveTextureARB(GL_TEXTURE0_ARB + 6);
  gl.TexCoordPointer(4, GL_FLOAT, 0, block->skin->weights);
  gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
  gl.ClientActiveTextureARB(GL_TEXTURE0_ARB + 7);
  gl.TexCoordPointer(4, GL_FLOAT, 0, block->skin->indices);
  gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
  // Back to the unit that the pipe holds as active, since the calls above went past it.
  gl.ClientActiveTextureARB(GL_TEXTURE0_ARB + keep);
  // The cache knows units 6 and 7 have arrays on, so DisableTextureUnits
  // switches them off again.
  pipe->GetTexUnit(6).state |= DPipe::TexUnit::COORD_ARRAY;
  pipe->GetTexUnit(7).state |= DPipe::TexUnit::COORD_ARRAY;
}

// Sets blending, tests, depth and material for a layer on the active unit. LAYER_NEW_PASS says
// that the layer can't join those already set up in this round, because they share one state for
// all. With unitsInUse at 0 it is never returned, which is what lets PaintMultiTexture's loop
// always move on.
int WorldRenderer::SetupLayer(DShaderLayer* l, DShader* shader) {
  const DGL& gl = DGL::Get();
  if (unitsInUse > 0 && (l->flags & DShaderLayer::NO_MULTITEXTURE)) return LAYER_NEW_PASS;
  // Blending.
  if (passMode == PASS_COLOR) {
    if (l->flags & DShaderLayer::BLEND) {
      // Fixed-function units can't blend a layer with the frame on its own, so it needs its own
      // pass. A fragment program reads all the textures itself, so there the layer may join.
      if (unitsInUse > 0 && !shader->fragmentShader) return LAYER_NEW_PASS;
      gl.BlendFunc(l->blendSrc, l->blendDst);
      pipe->Enable(DPipe::BLEND);
    } else {
      pipe->Disable(DPipe::BLEND);
    }
  } else if (passMode == PASS_LIGHTS) {
    pipe->Enable(DPipe::BLEND);
  } else {
    pipe->Disable(DPipe::BLEND);
  }
  // Alpha to coverage.
  if (((flags & FLAG_ATI) && (passMode == PASS_DEPTH || passMode == PASS_SHADOW_DEPTH)) ||
      !(l->flags & DShaderLayer::ALPHA_TO_COVERAGE)) {
    pipe->Disable(DPipe::ALPHA_TO_COVERAGE);
  } else {
    pipe->Enable(DPipe::ALPHA_TO_COVERAGE);
  }
  // Alpha test.
  if (passMode == PASS_LIGHTS || passMode == PASS_VELOCITY || l->alphaFunc == GL_ALWAYS) {
    pipe->Disable(DPipe::ALPHA_TEST);
  } else {
    // There is one alpha test for the whole draw, so a layer with another function or reference
    // has to wait for the next round.
    if (unitsInUse > 0 && (pipe->GetAlphaFunc() != l->alphaFunc || pipe->GetAlphaRef() != l->alphaRef))
      return LAYER_NEW_PASS;
    pipe->SetAlphaFunc(l->alphaFunc, l->alphaRef);
    pipe->Enable(DPipe::ALPHA_TEST);
  }
  // Depth.
  if (passMode != PASS_VELOCITY) {
    const bool depthOnly = passMode == PASS_DEPTH || passMode == PASS_SHADOW_DEPTH;
    // The depth passes use GL_LEQUAL whatever the layer says, so that the nearest surface is kept;
    // a layer's GL_EQUAL, for one, would write nothing into a cleared buffer.
    const unsigned func = depthOnly ? GL_LEQUAL : l->depthFunc;
    if (unitsInUse > 0 && pipe->GetDepthFunc() != func) return LAYER_NEW_PASS;
    pipe->SetDepthFunc(func);
    if (l->flags & DShaderLayer::NO_DEPTH_TEST) {
      // Depth testing is one switch for the draw, so a layer without it can't join layers that
      // have it.
      if (unitsInUse > 0 && pipe->IsEnabled(DPipe::DEPTH_TEST)) return LAYER_NEW_PASS;
      pipe->Disable(DPipe::DEPTH_TEST);
    } else {
      pipe->Enable(DPipe::DEPTH_TEST);
    }
    if (l->flags & DShaderLayer::DEPTH_WRITE) {
      pipe->Enable(DPipe::DEPTH_WRITE);
    } else {
      pipe->Disable(DPipe::DEPTH_WRITE);
    }
  }
  // Fixed-function material.
  if (!shader->vertexShader) {
    if (unitsInUse > 0 && pipe->GetShininess() != l->shininess) return LAYER_NEW_PASS;
    pipe->SetShininess(l->shininess);
    pipe->SetAmbient(l->ambient);
    pipe->SetDiffuse(l->diffuse);
    pipe->SetSpecular(l->specular);
    pipe->SetEmission(l->emission);
    // The texture matrix belongs to the active unit. It starts from the identity, so a scale from
    // the layer before isn't multiplied in again.
    pipe->SetMatrixMode(GL_TEXTURE);
    gl.LoadIdentity();
    if (l->texScale[0] != 1 || l->texScale[1] != 1 || l->texScale[2] != 1 || l->texScale[3] != 1)
      gl.Scalef(l->texScale[0], l->texScale[1], l->texScale[2]);
    DPipe::TexUnit& u = pipe->GetCurrentTexUnit();
    static const GLenum kCoord[4] = {GL_S, GL_T, GL_R, GL_Q};
    for (int c = 0; c < 4; c++) {
      const uint32_t mode = l->texGen[c];
      if (mode == 0) {
        u.Disable(c);
      } else if (mode == GL_EYE_LINEAR || mode == GL_OBJECT_LINEAR || mode == GL_SPHERE_MAP ||
                 mode == GL_NORMAL_MAP_ARB || mode == GL_REFLECTION_MAP_ARB) {
        gl.TexGeni(kCoord[c], GL_TEXTURE_GEN_MODE, GLint(mode));
        u.Enable(c);
      } else {
        qwarn("WorldRenderer:SetupLayer(); texGen[%d]=%d unknown", c, int(mode));
      }
    }
  }
  pipe->GetCurrentTexUnit().Enable2D();
  pipe->SetTexEnvMode(l->texEnv);
  return LAYER_OK;
}

// Selects the layer's texture on the active unit. Without one it returns LAYER_NO_TEXTURE, and the
// callers then neither count a unit nor draw the layer by itself.
int WorldRenderer::SetupLayerTexture(DShaderLayer* l) {
  if (!l->texture) return LAYER_NO_TEXTURE;
  l->texture->Select();
  DPipe::TexUnit& u = pipe->GetCurrentTexUnit();
  if (l->texture->GetKindName()[0] == 'c') {
    u.EnableCubeMap();
    // Reflection vectors back to world space: the transpose of the view's
    // rotation.
    DMatrix4 r = loopView;
    // The translation must go before transposing, which would otherwise move it to the bottom row,
    // where it would change the fourth coordinate.
    r.m[12] = r.m[13] = r.m[14] = 0;
    r.Transpose();
    pipe->SetMatrixMode(GL_TEXTURE);
    DGL::Get().MultMatrixf(r.m);
  } else {
    u.DisableCubeMap();
    // Wrap and detail settings belong to the texture in OpenGL, and layers may share one, so they
    // are set again each time a layer uses it.
    l->texture->SetWrap(l->wrap[0], l->wrap[1], l->wrap[2], GL_REPEAT);
    if (!(flags & FLAG_ATI)) l->texture->SetLOD(l->minLOD, l->maxLOD, l->lodBias);
  }
  return LAYER_OK;
}

// Paints a block with as many layers in each draw as the units and the layers' states allow. With
// 2 units and 3 textured layers that fit together, the first round draws layers 0 and 1 and the
// second draws layer 2 over them. A shader that fits in one round is remembered, so the rest of
// the run skips the layer set-up.
void WorldRenderer::PaintMultiTexture(const WorldRenderBlock* block) {
  DShader* shader = block->shader;
  const DGL& gl = DGL::Get();
  // Arrays in buffer objects are on the server already: locking them gains
  // nothing.
  const bool lock = !geometry.vboVertex;
  if (shader == preparedShader) {
    // The run's previous block left this shader's layers set up in one pass:
    // only this block's arrays change (unless they are kept).
    if (!arraysKept) {
      for (int u = 0; u < unitsInUse; u++) {
        pipe->SetActiveTexture(u);
        SetColorAndTexCoordArrays(shader);
      }
      pipe->SetActiveTexture(0);
    }
    // The lock covers the piece's vertices from 0 and must be released after the draw, before the
    // arrays change for the next piece.
    if (lock) gl.LockArraysEXT(0, geometry.vertices);
    SetSkinArrays(block);
    if (passMode == PASS_COLOR && scene && scene->GetShadowMapper()) scene->GetShadowMapper()->BindTextures();
    DrawElements();
    if (lock) gl.UnlockArraysEXT();
    return;
  }
  preparedShader = nullptr;
  // Colours are off until a layer turns them on, so none from the block before are used.
  pipe->DisableArray(DPipe::ARRAY_COLOR);
  if (lock) gl.LockArraysEXT(0, geometry.vertices);
  int layers = shader->layers;
  // Only the first layer decides what a block writes to the depth buffer.
  if ((passMode == PASS_DEPTH || passMode == PASS_SHADOW_DEPTH) && layers > 1) layers = 1;
  if (layers > DShader::MAX_LAYERS) layers = DShader::MAX_LAYERS;
  const int units = pipe->GetTexUnitCount() > 0 ? pipe->GetTexUnitCount() : 1;
  int li = 0, rounds = 0, passes = 0;
  while (li < layers && li < layerLimit) {
    rounds++;
    unitsInUse = 0;
    while (li < layers && unitsInUse < units) {
      pipe->SetActiveTexture(unitsInUse);
      DShaderLayer* l = &shader->layer[li];
      // The layer isn't counted yet, so the next round begins with it.
      if (SetupLayer(l, shader) == LAYER_NEW_PASS) break;
      pipe->GetCurrentTexUnit().Enable2D();
      if (SetupLayerTexture(l) == LAYER_OK) {
        SetColorAndTexCoordArrays(shader);
        unitsInUse++;
      }
      // A layer without a texture is passed over without taking a unit, and the next layer uses
      // the same one.
      li++;
    }
    if (unitsInUse == 0) {
      // Only layers without textures were left.
      continue;
    }
    // Switches off units that an earlier round or shader used and this one doesn't, among them a
    // unit that was enabled for a layer without a texture. Left on, they would add their texture
    // to this draw.
    for (int u = unitsInUse; u < pipe->GetTexUnitCount(); u++) {
      DPipe::TexUnit& t = pipe->GetTexUnit(u);
      if (!t.Has(DPipe::TexUnit::TEX_2D)) continue;
      pipe->SetActiveTexture(u);
      t.Disable2D();
      t.DisableCubeMap();
      t.DisableArray();
    }
    pipe->SetActiveTexture(0);
    SetSkinArrays(block);
    if (passMode == PASS_COLOR && scene && scene->GetShadowMapper()) scene->GetShadowMapper()->BindTextures();
    DrawElements();
    passes++;
  }
  if (lock) gl.UnlockArraysEXT();
  // One pass leaves every layer's state in place for the next block of the
  // run (RenderBlocks clears this between runs).
  if (rounds == 1 && passes == 1 && li >= layers) preparedShader = shader;
}

// Draws the piece once for each textured layer, all on unit 0. unitsInUse stays 0, so SetupLayer
// never asks for a new pass and each layer is free to set its own state.
void WorldRenderer::PaintSinglePass(DShader* shader) {
  const DGL& gl = DGL::Get();
  unitsInUse = 0;
  pipe->DisableArray(DPipe::ARRAY_COLOR);
  for (int u = 0; u < pipe->GetTexUnitCount(); u++) {
    pipe->SetActiveTexture(u);
    pipe->GetCurrentTexUnit().DisableArray();
  }
  pipe->SetActiveTexture(0);
  const bool lock = !geometry.vboVertex;  // see PaintMultiTexture
  if (lock) gl.LockArraysEXT(0, geometry.vertices);
  int layers = shader->layers > DShader::MAX_LAYERS ? int(DShader::MAX_LAYERS) : shader->layers;
  for (int li = 0; li < layers; li++) {
    DShaderLayer* l = &shader->layer[li];
    if (SetupLayer(l, shader) == LAYER_OK && SetupLayerTexture(l) == LAYER_OK) {
      SetColorAndTexCoordArrays(shader);
      DrawElements();
    }
  }
  if (lock) gl.UnlockArraysEXT();
}

// Paints the first layer only, for the passes that need no more. The layer's texture is still set
// up, as the alpha test needs it. A first layer without a texture draws nothing here.
void WorldRenderer::PaintFirstLayer(const WorldRenderBlock* block) {
  DShader* shader = block->shader;
  const DGL& gl = DGL::Get();
  unitsInUse = 0;
  pipe->DisableArray(DPipe::ARRAY_COLOR);
  for (int u = 0; u < pipe->GetTexUnitCount(); u++) {
    pipe->SetActiveTexture(u);
    pipe->GetCurrentTexUnit().DisableArray();
  }
  pipe->SetActiveTexture(0);
  // Comes after the loop above, which would switch the arrays of units 6 and 7 off again.
  if (passMode == PASS_SHADOW_DEPTH) SetSkinArrays(block);
  if (shader->layers < 1) return;
  const bool lock = !geometry.vboVertex;  // see PaintMultiTexture
  if (lock) gl.LockArraysEXT(0, geometry.vertices);
  DShaderLayer* l = &shader->layer[0];
  if (SetupLayer(l, shader) == LAYER_OK && SetupLayerTexture(l) == LAYER_OK) {
    SetColorAndTexCoordArrays(shader);
    DrawElements();
  }
  if (lock) gl.UnlockArraysEXT();
}

// Draws the current geometry in the way its indices allow: by single elements, gathered for
// FlushDraws, from an index buffer, or from client memory. Indices are 16 bits wide, and a count
// of 0 or less draws nothing.
void WorldRenderer::DrawElements() {
  const DGL& gl = DGL::Get();
  if (geometry.indices <= 0) return;
  if (flags & FLAG_ARRAY_ELEMENTS) {
    // This path reads the indices itself, so it needs the list in client memory even if a buffer
    // has it too.
    if (!geometry.index) return;
    gl.Begin(geometry.mode);
    for (int i = 0; i < geometry.indices; i++) gl.ArrayElement(geometry.index[i]);
    gl.End();
  } else if (geometry.vboIndex && arraysKept) {
    // Nothing has changed since the run's last draw but the base vertex
    // (and perhaps the index buffer): gathered into one call.
    if (!batch.count.empty() && (batch.mode != geometry.mode || boundIndex != geometry.vboIndex))
      FlushDraws();
    BindIndexBuffer(geometry.vboIndex);
    batch.mode = geometry.mode;
    batch.count.push_back(geometry.indices);
    batch.offset.push_back(At(geometry.vboIndexOffset, 1));
    batch.base.push_back(baseVertex);
  } else if (geometry.vboIndex) {
    // Keeps the order of drawing: pieces gathered earlier come before this one.
    FlushDraws();
    BindIndexBuffer(geometry.vboIndex);
    if (geometry.mode == WorldDrawRecord::MODE_TRIANGLES_ADJACENCY) {
      // The adjacency list is stored after the plain list.
      gl.DrawElements(geometry.mode, 2 * geometry.indices, GL_UNSIGNED_SHORT,
                      At(geometry.vboIndexOffset + 2 * uint32_t(geometry.indices), 1));
    } else if (baseVertex) {
      gl.DrawElementsBaseVertex(geometry.mode, geometry.indices, GL_UNSIGNED_SHORT,
                                At(geometry.vboIndexOffset, 1), baseVertex);
    } else {
      gl.DrawElements(geometry.mode, geometry.indices, GL_UNSIGNED_SHORT, At(geometry.vboIndexOffset, 1));
    }
    if (!keepBuffers) BindIndexBuffer(0);
  } else {
    if (!geometry.index) return;
    if (keepBuffers) BindIndexBuffer(0);
    gl.DrawElements(geometry.mode, geometry.indices, GL_UNSIGNED_SHORT, geometry.index);
  }
  // Counts pieces, not calls to OpenGL: each gathered piece adds one draw call although FlushDraws
  // sends them together.
  if (statistics) {
    statistics->indices += geometry.indices;
    statistics->drawCalls++;
  }
}

// Sends the gathered pieces in one call. It must run before arrays, index buffer, programs or
// other state change, because the pieces are drawn with what is in force now. An empty batch costs
// nothing, and clearing keeps the vectors' memory for the next run.
void WorldRenderer::FlushDraws() {
  if (batch.count.empty()) return;
  // The counts and base vertices are passed as OpenGL's own types, so their sizes must agree.
  static_assert(sizeof(int) == sizeof(GLsizei) && sizeof(int) == sizeof(GLint));
  DGL::Get().MultiDrawElementsBaseVertex(batch.mode, batch.count.data(), GL_UNSIGNED_SHORT,
                                         batch.offset.data(), GLsizei(batch.count.size()), batch.base.data());
  batch.count.clear();
  batch.offset.clear();
  batch.base.clear();
}

// Draws the current piece again as white lines from client memory, so a piece without client
// copies of vertices and indices is left out.
void WorldRenderer::PaintWireframe() {
  if (!geometry.index || !geometry.vertex) return;
  const DGL& gl = DGL::Get();
  gl.PushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
  pipe->GetCurrentTexUnit().Disable2D();
  if (DGPUShaderManager* m = marlPeekGPUShaderManager()) m->UnbindAll();
  pipe->Disable(DPipe::ALPHA_TEST);
  pipe->Disable(DPipe::BLEND);
  pipe->Disable(DPipe::FOG);
  pipe->Enable(DPipe::DEPTH_TEST);
  pipe->SetDepthFunc(GL_LEQUAL);
  pipe->DisableArray(DPipe::ARRAY_COLOR);
  gl.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  gl.Color4f(1, 1, 1, 1);
  // The position pointer no longer lies in a buffer, so the next piece must set its arrays again.
  arraysInBuffers = false;
  if (keepBuffers) BindArrayBuffer(0);
  if (keepBuffers) BindIndexBuffer(0);
  gl.VertexPointer(3, GL_FLOAT, 0, geometry.vertex);
  pipe->EnableArray(DPipe::ARRAY_VERTEX);
  gl.DrawElements(geometry.mode, geometry.indices, GL_UNSIGNED_SHORT, geometry.index);
  // The polygon mode isn't among the pushed attributes, so it is put back by hand.
  gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  gl.PopAttrib();
  // The attribute stack put the switches back behind the cache.
  pipe->Sync();
}

// Draws a line of length 1 from each vertex along its vector. stride counts floats: 3 for normals,
// 4 for tangents, whose fourth value is not used. Like the wireframe, it needs the vertices in
// client memory.
void WorldRenderer::PaintVectors(const float* vectors, int stride) {
  if (!geometry.vertex || !vectors) return;
  const DGL& gl = DGL::Get();
  DisableTextureUnits();
  gl.PushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
  if (DGPUShaderManager* m = marlPeekGPUShaderManager()) m->UnbindAll();
  pipe->Disable(DPipe::ALPHA_TEST);
  pipe->Disable(DPipe::BLEND);
  pipe->Disable(DPipe::FOG);
  pipe->Enable(DPipe::DEPTH_TEST);
  pipe->SetDepthFunc(GL_LEQUAL);
  gl.Color4f(1, 1, 1, 1);
  gl.Begin(GL_LINES);
  for (int i = 0; i < geometry.vertices; i++) {
    const float* p = geometry.vertex + 3 * i;
    const float* v = vectors + stride * i;
    DVector3 d(v[0], v[1], v[2]);
    d.Normalize();
    gl.Vertex3f(p[0], p[1], p[2]);
    gl.Vertex3f(p[0] + d.x, p[1] + d.y, p[2] + d.z);
  }
  gl.End();
  gl.PopAttrib();
  pipe->Sync();
}

// Sets a shader up for drawing outside the block loop. Blending, tests and material of the first
// layer stay in force, while textures and arrays are switched off on all units. With a vertex
// program its vertex and fragment stages are bound; a null shader unbinds all programs.
void WorldRenderer::ApplyShader(DShader* shader) {
  if (!pipe) return;
  if (shader && shader->layers > 0) {
    // With no unit in use, SetupLayer can't refuse the layer.
    unitsInUse = 0;
    SetupLayer(&shader->layer[0], shader);
    SetupLayerTexture(&shader->layer[0]);
  }
  pipe->Disable(DPipe::LIGHTING);
  for (int u = pipe->GetTexUnitCount() - 1; u >= 0; u--) {
    pipe->SetActiveTexture(u);
    DPipe::TexUnit& t = pipe->GetCurrentTexUnit();
    t.Disable2D();
    t.DisableCubeMap();
    t.DisableArray();
  }
  pipe->SetActiveTexture(0);
  pipe->DisableArray(DPipe::ARRAY_VERTEX);
  pipe->DisableArray(DPipe::ARRAY_NORMAL);
  pipe->DisableArray(DPipe::ARRAY_COLOR);
  pipe->DisableArray(DPipe::ARRAY_TANGENT);
  DGPUShaderManager* m = marlPeekGPUShaderManager();
  if (!m) return;
  if (shader && shader->vertexShader) {
    m->BindSet(shader->vertexShader, shader->fragmentShader, 0);
  } else {
    m->UnbindAll();
  }
}

// --- GPU program parameters -----------------------------------------------------------

void WorldRenderer::SetGPUParameters(DShader* shader, DGPUShader* p, const WorldRenderBlock* block) {
  // Fills one program's parameters for a block, and is called for each bound stage in turn. A null
  // program is passed over, so a failed load does no damage here. HasParam guards the values that
  // take work to compute or look up.
  if (!p || !shader) return;
  typedef DGPUShader G;
  WorldShaderParams* sp = scene ? scene->GetShaderParams() : nullptr;
  const bool hasModel = block && block->model;
  if (p->HasParam(G::P_MODELVIEWPROJ) && scene)
    p->SetMatrix(G::P_MODELVIEWPROJ,
                 hasModel ? scene->GetModelViewProjection().m : scene->GetViewProjection().m);
  float mv[16];
  ReadMatrix(GL_MODELVIEW_MATRIX, mv);
  p->SetMatrix(G::P_MODELVIEW, mv);
  p->SetFloat(G::P_DT, WorldFrameClock::GetStep());
  // Normals need the inverse transpose, as the plain matrix would tilt them under an uneven scale.
  if (p->HasParam(G::P_MODELVIEWIT)) {
    float it[16];
    InverseTranspose(mv, it);
    p->SetMatrix(G::P_MODELVIEWIT, it);
  }
  if (block && block->previousModel) p->SetMatrix(G::P_PREVMODELVIEWPROJ, block->previousModel->m);
  // A block without a model matrix has its vertices in world space already, so the identity stands
  // in.
  p->SetMatrix(G::P_MODELMATRIX, hasModel ? block->model->m : identity.m);
  if (hasModel && p->HasParam(G::P_MODELMATRIXINV)) {
    DMatrix4 inv;
    block->model->GetInverseOrthonormal(&inv);
    p->SetMatrix(G::P_MODELMATRIXINV, inv.m);
  }
  if (p->HasParam(G::P_BILLBOARDMATRIX)) {
    // The spec's angle: degrees over 57.3, i.e. close to the radians.
    float a = -std::atan2(mv[8], mv[10]) * 180.0f / std::numbers::pi_v<float> / 57.3f;
    DMatrix4 bb;
    bb.SetRotationY(a);
    p->SetMatrix(G::P_BILLBOARDMATRIX, bb.m);
  }
  if (scene) {
    const WorldFog& fog = scene->GetFog();
    p->SetVector3(G::P_FOGCOLOR, fog.color[0], fog.color[1], fog.color[2]);
    p->SetFloat(G::P_FOGDENSITY, fog.density);
  }
  p->SetFloat(G::P_FRESNELBIAS, shader->fresnelBias);
  p->SetFloat(G::P_FRESNELSCALE, shader->fresnelScale);
  p->SetFloat(G::P_FRESNELPOWER, shader->fresnelPower);
  if (sp) {
    const float* w = sp->word;
    p->SetFloat(G::P_EXTINCTIONFACTOR, w[WorldShaderParams::EXTINCTION] * 0.5f);
    // The same product goes to the full-screen filter in PresentTarget, so both see one exposure.
    p->SetFloat(G::P_EXPOSURE, w[WorldShaderParams::EXPOSURE] * w[WorldShaderParams::EXPOSURE_FACTOR]);
    p->SetFloat(G::P_ATMOSRAYLEIGH, w[WorldShaderParams::RAYLEIGH]);
    p->SetFloat(G::P_ATMOSMIE, w[WorldShaderParams::MIE]);
    p->SetFloat(G::P_SUNINTENSITY, w[WorldShaderParams::SUN_INTENSITY]);
    p->SetFloat(G::P_CLOUDS, w[WorldShaderParams::CLOUDS]);
    p->SetFloat(G::P_CLOUDHEIGHT, w[WorldShaderParams::CLOUD_HEIGHT]);
    p->SetVector2(G::P_CLOUDSPEED, w[WorldShaderParams::CLOUD_SPEED], w[WorldShaderParams::CLOUD_SPEED + 1]);
    p->SetFloat(G::P_NIGHT, w[WorldShaderParams::NIGHT]);
    p->SetFloat(G::P_SUNNY, w[WorldShaderParams::SUNNY]);
  }
  if (scene && scene->GetSun()) {
    const WorldSunRecord* sun = scene->GetSun();
    // Works on a copy, so the sun's record keeps the length of its direction.
    DVector3 d = sun->direction;
    d.NormalizeToUnit();
    p->SetVector3(G::P_LIGHTDIRECTION, d.x, d.y, d.z);
    p->SetVector3(G::P_LIGHTCOLOR, sun->diffuse.x, sun->diffuse.y, sun->diffuse.z);
    p->SetVector3(G::P_LIGHTAMBIENT, sun->ambient.x, sun->ambient.y, sun->ambient.z);
  }
  if (camera && p->HasParam(G::P_EYEPOSW)) {
    DVector3 eye;
    camera->GetFrom(&eye);
    p->SetVector3(G::P_EYEPOSW, eye.x, eye.y, eye.z);
  }
  // A frame time of 2500 reaches the program as 2.5.
  p->SetFloat(G::P_TIME, float(frameTime) * 0.001f);
  if (block && block->bones && block->bones->matrices && p->HasParam(G::P_BONEMATRIXARRAY))
    p->SetArray(G::P_BONEMATRIXARRAY, 0, 3 * block->bones->count, block->bones->matrices);
  WorldShadowMapper* mapper = scene ? scene->GetShadowMapper() : nullptr;
  WorldShadowProfile* prof = mapper ? mapper->GetCurrentProfile() : nullptr;
  if (prof && statistics) {
    if (G::Parameter* sm = p->GetParam(G::P_SMTEXMATARRAY)) {
      // The shadow matrices are the same for all blocks of a frame, so each program gets them
      // once: lastSet holds the frame they were sent in. The frame number comes from statistics,
      // and without those nothing is sent.
      if (sm->lastSet != statistics->frame) {
        float m[16 * WorldShadowProfile::MAX_SPLITS];
        for (int i = 0; i < WorldShadowProfile::MAX_SPLITS; i++)
          std::memcpy(m + 16 * i, prof->splitTextureMatrix[i].m, sizeof(float) * 16);
        p->SetArray(G::P_SMTEXMATARRAY, 0, WorldShadowProfile::MAX_SPLITS, m, statistics->frame);
      }
    }
  }
  // Three splits send 3.5 and no profile sends 0.5, so the value never equals a whole number in a
  // comparison.
  p->SetFloat(G::P_SMSPLITS, float(prof ? prof->splits : 0) + 0.5f);
  if (scene && p->HasParam(G::P_HEAT)) {
    int v = scene->FindVar("heat");
    if (v >= 0 && scene->GetVarType(v) == WorldScene::VAR_FLOAT)
      p->SetFloat(G::P_HEAT, scene->GetVarFloat(v));
  }
  // The material parameters come from the first layer alone, whatever the number of layers.
  const DShaderLayer& l = shader->layer[0];
  p->SetVector3(G::P_KA, l.ambient[0], l.ambient[1], l.ambient[2]);
  p->SetVector3(G::P_KD, l.diffuse[0], l.diffuse[1], l.diffuse[2]);
  p->SetVector3(G::P_KE, l.emission[0], l.emission[1], l.emission[2]);
  p->SetVector3(G::P_KS, l.specular[0], l.specular[1], l.specular[2]);
  p->SetFloat(G::P_KR, l.reflect);
  // A shininess below 1 is sent as 1.
  p->SetFloat(G::P_SHININESS, l.shininess < 1 ? 1.0f : float(l.shininess));
  p->SetFloat(G::P_SCALE, shader->scale);
  if (block && block->node) {
    const DBox& box = block->node->GetBoundingBox();
    // For a box from 2 to 10 on an axis the centre is 6 and the size 8.
    p->SetVector3(G::P_CENTER, (box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                  (box.min.z + box.max.z) * 0.5f);
    p->SetVector3(G::P_SIZE, box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z);
  }
}

// --- Bloom ------------------------------------------------------------------------------

void WorldRenderer::BloomSetup() {
  // Loads the bloom programs and makes the chain of targets. A width of 512 gives 512 for target
  // 0, 512 again for target 1, then 256, 128 and so on as far as BLOOM_LEVELS goes. It is all or
  // nothing: if one target fails, all are deleted and the flag is cleared, so the set-up isn't
  // tried again with each frame.
  DGPUShaderManager* m = marlGetGPUShaderManager();
  std::string base(fullscreenFolder.cstr());
  if (!bloomVertex) bloomVertex = m->LoadVertexShader((base + "/blurh_v.cg").c_str());
  if (!bloomBright) bloomBright = m->LoadFragmentShader((base + "/bloom_bright_f.cg").c_str());
  if (!bloomFilter) bloomFilter = m->LoadFragmentShader((base + "/bloom_filter_f.cg").c_str());
  auto make = [](int w, int h) {
    // Small sizes shift down to 0, so each target is kept at 1 pixel or more.
    DFBOTexture* t = new DFBOTexture(w < 1 ? 1 : w, h < 1 ? 1 : h, 0, 0);
    t->SetInternalFormat(GL_RGB8);
    t->NoDepthBuffer();
    if (!t->Create()) {
      delete t;
      return static_cast<DFBOTexture*>(nullptr);
    }
    return t;
  };
  bloomTarget[0] = make(bloomSize[0], bloomSize[1]);
  bool ok = bloomTarget[0] != nullptr;
  for (int i = 0; ok && i < BLOOM_LEVELS; i++) {
    bloomTarget[i + 1] = make(bloomSize[0] >> i, bloomSize[1] >> i);
    ok = bloomTarget[i + 1] != nullptr;
  }
  if (!ok) {
    qwarn("BloomSetup; FBO can't be created; turning off bloom");
    for (DFBOTexture*& t : bloomTarget) {
      delete t;
      t = nullptr;
    }
    flags &= ~FLAG_BLOOM;
  }
}

// Filters the rendered frame into the bloom targets and hands them to the motion blur, whose
// filter reads them in Present. It must run after the view is rendered and before Present. The
// frame buffers, viewport and matrices found on entry are put back at the end.
void WorldRenderer::RenderBloomMap() {
  if (!(flags & FLAG_BLOOM)) return;
  // The targets are made on first use. BloomSetup may have cleared the flag, hence the second
  // test.
  if (!bloomTarget[0]) {
    BloomSetup();
    if (!(flags & FLAG_BLOOM)) return;
  }
  DFBOTexture* source = motionBlur->GetRenderTarget();
  if (!source) {
    qerr("WorldRenderer:RenderBloomMap(); no motionblur FBO! Set renderer.bloom.enable to 0.");
    return;
  }
  QGLContext* ctx = QGLContext::GetCurrent();
  if (!ctx || !pipe) return;
  const DGL& gl = DGL::Get();
  GLint keptViewport[4] = {0, 0, 0, 0};
  gl.GetIntegerv(GL_VIEWPORT, keptViewport);
  // Reading and drawing are bound apart, so each step can read one target while it fills another.
  DFBOTexture* keptRead = ctx->BindReadFramebuffer(source, true);
  DFBOTexture* keptDraw = ctx->BindDrawFramebuffer(bloomTarget[0]);
  pipe->SetMatrixMode(GL_TEXTURE);
  gl.PushMatrix();
  gl.LoadIdentity();
  pipe->SetMatrixMode(GL_PROJECTION);
  gl.PushMatrix();
  pipe->SetMatrixMode(GL_MODELVIEW);
  gl.PushMatrix();
  if (app && app->GetShell() && app->GetShell()->GetCanvas()) {
    app->GetShell()->GetCanvas()->Set3D();
    app->GetShell()->GetCanvas()->Set2D();
  }
  DGPUShader* v = ProgramOf(bloomVertex);
  DGPUShader* bright = ProgramOf(bloomBright);
  DGPUShader* filter = ProgramOf(bloomFilter);
  // One pixel per unit over the target drawn into.
  auto pixels = [&](int w, int h) {
    gl.Viewport(0, 0, w, h);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, w, 0, h, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    if (v && v->HasParam(DGPUShader::P_MODELVIEWPROJ)) {
      float pr[16];
      ReadMatrix(GL_PROJECTION_MATRIX, pr);
      v->SetMatrix(DGPUShader::P_MODELVIEWPROJ, pr);
    }
  };
  pipe->Sync();
  SetStateMatrix(v, DGPUShader::P_TEXTUREMATRIX, GL_TEXTURE_MATRIX);
  SetStateMatrix(bright, DGPUShader::P_TEXTUREMATRIX, GL_TEXTURE_MATRIX);
  DGPUShaderManager* m = marlGetGPUShaderManager();
  pipe->Disable(DPipe::DEPTH_TEST);
  pipe->Disable(DPipe::LIGHTING);
  pipe->Disable(DPipe::DEPTH_WRITE);
  pixels(bloomSize[0], bloomSize[1]);
  m->BindSet(bloomVertex, bloomBright, 0);
  // A multisampled target must be resolved before it can be read as a texture.
  source->Resolve();
  source->Paint(QRect(0, 0, bloomSize[0], bloomSize[1]), 1.0f);
  // Each level reads the one before: target 0 holds the bright parts, target 1 is filtered from
  // it, target 2 from target 1.
  for (int i = 0; i < BLOOM_LEVELS; i++) {
    DFBOTexture* src = bloomTarget[i];
    DFBOTexture* dst = bloomTarget[i + 1];
    ctx->BindReadFramebuffer(src);
    ctx->BindDrawFramebuffer(dst);
    const int w = dst->GetWidth(), h = dst->GetHeight();
    pixels(w, h);
    // The step between texels is that of the source: for a source 256 wide it is 1/256.
    if (filter) filter->SetFloat(DGPUShader::P_TEXELSIZE, 1.0f / float(src->GetWidth()));
    m->BindSet(bloomVertex, bloomFilter, 0);
    src->Paint(QRect(0, 0, w, h), 1.0f, nullptr, true);
  }
  m->UnbindAll();
  // Target 0 is only an intermediate step and isn't handed over. The motion blur borrows the
  // others and must not delete them.
  for (int i = 0; i < BLOOM_LEVELS; i++) motionBlur->SetBloomTexture(i, bloomTarget[i + 1]);
  ctx->BindReadFramebuffer(keptRead);
  ctx->BindDrawFramebuffer(keptDraw);
  gl.Viewport(keptViewport[0], keptViewport[1], keptViewport[2], keptViewport[3]);
  pipe->SetMatrixMode(GL_PROJECTION);
  gl.PopMatrix();
  pipe->SetMatrixMode(GL_TEXTURE);
  gl.PopMatrix();
  pipe->SetMatrixMode(GL_MODELVIEW);
  gl.PopMatrix();
}
