/*
 * Records tyre marks as a fixed set of strips and paints them as dark, blended triangle strips.
 * Create must run first, as it allocates the point buffers and loads the texture and programs.
 * AddPoint then extends a strip, MoveHead slides its newest section along, and EndStrip releases
 * it for reuse while its marks stay visible. The strips' counts, buffers and queue order are
 * shared state guarded by the lock, which Paint also holds while drawing. The marks can be written
 * to a file and read back into a node of the same capacity.
 */
#include <marl/dbitmaptexture.h>
#include <marl/dgl.h>
#include <marl/dgpushadermanager.h>
#include <marl/dpipe.h>
#include <marl/dshader.h>
#include <marl/dtexture.h>
#include <tessel/qalloc.h>
#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qfilebytes.h>
#include <tessel/qimage.h>
#include <tessel/qinfo.h>
#include <world/worldrenderblock.h>
#include <world/worldrenderer.h>
#include <world/worldskidmarknode.h>

#include "worldlocked.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {
// Compared with a squared distance: points closer than about 0.22 to the last one are dropped.
constexpr float kMinSquaredDistance = 0.05f;
constexpr float kHeadLift = 0.01f;  // metres above the contact point
constexpr const char* kFileName = "skids.bin";
constexpr const char* kTexture = "data/images/skidmark.tga";

std::string Key(const char* prefix, const char* rest) {
  return std::string(prefix ? prefix : "") + rest;
}

}  // namespace

WorldSkidmarkNode::WorldSkidmarkNode(WorldScene* scene_, const char* name_)
    : WorldGraphicsNode(scene_, name_, "skidmark"),
      shader(nullptr),
      vertexProgram(0),
      fragmentProgram(0),
      ownFlags(0),
      pointsPerStrip(0),
      texture(nullptr) {
  draw.mode = WorldDrawRecord::MODE_TRIANGLE_STRIP;
  draw.vertices = 0;
  for (int i = 0; i < STRIPS; i++) {
    lastPoint[i][0] = lastPoint[i][1] = lastPoint[i][2] = 0;
    start[i] = count[i] = 0;
    buffer[i] = nullptr;
    active[i] = 0;
    // freeList is a permutation of all strip indexes: the front is the first candidate for reuse,
    // the back the strip started last.
    freeList[i] = i;
  }
  SetFlags(FLAG_SELF_PAINT);
}

WorldSkidmarkNode::~WorldSkidmarkNode() {
  FreeBuffers();
  ReleaseResources();
}

void WorldSkidmarkNode::FreeBuffers() {
  for (float*& b : buffer) {
    if (b) qfree(b);
    b = nullptr;
  }
  // Zero capacity makes AddPoint return before it touches a buffer.
  pointsPerStrip = 0;
}

void WorldSkidmarkNode::ReleaseResources() {
  // Detach tells whether the last reference is gone; only then may the texture be deleted here.
  if (texture && texture->Detach()) delete texture;
  texture = nullptr;
  if (DGPUShaderManager* m = marlPeekGPUShaderManager()) {
    if (vertexProgram > 0) m->Release(vertexProgram);
    if (fragmentProgram > 0) m->Release(fragmentProgram);
  }
  vertexProgram = fragmentProgram = 0;
  delete shader;
  shader = nullptr;
}

// May be called again: the old buffers, texture, programs and shader go first. With a null info
// the capacity is 0, so nothing is recorded, though the texture and programs are still loaded.
void WorldSkidmarkNode::Create(QInfo* info, const char* prefix, const char* shaderFolder) {
  WorldLocked guard(lock);
  FreeBuffers();
  ReleaseResources();
  ownFlags = 0;
  int points = 0;
  if (info) {
    if (!info->GetBool(Key(prefix, ".skid_mark_save").c_str(), true)) ownFlags |= NO_SAVE;
    points = info->GetInt(Key(prefix, ".skid_mark_buffer").c_str(), 0);
    if (points < 0) {
      qwarn("WorldSkidmarkNode: %s.skid_mark_buffer is %d; using 0", prefix ? prefix : "", points);
      points = 0;
    } else if (points > MAX_POINTS_PER_STRIP) {
      qwarn("WorldSkidmarkNode: %s.skid_mark_buffer is %d, max is %d; clamping", prefix ? prefix : "", points,
            int(MAX_POINTS_PER_STRIP));
      points = MAX_POINTS_PER_STRIP;
    }
    // The enable key defaults to 0, so a buffer size alone does not switch the marks on.
    if (info->GetInt(Key(prefix, ".skid_mark_enable").c_str(), 0) == 0) points = 0;
  }
  pointsPerStrip = points;
  if (points > 0) {
    const long bytes = long(points) * FLOATS_PER_POINT * long(sizeof(float));
    for (int i = 0; i < STRIPS; i++) {
      buffer[i] = static_cast<float*>(qcalloc(bytes));
      if (!buffer[i]) {
        qwarn("VSkidMarkManager: out of memory");
        // All strips get a buffer or none does; this also resets pointsPerStrip to 0, which turns
        // recording off.
        FreeBuffers();
        break;
      }
    }
  }
  for (int i = 0; i < STRIPS; i++) {
    count[i] = start[i] = 0;
    active[i] = 0;
    freeList[i] = i;
  }
  QImage image(kTexture);
  if (image.IsRead()) {
    // The creator's reference is the node's (a second one would never be
    // given back).
    texture = new DBitMapTexture(&image);
  }
  if (DGPUShaderManager* m = marlGetGPUShaderManager()) {
    const std::string folder(shaderFolder ? shaderFolder : "");
    vertexProgram = m->LoadVertexShader((folder + "/skidmark_v.cg").c_str());
    fragmentProgram = m->LoadFragmentShader((folder + "/skidmark_f.cg").c_str());
  }
  CreateShader();
}

void WorldSkidmarkNode::CreateShader() {
  delete shader;
  shader = new DShader();
  shader->SetName("skidmark");
  // The shader holds a reference of each program for itself.
  if (DGPUShaderManager* m = marlPeekGPUShaderManager()) {
    if (vertexProgram > 0) {
      m->Attach(vertexProgram);
      shader->vertexShader = vertexProgram;
    }
    if (fragmentProgram > 0) {
      m->Attach(fragmentProgram);
      shader->fragmentShader = fragmentProgram;
    }
  }
  shader->layers = 1;
  DShaderLayer& l = shader->layer[0];
  l.SetTexture(texture);
  l.texEnv = GL_MODULATE;
  for (int c = 0; c < 4; c++) {
    l.ambient[c] = l.diffuse[c] = 1.0f;
    l.specular[c] = l.emission[c] = 0.0f;
  }
  l.flags |= DShaderLayer::NO_DEPTH_TEST | DShaderLayer::ALPHA_TO_COVERAGE;
  l.flags &= ~uint32_t(DShaderLayer::DEPTH_WRITE);
  shader->SetSortOffset(SORT_OFFSET);
}

// --- Strips ----------------------------------------------------------------------

void WorldSkidmarkNode::TakeFromFreeList(int position) {
  const int s = freeList[position];
  for (int i = position; i < STRIPS - 1; i++) freeList[i] = freeList[i + 1];
  freeList[STRIPS - 1] = s;
}

// The caller must hold the lock; AddPoint calls this with it already taken.
int WorldSkidmarkNode::NewStripLocked() {
  // A strip still being extended belongs to a wheel: taking it would make
  // two wheels write one strip. Only when every strip is in use is the
  // least recently started one taken over.
  int position = 0;
  for (int i = 0; i < STRIPS; i++) {
    if (!active[freeList[i]]) {
      position = i;
      break;
    }
  }
  const int s = freeList[position];
  TakeFromFreeList(position);
  // The strip's old marks disappear here, since Paint skips a strip whose count is 0.
  count[s] = start[s] = 0;
  active[s] = 1;
  return s;
}

int WorldSkidmarkNode::NewStrip() {
  WorldLocked guard(lock);
  return NewStripLocked();
}

// Restarts a strip chosen by the caller, even one in use, and returns its index, or -1 for a
// negative one. With four strips in order 0 1 2 3, taking 2 first turns the queue to 2 3 0 1 and
// then leaves 3 0 1 2.
int WorldSkidmarkNode::TakeStrip(int index) {
  if (index < 0) return -1;
  WorldLocked guard(lock);
  const int s = Clamp(index);
  int position = 0;
  while (position < STRIPS && freeList[position] != s) position++;
  if (position == STRIPS) position = 0;
  // The queue turns until the strip is at the front, as a rotation would.
  std::rotate(freeList, freeList + position, freeList + STRIPS);
  TakeFromFreeList(0);
  count[s] = start[s] = 0;
  active[s] = 1;
  return s;
}

// Writes one cross section: left and right edge points at right angles to the travel from last to
// p in the xz plane, both at p's height, then the intensity. Going from (0,0,0) to (0,0,-1) with
// width 0.3 puts the edges at x = 0.15 and x = -0.15.
void WorldSkidmarkNode::Section(float* out, const DVector3& last, const DVector3& p, float intensity,
                                float width) {
  const float dx = p.x - last.x, dz = p.z - last.z;
  float sx = -dz, sz = dx;
  const float len = std::sqrt(sx * sx + sz * sz);
  // Without horizontal movement there is no direction; both edges then fall on p and a division by
  // zero is avoided.
  if (len > 0) {
    sx *= width * 0.5f / len;
    sz *= width * 0.5f / len;
  }
  out[0] = p.x + sx;
  out[1] = p.y;
  out[2] = p.z + sz;
  out[3] = p.x - sx;
  out[4] = p.y;
  out[5] = p.z - sz;
  out[6] = intensity;
}

// Pass -1 to begin a strip, then the returned index for each further point. The result can differ
// from s, because a full strip is replaced by a new one, so callers must keep it.
int WorldSkidmarkNode::AddPoint(int s, const DVector3& p, float intensity, float width) {
  if (s < -1) return -1;
  WorldLocked guard(lock);
  if (s == -1) s = NewStripLocked();
  s = Clamp(s);
  // Written as a negation so that a NaN intensity is rejected along with zero and negative ones.
  if (!(intensity > 0) || pointsPerStrip <= 0 || !buffer[s]) return s;
  // The full strip keeps its marks but becomes free for reuse. The point opens the new strip, so
  // no section joins the two.
  if (count[s] >= pointsPerStrip) {
    active[s] = 0;
    s = NewStripLocked();
  } else if (count[s] > 0) {
    const DVector3 last(lastPoint[s][0], lastPoint[s][1], lastPoint[s][2]);
    if (last.SquaredDistance(p) < kMinSquaredDistance) return s;
    // A section needs a direction, so the first point only sets lastPoint and n points make n - 1
    // sections. The third point arrives with count 2 and fills section 1.
    Section(buffer[s] + size_t(count[s] - 1) * FLOATS_PER_POINT, last, p, intensity, width);
  }
  // Only accepted points get here, so short steps add up: moving 0.1 at a time in a line, the
  // squared distances are 0.01, 0.04 and 0.09, and the third step is recorded.
  lastPoint[s][0] = p.x;
  lastPoint[s][1] = p.y;
  lastPoint[s][2] = p.z;
  count[s]++;
  return s;
}

// Rewrites the newest section so the mark reaches the wheel between recorded points. lastPoint and
// the count stay unchanged, so AddPoint still measures its spacing from the last accepted point.
void WorldSkidmarkNode::MoveHead(int s, const DVector3& position, float intensity, float width) {
  if (s < 0) return;
  WorldLocked guard(lock);
  s = Clamp(s);
  // The newest section is at count - 2, which exists only from the second point on.
  if (count[s] < 2 || !buffer[s]) return;
  DVector3 p = position;
  p.y += kHeadLift;
  const DVector3 last(lastPoint[s][0], lastPoint[s][1], lastPoint[s][2]);
  Section(buffer[s] + size_t(count[s] - 2) * FLOATS_PER_POINT, last, p, intensity, width);
}

void WorldSkidmarkNode::EndStrip(int s) {
  if (s < 0) return;
  WorldLocked guard(lock);
  s = Clamp(s);
  // Zero intensity in the newest section lets the mark fade out over its final stretch. That takes
  // two sections, hence more than two points.
  if (count[s] > 2 && buffer[s]) buffer[s][size_t(count[s] - 2) * FLOATS_PER_POINT + 6] = 0;
  // Only marks the strip as reusable; its sections are drawn until NewStripLocked or TakeStrip
  // resets the count.
  active[s] = 0;
}

void WorldSkidmarkNode::EndAllStrips() {
  // EndStrip takes the lock itself, so it must not be held here; other calls may run between two
  // strips.
  for (int i = 0; i < STRIPS; i++) EndStrip(i);
}

// Empties the strips but keeps their buffers and active flags. With the texture gone, Paint draws
// nothing until Create loads it again.
void WorldSkidmarkNode::Clear() {
  WorldLocked guard(lock);
  for (int32_t& c : count) c = 0;
  if (texture && texture->Detach()) delete texture;
  texture = nullptr;
  if (shader) shader->layer[0].SetTexture(nullptr);
}

int WorldSkidmarkNode::GetCount(int s) const {
  if (s < 0 || s >= STRIPS) return 0;
  WorldLocked guard(lock);
  return count[s];
}

bool WorldSkidmarkNode::IsActive(int s) const {
  if (s < 0 || s >= STRIPS) return false;
  WorldLocked guard(lock);
  return active[s] != 0;
}

DVector3 WorldSkidmarkNode::GetLastPoint(int s) const {
  if (s < 0 || s >= STRIPS) return DVector3();
  WorldLocked guard(lock);
  return DVector3(lastPoint[s][0], lastPoint[s][1], lastPoint[s][2]);
}

// Returns a pointer into the live buffer, valid until the buffers are freed. n is checked against
// the capacity, not the count, so a slot beyond the recorded sections can hold zeros or data of an
// earlier mark.
const float* WorldSkidmarkNode::GetPoint(int s, int n) const {
  if (s < 0 || s >= STRIPS || n < 0 || n >= pointsPerStrip || !buffer[s]) return nullptr;
  return buffer[s] + size_t(n) * FLOATS_PER_POINT;
}

// --- skids.bin -------------------------------------------------------------------

std::vector<uint8_t> WorldSkidmarkNode::SaveBytes() const {
  WorldLocked guard(lock);
  // Sized first with the same test as the writing loop below, so the float data exactly fills the
  // rest of the vector.
  size_t floats = 0;
  for (int i = 0; i < STRIPS; i++)
    if (count[i] > 0 && buffer[i]) floats += size_t(count[i]) * FLOATS_PER_POINT;
  std::vector<uint8_t> out(FILE_HEADER_BYTES + floats * sizeof(float));
  QByteWriter w(out.data(), out.size());
  w.S32LE(STRIPS);
  // The capacity is stored three times; LoadBytes checks the first and skips the other two.
  for (int i = 0; i < 3; i++) w.S32LE(pointsPerStrip);
  for (const auto& p : lastPoint)
    for (float v : p) w.F32LE(v);
  for (int32_t v : start) w.S32LE(v);
  for (int32_t v : count) w.S32LE(v);
  w.Write(active, STRIPS);
  for (int i = 0; i < STRIPS; i++) {
    if (count[i] <= 0 || !buffer[i]) continue;
    const float* b = buffer[i];
    for (size_t k = 0; k < size_t(count[i]) * FLOATS_PER_POINT; k++) w.F32LE(b[k]);
  }
  return out;
}

// With recording off there is nothing to write and the result is still true; false means saving is
// disabled or the file could not be opened or fully written.
bool WorldSkidmarkNode::Save(const char* folder) const {
  if (ownFlags & NO_SAVE) return false;
  if (pointsPerStrip <= 0) return true;
  const std::vector<uint8_t> bytes = SaveBytes();
  const qstring path = qstring(folder ? folder : "") + "/" + kFileName;
  QFile f(path.cstr(), QFile::WRITE);
  if (!f.IsOpen()) return false;
  return f.Write(bytes.data(), int(bytes.size())) == int(bytes.size());
}

bool WorldSkidmarkNode::LoadBytes(const uint8_t* data, size_t size) {
  // Everything is read and checked before the node changes: a file that
  // does not fit leaves the marks as they were.
  QByteReader r(data, size);
  if (r.S32LE() != STRIPS || !r.Ok()) return false;
  WorldLocked guard(lock);
  const int points = r.S32LE();
  // The capacity must match exactly: marks saved with 100 points per strip are refused by a node
  // set to 200.
  if (!r.Ok() || points != pointsPerStrip) return false;
  r.Skip(8);
  float last[STRIPS][3];
  int32_t starts[STRIPS], counts[STRIPS];
  uint8_t actives[STRIPS];
  for (auto& p : last)
    for (float& v : p) v = r.F32LE();
  for (int32_t& v : starts) v = r.S32LE();
  for (int32_t& v : counts) v = r.S32LE();
  r.Read(actives, STRIPS);
  if (!r.Ok()) return false;
  size_t floats = 0;
  for (int32_t c : counts) {
    // This bound keeps the copy below inside each strip's buffer.
    if (c < 0 || c > pointsPerStrip) return false;
    floats += size_t(c) * FLOATS_PER_POINT;
  }
  if (!r.Has(floats * sizeof(float))) return false;
  for (int i = 0; i < STRIPS; i++) {
    if (counts[i] > 0 && !buffer[i]) return false;
  }
  for (int i = 0; i < STRIPS; i++) {
    std::memcpy(lastPoint[i], last[i], sizeof(lastPoint[i]));
    start[i] = starts[i];
    count[i] = counts[i];
    // Any non-zero byte counts as active. The queue order is not in the file, so freeList stays as
    // it is.
    active[i] = actives[i] ? 1 : 0;
    for (size_t k = 0; k < size_t(counts[i]) * FLOATS_PER_POINT; k++) buffer[i][k] = r.F32LE();
  }
  return true;
}

bool WorldSkidmarkNode::Load(const char* folder) {
  const qstring path = qstring(folder ? folder : "") + "/" + kFileName;
  uint8_t* data = nullptr;
  size_t bytes = 0;
  if (QLoadFileBytes(path.cstr(), &data, &bytes) != QFILEBYTES_OK) return false;
  const bool ok = LoadBytes(data, bytes);
  // The loaded bytes belong to this method and are freed whether or not they were accepted.
  qfree(data);
  return ok;
}

// --- Drawing ---------------------------------------------------------------------

int WorldSkidmarkNode::Enter(WorldTraversal*) {
  // The shader exists only once Create has run; until then no block is queued.
  if (!shader) return 0;
  WorldRenderBlock* b = ReserveRenderBlock();
  b->shader = shader;
  b->draw = &draw;
  return 0;
}

int WorldSkidmarkNode::Paint(WorldRendererBase* base) {
  WorldRenderer* r = dynamic_cast<WorldRenderer*>(base);
  if (!r || !texture || r->GetPassMode() != WorldRenderer::PASS_COLOR) return 0;
  DPipe* pipe = r->GetPipe();
  if (!pipe) return 0;
  const DGL& gl = DGL::Get();
  r->ApplyShader(shader);
  // The state below is set after ApplyShader so that it has the last word: depth testing is on
  // here although the layer's flags carry NO_DEPTH_TEST.
  pipe->SetActiveTexture(0);
  texture->Select();
  pipe->SetTexEnvMode(GL_MODULATE);
  pipe->Enable(DPipe::BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  pipe->GetCurrentTexUnit().Enable2D();
  pipe->Disable(DPipe::CULL_FACE);
  pipe->Enable(DPipe::DEPTH_TEST);
  pipe->SetDepthFunc(GL_LEQUAL);
  pipe->Disable(DPipe::DEPTH_WRITE);
  pipe->Disable(DPipe::ALPHA_TEST);
  WorldRenderStatistics* stats = r->GetStatistics();
  // Held to the end of the drawing, so AddPoint or Create cannot change or free a buffer while it
  // is read.
  WorldLocked guard(lock);
  for (int i = 0; i < STRIPS; i++) {
    if (count[i] <= 0 || !buffer[i]) continue;
    gl.Begin(GL_TRIANGLE_STRIP);
    const int sections = std::min(count[i], pointsPerStrip);
    // Stops one short of the count, as n points hold n - 1 sections: 30 points draw sections 0 to
    // 28.
    for (int j = 0; j + 1 < sections; j++) {
      const float* c = buffer[i] + size_t(j) * FLOATS_PER_POINT;
      // At intensity 1 and full texture alpha the mark covers 75%, leaving a quarter of the road's
      // colour.
      gl.Color4f(0, 0, 0, c[6] * 0.75f);
      gl.Normal3f(0, 1, 0);
      // The second texture coordinate grows by one per section, so the image spans one section
      // whatever its length.
      gl.TexCoord2f(0, float(j));
      gl.Vertex3f(c[0], c[1], c[2]);
      gl.Normal3f(0, 1, 0);
      gl.TexCoord2f(1, float(j));
      gl.Vertex3f(c[3], c[4], c[5]);
    }
    gl.End();
    if (stats) stats->drawCalls++;
  }
  return 0;
}
