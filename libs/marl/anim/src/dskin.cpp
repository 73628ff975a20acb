/*
 * Binds each vertex to at most four skeleton bones and moves it with them, either on the CPU in
 * Deform or through arrays laid out for a shader. Load resolves bone names through the skeleton,
 * so the skeleton is loaded first, and it must outlive the use of the skin because vertices keep
 * plain bone pointers. BuildShaderArrays copies weights and bone indices; it belongs after
 * DSkeleton::BuildMatrixArray and has to run again when either changes.
 */
#include <marl/dbone.h>
#include <marl/dskeleton.h>
#include <marl/dskin.h>
#include <tessel/qalloc.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qstring.h>

#include "danimchunk.h"

using marlanim::ChunkId;

DSkin::DSkin()
    : vertices(nullptr), vertexCount(0), shaderWeights(nullptr), shaderIndices(nullptr), reserved(0) {}

DSkin::~DSkin() {
  Clear();
}

void DSkin::Clear() {
  qfree(vertices);
  qfree(shaderWeights);
  qfree(shaderIndices);
  vertices = nullptr;
  shaderWeights = shaderIndices = nullptr;
  vertexCount = 0;
}

bool DSkin::Allocate(int count) {
  // The old vertices are gone even if count is then refused.
  Clear();
  if (count < 0 || count > MAX_VERTICES) {
    qwarn("DSkin:Allocate(%d) out of range (0..%d)", count, MAX_VERTICES);
    return false;
  }
  vertices = static_cast<DSkinVertex*>(qcalloc(long(count) * long(sizeof(DSkinVertex))));
  if (!vertices) {
    qerr("DSkin:Allocate(%d) out of memory", count);
    return false;
  }
  for (int i = 0; i < count; i++) vertices[i].Reset();
  vertexCount = count;
  return true;
}

bool DSkin::Load(QFile* f, DSkeleton* skeleton) {
  if (!f || !skeleton) return false;
  ChunkId id;
  if (!marlanim::ReadChunk(f, &id) || !id.Is("SKIN")) {
    Clear();
    return false;
  }
  Clear();
  int32_t count = 0;
  f->Read(&count);
  if (!Allocate(count)) return false;

  // A failure midway leaves an empty skin, not a partly read one.
  auto fail = [this]() {
    Clear();
    return false;
  };
  for (int v = 0; v < count; v++) {
    marlanim::ReadChunk(f, &id);
    if (id.Is("SKIE")) return true;  // the rest stay without weights
    if (!id.Is("WEVR")) return fail();
    DSkinVertex& sv = vertices[v];
    f->Read(&sv.x);
    f->Read(&sv.y);
    f->Read(&sv.z);
    marlanim::ReadChunk(f, &id);
    for (int slot = 0; id.Is("DACH"); slot++) {
      // A fifth weight does not fit the vertex: the file is not a skin.
      if (slot >= DSkinVertex::MAX_WEIGHTS) return fail();
      qstring name;
      f->Read(name);
      DBone* bone = skeleton->FindBone(name.cstr());
      if (!bone) return fail();
      float w = 0;
      f->Read(&w);
      marlanim::ReadChunk(f, &id);
      if (!id.Is("DACE")) return fail();
      sv.bone[slot] = bone;
      sv.weight[slot] = w;
      // The next header is read ahead for the loop test: another "DACH" opens the next slot.
      marlanim::ReadChunk(f, &id);
    }
    // Anything but "DACH" (normally "WEVE") ends the vertex.
  }
  marlanim::ReadChunk(f, &id);
  if (!id.Is("SKIE")) return fail();
  return true;
}

bool DSkin::Save(QFile* f) const {
  if (!f || !f->IsOpen()) return false;
  bool ok = marlanim::WriteChunk(f, "SKIN");
  ok = f->Write(int32_t(vertexCount)) && ok;
  for (int v = 0; v < vertexCount; v++) {
    const DSkinVertex& sv = vertices[v];
    ok = marlanim::WriteChunk(f, "WEVR") && ok;
    ok = f->Write(sv.x) && f->Write(sv.y) && f->Write(sv.z) && ok;
    for (int s = 0; s < DSkinVertex::MAX_WEIGHTS; s++) {
      // Empty slots are left out, so gaps close up on loading: bones in slots 0 and 2 come back in
      // slots 0 and 1.
      if (!sv.bone[s]) continue;
      ok = marlanim::WriteChunk(f, "DACH") && ok;
      ok = f->WriteString(qstring(sv.bone[s]->GetName())) > 0 && ok;
      ok = f->Write(sv.weight[s]) && ok;
      ok = marlanim::WriteChunk(f, "DACE") && ok;
    }
    ok = marlanim::WriteChunk(f, "WEVE") && ok;
  }
  ok = marlanim::WriteChunk(f, "SKIE") && ok;
  return ok;
}

void DSkin::NormalizeWeights() {
  for (int v = 0; v < vertexCount; v++) vertices[v].Normalize();
}

void DSkin::BuildShaderArrays() {
  if (vertexCount <= 0) return;
  qfree(shaderWeights);
  qfree(shaderIndices);
  long bytes = long(vertexCount) * 4 * long(sizeof(float));
  shaderWeights = static_cast<float*>(qcalloc(bytes));
  shaderIndices = static_cast<float*>(qcalloc(bytes));
  // The two arrays are only useful as a pair, so if one allocation fails the other is freed as
  // well.
  if (!shaderWeights || !shaderIndices) {
    qerr("DSkin:BuildShaderArrays(); out of memory for %d vertices", vertexCount);
    qfree(shaderWeights);
    qfree(shaderIndices);
    shaderWeights = shaderIndices = nullptr;
    return;
  }
  // The index times 3 is the bone's first row in the skeleton's matrix array, counted in rows of
  // four floats: bone 3 gives row 9, which is float 36. An empty slot gets weight 0, so its index
  // 0 contributes nothing.
  for (int v = 0; v < vertexCount; v++)
    for (int s = 0; s < DSkinVertex::MAX_WEIGHTS; s++) {
      const DBone* b = vertices[v].bone[s];
      shaderWeights[4 * v + s] = b ? vertices[v].weight[s] : 0;
      shaderIndices[4 * v + s] = b ? float(b->GetIndex() * 3) : 0;
    }
}

void DSkin::Deform(float* out) const {
  // out must have room for 3 * vertexCount floats.
  if (!out) return;
  for (int v = 0; v < vertexCount; v++) {
    const DSkinVertex& sv = vertices[v];
    DVector3 sum;
    // The loop stops at the first empty slot, so slots must be filled from the front, as Load and
    // AddWeight do.
    for (int s = 0; s < DSkinVertex::MAX_WEIGHTS && sv.bone[s]; s++) {
      const DBone* b = sv.bone[s];
      // A^-1 p = R^T (p - t), R and t of the absolute bind matrix.
      DVector3 local;
      DVector3 p(sv.x - b->absBind.m[12], sv.y - b->absBind.m[13], sv.z - b->absBind.m[14]);
      // The transpose stands in for the inverse only while the upper 3x3 part of absBind is a pure
      // rotation.
      b->absBind.TransformVectorTransposed(p, &local);
      DVector3 moved;
      b->world.TransformPoint(local, &moved);
      // Weights are used as they are, so they need to sum to 1: 0.75 of (4, 0, 0) plus 0.25 of the
      // origin gives (3, 0, 0).
      sum += moved * sv.weight[s];
    }
    out[3 * v] = sum.x;
    out[3 * v + 1] = sum.y;
    out[3 * v + 2] = sum.z;
  }
}

void DSkin::DbgPrint() const {
  for (int v = 0; v < vertexCount; v++) {
    const DSkinVertex& sv = vertices[v];
    qstring s("v: ");
    s += v;
    s += " ";
    s += "wghts:";
    float total = 0;
    for (int i = 0; i < DSkinVertex::MAX_WEIGHTS; i++) {
      s += sv.weight[i];
      s += i < DSkinVertex::MAX_WEIGHTS - 1 ? ", " : "   ";
      total += sv.weight[i];
    }
    s += "twght:";
    // After NormalizeWeights the total is about 1 for a vertex with bones, so any other value
    // shows weights that were not normalized.
    s += total;
    s += "pos: ";
    s += sv.x;
    s += " ";
    s += sv.y;
    s += " ";
    s += sv.z;
    qwarn("%s", s.cstr());
  }
}
