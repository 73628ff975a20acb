/*
 * Runs a particle system in a fixed pool and draws it as textured quads. The settings come first,
 * since they choose the GPU programs, and the vertex program's annotations decide which vertex
 * arrays are allocated. Spawn then fills pool slots, Animate applies the influences, moves the
 * live particles and retires the dead, Enter queues a render block while something lives, and
 * Paint copies the live particles into arrays and draws them. The free and live lists hold pool
 * indices shared by these steps, so spawning, stepping and copying take the node's lock.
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
#include <tessel/qinfo.h>
#include <world/airfrictioninfluence.h>
#include <world/gravityinfluence.h>
#include <world/windinfluence.h>
#include <world/worldparticleemitter.h>
#include <world/worldrenderblock.h>
#include <world/worldrenderer.h>
#include <world/worldscene.h>

#include <platform/gpu.h>

#include "worldlocked.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
std::string Key(const char* prefix, const char* rest) {
  return std::string(prefix ? prefix : "") + rest;
}

// Uniform in -1 .. 1 from the system's generator.
float Rand() {
  return float(marlRandom()) / float(MARL_RANDOM_MAX) * 2.0f - 1.0f;
}

// Memory comes zeroed and no constructor runs, so T has to be valid as all zero bytes, and the
// block goes back with std::free. Asking for at least one element keeps a null result meaning out
// of memory and nothing else.
template <class T>
T* Alloc(size_t n) {
  return static_cast<T*>(std::calloc(n ? n : 1, sizeof(T)));
}
}  // namespace

WorldParticleEmitter::WorldParticleEmitter(WorldScene* scene_, QInfo* info, const char* systemName,
                                           const char* shaderFolder_)
    : WorldGraphicsNode(scene_, systemName, "particleSystem"),
      spawnHook(nullptr),
      pool(nullptr),
      freeList(nullptr),
      live(nullptr),
      reuse(nullptr),
      freeCount(0),
      liveCount(0),
      influenceCount(0),
      texture(nullptr),
      textureRef(0),
      colorInput(0),
      velocityInput(0),
      size(0),
      sizeVar(0),
      growth(0),
      growthVar(0),
      maxAlpha(0),
      alphaFade(FADE_LINEAR),
      maxParticles(0),
      particlesPerSpawn(0),
      maxSpawnsPerSecond(0),
      life(0),
      lifeVar(0),
      vertexProgram(0),
      vertexShader(nullptr),
      fragmentProgram(0),
      positions(nullptr),
      colors(nullptr),
      corners(nullptr),
      sizes(nullptr),
      velocities(nullptr),
      shader(nullptr),
      lifeFactor(1.0f),
      floorHeight(-9999.0f),
      timeSinceSpawn(0),
      painted(0) {
  for (WorldParticleInfluence*& i : influence) i = nullptr;
  draw.mode = WorldDrawRecord::MODE_TRIANGLES;
  draw.vertices = 0;
  shader = new DShader();
  shader->SetName("particle");
  shader->SetSortOffset(SORT_OFFSET);
  shader->flags &= ~(0x10u | 0x80u);
  shader->layer[0].texEnv = GL_MODULATE;
  shader->SetName(systemName ? systemName : "particle");
  LoadSettings(info, systemName, shaderFolder_);
  SetFlags(FLAG_SELF_PAINT | FLAG_UPDATE);
}

WorldParticleEmitter::~WorldParticleEmitter() {
  FreeParticles();
  ClearInfluences();
  delete shader;
  ReleaseResources();
}

// Gives back what LoadSettings took. The ids are zeroed afterwards, so a second call releases
// nothing twice. A texture set through SetTexture is forgotten here as well, without being
// released.
void WorldParticleEmitter::ReleaseResources() {
  if (DGPUShaderManager* m = marlPeekGPUShaderManager()) {
    if (vertexProgram > 0) m->Release(vertexProgram);
    if (fragmentProgram > 0) m->Release(fragmentProgram);
  }
  vertexProgram = fragmentProgram = 0;
  vertexShader = nullptr;
  if (textureRef > 0)
    if (DGlobal* g = marlPeekDGlobal())
      if (g->GetTextureManager()) g->GetTextureManager()->Release(textureRef);
  textureRef = 0;
  texture = nullptr;
}

void WorldParticleEmitter::ClearInfluences() {
  for (int i = 0; i < influenceCount; i++) {
    delete influence[i];
    influence[i] = nullptr;
  }
  influenceCount = 0;
}

// Reads the settings under the prefix p and rebuilds what depends on them, which drops the live
// particles. It holds the lock while AllocateParticles takes it again, and Reload calls it with
// the lock already held, so the mutex must let one thread lock it repeatedly.
void WorldParticleEmitter::LoadSettings(QInfo* info, const char* p, const char* folder) {
  if (!info) return;
  WorldLocked guard(lock);
  shaderFolder = folder ? folder : "";
  int mx = info->GetInt(Key(p, ".max").c_str(), 10);
  maxParticles = mx < 1 ? 1 : (mx > MAX_PARTICLES ? int(MAX_PARTICLES) : mx);
  // -1, the default, means no limit; Spawn tests for that exact value.
  maxSpawnsPerSecond = info->GetInt(Key(p, ".max_spawns_per_second").c_str(), -1);
  particlesPerSpawn = info->GetInt(Key(p, ".particles_per_spawn").c_str(), 1);
  float v[3] = {0, 0, 0};
  const float zero[3] = {0, 0, 0};
  info->GetFloats(Key(p, ".startvelocity").c_str(), 3, v, zero);
  startVelocity.Set(v[0], v[1], v[2]);
  float vv[3] = {0, 0, 0};
  info->GetFloats(Key(p, ".startvelocity_var").c_str(), 3, vv, zero);
  startVelocityVar.Set(vv[0], vv[1], vv[2]);
  life = info->GetFloat(Key(p, ".life").c_str(), 5.0f);
  lifeVar = info->GetFloat(Key(p, ".life_var").c_str(), 0);
  size = info->GetFloat(Key(p, ".size").c_str(), 1.0f);
  sizeVar = info->GetFloat(Key(p, ".size_var").c_str(), 0);
  growth = info->GetFloat(Key(p, ".growth").c_str(), 0);
  growthVar = info->GetFloat(Key(p, ".growth_var").c_str(), 0);
  maxAlpha = info->GetFloat(Key(p, ".max_alpha").c_str(), 1.0f);
  qstring fade;
  info->GetString(Key(p, ".alphafade").c_str(), fade, "linear");
  alphaFade = fade == "linear" ? FADE_LINEAR : FADE_NONE;
  qstring tex;
  const std::string texKey = Key(p, ".texture");
  info->GetString(texKey.c_str(), tex, "");
  if (tex.IsEmpty()) {
    qwarn("WorldParticleEmitter:LoadSettings(); texture for '%s' is empty", texKey.c_str());
    tex = "stub.tga";
  }
  qstring vsName, fsName;
  info->GetString(Key(p, ".vertex_shader").c_str(), vsName, "particles_v.cg");
  info->GetString(Key(p, ".fragment_shader").c_str(), fsName, "particles_f.cg");

  ReleaseResources();
  textureRef = marlGetTextureRef(tex.cstr());
  texture = textureRef > 0 ? marlGetTexture(textureRef) : nullptr;
  DGPUShaderManager* m = marlGetGPUShaderManager();
  const std::string base = std::string(shaderFolder.cstr()) + "/";
  vertexProgram = m->LoadVertexShader((base + vsName.cstr()).c_str());
  fragmentProgram = m->LoadFragmentShader((base + fsName.cstr()).c_str());
  vertexShader = vertexProgram > 0 ? m->GetGPUShader(vertexProgram) : nullptr;
  colorInput = velocityInput = 0;
  if (vertexShader && vertexShader->GetProgram()) {
    // The program tells which per-vertex inputs it takes by annotations:
    // "#pragma annotation IN color 1" and "#pragma annotation IN velocity 1".
    int on = 0;
    if (platform::GpuGetAnnotationInt(vertexShader->GetProgram(), "IN", "color", &on) && on) colorInput = 1;
    on = 0;
    if (platform::GpuGetAnnotationInt(vertexShader->GetProgram(), "IN", "velocity", &on) && on)
      velocityInput = 1;
  }
  for (const char* kind : {"airfriction", "wind", "gravity", "turbulence"}) AddInfluence(info, p, kind);
  // Has to come last: the array sizes need maxParticles, and colorInput and velocityInput decide
  // whether the colour and velocity arrays exist.
  AllocateParticles();
}

void WorldParticleEmitter::Reload(QInfo* info, const char* folder) {
  WorldLocked guard(lock);
  timeSinceSpawn = 0;
  // The influences come from the settings again; keeping the old ones
  // would add every influence once more per reload.
  ClearInfluences();
  LoadSettings(info, GetName(), folder);
}

// Appends one influence if the settings have a key for it, and returns true only then. The key's
// value is its factor, 1 by default: 0.5 under ".influences.wind" makes a WindInfluence(0.5).
bool WorldParticleEmitter::AddInfluence(QInfo* info, const char* p, const char* kind) {
  const std::string key = Key(p, ".influences.") + kind;
  if (!info || !info->PathExists(key.c_str())) return false;
  const float f = info->GetFloat(key.c_str(), 1.0f);
  const std::string k(kind);
  if (k != "airfriction" && k != "wind" && k != "gravity") {
    if (k != "turbulence") qwarn("WorldParticleEmitter:AddInfluence(%s) is unknown type of influence", kind);
    return false;
  }
  if (f == 0) {
    qinfo("Particles.ini: [%s] ->%s<-\"%s\"", p, kind, WorldParticleInfluence::ZeroFactorText());
    return false;
  }
  if (influenceCount >= MAX_INFLUENCES) {
    qwarn("WorldParticleEmitter:AddInfluence(%s); already %d influences, refused", kind, int(MAX_INFLUENCES));
    return false;
  }
  WorldParticleInfluence* in = nullptr;
  if (k == "airfriction") {
    in = new AirFrictionInfluence(f);
  } else if (k == "wind") {
    in = new WindInfluence(f);
  } else {
    in = new GravityInfluence(f);
  }
  influence[influenceCount++] = in;
  return true;
}

// Freeing null is harmless, so this also clears a half finished allocation. A null pool afterwards
// is the sign of no particles that Spawn and NewParticle test.
void WorldParticleEmitter::FreeParticles() {
  std::free(pool);
  std::free(freeList);
  std::free(live);
  std::free(reuse);
  std::free(positions);
  std::free(colors);
  std::free(corners);
  std::free(sizes);
  std::free(velocities);
  pool = nullptr;
  freeList = live = reuse = nullptr;
  positions = colors = corners = sizes = velocities = nullptr;
  freeCount = liveCount = 0;
}

// Replaces the pool and the vertex arrays for the current maxParticles. It is all or nothing: if
// one block fails, the rest is freed too and maxParticles becomes 0.
void WorldParticleEmitter::AllocateParticles() {
  WorldLocked guard(lock);
  FreeParticles();
  const size_t n = size_t(maxParticles);
  pool = Alloc<WorldParticle>(n);
  freeList = Alloc<uint32_t>(n);
  live = Alloc<uint32_t>(n);
  reuse = Alloc<uint32_t>(n);
  // A particle is a quad of four vertices: 12 floats of position, 16 of colour, 8 of corner
  // coordinates, 8 of size and 12 of velocity.
  positions = Alloc<float>(n * 12);
  if (colorInput) colors = Alloc<float>(n * 16);
  corners = Alloc<float>(n * 8);
  sizes = Alloc<float>(n * 8);
  if (velocityInput) velocities = Alloc<float>(n * 12);
  if (!pool || !freeList || !live || !reuse || !positions || !corners || !sizes || (colorInput && !colors) ||
      (velocityInput && !velocities)) {
    qerr("WorldParticleEmitter:AllocateParticles(); out of memory for %d particles", maxParticles);
    FreeParticles();
    maxParticles = 0;
    return;
  }
  // Free list from the top, so the first particle taken is 0.
  for (int i = 0; i < maxParticles; i++) freeList[i] = uint32_t(maxParticles - 1 - i);
  // From here on freeCount + liveCount equals maxParticles; NewParticle and RemoveParticle move
  // one index between the lists and so keep the sum.
  freeCount = maxParticles;
  static const float kCorner[8] = {0, 0, 0, 1, 1, 1, 1, 0};
  for (int i = 0; i < maxParticles; i++) std::memcpy(corners + 8 * i, kCorner, sizeof(kCorner));
  liveCount = 0;
}

// Returns a slot with its old contents, so the caller must fill it. A free slot joins the live
// list; when none is left, the slot handed back is already live and the lists stay as they are.
// The caller must hold the lock.
WorldParticle* WorldParticleEmitter::NewParticle() {
  if (!pool) return nullptr;
  if (freeCount > 0) {
    const uint32_t idx = freeList[--freeCount];
    live[liveCount++] = idx;
    return &pool[idx];
  }
  // Full: reuse the live particle with the least life left.
  int best = 0;
  for (int i = 1; i < liveCount; i++)
    if (pool[live[i]].lifeLeft < pool[live[best]].lifeLeft) best = i;
  return liveCount > 0 ? &pool[live[best]] : nullptr;
}

// pos is a place in the live list, not a pool index. The last entry fills the gap, so the order
// changes: with live 4, 7, 9, removing place 0 leaves 9, 7 and puts 4 on the free list.
void WorldParticleEmitter::RemoveParticle(int pos) {
  if (pos < 0 || pos >= liveCount) {
    qwarn("Particle warning: tried removing dead particle with an index that was too big.");
    return;
  }
  freeList[freeCount++] = live[pos];
  live[pos] = live[--liveCount];
}

void WorldParticleEmitter::SetTexture(DTexture* t) {
  texture = t;
}

// Makes count times particlesPerSpawn particles at position, at most a full pool. color and
// velocity may be null: white and no added velocity are used then.
void WorldParticleEmitter::Spawn(const DVector3& position, const float* color, const DVector3* velocity,
                                 int count) {
  WorldLocked guard(lock);
  // The hook runs with the lock held and before the tests below, so it is told of spawns that are
  // then refused.
  if (spawnHook) spawnHook(this, &position, color, velocity, count);
  if (!pool) return;
  // An emitter with nothing alive may spawn at once. Otherwise a limit of 20 needs 0.05 seconds
  // since the last spawn, and a limit of 0 refuses until the last particle is gone.
  if (maxSpawnsPerSecond != -1 && liveCount > 0) {
    if (maxSpawnsPerSecond <= 0 || 1.0f / float(maxSpawnsPerSecond) > timeSinceSpawn) return;
  }
  timeSinceSpawn = 0;
  // One life is drawn for the whole call, so its particles run out together. With life 5, lifeVar
  // 1, a random 0.5 and lifeFactor 1 it is 5.5 seconds.
  const float l = (life + Rand() * lifeVar) * lifeFactor;
  if (count < 0) count = 1;
  const long long m = (long long)count * particlesPerSpawn;
  if (m <= 0) return;
  // More than the pool holds would only overwrite the particles just made.
  const int n = m > maxParticles ? maxParticles : int(m);
  float aspectX = 1, aspectY = 1;
  // The longer texture side keeps the full size: a 128 by 64 texture gives aspectY 0.5, so the
  // quad has the picture's shape.
  if (texture && texture->GetWidth() > 0 && texture->GetHeight() > 0) {
    const float w = float(texture->GetWidth()), h = float(texture->GetHeight());
    if (w > h) {
      aspectY = h / w;
    } else if (h > w) {
      aspectX = w / h;
    }
  }
  const bool vary = startVelocityVar.x != 0 || startVelocityVar.y != 0 || startVelocityVar.z != 0;
  // Free particles first; past them, the live particles with the least
  // life left are reused, shortest first (one partial selection rather than
  // a search of the pool per particle).
  const int fromFree = n < freeCount ? n : freeCount;
  // With n 10 and 6 free, 4 live ones are reused. n is at most maxParticles, which is freeCount +
  // liveCount, so reused can't exceed liveCount.
  const int reused = n - fromFree;
  if (reused > 0) {
    // Chosen from a copy made before the loop: NewParticle appends to live, and the particles just
    // made must not be picked.
    std::memcpy(reuse, live, sizeof(uint32_t) * size_t(liveCount));
    const WorldParticle* pp = pool;
    auto shorter = [pp](uint32_t a, uint32_t b) { return pp[a].lifeLeft < pp[b].lifeLeft; };
    if (reused < liveCount) std::nth_element(reuse, reuse + reused, reuse + liveCount, shorter);
    std::sort(reuse, reuse + reused, shorter);
  }
  for (int i = 0; i < n; i++) {
    WorldParticle* p = i < fromFree ? NewParticle() : &pool[reuse[i - fromFree]];
    if (!p) return;
    p->position = position;
    DVector3 v = startVelocity;
    if (vary) {
      v.x += Rand() * startVelocityVar.x;
      v.y += Rand() * startVelocityVar.y;
      v.z += Rand() * startVelocityVar.z;
    }
    matrix.TransformPoint(v, &p->velocity);
    if (velocity) p->velocity += *velocity;
    const float s = size + Rand() * sizeVar;
    p->size.Set(s * aspectX, s * aspectY, s);
    p->growth = growth + Rand() * growthVar;
    if (color) {
      p->color[0] = color[0];
      p->color[1] = color[1];
      p->color[2] = color[2];
    } else {
      p->color[0] = p->color[1] = p->color[2] = 1;
    }
    p->alphaFactor = 1;
    p->lifeLeft = l;
    // The span is at least life, so a particle with a short life starts dimmer: with life 5 and l
    // 4, linear fading starts at 4/5 of maxAlpha.
    p->lifeSpan = l < life ? life : l;
    p->floor = floorHeight;
  }
}

void WorldParticleEmitter::SetSize(float s) {
  WorldLocked guard(lock);
  size = s;
}

int WorldParticleEmitter::GetLiveCountLocked() const {
  WorldLocked guard(lock);
  return liveCount;
}

int WorldParticleEmitter::Enter(WorldTraversal*) {
  if (GetLiveCountLocked() > 0 && shader && IsEnabled()) {
    WorldRenderBlock* b = ReserveRenderBlock();
    if (b) {
      b->shader = shader;
      b->draw = &draw;
    }
  }
  return 0;
}

// Velocity is updated before position, so the acceleration already moves the particle in this
// step. Returns true when the particle is done: its life is used up or its upper edge lies below
// the floor. With floor 0 and height 2 that happens below y = -1.
bool WorldParticleEmitter::StepParticle(WorldParticle* p, float dt) {
  p->velocity += p->acceleration * dt;
  p->position += p->velocity * dt;
  p->size += DVector3(p->growth, p->growth, p->growth) * dt;
  p->lifeLeft -= dt;
  return p->floor > p->position.y + p->size.y * 0.5f || !(p->lifeLeft > 0);
}

int WorldParticleEmitter::Update(float dt) {
  return Animate(dt);
}

int WorldParticleEmitter::Animate(float dt) {
  WorldLocked guard(lock);
  // The spawn limit runs on this clock even while nothing lives.
  if (dt != 0) timeSinceSpawn += dt;
  if (dt == 0 || liveCount == 0 || !shader || !IsEnabled()) return 0;
  for (int i = 0; i < influenceCount; i++) influence[i]->Apply(this, dt);
  for (int i = 0; i < liveCount;) {
    if (StepParticle(&pool[live[i]], dt)) {
      RemoveParticle(i);  // the last one moved here: test this position again
    } else {
      i++;
    }
  }
  return 0;
}

// Packs the visible live particles into the vertex arrays and returns how many quads were written.
// lastColor receives the colour of the last one, or white if there is none, for programs without a
// colour input.
int WorldParticleEmitter::FillArrays(float lastColor[3]) {
  WorldLocked guard(lock);
  int n = 0;
  lastColor[0] = lastColor[1] = lastColor[2] = 1;
  for (int i = 0; i < liveCount; i++) {
    const WorldParticle& p = pool[live[i]];
    float a = maxAlpha;
    // With maxAlpha 0.8, 1 second left of a span of 4 gives 0.2. A span of zero gives 0 rather
    // than a division by zero.
    if (alphaFade == FADE_LINEAR) a = p.lifeSpan > 0 ? maxAlpha * p.lifeLeft / p.lifeSpan : 0;
    if (!(a > 0)) continue;
    float* pos = positions + 12 * n;
    float* sz = sizes + 8 * n;
    // The four vertices share one position; only the corner array tells them apart, and the vertex
    // program has to spread them.
    for (int v = 0; v < 4; v++) {
      pos[3 * v] = p.position.x;
      pos[3 * v + 1] = p.position.y;
      pos[3 * v + 2] = p.position.z;
      sz[2 * v] = p.size.x;
      sz[2 * v + 1] = p.size.y;
    }
    if (colors) {
      float* c = colors + 16 * n;
      for (int v = 0; v < 4; v++) {
        c[4 * v] = p.color[0];
        c[4 * v + 1] = p.color[1];
        c[4 * v + 2] = p.color[2];
        c[4 * v + 3] = a;
      }
    }
    if (velocities) {
      float* vel = velocities + 12 * n;
      for (int v = 0; v < 4; v++) {
        vel[3 * v] = p.velocity.x;
        vel[3 * v + 1] = p.velocity.y;
        vel[3 * v + 2] = p.velocity.z;
      }
    }
    lastColor[0] = p.color[0];
    lastColor[1] = p.color[1];
    lastColor[2] = p.color[2];
    n++;
  }
  return n;
}

int WorldParticleEmitter::Paint(WorldRendererBase* base) {
  WorldRenderer* r = dynamic_cast<WorldRenderer*>(base);
  painted = 0;
  if (!r || r->GetPassMode() != WorldRenderer::PASS_COLOR || GetLiveCountLocked() == 0 || !vertexShader)
    return 0;
  DPipe* pipe = r->GetPipe();
  if (!pipe) return 0;
  const DGL& gl = DGL::Get();
  r->ApplyShader(shader);
  pipe->Disable(DPipe::CULL_FACE);
  pipe->Disable(DPipe::LIGHTING);
  pipe->Enable(DPipe::DEPTH_TEST);
  pipe->SetDepthFunc(GL_LEQUAL);
  pipe->Disable(DPipe::DEPTH_WRITE);
  pipe->Enable(DPipe::BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  pipe->SetAlphaFunc(GL_ALWAYS, 0);
  pipe->Disable(DPipe::ALPHA_TEST);
  pipe->SetActiveTexture(0);
  if (!texture) {
    pipe->GetCurrentTexUnit().Disable2D();
    return 0;
  }
  texture->Select();
  pipe->GetCurrentTexUnit().Enable2D();
  pipe->SetTexEnvMode(GL_MODULATE);
  float lastColor[3];
  const int n = FillArrays(lastColor);
  painted = n;
  r->SetGPUParameters(shader, vertexShader, nullptr);
  DGPUShaderManager* m = marlPeekGPUShaderManager();
  if (fragmentProgram > 0 && m) r->SetGPUParameters(shader, m->GetGPUShader(fragmentProgram), nullptr);
  // Without a per-vertex colour the program gets one colour for the whole draw, that of the last
  // visible particle.
  if (!colorInput && vertexShader->GetProgram())
    if (platform::GpuParameter* c = platform::GpuGetNamedParameter(vertexShader->GetProgram(), "color"))
      platform::GpuSetParameter3f(c, lastColor[0], lastColor[1], lastColor[2]);
  if (DCamera* cam = r->GetCamera())
    vertexShader->SetMatrix(DGPUShader::P_PREVMODELVIEWPROJ, cam->spareMatrix.m);
  if (m) m->BindSet(vertexProgram, fragmentProgram, 0);
  if (n > 0) {
    gl.VertexPointer(3, GL_FLOAT, 0, positions);
    pipe->EnableArray(DPipe::ARRAY_VERTEX);
    if (colors) {
      gl.ColorPointer(4, GL_FLOAT, 0, colors);
      pipe->EnableArray(DPipe::ARRAY_COLOR);
    }
    if (velocities) {
      // Texture coordinate pointers belong to the active unit: unit 0 carries corners, unit 1
      // sizes and unit 2 velocities.
      pipe->SetActiveTexture(2);
      gl.TexCoordPointer(3, GL_FLOAT, 0, velocities);
      pipe->GetCurrentTexUnit().EnableArray();
    }
    pipe->SetActiveTexture(1);
    gl.TexCoordPointer(2, GL_FLOAT, 0, sizes);
    pipe->GetCurrentTexUnit().EnableArray();
    pipe->SetActiveTexture(0);
    gl.TexCoordPointer(2, GL_FLOAT, 0, corners);
    pipe->GetCurrentTexUnit().EnableArray();
    for (int first = 0; first < n; first += BATCH_PARTICLES) {
      const int count = n - first < BATCH_PARTICLES ? n - first : int(BATCH_PARTICLES);
      gl.DrawArrays(GL_QUADS, 4 * first, 4 * count);
      if (WorldRenderStatistics* s = r->GetStatistics()) s->drawCalls++;
    }
    // Counts down so that unit 0 is the active one at the end; the Enable2D below works on the
    // current unit.
    for (int u = 2; u >= 0; u--) {
      pipe->SetActiveTexture(u);
      pipe->GetCurrentTexUnit().DisableArray();
    }
    pipe->DisableArray(DPipe::ARRAY_VERTEX);
    pipe->DisableArray(DPipe::ARRAY_COLOR);
  }
  if (m) m->UnbindAll();
  pipe->Enable(DPipe::DEPTH_TEST);
  pipe->GetCurrentTexUnit().Enable2D();
  pipe->Disable(DPipe::POLYGON_OFFSET_FILL);
  pipe->Enable(DPipe::DEPTH_WRITE);
  return 0;
}
