/*
 * Draws the scene's depth as seen from the sun into an atlas, one square tile per split, and keeps
 * for each split the matrix that leads from world space to shadow-map coordinates. LoadSettings
 * reads the flags and profiles and, with an OpenGL context current, gives each profile its frame
 * buffer. Render then needs a camera: it picks the profile the camera asks for, moves the split
 * cameras and draws the tiles that are due. BindTextures puts the resulting depth texture on unit
 * 7 for the passes that follow. The current profile's frame counter drives the staggered redraws.
 */
#include <marl/dfbotexture.h>
#include <marl/dgl.h>
#include <marl/dgpushadermanager.h>
#include <marl/dpipe.h>
#include <tessel/qdebug.h>
#include <tessel/qglcontext.h>
#include <tessel/qinfo.h>
#include <world/worldrenderer.h>
#include <world/worldscene.h>
#include <world/worldshaderparams.h>
#include <world/worldshadowmapper.h>

#include <cmath>
#include <numbers>
#include <string>

namespace {
constexpr float kRadToDeg = 57.29578f;
// The sun cameras sit this far behind the point they turn around.
constexpr float kSunDistance = 10000.0f;

std::string Key(const std::string& prefix, const char* rest) {
  return prefix + rest;
}
}  // namespace

// --- Profile --------------------------------------------------------------------

WorldShadowProfile::~WorldShadowProfile() {
  // The profile owns its frame buffer; it is null when no context was current at load time, which
  // delete accepts.
  delete frameBuffer;
}

// On frame 0 each split is due, so that every tile has been drawn once before any is skipped.
// After that a split is due when offset plus counter divides by the period: period 2 with offset 0
// draws on frames 0, 2, 4, with offset 1 on 0, 1, 3, 5. A period of 0 counts as 1, since the
// modulo would fail.
bool WorldShadowProfile::IsSplitDue(int i) const {
  if (i < 0 || i >= MAX_SPLITS) return false;
  if (frameCounter == 0) return true;
  const uint32_t period = renderPeriod[i] ? renderPeriod[i] : 1;
  return (uint32_t(renderOffset[i]) + frameCounter) % period == 0;
}

// --- Mapper ----------------------------------------------------------------------

WorldShadowMapper::WorldShadowMapper(WorldScene* scene_)
    : flags(0),
      scene(scene_),
      pipe(scene_ ? scene_->GetPipe() : nullptr),
      debugFragment(0),
      debugVertex(0),
      camera(nullptr),
      profileCount(0),
      current(nullptr),
      debugSize(128) {
  // LoadProfiles allocates a slot only when it is null, and the destructor deletes them all.
  for (WorldShadowProfile*& p : profile) p = nullptr;
}

WorldShadowMapper::~WorldShadowMapper() {
  for (WorldShadowProfile*& p : profile) {
    delete p;
    p = nullptr;
  }
  // Peek can yield null when there is no manager, and then there is nothing to release the handles
  // to. A handle of 0 means not loaded.
  if (DGPUShaderManager* m = marlPeekGPUShaderManager()) {
    if (debugFragment > 0) m->Release(debugFragment);
    if (debugVertex > 0) m->Release(debugVertex);
  }
}

// Null when the scene's renderer is of another type, so callers have to check.
WorldRenderer* WorldShadowMapper::GetRenderer() const {
  return scene ? dynamic_cast<WorldRenderer*>(scene->GetRenderer()) : nullptr;
}

void WorldShadowMapper::LoadSettings(QInfo* info, const char* prefix, const char* shaderFolder) {
  if (!info) return;
  if (!pipe && scene) pipe = scene->GetPipe();
  const std::string p(prefix ? prefix : "");
  // Starting from zero lets a reload switch things off. The enable flag has to be set before
  // LoadProfiles, which returns at once without it.
  flags = 0;
  if (info->GetBool(Key(p, ".enable").c_str(), false)) flags |= FLAG_ENABLED;
  if (info->GetBool(Key(p, ".debug").c_str(), false)) flags |= FLAG_DEBUG;
  debugSize = info->GetInt(Key(p, ".dbgsize").c_str(), 128);
  LoadProfiles(info, prefix);
  // Asked again because LoadProfiles clears the flag when it finds no profile. Handles from an
  // earlier load are kept, not loaded twice.
  if (IsEnabled()) {
    DGPUShaderManager* m = marlGetGPUShaderManager();
    const std::string folder(shaderFolder ? shaderFolder : "");
    if (!debugFragment) debugFragment = m->LoadFragmentShader((folder + "/shadowmap_debug_f.cg").c_str());
    if (!debugVertex) debugVertex = m->LoadVertexShader((folder + "/shadowmap_debug_v.cg").c_str());
  }
}

// Reads profile0, profile1 and so on up to the first missing number: with profile0 and profile2 in
// the settings only profile0 is taken. A second load refills the existing profile objects, so
// pointers to them stay valid.
void WorldShadowMapper::LoadProfiles(QInfo* info, const char* prefix) {
  if (!IsEnabled() || !info) return;
  const std::string p(prefix ? prefix : "");
  profileCount = 0;
  for (int n = 0;; n++) {
    const std::string key = p + ".profile" + std::to_string(n);
    if (!info->PathExists(key.c_str())) break;
    // Tested after the path check, so the warning appears only when the settings really hold a
    // profile too many.
    if (n >= MAX_PROFILES) {
      qwarn("WorldShadowMapper::LoadProfiles() Maximum number of profiles reached (%d), skipping profiles.",
            int(MAX_PROFILES));
      break;
    }
    if (!profile[n]) profile[n] = new WorldShadowProfile();
    WorldShadowProfile* pr = profile[n];
    info->GetString(key.c_str(), pr->name, "<empty_profile>");
    if (pr->name.IsEmpty()) pr->name = "<empty_profile>";
    pr->frameCounter = 0;
    pr->flags = 0;
    if (info->GetBool(Key(key, ".debug").c_str(), false)) pr->flags |= WorldShadowProfile::FLAG_DEBUG;
    int splits = info->GetInt(Key(key, ".splits").c_str(), 1);
    if (splits <= 0 || splits > WorldShadowProfile::MAX_SPLITS) splits = 1;
    pr->splits = uint16_t(splits);
    // Default distances by split index; the loop below reads one for every split up to MAX_SPLITS,
    // so the table must not be shorter than that.
    static const int kDist[4] = {0, 10, 20, 30};
    for (int i = 0; i < WorldShadowProfile::MAX_SPLITS; i++) {
      const std::string si = std::to_string(i);
      pr->splitDistance[i] = float(info->GetInt(Key(key, (".splitdist" + si).c_str()).c_str(), kDist[i]));
      pr->splitCorrection[i] = info->GetFloat(Key(key, (".splitcor" + si).c_str()).c_str(), 0.0001f);
      int off = info->GetInt(Key(key, (".splitrenderoffset" + si).c_str()).c_str(), 0);
      pr->renderOffset[i] = uint16_t(off < 0 ? 0 : (off > 65535 ? 65535 : off));
      int jump = info->GetInt(Key(key, (".splitrenderjump" + si).c_str()).c_str(), 1);
      // The setting counts the frames skipped between two draws, the period the frames from one
      // draw to the next: 0 gives 1 (every frame), the default 1 gives 2 (every second frame).
      // Values above 65534 stop at 65535 so that adding one cannot wrap to 0.
      pr->renderPeriod[i] = uint16_t(jump < 0 ? 1 : (jump > 65534 ? 65535 : jump + 1));
      // Only splits in use count; one staggered split is enough to make Render clear tile by tile.
      if (pr->renderPeriod[i] > 1 && i < splits) pr->flags |= WorldShadowProfile::FLAG_STAGGERED;
    }
    int mapSize = info->GetInt(Key(key, ".mapsize").c_str(), 1024);
    // A tile needs at least one texel and the atlas must fit 16 bits.
    if (mapSize < 1) mapSize = 1;
    if (mapSize > 16384) mapSize = 16384;
    pr->mapSize = uint16_t(mapSize);
    for (int i = 0; i < WorldShadowProfile::MAX_SPLITS; i++) {
      DCamera& c = pr->splitCamera[i];
      c.method = DCamera::METHOD_CHASE;
      c.viewportX = c.viewportY = 0;
      c.viewportWidth = c.viewportHeight = mapSize;
      // The depth range brackets kSunDistance: it reaches from 300 units on the sun's side of the
      // pivot to 200 beyond it. Change these together with the distance, or casters fall outside
      // the range.
      c.zNear = 9700;
      c.zFar = 10200;
      c.target.Set(0, 0, -kSunDistance);
      // The angle that spans the split distance at the pivot: a distance of 20 gives atan(20 /
      // 10000), about 0.115 degrees. UpdateSplitCameras takes the same width when it works out the
      // size of a texel.
      c.fov = std::atan2(pr->splitDistance[i], kSunDistance) * kRadToDeg;
      pr->splitViewAngle[i] = c.fov;
      c.yaw = 0;
      c.pitch = 45;
      c.roll = 90;
    }
    // The first profile becomes current, but a reload keeps one chosen before.
    if (!current) current = pr;
    GenerateBufferObjects(pr);
    profileCount = n + 1;
  }
  if (profileCount == 0) {
    qwarn("WorldShadowMapper::LoadProfiles: No CSM profiles defined. Disabling CSM.");
    flags &= ~FLAG_ENABLED;
  }
}

// Does nothing if the profile already has a buffer or no context is current; without a buffer
// Render only moves the cameras and counts the frame.
void WorldShadowMapper::GenerateBufferObjects(WorldShadowProfile* p) {
  if (!IsEnabled() || !p || p->frameBuffer) return;
  if (!QGLContext::GetCurrent()) return;
  DFBOTexture* t = new DFBOTexture(p->AtlasWidth(), p->AtlasHeight(), 0, 0);
  WorldRenderer* r = GetRenderer();
  // Only the depth texture is read later, so the buffer normally has no colour attachment;
  // renderers with FLAG_ATI get a small colour format instead.
  if (r && (r->GetFlags() & WorldRenderer::FLAG_ATI)) {
    t->SetInternalFormat(GL_RGBA2);
  } else {
    t->SetColorBufferCount(0);
  }
  t->Create();
  p->frameBuffer = t;
  QGLCheckErrors("WorldShadowMapper GenerateBufferObjects()");
}

// Switching resets the frame counter, so the next Render draws every split instead of showing
// tiles left from the profile's last use. Render follows the camera's own profile number, so this
// choice lasts only while that number names no existing profile.
void WorldShadowMapper::EnableProfile(int index) {
  if (index < 0 || index >= profileCount || !profile[index]) {
    qwarn("WorldShadowMapper::EnableProfile: Profile %d does not exist.", index);
    return;
  }
  if (profile[index] != current) {
    current = profile[index];
    current->frameCounter = 0;
  }
}

int WorldShadowMapper::FindProfile(const char* name) const {
  if (!name) return -1;
  for (int i = 0; i < profileCount; i++)
    if (profile[i] && profile[i]->name == name) return i;
  return -1;
}

// Finds the focus point, turns the sun's direction into yaw and pitch, and centres each split
// there after rounding its position in the light's space. A sun direction of (0, -1, 0) gives a
// pitch of -90 degrees and c = 1.
void WorldShadowMapper::UpdateSplitCameras() {
  if (!camera || !current || !scene) return;
  camera->InstallState();
  DVector3 f;
  switch (camera->GetFocus()) {
    case 1:
      f = camera->position;
      break;
    case 2:
      f = camera->target;
      break;
    default:
      camera->GetFrom(&f);
      break;
  }
  const float* w = scene->GetShaderParams()->word;
  const float x = w[WorldShaderParams::SUN_DIRECTION], y = w[WorldShaderParams::SUN_DIRECTION + 1],
              z = w[WorldShaderParams::SUN_DIRECTION + 2];
  const float yaw = 2 * std::numbers::pi_v<float> - std::atan2(x, z);
  const float pitch = std::atan2(y, std::sqrt(x * x + z * z));
  DMatrix4 view = camera->modelView;
  // A rotation's transpose is its inverse, so with the focus point as translation this matrix
  // leads from camera space to world space around that point.
  view.Transpose3x3();
  view.m[12] = f.x;
  view.m[13] = f.y;
  view.m[14] = f.z;
  // Serves as the split cameras' aspect and scales the rounding step along x; it falls from 1 with
  // the sun overhead to 0 at the horizon.
  const float c = std::fabs(std::sin(pitch));
  DMatrix4 l;
  l.FromEuler(yaw, pitch, std::numbers::pi_v<float> / 2);
  DMatrix4 li;
  l.GetInverseOrthonormal(&li);
  for (int i = 0; i < current->splits; i++) {
    DVector3 p = f;
    if (camera->GetFocus() == 0) {
      // With focus 0 the split's centre moves a quarter of its distance ahead, 5 units for a
      // distance of 20, at the focus point's height. The other focus modes centre all splits on
      // the same point.
      view.TransformPoint(DVector3(0, 0, -current->splitDistance[i] * 0.25f), &p);
      p.y = f.y;
    }
    DVector3 q;
    l.TransformPoint(p, &q);
    // Whole texels of the split's map, so shadows do not shimmer.
    const float t = current->splitDistance[i] / float(current->mapSize);
    // The tests for zero matter because fmod by zero gives NaN, which would spoil the camera
    // position. For a distance of 20 on a 64-texel map t is 0.3125, and a coordinate of 1.0
    // becomes 0.9375, three whole texels.
    if (t * c != 0) q.x -= std::fmod(q.x, t * c);
    if (t != 0) {
      q.y -= std::fmod(q.y, t);
      q.z -= std::fmod(q.z, t);
    }
    li.TransformPoint(q, &p);
    DCamera& sc = current->splitCamera[i];
    sc.position = p;
    sc.yaw = yaw * kRadToDeg;
    sc.pitch = pitch * kRadToDeg;
    sc.roll = 90;
    sc.aspect = c;
  }
}

void WorldShadowMapper::Render() {
  if (!IsEnabled() || !camera) return;
  const int want = camera->GetShadowProfile();
  if (want >= 0 && want < profileCount && profile[want]) {
    if (profile[want] != current) {
      current = profile[want];
      current->frameCounter = 0;
    }
  } else {
    qwarn("WorldShadowMapper::EnableProfile: Profile %d does not exist.", want);
  }
  if (!current) return;
  WorldRenderer* r = GetRenderer();
  QGLContext* ctx = QGLContext::GetCurrent();
  if (!r || !pipe || !ctx || !current->frameBuffer) {
    UpdateSplitCameras();
    current->frameCounter++;
    return;
  }
  const DGL& gl = DGL::Get();
  // Each bind returns the buffer that was bound before; both go back at the end.
  DFBOTexture* keptRead = ctx->BindReadFramebuffer(current->frameBuffer);
  DFBOTexture* keptDraw = ctx->BindDrawFramebuffer(current->frameBuffer);
  const bool staggered = (current->flags & WorldShadowProfile::FLAG_STAGGERED) != 0;
  // Without staggering one clear serves the whole atlas. With it, tiles that are not due must keep
  // their depth, so each due tile is cleared alone under the scissor. Depth writes are enabled
  // first because glClear obeys the depth mask.
  if (!staggered) {
    pipe->Enable(DPipe::DEPTH_WRITE);
    gl.Clear(GL_DEPTH_BUFFER_BIT);
  }
  UpdateSplitCameras();
  pipe->GetCurrentTexUnit().Disable2D();
  pipe->Disable(DPipe::LIGHTING);
  const int keepPass = r->GetPassMode();
  for (int i = 0; i < current->splits; i++) {
    // A skipped split keeps its old texture matrix along with its old depth. The two must change
    // together, although its camera has already moved.
    if (!current->IsSplitDue(i)) continue;
    const int ms = current->mapSize;
    if (staggered) {
      pipe->Enable(DPipe::DEPTH_WRITE);
      gl.Enable(GL_SCISSOR_TEST);
      gl.Scissor(current->TileX(i), current->TileY(i), ms, ms);
      gl.Clear(GL_DEPTH_BUFFER_BIT);
      gl.Disable(GL_SCISSOR_TEST);
    }
    DCamera& sc = current->splitCamera[i];
    scene->PrepareView(&sc);
    // Set after PrepareView because the split camera's own viewport starts at 0, 0, not at the
    // tile.
    gl.Viewport(current->TileX(i), current->TileY(i), ms, ms);
    DMatrix4 bias;
    // Maps clip coordinates from -1..1 to 0..1, so -1 becomes 0 and 1 becomes 1. The tile's place
    // in the atlas is not part of the matrix.
    bias.m[0] = bias.m[5] = bias.m[10] = 0.5f;
    bias.m[12] = bias.m[13] = bias.m[14] = 0.5f;
    DMatrix4 t;
    t.Product(bias, sc.projection);
    t.Multiply(sc.modelView);
    current->splitTextureMatrix[i] = t;
    r->RenderShadowDepth();
  }
  r->SetPassMode(keepPass);
  // Counted after the loop, so that all splits of a frame are judged by the same number.
  current->frameCounter++;
  gl.BindTexture(GL_TEXTURE_2D, 0);
  pipe->GetCurrentTexUnit().Enable2D();
  pipe->Enable(DPipe::LIGHTING);
  ctx->BindReadFramebuffer(keptRead);
  ctx->BindDrawFramebuffer(keptDraw);
}

void WorldShadowMapper::BindTextures() {
  if (!IsEnabled() || !current || !current->frameBuffer || !pipe) return;
  const DGL& gl = DGL::Get();
  pipe->SetActiveTexture(7);
  gl.BindTexture(GL_TEXTURE_2D, current->frameBuffer->GetDepthTexture());
  WorldRenderer* r = GetRenderer();
  if (!r || !(r->GetFlags() & WorldRenderer::FLAG_ATI)) {
    // Makes a lookup return the result of comparing the coordinate with the stored depth: 0.4
    // against 0.5 passes. Linear filtering can then blend neighbouring results. With FLAG_ATI
    // these parameters are left alone.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, GL_COMPARE_R_TO_TEXTURE_ARB);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_ARB, GL_LEQUAL);
    gl.TexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE_ARB, GL_LUMINANCE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }
  // Other code's texture calls should not land on unit 7, so unit 0 becomes active again.
  pipe->SetActiveTexture(0);
}

void WorldShadowMapper::PaintDebug() {
  if (!IsEnabled() || !(flags & FLAG_DEBUG) || !current || !current->frameBuffer || !pipe) return;
  const DGL& gl = DGL::Get();
  pipe->SetActiveTexture(7);
  gl.PointSize(5);
  gl.Color4f(1, 1, 1, 1);
  gl.Begin(GL_POINTS);
  // Marks the rounded split centres from UpdateSplitCameras as points in world coordinates.
  for (int i = 0; i < current->splits; i++) {
    const DVector3& p = current->splitCamera[i].position;
    gl.Vertex3f(p.x, p.y, p.z);
  }
  gl.End();
  DGPUShaderManager* m = marlPeekGPUShaderManager();
  if (m) m->UnbindAll();
  gl.BindTexture(GL_TEXTURE_2D, 0);
  pipe->Enable(DPipe::BLEND);
  pipe->GetCurrentTexUnit().Enable2D();
  // If either program failed to load, the quad is drawn without them.
  if (m && debugVertex && debugFragment) m->BindSet(debugVertex, debugFragment, 0);
  gl.BindTexture(GL_TEXTURE_2D, current->frameBuffer->GetDepthTexture());
  gl.Begin(GL_QUADS);
  gl.TexCoord2f(0, 0);
  gl.Vertex2f(-0.3f, 0.5f);
  gl.TexCoord2f(1, 0);
  gl.Vertex2f(0.3f, 0.5f);
  gl.TexCoord2f(0, 1);
  gl.Vertex2f(0.3f, -0.5f);
  gl.TexCoord2f(1, 1);
  gl.Vertex2f(-0.3f, -0.5f);
  gl.End();
  gl.BindTexture(GL_TEXTURE_2D, 0);
  pipe->Disable(DPipe::ALPHA_TEST);
  pipe->Disable(DPipe::BLEND);
  pipe->GetCurrentTexUnit().Disable2D();
  if (m) m->UnbindAll();
  pipe->SetActiveTexture(0);
}
