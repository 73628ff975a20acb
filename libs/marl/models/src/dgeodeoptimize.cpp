#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgeodeoptimize.h>
#include <marl/dmaterial.h>
#include <tessel/qalloc.h>
#include <tessel/qdebug.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The per-vertex arrays of a geob with their floats per vertex. Packing and
// sorting move all of them together.
struct VertexArray {
  float** array;
  int perVertex;
};

int VertexArrays(DGeob* g, VertexArray* out) {
  int n = 0;
  out[n++] = {&g->vertex, 3};
  out[n++] = {&g->normal, 3};
  out[n++] = {&g->tvertex, 2};
  out[n++] = {&g->vcolor, 3};
  out[n++] = {&g->tangent, 4};
  out[n++] = {&g->vertexOriginal, 3};
  return n;
}

// Exact float comparison through the bits: +0 and -0 compare equal, so both
// map to one pattern; a NaN equals nothing, so its vertex never welds.
bool CanonicalBits(float f, uint32_t* bits) {
  if (std::isnan(f)) return false;
  if (f == 0) f = 0;
  std::memcpy(bits, &f, 4);
  return true;
}

// The compared floats of vertex v as canonical bits; false when one is NaN.
bool WeldKey(const DGeob* g, int v, uint32_t* key, int* n) {
  int k = 0;
  for (int c = 0; c < 3; c++)
    if (!CanonicalBits(g->vertex[v * 3 + c], &key[k++])) return false;
  if (g->tvertex)
    for (int c = 0; c < 2; c++)
      if (!CanonicalBits(g->tvertex[v * 2 + c], &key[k++])) return false;
  if (g->normal)
    for (int c = 0; c < 3; c++)
      if (!CanonicalBits(g->normal[v * 3 + c], &key[k++])) return false;
  *n = k;
  return true;
}

uint64_t HashKey(const uint32_t* key, int n) {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < n; i++) {
    h ^= key[i];
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  return h;
}

// The highest index and whether every index names a vertex (reported
// otherwise: the arrays would be read past their end).
bool IndicesInRange(const DGeob* g, const char* who, int* highest) {
  int h = -1;
  for (int i = 0; i < g->indices; i++)
    if (g->index[i] > h) h = g->index[i];
  if (h >= g->vertices) {
    qwarn("%s; index %d out of vertex range 0..%d, geob left alone", who, h, g->vertices);
    return false;
  }
  *highest = h;
  return true;
}

// Rebuilds every per-vertex array for k vertices: new vertex i takes the
// values of old vertex from[i]. False (nothing changed) when memory runs out.
bool RemapVertexArrays(DGeob* g, const std::vector<int>& from, int k, const char* who) {
  VertexArray arrays[6];
  int na = VertexArrays(g, arrays);
  float* fresh[6] = {};
  for (int a = 0; a < na; a++) {
    if (!*arrays[a].array) continue;
    // Not zeroed: every slot is written below.
    fresh[a] = static_cast<float*>(qmalloc(long(k) * arrays[a].perVertex * long(sizeof(float))));
    if (!fresh[a]) {
      qerr("%s out of memory", who);
      for (int b = 0; b < a; b++)
        if (fresh[b]) qfree(fresh[b]);
      return false;
    }
  }
  for (int a = 0; a < na; a++) {
    if (!fresh[a]) continue;
    int pv = arrays[a].perVertex;
    float* old = *arrays[a].array;
    for (int i = 0; i < k; i++)
      std::memcpy(&fresh[a][i * pv], &old[from[i] * pv], size_t(pv) * sizeof(float));
    qfree(old);
    *arrays[a].array = fresh[a];
  }
  g->vertices = k;
  return true;
}

}  // namespace

int DGeobWeldVertices(DGeob* g) {
  if (!g || !g->vertex || g->vertices <= 1) return 0;
  const int nv = g->vertices;
  // Equality is exact, so it is transitive: every vertex joins the first
  // vertex of its class, which is where the pairwise scan of the classic
  // optimiser leaves it too. A hash of the compared bits finds the class in
  // one pass instead of comparing every pair. The keys are made once, side
  // by side, so that a probe compares them without touching the arrays.
  int width = 3 + (g->tvertex ? 2 : 0) + (g->normal ? 3 : 0);
  std::vector<uint32_t> keys(size_t(nv) * size_t(width));
  size_t size = 16;
  while (size < size_t(nv) * 2) size <<= 1;
  std::vector<int32_t> table(size, -1);
  // first[v]: the first vertex of v's class; members[r]: its class size so far.
  std::vector<int32_t> first(static_cast<size_t>(nv)), members(static_cast<size_t>(nv));
  int pairs = 0;
  for (int v = 0; v < nv; v++) {
    int n = 0;
    uint32_t* key = &keys[size_t(v) * size_t(width)];
    first[v] = v;
    members[v] = 0;
    if (!WeldKey(g, v, key, &n)) continue;
    size_t slot = HashKey(key, n) & (size - 1);
    for (;;) {
      int32_t r = table[slot];
      if (r < 0) {
        table[slot] = v;
        members[v] = 1;
        break;
      }
      if (std::memcmp(key, &keys[size_t(r) * size_t(width)], size_t(n) * 4) == 0) {
        first[v] = r;
        // A new member makes a pair with every earlier one of its class.
        pairs += members[r]++;
        break;
      }
      slot = (slot + 1) & (size - 1);
    }
  }
  for (int i = 0; i < g->indices; i++)
    if (g->index[i] < nv) g->index[i] = uint16_t(first[g->index[i]]);
  return pairs;
}

int DGeobPackIndices(DGeob* g) {
  if (!g || g->indices <= 0 || !g->index) return 0;
  int highest = -1;
  if (!IndicesInRange(g, "DGeobPackIndices()", &highest)) return 0;
  std::vector<char> used(size_t(highest) + 1, 0);
  for (int i = 0; i < g->indices; i++) used[g->index[i]] = 1;
  int unused = 0;
  for (int v = 0; v < highest; v++)
    if (!used[v]) unused++;
  const int k = highest - unused + 1;
  if (k <= 0) return 0;
  // Gaps below k are filled from the top: the highest vertex still used
  // moves into the lowest gap.
  std::vector<int> from(static_cast<size_t>(k));
  std::vector<int> to(size_t(highest) + 1, -1);
  int top = highest;
  for (int i = 0; i < k; i++) {
    if (used[i]) {
      from[i] = i;
      to[i] = i;
      continue;
    }
    while (top > i && !used[top]) top--;
    from[i] = top;
    to[top] = i;
    used[top] = 0;
    top--;
  }
  if (!RemapVertexArrays(g, from, k, "DGeobPackIndices()")) return 0;
  for (int i = 0; i < g->indices; i++) g->index[i] = uint16_t(to[g->index[i]]);
  return unused;
}

void DGeobSortVertices(DGeob* g) {
  if (!g || g->indices <= 0 || !g->index || g->vertices <= 0) return;
  int highest = -1;
  if (!IndicesInRange(g, "DGeobSortVertices()", &highest)) return;
  const int nv = g->vertices;
  // The classic form exchanges vertex n with the next newly used vertex v
  // and rewrites the whole index list for each exchange. Here the exchanges
  // are made on two label tables (the vertex now numbered s, the number of
  // each vertex), and the arrays and indices are rewritten once at the end:
  // same numbering, linear time.
  std::vector<int> vertexAt(static_cast<size_t>(nv)), numberOf(static_cast<size_t>(nv));
  for (int v = 0; v < nv; v++) vertexAt[v] = numberOf[v] = v;
  int n = 0;
  for (int i = 0; i < g->indices; i++) {
    int v = numberOf[g->index[i]];
    if (v > n) {
      int a = vertexAt[n], b = vertexAt[v];
      vertexAt[n] = b;
      vertexAt[v] = a;
      numberOf[b] = n;
      numberOf[a] = v;
      n++;
    } else if (v == n) {
      n++;
    }
  }
  if (!RemapVertexArrays(g, vertexAt, nv, "DGeobSortVertices()")) return;
  for (int i = 0; i < g->indices; i++) g->index[i] = uint16_t(numberOf[g->index[i]]);
}

int DGeobOptimizeBursts(DGeob* g) {
  if (!g || g->indices <= 0 || !g->index || g->bursts <= 1) return 0;
  const int nb = g->bursts > DGeob::MAX_BURSTS ? int(DGeob::MAX_BURSTS) : g->bursts;
  // Bursts whose ids name the same material take the first one's id.
  for (int i = 0; i < nb; i++)
    for (int j = i + 1; j < nb; j++)
      if (g->burstMtlID[j] != g->burstMtlID[i] &&
          g->GetMaterial(g->burstMtlID[i]) == g->GetMaterial(g->burstMtlID[j]))
        g->burstMtlID[j] = g->burstMtlID[i];

  uint16_t* fresh = static_cast<uint16_t*>(qcalloc(long(g->indices) * 2));
  if (!fresh) {
    qwarn("DGeobOptimizeBursts: out of memory");
    return 0;
  }
  qdbg("Indices=%d\n", g->indices);
  // Start and count are stored times the vertices per primitive; a burst
  // only joins bursts of its own primitive size (triangles stay triangles,
  // quads quads).
  int newStart[DGeob::MAX_BURSTS], newCount[DGeob::MAX_BURSTS], newID[DGeob::MAX_BURSTS],
      newVperP[DGeob::MAX_BURSTS];
  bool consumed[DGeob::MAX_BURSTS] = {};
  int n = 0, copied = 0;
  for (int j = 0; j < nb; j++) {
    if (consumed[j]) continue;
    bool started = false;
    for (int k = j; k < nb; k++) {
      if (k != j &&
          (consumed[k] || g->burstMtlID[k] != g->burstMtlID[j] || g->burstVperP[k] != g->burstVperP[j]))
        continue;
      int vpp = g->burstVperP[k] > 0 ? g->burstVperP[k] : 3;
      if (!started) {
        started = true;
        qdbg("New burst (%d) for b%d and b%d (mtlID %d)\n", n + 1, j, k, g->burstMtlID[j]);
        newStart[n] = copied * vpp;
        newCount[n] = 0;
        newID[n] = g->burstMtlID[j];
        newVperP[n] = g->burstVperP[j];
        n++;
      }
      long first = g->burstStart[k] / vpp, count = g->burstCount[k] / vpp;
      qdbg("  adding %ld indices\n", count);
      // A damaged burst never reads or writes past the index lists.
      if (first < 0) first = 0;
      if (count < 0) count = 0;
      if (first + count > g->indices) count = g->indices - first > 0 ? g->indices - first : 0;
      if (copied + count > g->indices) count = g->indices - copied;
      std::memcpy(fresh + copied, g->index + first, size_t(count) * 2);
      copied += int(count);
      newCount[n - 1] += int(count) * vpp;
      if (k != j) consumed[k] = true;
    }
  }
  qdbg("  at end: newStart=%d\n", copied);
  qfree(g->index);
  g->index = fresh;
  for (int b = 0; b < n; b++) {
    g->burstStart[b] = newStart[b];
    g->burstCount[b] = newCount[b];
    g->burstMtlID[b] = newID[b];
    g->burstVperP[b] = newVperP[b];
  }
  for (int b = n; b < nb; b++) g->burstStart[b] = g->burstCount[b] = g->burstMtlID[b] = g->burstVperP[b] = 0;
  int removed = nb - n;
  g->bursts = n;
  return removed;
}

void DGeobTriangulate(DGeob*) {
  qerr("DGeobTriangulate() NYI");
}

int DGeodeWeldVertices(DGeode* m) {
  // A full piece of equal vertices alone gives two billion pairs: the sum
  // stops at the largest int instead of wrapping.
  long long sum = 0;
  for (int i = 0; m && i < m->geobs; i++) sum += DGeobWeldVertices(m->geob[i]);
  return sum > INT32_MAX ? INT32_MAX : int(sum);
}

int DGeodePackIndices(DGeode* m) {
  int sum = 0;
  for (int i = 0; m && i < m->geobs; i++) sum += DGeobPackIndices(m->geob[i]);
  return sum;
}

void DGeodeSortVertices(DGeode* m) {
  for (int i = 0; m && i < m->geobs; i++) DGeobSortVertices(m->geob[i]);
}

int DGeodeOptimizeBursts(DGeode* m) {
  int sum = 0;
  for (int i = 0; m && i < m->geobs; i++) sum += DGeobOptimizeBursts(m->geob[i]);
  return sum;
}

void DGeodeTriangulate(DGeode* m) {
  for (int i = 0; m && i < m->geobs; i++) DGeobTriangulate(m->geob[i]);
}

void DGeodeGenerateNormals(DGeode* m) {
  for (int i = 0; m && i < m->geobs; i++) m->geob[i]->GenerateNormals();
}

void DGeodeTransformNormals(DGeode* m, const float* m3) {
  for (int i = 0; m && m3 && i < m->geobs; i++) m->geob[i]->TransformNormals(m3);
}

int FlattenMaterials(DGeode* m) {
  if (!m) return 0;
  qdbg("FlattenMaterials\n");
  // The marks are cleared on the materials too: a mark left over from a
  // file or an earlier run must not hide an unused multi material.
  for (int i = 0; i < m->materials; i++) {
    DMaterial* mat = m->material[i];
    if (!mat) continue;
    mat->flags &= ~DMaterial::USED;
    for (int s = 0; s < mat->GetSubMaterialCount(); s++) mat->GetSubMaterial(s)->flags &= ~DMaterial::USED;
  }
  for (int i = 0; i < m->geobs; i++) {
    DGeob* g = m->geob[i];
    for (int b = 0; b < g->bursts && b < DGeob::MAX_BURSTS; b++)
      if (DMaterial* used = g->GetMaterial(g->burstMtlID[b])) used->flags |= DMaterial::USED;
  }
  int removed = 0;
  for (int i = 0; i < m->materials; i++) {
    DMaterial* mat = m->material[i];
    if (!mat || mat->IsUsed()) continue;
    qdbg("Mat %d is unused - subs used? (%s)\n", i, mat->GetName());
    int subs = mat->GetSubMaterialCount(), usedSub = -1, usedCount = 0;
    for (int s = 0; s < subs; s++) {
      if (mat->GetSubMaterial(s)->IsUsed()) {
        usedSub = s;
        usedCount++;
      }
    }
    if (usedCount != 1) continue;
    qdbg("Just 1 submat! Flatten submats into main\n");
    DMaterial* keep = mat->RemoveSubMaterial(usedSub);
    removed += subs - 1;
    delete mat;  // with the other sub-materials
    m->material[i] = keep;
    for (int k = 0; k < m->geobs; k++) {
      DGeob* g = m->geob[k];
      if (g->materialRef != i) continue;
      for (int b = 0; b < g->bursts && b < DGeob::MAX_BURSTS; b++) g->burstMtlID[b] = 0;
    }
  }
  return removed;
}

int DGeodeOptMaterials(DGeode* m) {
  if (!m) return 0;
  int flattened = FlattenMaterials(m);
  const int oldCount = m->materials;
  // Only indices that name an existing entry count as used; a geob naming
  // none keeps its index (it names none afterwards too).
  std::vector<char> used(DGeode::MAX_MATERIALS, 0);
  for (int i = 0; i < m->geobs; i++) {
    int ref = m->geob[i]->materialRef;
    if (ref >= 0 && ref < oldCount && ref < DGeode::MAX_MATERIALS) used[ref] = 1;
  }
  std::vector<int> renumber(DGeode::MAX_MATERIALS, -1);
  int newCount = 0;
  for (int i = 0; i < oldCount; i++)
    if (used[i]) renumber[i] = newCount++;
  qdbg("DGeodeOptMaterials: %d materials really used (was %d).\n", newCount, oldCount);
  for (int i = 0; i < oldCount; i++) {
    if (used[i]) {
      DMaterial* keep = m->material[i];
      m->material[i] = nullptr;
      m->material[renumber[i]] = keep;
    } else {
      delete m->material[i];
      m->material[i] = nullptr;
    }
  }
  m->materials = newCount;
  for (int i = 0; i < m->geobs; i++) {
    int ref = m->geob[i]->materialRef;
    if (ref >= 0 && ref < oldCount && ref < DGeode::MAX_MATERIALS) m->geob[i]->materialRef = renumber[ref];
  }
  return oldCount + flattened - newCount;
}

int DGeodeOptimize(DGeode* m) {
  DGeodeOptimizeBursts(m);
  DGeodeWeldVertices(m);
  DGeodePackIndices(m);
  DGeodeSortVertices(m);
  return DGeodeOptMaterials(m);
}
