/*
 * Draws rain or snow around the camera in one of two ways. The box method fills static buffers
 * with one box of random particles and draws it up to BOXES times per paint, each copy at its own
 * wrapped offset; the layer method draws three scrolling textured quads over the window.
 * LoadSettings builds the buffers and places the boxes, SetRain or SetSnow sets the look, Update
 * moves the offsets, and painting the boxes starts from a copy made under the lock, so the
 * simulation step can go on meanwhile.
 */
#include <marl/dcamera.h>
#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <marl/dgpushader.h>
#include <marl/dgpushadermanager.h>
#include <marl/dpipe.h>
#include <marl/dshader.h>
#include <marl/dtexture.h>
#include <marl/dtexturemanager.h>
#include <marl/marlrandom.h>
#include <tessel/qdebug.h>
#include <tessel/qglcontext.h>
#include <tessel/qinfo.h>
#include <tessel/qopengl.h>
#include <world/worldrainnode.h>
#include <world/worldrenderblock.h>
#include <world/worldrenderer.h>
#include <world/worldscene.h>
#include <world/worldsunrecord.h>

#include "worldlocked.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {
constexpr const char* kParticleTexture = "data/images/snowflake.tga";
// The rain darkens the sun's light on its streaks; snow keeps it.
constexpr float kRainLight = 0.4f;

std::string Key(const char* prefix, const char* rest) {
  return std::string(prefix ? prefix : "") + rest;
}

// Brings v into 0 up to but not including BOX_SIZE. fmod keeps the sign of v, so a negative rest
// is moved up by one box: -1 becomes BOX_SIZE - 1.
float Wrap(float v) {
  float w = std::fmod(v, WorldRainNode::BOX_SIZE);
  if (w < 0) w += WorldRainNode::BOX_SIZE;
  // fmod of a tiny negative value can round up to the size itself.
  return w >= WorldRainNode::BOX_SIZE ? 0.0f : w;
}

float Random14() {
  return float(marlRandom() & 0x3FFF) * WorldRainNode::BOX_SIZE / 16384.0f;
}

// What a buffer that could not be made is reported with.
std::string BufferError() {
  if (!QGLContext::GetCurrent()) return "no OpenGL context";
  if (!qglGenBuffersARB || !qglBindBufferARB || !qglBufferDataARB || !qglDeleteBuffersARB)
    return "no buffer objects on this OpenGL";
  const unsigned e = DGL::Get().GetError();
  char text[48];
  std::snprintf(text, sizeof(text), "OpenGL error 0x%04X", e);
  return text;
}
}  // namespace

WorldRainNode::WorldRainNode(WorldScene* scene_, const char* name_)
    : WorldGraphicsNode(scene_, name_, "rain"),
      shader(nullptr),
      textureCount(0),
      flip(0),
      method(METHOD_BOXES),
      precipitation(RAIN),
      vboVertex(0),
      vboTexCoord(0),
      vboIndex(0),
      timer(new QTimer()),
      intensity(1),
      particlesPerBox(10000),
      velocity(0, 8.5f, 0),
      particleTexture(nullptr),
      textureRef(0),
      vertexProgram(0),
      fragmentProgram(0),
      alpha(0.1f),
      size(0.02f),
      streak(0.15f),
      viewCount(0),
      paints(0),
      paintedBoxes(0),
      paintedAlpha(0) {
  for (DTexture*& t : textures) t = nullptr;
  factor[0] = factor[1] = 1;
  for (Box& b : boxes) b = Box{0, 0, 0, 1};
  draw.mode = WorldDrawRecord::MODE_TRIANGLES;
  shader = new DShader();
  shader->SetName("rain");
  shader->layers = 1;
  shader->layer[0].flags &= ~uint32_t(DShaderLayer::DEPTH_WRITE | DShaderLayer::NO_DEPTH_TEST);
  shader->layer[0].texEnv = GL_MODULATE;
  shader->SetSortOffset(SORT_OFFSET);
  SetFlags(FLAG_SELF_PAINT | FLAG_UPDATE);
}

WorldRainNode::~WorldRainNode() {
  ReleaseResources();
  for (DTexture*& t : textures) {
    if (t && t->Detach()) delete t;
    t = nullptr;
  }
  delete shader;
  delete timer;
}

// Zeroes what it releases, so it can run before each rebuild and again in the destructor. Buffers
// can only be deleted with a current context, but their names are cleared in either case.
void WorldRainNode::ReleaseResources() {
  if (textureRef > 0)
    if (DGlobal* g = marlPeekDGlobal())
      if (g->GetTextureManager()) g->GetTextureManager()->Release(textureRef);
  textureRef = 0;
  particleTexture = nullptr;
  if (DGPUShaderManager* m = marlPeekGPUShaderManager()) {
    if (vertexProgram > 0) m->Release(vertexProgram);
    if (fragmentProgram > 0) m->Release(fragmentProgram);
  }
  vertexProgram = fragmentProgram = 0;
  uint32_t* names[3] = {&vboVertex, &vboTexCoord, &vboIndex};
  for (uint32_t* n : names) {
    if (*n && qglDeleteBuffersARB && QGLContext::GetCurrent()) qglDeleteBuffersARB(1, n);
    *n = 0;
  }
}

// Reads the method and the particle count, clamped to 0 up to MAX_PARTICLES_PER_BOX. Only the box
// method needs buffers and placed boxes, so the other gets neither.
void WorldRainNode::LoadSettings(QInfo* info, const char* prefix, const char* shaderFolder) {
  if (!info) return;
  method = info->GetInt(Key(prefix, ".method").c_str(), METHOD_BOXES);
  const std::string key = Key(prefix, ".particles_per_box");
  int n = info->GetInt(key.c_str(), 10000);
  if (n > MAX_PARTICLES_PER_BOX) {
    qwarn("WorldRainNode: %s is %d, max is %d; clamping", key.c_str(), n, int(MAX_PARTICLES_PER_BOX));
    n = MAX_PARTICLES_PER_BOX;
  } else if (n < 0) {
    qwarn("WorldRainNode: %s is %d; using 0", key.c_str(), n);
    n = 0;
  }
  particlesPerBox = n;
  if (method == METHOD_BOXES) {
    CreateParticles(shaderFolder);
    PlaceBoxes();
  }
}

// Scatters the box offsets and gives each box a speed factor from 0.75 to just under 1.25, so that
// the copies of the same particles drift apart.
void WorldRainNode::PlaceBoxes() {
  WorldLocked guard(lock);
  for (Box& b : boxes) {
    b.x = Random14();
    b.y = Random14();
    b.z = Random14();
    b.speed = 0.75f + float(marlRandom() & 0xFF) * 0.5f / 256.0f;
  }
}

// Loads the texture and programs and builds the three buffers that PaintBoxes draws from. If a
// buffer can't be made, all three names end as 0 and PaintBoxes draws nothing.
void WorldRainNode::CreateParticles(const char* shaderFolder) {
  ReleaseResources();
  textureRef = marlGetTextureRef(kParticleTexture);
  particleTexture = textureRef > 0 ? marlGetTexture(textureRef) : nullptr;
  const DGL& gl = DGL::Get();
  if (particleTexture && QGLContext::GetCurrent()) {
    particleTexture->Select();
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_REPEAT);
  }
  if (DGPUShaderManager* m = marlGetGPUShaderManager()) {
    const std::string folder(shaderFolder ? shaderFolder : "");
    vertexProgram = m->LoadVertexShader((folder + "/rain_v.cg").c_str());
    fragmentProgram = m->LoadFragmentShader((folder + "/rain_f.cg").c_str());
  }
  const bool vbo = QGLContext::GetCurrent() && qglGenBuffersARB && qglBindBufferARB && qglBufferDataARB &&
                   qglDeleteBuffersARB;
  const char* what[3] = {"vertex", "texcoord", "index"};
  uint32_t* names[3] = {&vboVertex, &vboTexCoord, &vboIndex};
  for (int i = 0; i < 3; i++) {
    if (vbo) {
      gl.GetError();  // what an earlier call left
      qglGenBuffersARB(1, names[i]);
    }
    if (!*names[i]) {
      const std::string why = BufferError();
      qwarn("WorldRainNode::CreateParticles(); can't generate VBO %s buffer (%s)", what[i], why.c_str());
      for (uint32_t* n : names) {
        if (*n) qglDeleteBuffersARB(1, n);
        *n = 0;
      }
      return;
    }
  }
  const int n = particlesPerBox;
  std::vector<float> vertex(size_t(n) * 12), tex(size_t(n) * 8);
  std::vector<uint16_t> index(size_t(n) * 6);
  static const float kCorner[8] = {0, 1, 0, 0, 1, 0, 1, 1};
  for (int p = 0; p < n; p++) {
    // Positions run from BOX_SIZE to twice that. The four vertices share one point and differ only
    // in their corner coordinates, so the quad gets its area in the vertex program.
    const float x = BOX_SIZE + Random14(), y = BOX_SIZE + Random14(), z = BOX_SIZE + Random14();
    for (int v = 0; v < 4; v++) {
      vertex[size_t(p) * 12 + v * 3] = x;
      vertex[size_t(p) * 12 + v * 3 + 1] = y;
      vertex[size_t(p) * 12 + v * 3 + 2] = z;
      tex[size_t(p) * 8 + v * 2] = kCorner[v * 2];
      tex[size_t(p) * 8 + v * 2 + 1] = kCorner[v * 2 + 1];
    }
    // Indices are 16 bits wide, so p * 4 + 3 must not pass 65535, which allows 16384 particles at
    // most. Particle 2 gives 8, 9, 10 and 10, 11, 8.
    const uint16_t b = uint16_t(p * 4);
    const uint16_t tri[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 3), b};
    std::copy(tri, tri + 6, index.begin() + ptrdiff_t(p) * 6);
  }
  qglBindBufferARB(GL_ARRAY_BUFFER_ARB, vboVertex);
  qglBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(vertex.size() * sizeof(float)), vertex.data(),
                   GL_STATIC_DRAW_ARB);
  qglBindBufferARB(GL_ARRAY_BUFFER_ARB, vboTexCoord);
  qglBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(tex.size() * sizeof(float)), tex.data(),
                   GL_STATIC_DRAW_ARB);
  qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, vboIndex);
  qglBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, GLsizeiptrARB(index.size() * sizeof(uint16_t)), index.data(),
                   GL_STATIC_DRAW_ARB);
  // A bound buffer would turn the plain pointers of other drawing code into offsets, so both are
  // unbound.
  qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

// Sets the rain's look; intensity is clamped to 0 to 1, and the sideways parts of velocity are
// left as they are. The fields change together under the lock, so PaintBoxes can't copy a mix of
// rain and snow.
void WorldRainNode::SetRain(float x) {
  WorldLocked guard(lock);
  precipitation = RAIN;
  intensity = std::clamp(x, 0.0f, 1.0f);
  alpha = 0.1f;
  velocity.y = 6.5f;
  size = 0.01f;
  streak = 0.25f;
}

void WorldRainNode::SetSnow(float x) {
  WorldLocked guard(lock);
  precipitation = SNOW;
  intensity = std::clamp(x, 0.0f, 1.0f);
  alpha = 0.2f;
  velocity.y = 1.2f;
  size = 0.05f;
  streak = 0.07f;
}

// Takes a reference that the destructor gives back. Null takes a slot too; PaintLayers only uses
// slot 0 and draws nothing if that is null.
void WorldRainNode::AddTexture(DTexture* t) {
  if (textureCount >= MAX_TEXTURES) {
    qwarn("WorldRainNode:AddTexture(); out of textures");
    return;
  }
  if (t) t->Attach();
  textures[textureCount++] = t;
}

float WorldRainNode::GetIntensity() const {
  WorldLocked guard(lock);
  return intensity;
}

WorldRainNode::Box WorldRainNode::GetBox(int i) const {
  WorldLocked guard(lock);
  return (i >= 0 && i < BOXES) ? boxes[i] : Box{0, 0, 0, 0};
}

void WorldRainNode::SetBox(int i, const Box& b) {
  WorldLocked guard(lock);
  if (i >= 0 && i < BOXES) boxes[i] = b;
}

// Turns an intensity into a number of boxes and the weight of the last one, so that density grows
// smoothly instead of box by box. With 20 boxes, 0.52 gives 10.4: 11 boxes, the last at weight
// 0.4. Zero, negative and NaN give no box and weight 1; above 1 counts as 1.
int WorldRainNode::BoxesFor(float x, float* lastWeight) {
  if (!(x > 0)) {
    if (lastWeight) *lastWeight = 1;
    return 0;
  }
  const float f = std::min(x, 1.0f) * float(BOXES);
  int n = int(f);
  float weight = 1;
  const float frac = f - float(n);
  // 0.55 x 20 may come out a hair below 11: that is 11 whole boxes.
  if (frac > 0.99f) {
    n++;
  } else if (frac > 0.01f) {
    n++;
    weight = frac;
  }
  if (n > BOXES) {
    n = BOXES;
    weight = 1;
  }
  if (lastWeight) *lastWeight = weight;
  return n;
}

// Dims the particles when the eye moves fast between paints. Up to 1/6 unit gives 1, 0.25 gives
// (15 - 10) / 40 = 0.125 and so 0.875, and from 0.5 on it stays at 0.5.
float WorldRainNode::SpeedFade(float distance) {
  const float v = std::clamp((distance * 60.0f - 10.0f) / 40.0f, 0.0f, 0.5f);
  return 1.0f - v;
}

int WorldRainNode::Enter(WorldTraversal*) {
  if (!shader || GetIntensity() == 0) return 0;
  WorldRenderBlock* b = ReserveRenderBlock();
  b->shader = shader;
  b->draw = &draw;
  return 0;
}

// Moves just the boxes the present intensity shows; the others wait where they are. Wrapping keeps
// the offsets small however long it rains, and PaintBoxes wraps again after adding the eye, so the
// wrap here causes no jump.
int WorldRainNode::Update(float dt) {
  if (method != METHOD_BOXES) return 0;
  WorldLocked guard(lock);
  const int n = BoxesFor(intensity, nullptr);
  for (int i = 0; i < n; i++) {
    Box& b = boxes[i];
    b.x = Wrap(b.x + b.speed * velocity.x * dt);
    b.y = Wrap(b.y + dt * velocity.y * b.speed);
    b.z = Wrap(b.z + dt * velocity.z * b.speed);
  }
  return 0;
}

// Finds the eye and view matrix stored at this camera's last paint, so several cameras don't mix
// up their motion. The pointers lead into the views table. On false the slot is new or still holds
// another camera's values, so the caller must write it before reading.
bool WorldRainNode::PreviousView(const DCamera* camera, DVector3** eye, DMatrix4** viewProjection) {
  paints++;
  int slot = -1;
  for (int i = 0; i < viewCount; i++)
    if (views[i].camera == camera) slot = i;
  const bool known = slot >= 0;
  if (!known) {
    if (viewCount < MAX_VIEWS) {
      slot = viewCount++;
    } else {
      slot = 0;  // the view painted least recently gives way
      for (int i = 1; i < viewCount; i++)
        if (views[i].lastUse < views[slot].lastUse) slot = i;
    }
    views[slot].camera = camera;
  }
  views[slot].lastUse = paints;
  *eye = &views[slot].eye;
  *viewProjection = &views[slot].viewProjection;
  return known;
}

int WorldRainNode::Paint(WorldRendererBase* base) {
  WorldRenderer* r = dynamic_cast<WorldRenderer*>(base);
  paintedBoxes = 0;
  paintedAlpha = 0;
  if (!r || !r->GetPipe() || r->GetPassMode() != WorldRenderer::PASS_COLOR) return 0;
  if (method == METHOD_BOXES) {
    PaintBoxes(r);
  } else if (method == METHOD_LAYERS) {
    PaintLayers(r);
  }
  return 0;
}

void WorldRainNode::PaintBoxes(WorldRenderer* r) {
  if (!vboVertex || !vboTexCoord || !vboIndex) return;
  DGPUShaderManager* m = marlPeekGPUShaderManager();
  DGPUShader* v = (m && vertexProgram > 0) ? m->GetGPUShader(vertexProgram) : nullptr;
  DGPUShader* f = (m && fragmentProgram > 0) ? m->GetGPUShader(fragmentProgram) : nullptr;
  // Without its programs the node would draw the particles' raw boxes.
  if (!v || !f || !v->GetProgram() || !f->GetProgram()) return;
  // One consistent copy of what the simulation step writes.
  Box box[BOXES];
  float level, a, sz, st;
  DVector3 vel;
  int kind;
  {
    WorldLocked guard(lock);
    std::copy(boxes, boxes + BOXES, box);
    level = intensity;
    a = alpha;
    sz = size;
    st = streak;
    vel = velocity;
    kind = precipitation;
  }
  DPipe* pipe = r->GetPipe();
  const DGL& gl = DGL::Get();
  r->ApplyShader(shader);
  pipe->SetActiveTexture(0);
  qglBindBufferARB(GL_ARRAY_BUFFER_ARB, vboVertex);
  gl.VertexPointer(3, GL_FLOAT, 0, nullptr);
  pipe->EnableArray(DPipe::ARRAY_VERTEX);
  qglBindBufferARB(GL_ARRAY_BUFFER_ARB, vboTexCoord);
  gl.TexCoordPointer(2, GL_FLOAT, 0, nullptr);
  pipe->GetCurrentTexUnit().EnableArray();
  qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, vboIndex);
  pipe->Enable(DPipe::BLEND);
  // Adding is independent of order, so the particles need no sorting; with depth writing off they
  // don't hide each other either.
  gl.BlendFunc(GL_ONE, GL_ONE);
  pipe->Disable(DPipe::CULL_FACE);
  pipe->Enable(DPipe::DEPTH_TEST);
  pipe->SetDepthFunc(GL_LEQUAL);
  pipe->Disable(DPipe::DEPTH_WRITE);
  pipe->Disable(DPipe::ALPHA_TEST);
  if (particleTexture) {
    particleTexture->Select();
    pipe->GetCurrentTexUnit().Enable2D();
  }

  DCamera* cam = r->GetCamera();
  DVector3 eye;
  if (cam) cam->GetFrom(&eye);
  DCamera* sceneCam = GetScene()->GetCamera();
  sceneCam->InstallState();
  DMatrix4 view = sceneCam->modelView;
  // After the transpose, elements 8 to 10 hold the camera's backward axis in world coordinates.
  // Multiplied by -10 / len it becomes a vector ten units forwards, which shifts the boxes ahead
  // of the eye. A zero axis is left alone.
  view.Transpose3x3();
  DVector3 forward(view.m[8], view.m[9], view.m[10]);
  const float len = forward.Length();
  if (len > 0) forward *= -10.0f / len;

  DVector3* previousEye;
  DMatrix4* previousViewProjection;
  const bool seen = PreviousView(cam, &previousEye, &previousViewProjection);
  const DMatrix4& viewProjection = GetScene()->GetViewProjection();
  // A camera not seen before has no earlier eye, so it isn't dimmed, and its previous matrix is
  // set to the present one, which means no motion.
  const float fade = seen ? SpeedFade(std::sqrt(eye.SquaredDistance(*previousEye))) : 1.0f;
  if (!seen) *previousViewProjection = viewProjection;
  *previousEye = eye;

  v->SetMatrix(DGPUShader::P_MODELVIEWPROJ, viewProjection.m);
  v->SetMatrix(DGPUShader::P_PREVMODELVIEWPROJ, previousViewProjection->m);
  *previousViewProjection = viewProjection;
  v->SetVector3(DGPUShader::P_EYEPOSW, eye.x, eye.y, eye.z);
  const float fallSpeed = vel.y != 0 ? vel.y : 1.0f;
  // Dividing the streak by the fall speed gives a time: rain has 0.25 / 6.5 * 0.5, about 0.019,
  // and that times vel.y is half the streak again. A fall speed of zero was replaced by 1 above.
  v->SetVector3(DGPUShader::P_SIZE, sceneCam->projection.m[5] / 1.778341f * sz, st / fallSpeed * 0.5f, 0);
  v->SetFloat(DGPUShader::P_ALPHA, a * fade);
  v->SetVector3(DGPUShader::P_VELOCITY, vel.x, vel.y, vel.z);
  v->SetVector3(DGPUShader::P_FORWARD, forward.x, forward.y, forward.z);
  if (const WorldSunRecord* sun = GetScene()->GetSun()) {
    const float k = kind == RAIN ? kRainLight : 1.0f;
    for (DGPUShader* p : {v, f}) {
      p->SetVector3(DGPUShader::P_LIGHTCOLOR, sun->diffuse.x * k, sun->diffuse.y * k, sun->diffuse.z * k);
      p->SetVector3(DGPUShader::P_LIGHTAMBIENT, sun->ambient.x * k, sun->ambient.y * k, sun->ambient.z * k);
    }
  }
  m->BindSet(vertexProgram, fragmentProgram, 0);
  pipe->SetMatrixMode(GL_MODELVIEW);

  float weight = 1;
  const int n = BoxesFor(level, &weight);
  WorldRenderStatistics* stats = r->GetStatistics();
  for (int i = 0; i < n; i++) {
    const DVector3 o(Wrap(eye.x + forward.x + box[i].x), Wrap(eye.y + forward.y + box[i].y),
                     Wrap(eye.z + forward.z + box[i].z));
    v->SetVector3(DGPUShader::P_OFFSET, o.x, o.y, o.z);
    // The last box takes the broken part of the intensity; the boxes before it use the alpha set
    // before the loop.
    if (i == n - 1) v->SetFloat(DGPUShader::P_ALPHA, a * fade * weight);
    gl.DrawElements(GL_TRIANGLES, particlesPerBox * 6, GL_UNSIGNED_SHORT, nullptr);
    if (stats) {
      stats->drawCalls++;
      stats->indices += particlesPerBox * 6;
    }
  }
  paintedBoxes = n;
  paintedAlpha = n > 0 ? a * fade * weight : 0;
  pipe->SetMatrixMode(GL_TEXTURE);
  qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  m->UnbindAll();
  pipe->DisableArray(DPipe::ARRAY_VERTEX);
  pipe->GetCurrentTexUnit().DisableArray();
}

// Draws three window-sized quads with the first texture, scrolled by the timer at one texture
// length per second. Intensity is their opacity.
void WorldRainNode::PaintLayers(WorldRenderer* r) {
  if (textureCount == 0 || !textures[0]) return;
  QGLContext* ctx = QGLContext::GetCurrent();
  if (!ctx) return;
  DPipe* pipe = r->GetPipe();
  const DGL& gl = DGL::Get();
  r->ApplyShader(shader);
  gl.PushAttrib(GL_ALL_ATTRIB_BITS);
  pipe->Disable(DPipe::DEPTH_TEST);
  pipe->Enable(DPipe::CULL_FACE);
  pipe->Disable(DPipe::LIGHTING);
  pipe->SetActiveTexture(0);
  pipe->GetCurrentTexUnit().Enable2D();
  gl.Color4f(0, 0, 0, 0.7f);
  pipe->Enable(DPipe::BLEND);
  gl.BlendFunc(GL_SRC_COLOR, GL_ONE);
  textures[0]->Select();
  pipe->Enable(DPipe::DEPTH_TEST);
  pipe->SetDepthFunc(GL_LEQUAL);
  pipe->Disable(DPipe::DEPTH_WRITE);
  gl.PushMatrix();
  if (!timer->IsRunning()) timer->Start();
  const float scroll = float(timer->GetMilliSeconds()) / 1000.0f;
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  pipe->SetTexEnvMode(GL_MODULATE);
  int viewport[4] = {0, 0, 0, 0};
  gl.GetIntegerv(GL_VIEWPORT, viewport);
  const float w = float(viewport[2]), h = float(viewport[3]);
  const float level = GetIntensity();
  for (int i = 0; i < 3; i++) {
    const float s = 1.0f + 0.2f * i, t = 4.0f + 0.8f * i;
    float c[4][3];
    // The window's corners are taken back to scene coordinates at depth 0.1, in front of the
    // viewer, so the quad fills the view wherever the camera looks.
    ctx->UnProjectF(w, h, 0.1f, c[0]);
    ctx->UnProjectF(0, h, 0.1f, c[1]);
    ctx->UnProjectF(0, 0, 0.1f, c[2]);
    ctx->UnProjectF(w, 0, 0.1f, c[3]);
    pipe->SetMatrixMode(GL_TEXTURE);
    DMatrix4 tm;
    tm.Translate(0, (flip & 1) ? scroll : -scroll, 0);
    gl.LoadMatrixf(tm.m);
    pipe->SetMatrixMode(GL_MODELVIEW);
    gl.Color4f(1, 1, 1, level);
    // With the flip bit the quad starts at the window's origin.
    const int order[2][4] = {{0, 1, 2, 3}, {2, 3, 0, 1}};
    // The texture is scaled differently per layer: s is 1, 1.2 and 1.4, and 1 / t is 1/4, 1/4.8
    // and 1/5.6. OpenGL divides the others by the fourth value, so factor stretches the first and
    // second pair of corners separately.
    const float tc[4][4] = {
        {s, 0, 0, factor[0]}, {0, 0, 0, factor[0]}, {0, 1 / t, 0, factor[1]}, {s, 1 / t, 0, factor[1]}};
    gl.Begin(GL_QUADS);
    for (int k = 0; k < 4; k++) {
      const float* p = c[order[flip & 1][k]];
      glTexCoord4f(tc[k][0], tc[k][1], tc[k][2], tc[k][3]);
      gl.Vertex3f(p[0], p[1], p[2]);
    }
    gl.End();
    if (WorldRenderStatistics* stats = r->GetStatistics()) stats->drawCalls++;
  }
  // The attribute stack doesn't hold matrices, so the texture matrix is reset by hand.
  pipe->SetMatrixMode(GL_TEXTURE);
  gl.LoadIdentity();
  pipe->SetMatrixMode(GL_MODELVIEW);
  gl.PopMatrix();
  pipe->Enable(DPipe::DEPTH_TEST);
  pipe->GetCurrentTexUnit().Enable2D();
  glPolygonOffset(0, 0);
  pipe->Disable(DPipe::POLYGON_OFFSET_FILL);
  pipe->Enable(DPipe::DEPTH_WRITE);
  gl.PopAttrib();
  // PopAttrib restores OpenGL state without going through the pipe, so the pipe is synchronised
  // afterwards.
  pipe->Sync();
  paintedBoxes = 3;
  paintedAlpha = level;
}
