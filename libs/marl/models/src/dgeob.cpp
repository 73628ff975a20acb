/*
 * Owns the vertex, index and attribute arrays of one mesh, edits them, derives normals, tangents
 * and adjacency from them, and draws them burst by burst. The attribute arrays run parallel to the
 * positions and are sized by the shared vertex count, so a change of that count has to grow them
 * together. Most edits end in ArraysChanged, which uploads the arrays again when buffer objects
 * are in use. Tangents need normals and texture coordinates first, and generating them may add
 * vertices and rewrite indices. Materials come from the owning geode, which may be null, and file
 * import and export go through the ddof functions on a byte buffer in memory.
 */
#include "ddofformat.h"

#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dmaterial.h>
#include <marl/dplane3.h>
#include <marl/dshader.h>
#include <tessel/qalloc.h>
#include <tessel/qbytereader.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qopengl.h>
#include <tessel/qos.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

// Null means either that nothing was asked for or that memory ran out, so callers that must tell
// the two apart test the count first. Callers rely on the zero fill: sums start at 0 and a flag of
// 0 means "not seen yet".
template <typename T>
T* AllocArray(long count) {
  if (count <= 0) return nullptr;
  return static_cast<T*>(qcalloc(count * long(sizeof(T))));
}

// The pointer is taken by reference and cleared, so freeing twice does nothing and tests such as
// "if (!normal)" stay truthful afterwards.
template <typename T>
void FreeArray(T*& p) {
  if (p) qfree(p);
  p = nullptr;
}

// A copy of n entries of a per-vertex array grown to m entries (zeroed
// beyond n); null when there was no array.
float* GrowFloats(const float* src, int perVertex, int n, int m, bool* failed) {
  // An absent array is not a failure: the result is null and *failed keeps its value, which lets
  // GrowVertexArrays tell a missing attribute from lack of memory.
  if (!src) return nullptr;
  float* dst = AllocArray<float>(long(m) * perVertex);
  if (!dst) {
    *failed = true;
    return nullptr;
  }
  std::memcpy(dst, src, size_t(n) * perVertex * sizeof(float));
  return dst;
}

// Entry i takes the floats 3i to 3i + 2. There is no range check, so callers test the index
// against vertices before they come here.
DVector3 Pos(const float* v, int i) {
  return DVector3(v[i * 3], v[i * 3 + 1], v[i * 3 + 2]);
}

}  // namespace

DGeob::DGeob(DGeode* owner) : geode(owner) {}

DGeob::~DGeob() {
  FreeArrays();
}

// An empty text stands in for a missing owner, so the result can go straight to a %s in the
// messages below.
const char* DGeob::GetModelName() const {
  return geode ? geode->GetName() : "";
}

// The counts drop to 0 together with the arrays, so loops over vertices, indices or bursts do not
// run into freed memory. Buffer objects are not touched.
void DGeob::FreeArrays() {
  FreeArray(vertex);
  FreeArray(index);
  FreeArray(normal);
  FreeArray(tvertex);
  FreeArray(vcolor);
  FreeArray(tangent);
  FreeArray(vertexOriginal);
  vertices = indices = bursts = 0;
}

// Makes a deep copy; the owner stays as it is. The own arrays are freed before anything is read,
// so src has to be a different geob. When memory runs out the geob ends up without arrays and with
// counts of 0, while its flags, burst tables and bounds keep their former values.
bool DGeob::CopyFrom(const DGeob& src) {
  FreeArrays();
  // A missing source array gives null and leaves ok alone; only a failed allocation clears it.
  auto copy = [](const void* from, long bytes, bool* ok) -> void* {
    if (!from || bytes <= 0) return nullptr;
    void* p = qmalloc(bytes);
    if (!p) {
      *ok = false;
      return nullptr;
    }
    std::memcpy(p, from, size_t(bytes));
    return p;
  };
  bool ok = true;
  long nv = src.vertices;
  // Bytes per vertex: 12 for three floats, 8 for two texture coordinates, 16 for a tangent with
  // its sign. An index takes 2 bytes.
  vertex = static_cast<float*>(copy(src.vertex, nv * 12, &ok));
  index = static_cast<uint16_t*>(copy(src.index, long(src.indices) * 2, &ok));
  normal = static_cast<float*>(copy(src.normal, nv * 12, &ok));
  tvertex = static_cast<float*>(copy(src.tvertex, nv * 8, &ok));
  vcolor = static_cast<float*>(copy(src.vcolor, nv * 12, &ok));
  tangent = static_cast<float*>(copy(src.tangent, nv * 16, &ok));
  vertexOriginal = static_cast<float*>(copy(src.vertexOriginal, nv * 12, &ok));
  if (!ok) {
    FreeArrays();
    return false;
  }
  // Buffer names are not copied, so the flags that describe uploaded buffers must not come along
  // either. EnableVBO returns at once when it finds FLAG_VBO set and would never upload the copy.
  flags = src.flags & ~(FLAG_VBO | FLAG_ADJACENCY);
  paintFlags = src.paintFlags;
  vertices = src.vertices;
  indices = src.indices;
  bursts = src.bursts;
  std::memcpy(burstStart, src.burstStart, sizeof burstStart);
  std::memcpy(burstCount, src.burstCount, sizeof burstCount);
  std::memcpy(burstMtlID, src.burstMtlID, sizeof burstMtlID);
  std::memcpy(burstVperP, src.burstVperP, sizeof burstVperP);
  materialRef = src.materialRef;
  box = src.box;
  radius = src.radius;
  center = src.center;
  return true;
}

// Does nothing unless FLAG_VBO is set. Call it after the arrays are complete, since the upload
// reads all of them.
void DGeob::ArraysChanged() {
  UpdateVBO();
}

// --- Changing the geometry ---

void DGeob::ScaleVertices(float fx, float fy, float fz) {
  // Only three zero factors give the warning; a single 0 flattens the model along that axis
  // without a message.
  if (fx == 0 && fy == 0 && fz == 0) qwarn("DGeob:ScaleVertices() scaling by 0; model will be invisible");
  for (int i = 0; i < vertices; i++) {
    vertex[i * 3] *= fx;
    vertex[i * 3 + 1] *= fy;
    vertex[i * 3 + 2] *= fz;
  }
  ArraysChanged();
}

// As with the other edits of positions here, box, center and radius keep their old values until
// ComputeBounds runs.
void DGeob::TranslateVertices(float dx, float dy, float dz) {
  if (!vertex) return;
  for (int i = 0; i < vertices; i++) {
    vertex[i * 3] += dx;
    vertex[i * 3 + 1] += dy;
    vertex[i * 3 + 2] += dz;
  }
  ArraysChanged();
}

// Turns about the y axis by a radians. With a = pi/2 the point (0, 0, 1) goes to (1, 0, 0).
void DGeob::RotateVerticesY(float a) {
  float c = std::cos(a), s = std::sin(a);
  for (int i = 0; i < vertices; i++) {
    float* v = &vertex[i * 3];
    // Both old coordinates are needed for both results, so they are saved before v[0] is
    // overwritten.
    float x = v[0], z = v[2];
    v[0] = x * c + z * s;
    v[2] = z * c - x * s;
  }
  ArraysChanged();
}

void DGeob::RotateVertices(float a, float b, float c) {
  // About x by a (right-handed: y' = y cos a - z sin a), then y by b (as
  // RotateVerticesY), then z by c. Buffer objects are not refreshed here.
  float ca = std::cos(a), sa = std::sin(a);
  float cb = std::cos(b), sb = std::sin(b);
  float cc = std::cos(c), sc = std::sin(c);
  // Each turn works on the result of the one before, so the order matters and the coordinates are
  // read again between the steps. With a = b = pi/2 and c = 0, (0, 1, 0) becomes (0, 0, 1) and
  // then (1, 0, 0).
  for (int i = 0; i < vertices; i++) {
    float* v = &vertex[i * 3];
    float y = v[1], z = v[2];
    v[1] = y * ca - z * sa;
    v[2] = y * sa + z * ca;
    float x = v[0];
    z = v[2];
    v[0] = x * cb + z * sb;
    v[2] = z * cb - x * sb;
    x = v[0];
    y = v[1];
    v[0] = x * cc + y * sc;
    v[1] = y * cc - x * sc;
  }
}

// m is a 3x3 matrix stored row by row. The results are not brought back to unit length, so a
// matrix that scales leaves normals of another length. Tangents are not turned along.
void DGeob::TransformNormals(const float* m) {
  if (vertices <= 0 || !normal) return;
  for (int i = 0; i < vertices; i++) {
    float* n = &normal[i * 3];
    float x = n[0], y = n[1], z = n[2];
    n[0] = m[0] * x + m[1] * y + m[2] * z;
    n[1] = m[3] * x + m[4] * y + m[5] * z;
    n[2] = m[6] * x + m[7] * y + m[8] * z;
  }
  ArraysChanged();
}

void DGeob::FlipFaces(int b) {
  if (b < 0 || b >= bursts) {
    qwarn("DGeob:FlipFaces(%d) NYI", b);
    return;
  }
  // Burst starts and counts are in floats of positions, three per index and nine per triangle. A
  // start of 18 and a count of 36 mean four triangles from index 6 on.
  int i0 = burstStart[b] / 3, n = burstCount[b] / 9;
  qdbg("DGeob:FlipFaces(); i0=%d, n=%d\n", i0, n);
  // Stay inside the index list whatever the burst says.
  if (i0 < 0 || n < 0) return;
  // With start 18, count 36 and only 15 indices, n drops from 4 to (15 - 6) / 3 = 3. A start
  // beyond the list makes n 0 or negative, and the loop does not run.
  if (long(i0) + long(n) * 3 > indices) n = (indices - i0) / 3;
  for (int t = 0; t < n; t++) {
    uint16_t* p = &index[i0 + t * 3];
    qdbg("%d, %d, %d ->", p[0], p[1], p[2]);
    // Swapping the second and third corner reverses the winding. The stored normals keep their
    // direction.
    uint16_t k = p[1];
    p[1] = p[2];
    p[2] = k;
    qdbg(" %d, %d, %d\n", p[0], p[1], p[2]);
  }
  ArraysChanged();
}

// --- Normals and tangents ---

void DGeob::GenerateNormals() {
  // An existing array is reused and overwritten, so this also serves to refresh normals after the
  // positions have changed.
  if (!normal) {
    if (vertices <= 0) return;
    normal = AllocArray<float>(long(vertices) * 3);
    if (!normal) {
      qerr("No memory for normals");
      return;
    }
  }
  // The loop below adds to the entries, so values from an earlier call must be gone first.
  std::memset(normal, 0, size_t(vertices) * 12);
  for (int t = 0; t + 2 < indices; t += 3) {
    int i0 = index[t], i1 = index[t + 1], i2 = index[t + 2];
    // A triangle naming a vertex that does not exist adds nothing.
    if (i0 >= vertices || i1 >= vertices || i2 >= vertices) continue;
    DPlane3 plane;
    plane.FromPoints(Pos(vertex, i0), Pos(vertex, i1), Pos(vertex, i2));
    // Each corner collects the plane normal of its triangle, so a vertex shared by several
    // triangles ends up with the direction of their sum. That smooths across shared vertices; hard
    // edges need separate vertices.
    for (int i : {i0, i1, i2}) {
      normal[i * 3] += plane.normal.x;
      normal[i * 3 + 1] += plane.normal.y;
      normal[i * 3 + 2] += plane.normal.z;
    }
  }
  for (int i = 0; i < vertices; i++) {
    DVector3 n = Pos(normal, i);
    n.NormalizeToUnit();
    normal[i * 3] = n.x;
    normal[i * 3 + 1] = n.y;
    normal[i * 3 + 2] = n.z;
  }
  ArraysChanged();
}

// The normals can still be null afterwards, with no vertices or no memory, which is why
// EnsureTangents tests them again.
void DGeob::EnsureNormals() {
  if (!normal) GenerateNormals();
}

void DGeob::DeleteNormals() {
  FreeArray(normal);
}

// All or nothing: the new arrays are built first and the old ones are released only when every
// copy succeeded, so on false the geob is unchanged. n must not be below vertices, because the old
// entries are copied whole. The caller fills the new entries and then sets vertices itself; the
// tangents are left out because GenerateTangents replaces them.
bool DGeob::GrowVertexArrays(int n) {
  if (n == vertices) return true;
  bool failed = false;
  float* v = GrowFloats(vertex, 3, vertices, n, &failed);
  float* uv = GrowFloats(tvertex, 2, vertices, n, &failed);
  float* nn = GrowFloats(normal, 3, vertices, n, &failed);
  float* c = GrowFloats(vcolor, 3, vertices, n, &failed);
  // The untransformed copy follows the split, so it keeps one entry per
  // vertex.
  float* o = GrowFloats(vertexOriginal, 3, vertices, n, &failed);
  if (failed) {
    for (float* p : {v, uv, nn, c, o})
      if (p) qfree(p);
    return false;
  }
  FreeArray(vertex);
  FreeArray(tvertex);
  FreeArray(normal);
  FreeArray(vcolor);
  FreeArray(vertexOriginal);
  vertex = v;
  tvertex = uv;
  normal = nn;
  vcolor = c;
  vertexOriginal = o;
  return true;
}

// Sums the texture directions of the triangles at each vertex and makes them perpendicular to the
// normal. Where mirrored and unmirrored triangles meet at a vertex, their directions would cancel
// out, so the vertex is split and each side keeps its own sum. Returns without a change when
// positions, normals or texture coordinates are missing.
void DGeob::GenerateTangents() {
  if (!vertex || !normal || !tvertex || vertices <= 0) return;
  const int V = vertices;
  const int T = indices / 3;
  // Twins can at most double the vertices, and never beyond what 16-bit
  // indices reach.
  const int cap = V * 2;
  // The sums and hand have room for the twins as well. remap needs only the V source vertices,
  // since a twin is never split again, and twinOf leads from a twin back to its source.
  float* sAcc = AllocArray<float>(long(cap) * 3);
  float* tAcc = AllocArray<float>(long(cap) * 3);
  int* remap = AllocArray<int>(V);
  signed char* hand = AllocArray<signed char>(cap);
  int* twinOf = AllocArray<int>(cap);
  if (!sAcc || !tAcc || !remap || !hand || !twinOf) {
    qerr("DGeob:GenerateTangents(%s); out of memory", GetModelName());
    for (void* p : {(void*)sAcc, (void*)tAcc, (void*)remap, (void*)hand, (void*)twinOf})
      if (p) qfree(p);
    return;
  }
  // An entry that still points to itself means the vertex has no twin yet.
  for (int v = 0; v < V; v++) remap[v] = v;
  int N = V;
  bool capped = false;

  for (int t = 0; t < T; t++) {
    uint16_t* c = &index[t * 3];
    if (c[0] >= V || c[1] >= V || c[2] >= V) continue;
    DVector3 p0 = Pos(vertex, c[0]), p1 = Pos(vertex, c[1]), p2 = Pos(vertex, c[2]);
    const float* uv0 = &tvertex[c[0] * 2];
    const float* uv1 = &tvertex[c[1] * 2];
    const float* uv2 = &tvertex[c[2] * 2];
    DVector3 e1 = p1 - p0, e2 = p2 - p0;
    float s1 = uv1[0] - uv0[0], t1 = uv1[1] - uv0[1];
    float s2 = uv2[0] - uv0[0], t2 = uv2[1] - uv0[1];
    float det = s1 * t2 - s2 * t1;
    // Triangles with no area in texture space would divide by 0. The determinant is held at 1e-6
    // or more in size with its sign kept, so r stays within about a million either way.
    if (std::fabs(det) < 1e-6f) det = det < 0 ? -1e-6f : 1e-6f;
    float r = 1.0f / det;
    // Solves the two edges for the directions in which the first and second texture coordinates
    // grow. For edges (1, 0, 0) and (0, 1, 0) with texture steps (1, 0) and (0, 1), det is 1, sdir
    // is (1, 0, 0) and tdir is (0, 1, 0).
    DVector3 sdir = (e1 * t2 - e2 * t1) * r;
    DVector3 tdir = (e2 * s1 - e1 * s2) * r;
    DVector3 st;
    st.Cross(sdir, tdir);
    for (int k = 0; k < 3; k++) {
      int v = c[k];
      // The sign tells whether the texture lies mirrored on the surface. If the first texture step
      // in the example above is (-1, 0), sdir becomes (-1, 0, 0), the cross product turns to -z,
      // and with a normal of +z the hand is -1.
      signed char h = st.Dot(Pos(normal, v)) >= 0 ? 1 : -1;
      // The first triangle that reaches a vertex decides which hand the original keeps; only
      // corners of the other hand move to a twin.
      if (hand[v] == 0) {
        hand[v] = h;
      } else if (hand[v] != h) {
        // The corner needs a mirrored twin of v.
        if (remap[v] == v) {
          // At the limit the corner stays on v, whose sums then mix both hands. The mesh remains
          // valid, only its tangents there are less exact.
          if (N >= MAX_VERTICES) {
            capped = true;
          } else {
            remap[v] = N;
            hand[N] = h;
            twinOf[N] = v;
            N++;
          }
        } else {
          hand[remap[v]] = h;
        }
        // The index list is rewritten at once, although the vertex arrays have no room for the
        // twin until GrowVertexArrays has run below.
        if (remap[v] != v) c[k] = uint16_t(remap[v]);
      }
      // Read again on purpose: the sum belongs to the twin when the corner was just moved.
      int w = c[k];
      sAcc[w * 3] += sdir.x;
      sAcc[w * 3 + 1] += sdir.y;
      sAcc[w * 3 + 2] += sdir.z;
      tAcc[w * 3] += tdir.x;
      tAcc[w * 3 + 1] += tdir.y;
      tAcc[w * 3 + 2] += tdir.z;
    }
  }
  if (capped)
    qwarn("DGeob:GenerateTangents(%s); mirrored vertices past %d are shared", GetModelName(),
          int(MAX_VERTICES));

  if (N > V) {
    qdbg("%s: %d new indices to create (from %d -> %d vertices)\n", GetModelName(), N - V, V, N);
    if (!GrowVertexArrays(N)) {
      // Undo the rewritten corners: every twin goes back to its source.
      for (int i = 0; i < indices; i++)
        if (index[i] >= V) index[i] = uint16_t(twinOf[index[i]]);
      qerr("DGeob:GenerateTangents(%s); out of memory", GetModelName());
      for (void* p : {(void*)sAcc, (void*)tAcc, (void*)remap, (void*)hand, (void*)twinOf}) qfree(p);
      return;
    }
    // A twin equals its source in every attribute; only its tangent will differ.
    for (int w = V; w < N; w++) {
      int v = twinOf[w];
      std::memcpy(&vertex[w * 3], &vertex[v * 3], 12);
      std::memcpy(&tvertex[w * 2], &tvertex[v * 2], 8);
      std::memcpy(&normal[w * 3], &normal[v * 3], 12);
      if (vcolor) std::memcpy(&vcolor[w * 3], &vcolor[v * 3], 12);
      if (vertexOriginal) std::memcpy(&vertexOriginal[w * 3], &vertexOriginal[v * 3], 12);
    }
    // Set only now, because GrowVertexArrays needs the old count to know how much to copy.
    vertices = N;
  }
  FreeArray(tangent);
  tangent = AllocArray<float>(long(N) * 4);
  if (!tangent) {
    qerr("DGeob:GenerateTangents(%s); out of memory", GetModelName());
  } else {
    for (int v = 0; v < N; v++) {
      DVector3 n = Pos(normal, v), s = Pos(sAcc, v), t = Pos(tAcc, v);
      // Takes out the part of s that runs along the normal, which leaves the tangent in the
      // surface. This counts on normals of unit length.
      DVector3 tan = s - n * n.Dot(s);
      tan.NormalizeToUnit();
      DVector3 ns;
      ns.Cross(n, s);
      tangent[v * 4] = tan.x;
      tangent[v * 4 + 1] = tan.y;
      tangent[v * 4 + 2] = tan.z;
      // The fourth component is the sign a shader needs to rebuild the second direction as the
      // cross product of normal and tangent times this value.
      tangent[v * 4 + 3] = ns.Dot(t) < 0 ? -1.0f : 1.0f;
    }
  }
  for (void* p : {(void*)sAcc, (void*)tAcc, (void*)remap, (void*)hand, (void*)twinOf}) qfree(p);
  ArraysChanged();
}

// The order is fixed, since tangents are built from normals. Without texture coordinates the
// tangent array stays null, so callers have to test it.
void DGeob::EnsureTangents() {
  if (tangent) return;
  EnsureNormals();
  if (normal) GenerateTangents();
}

// --- Adjacency ---

uint16_t* DGeob::BuildAdjacency() const {
  // Returns the plain index list followed by one pair per corner: the corner, then the vertex
  // across the edge that starts there. That makes three entries per index, and PaintTriangles can
  // still draw from the front. An incomplete last triangle gets no pairs. The caller releases the
  // result with qfree; it is null without indices or memory.
  const int n = indices - indices % 3;
  uint16_t* adj = AllocArray<uint16_t>(long(indices) * 3);
  if (!adj) return nullptr;
  std::memcpy(adj, index, size_t(indices) * 2);
  // Every triangle's three undirected edges, sorted by edge and then by
  // triangle: the triangles that hold an edge are one run, in index order.
  // One sort replaces a search over all triangles per corner.
  struct Edge {
    uint32_t key;  // lower vertex << 16 | higher vertex
    int tri;       // index position of the triangle's first corner
  };
  // The smaller vertex goes into the high half, so both directions of an edge give the same key:
  // (5, 2) and (2, 5) both become 2 * 65536 + 5 = 131077.
  auto key = [](uint32_t a, uint32_t b) { return a < b ? (a << 16) | b : (b << 16) | a; };
  std::vector<Edge> edges;
  edges.reserve(size_t(n));
  for (int t = 0; t < n; t += 3)
    for (int e = 0; e < 3; e++) edges.push_back({key(index[t + e], index[t + (e + 1) % 3]), t});
  std::sort(edges.begin(), edges.end(),
            [](const Edge& x, const Edge& y) { return x.key != y.key ? x.key < y.key : x.tri < y.tri; });
  for (int i = 0; i < n; i++) {
    int t = i - i % 3;
    // j and k are the next two corners of the same triangle, wrapping around: for i = 5, t is 3, j
    // is 3 and k is 4.
    int j = t + (i - t + 1) % 3, k = t + (i - t + 2) % 3;
    uint16_t a = index[i], b = index[j], c = index[k];
    uint16_t neighbour = NO_NEIGHBOUR;
    bool degenerate = a == b || b == c || a == c;
    uint32_t ek = key(a, b);
    auto it =
        std::lower_bound(edges.begin(), edges.end(), ek, [](const Edge& x, uint32_t v) { return x.key < v; });
    // The first triangle in index order that holds both ends of the edge
    // but not this triangle's third corner.
    for (; !degenerate && it != edges.end() && it->key == ek; ++it) {
      const uint16_t* q = &index[it->tri];
      // This also passes over the triangle itself, which is in the run of its own edge.
      if (q[0] == c || q[1] == c || q[2] == c) continue;
      // A match with repeated corners has no third vertex to offer. The search still ends there,
      // and the edge counts as having no neighbour.
      if (q[0] != q[1] && q[1] != q[2] && q[0] != q[2]) {
        for (int m = 0; m < 3; m++)
          if (q[m] != a && q[m] != b) neighbour = q[m];
      }
      break;
    }
    // For the triangles (0, 1, 2) and (2, 1, 3), corner 1 of the first has the edge 1-2, and the
    // vertex across is 3. With six indices the pair 1, 3 is stored at 8 and 9.
    adj[indices + 2 * i] = a;
    adj[indices + 2 * i + 1] = neighbour;
  }
  return adj;
}

// --- Queries and checks ---

void DGeob::GetBoundingBox(DBox* out) const {
  if (vertices <= 0 || !vertex) {
    out->Reset();
    return;
  }
  // Start from the first position, so that coordinates of any size count.
  DVector3 lo = Pos(vertex, 0), hi = lo;
  for (int i = 1; i < vertices; i++) {
    const float* v = &vertex[i * 3];
    if (v[0] < lo.x) lo.x = v[0];
    if (v[1] < lo.y) lo.y = v[1];
    if (v[2] < lo.z) lo.z = v[2];
    if (v[0] > hi.x) hi.x = v[0];
    if (v[1] > hi.y) hi.y = v[1];
    if (v[2] > hi.z) hi.z = v[2];
  }
  out->Set(lo, hi);
}

// The box has to come first, since center and radius are taken from it. The center is the middle
// of the box and not the mean of the vertices: x from -1 to 3 gives 1.
void DGeob::ComputeBounds() {
  GetBoundingBox(&box);
  center.Set((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f);
  radius = box.GetRadius();
}

// position is in the units of burstStart. The first burst that ends beyond it wins, which gives
// the right one only while bursts are stored in ascending order. With bursts 0 + 36 and 36 + 18,
// position 36 gives burst 1 and position 54 gives -1.
int DGeob::FindBurst(int position) const {
  for (int b = 0; b < bursts; b++)
    if (burstStart[b] + burstCount[b] > position) return b;
  return -1;
}

bool DGeob::CheckIndices() const {
  for (int i = 0; i < indices; i++) {
    int v = index[i];
    if (v < vertices) continue;
    qerr("DGeob (geode %s); index %d is out of vertex range 0..%d.", GetModelName(), v, vertices);
    if (normal)
      qerr("DGeob (geode %s); index %d is out of normals range 0..%d.", GetModelName(), v, vertices);
    if (tvertex)
      qerr("DGeob (geode %s); index %d is out of texCoord range 0..%d.", GetModelName(), v, vertices);
    if (vcolor) qerr("DGeob (geode %s); index %d is out of vcolor range 0..%d.", GetModelName(), v, vertices);
  }
  return true;
}

// Counts triangles with two corners closer than the tolerance on each axis. Equal indices count as
// well, since a vertex is close to itself.
int DGeob::CheckDegenerate() const {
  const float tol = 0.0001f;
  auto close = [&](int a, int b) {
    const float* p = &vertex[a * 3];
    const float* q = &vertex[b * 3];
    return std::fabs(p[0] - q[0]) < tol && std::fabs(p[1] - q[1]) < tol && std::fabs(p[2] - q[2]) < tol;
  };
  int count = 0;
  for (int t = 0; t < indices / 3; t++) {
    int i0 = index[t * 3], i1 = index[t * 3 + 1], i2 = index[t * 3 + 2];
    if (i0 == i1 || i1 == i2 || i0 == i2) qwarn("Degenerate vertex by indices: %d/%d/%d", i0, i1, i2);
    // Has to come before the comparison of positions, which would read past the vertex array.
    if (i0 >= vertices || i1 >= vertices || i2 >= vertices) continue;
    if (close(i1, i0) || close(i2, i0) || close(i2, i1)) {
      qwarn("Degenerate vertex! index=%d, vertex=%p\n", t, static_cast<const void*>(vertex));
      count++;
    }
  }
  if (count) qwarn("CheckDegenerate() found %d degenerate tris\n", count);
  return count;
}

// A material without sub-materials serves every id. Otherwise the id is clamped: with four
// sub-materials, 7 gives the last one and -1 the first. Null when there is no owner or the owner
// has no such material.
DMaterial* DGeob::GetMaterial(int id) const {
  if (!geode) return nullptr;
  DMaterial* m = geode->GetMaterial(materialRef);
  if (!m) return nullptr;
  int subs = m->GetSubMaterialCount();
  if (subs <= 0) return m;
  if (id < 0) id = 0;
  if (id >= subs) id = subs - 1;
  return m->GetSubMaterial(id);
}

// Looks at the shader of the main material only, not at those of its sub-materials, because the
// whole geob shares one index buffer.
bool DGeob::WantsAdjacency() const {
  DMaterial* m = geode ? geode->GetMaterial(materialRef) : nullptr;
  return m && m->shader && (m->shader->flags & DShader::NEEDS_ADJACENCY);
}

// Draws each burst once per layer of its material from the arrays in memory. Bursts without a
// material, outside the index list or left out by the transparent pass are skipped, but the result
// is still the full number of bursts.
int DGeob::Paint() {
  const bool noMaterials = geode && (geode->flags & DGeode::FLAG_NO_MATERIALS);
  const bool burstColors = geode && (geode->flags & DGeode::FLAG_BURST_COLORS);
  bool anyDrawn = false, normalsOn = false;
  for (int b = 0; b < bursts; b++) {
    DMaterial* m = GetMaterial(burstMtlID[b]);
    if (!m) {
      qwarn("DGeob::Paint(); no material in burst %d", b);
      continue;
    }
    if ((flags & FLAG_TRANSPARENT_PASS) && !m->IsTransparent()) continue;
    if (!BurstInRange(b)) continue;
    if (!anyDrawn) {
      glEnableClientState(GL_VERTEX_ARRAY);
      anyDrawn = true;
    }
    // A material that reports no layers is still drawn once.
    const int L = m->GetLayerCount() > 0 ? m->GetLayerCount() : 1;
    for (int r = 0; r < L; r++) {
      if (!noMaterials) {
        // A layer that declines is skipped whole, including its FinishPaint.
        if (!m->PrepareToPaint(r)) continue;
        if (m->IsTransparent()) {
          // Transparent surfaces are still tested against the depth buffer but do not write to it,
          // so they do not hide what is drawn behind them later.
          glDepthMask(GL_FALSE);
        } else {
          if (L > 1) {
            if (r == 0) {
              glDisable(GL_BLEND);
            } else {
              // Every further layer covers the same triangles, so it is pulled a little towards
              // the viewer to keep the layers from fighting over depth.
              glPolygonOffset(float(-r), 0);
              glEnable(GL_POLYGON_OFFSET_FILL);
            }
          }
          // With three layers the first two write depth and the last does not; a single layer
          // does.
          glDepthMask(r < L - 1 || L == 1 ? GL_TRUE : GL_FALSE);
        }
      }
      if (burstColors) {
        // A flat colour per burst: e runs per model and burst, k per
        // material (both only need to tell neighbours apart).
        int e = int((reinterpret_cast<uintptr_t>(geode) >> 4) & 7) + b;
        int k = int((reinterpret_cast<uintptr_t>(m) >> 4) & 127);
        float f = float(e) / 256.0f;
        // The low three bits of k pick the channels at full strength. With those bits at 5 and e =
        // 3 the colour is (1, 3/256, 1).
        float c[4] = {(k & 1) ? 1.0f : f, (k & 2) ? 1.0f : f, (k & 4) ? 1.0f : f, 0};
        glDisable(GL_TEXTURE_2D);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c);
      }
      glVertexPointer(3, GL_FLOAT, 0, vertex);
      if (normal) {
        if (!normalsOn) glEnableClientState(GL_NORMAL_ARRAY);
        normalsOn = true;
        glNormalPointer(GL_FLOAT, 0, normal);
      } else if (normalsOn) {
        glDisableClientState(GL_NORMAL_ARRAY);
        normalsOn = false;
      }
      if (tvertex) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, tvertex);
      }
      if (vcolor && !(m->flags & DMaterial::FLAT_COLOR)) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(3, GL_FLOAT, 0, vcolor);
        glDisable(GL_LIGHTING);
      }
      // With three per vertex, a start of 36 and a count of 18 draw 6 indices from position 12 on.
      int vpp = burstVperP[b];
      if (vpp == 3)
        glDrawElements(GL_TRIANGLES, burstCount[b] / 3, GL_UNSIGNED_SHORT, index + burstStart[b] / 3);
      else if (vpp == 4)
        glDrawElements(GL_QUADS, burstCount[b] / 4, GL_UNSIGNED_SHORT, index + burstStart[b] / 4);
      else
        qwarn("DGeob; draw poly NYI\n");
      // Without materials there was no PrepareToPaint to match and further layers would look the
      // same, so one round is enough.
      if (noMaterials) break;
      m->FinishPaint(r);
    }
    if (!noMaterials) {
      // Later drawing, and clearing the depth buffer, depends on depth writes being on again,
      // whichever layer came last.
      glDepthMask(GL_TRUE);
      if (L > 1) {
        glPolygonOffset(0, 0);
        glDisable(GL_POLYGON_OFFSET_FILL);
      }
    }
  }
  if (anyDrawn) {
    glDisableClientState(GL_VERTEX_ARRAY);
    if (normalsOn) glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
  }
  return bursts;
}

// --- Debugging ---

void DGeob::Dump(const char* fileName) const {
  FILE* fp = std::fopen(fileName, "w");
  if (!fp) return;
  std::fprintf(fp, "DGeob (from geode %s)\n", GetModelName());
  std::fprintf(fp, "%d vertices\n", vertices);
  for (int i = 0; i < vertices; i++)
    std::fprintf(fp, "V%d: %.3f %.3f %.3f\n", i, vertex[i * 3], vertex[i * 3 + 1], vertex[i * 3 + 2]);
  std::fprintf(fp, "\n%d indices\n", indices);
  for (int i = 0; i < indices; i++) std::fprintf(fp, "I%d: %d\n", i, index[i]);
  std::fclose(fp);
}

// Prints at most n vertices, fewer when the geob has fewer.
void DGeob::DbgPrint(const char* title, int n) const {
  qdbg("DGeob %d vertices (from geode %s) [%s]\n", vertices, GetModelName(), title ? title : "");
  for (int i = 0; i < n && i < vertices; i++)
    qdbg("V%d: %.3f %.3f %.3f\n", i, vertex[i * 3], vertex[i * 3 + 1], vertex[i * 3 + 2]);
}

// Shows a fixed window of the index list, so with 1200 indices or fewer only the heading appears.
void dgDbg(const DGeob* g, const char* title) {
  qdbg("dgDbg(%s); vertex=%p\n", title ? title : "", static_cast<const void*>(g->vertex));
  for (int i = 1200; i <= 1208 && i < g->indices; i++) {
    int v = g->index[i];
    if (v >= g->vertices) continue;
    qdbg("vertex[%d]=%f %f %f\n", v, g->vertex[v * 3], g->vertex[v * 3 + 1], g->vertex[v * 3 + 2]);
    QSleep(1);
  }
}

// --- Buffer objects ---

namespace {
// The extension functions are pointers that stay null when the driver lacks them, so all four are
// needed before buffers are used.
bool HasVBO() {
  return qglGenBuffersARB && qglBindBufferARB && qglBufferDataARB && qglDeleteBuffersARB;
}

// A name is made on first use and kept after that. The buffer stays bound on return; EnableVBO
// unbinds at its end.
void Upload(GLenum target, uint32_t* name, const void* data, long bytes) {
  if (!*name) qglGenBuffersARB(1, name);
  if (!*name) return;
  qglBindBufferARB(target, *name);
  qglBufferDataARB(target, bytes, data, GL_STATIC_DRAW_ARB);
}

// Clearing the name matters as much as the deletion: Upload would otherwise fill a name that no
// longer belongs to this geob.
void DeleteBuffer(uint32_t* name) {
  if (*name && qglDeleteBuffersARB) qglDeleteBuffersARB(1, name);
  *name = 0;
}
}  // namespace

// Uploads every array that exists; the names of absent ones stay as they are. Either all uploads
// get a buffer or DisableVBO takes everything back.
void DGeob::EnableVBO() {
  if (flags & FLAG_VBO) return;
  if (!HasVBO()) {
    qwarn("DGeob:EnableVBO(); can't generate VBO buffers (%s)", GetModelName());
    return;
  }
  flags |= FLAG_VBO;
  long nv = vertices;
  bool failed = false;
  auto up = [&](GLenum target, uint32_t* name, const void* data, long bytes) {
    if (!data || bytes <= 0) return;
    Upload(target, name, data, bytes);
    if (!*name) failed = true;
  };
  up(GL_ARRAY_BUFFER_ARB, &vboVertex, vertex, nv * 12);
  up(GL_ARRAY_BUFFER_ARB, &vboNormal, normal, nv * 12);
  up(GL_ARRAY_BUFFER_ARB, &vboTexCoord, tvertex, nv * 8);
  up(GL_ARRAY_BUFFER_ARB, &vboColor, vcolor, nv * 12);
  up(GL_ARRAY_BUFFER_ARB, &vboTangent, tangent, nv * 16);
  if (WantsAdjacency()) {
    uint16_t* adj = BuildAdjacency();
    if (adj) {
      // Six bytes per index: two for the plain list and four for the corner and neighbour pair.
      // FLAG_ADJACENCY records that the index buffer holds both parts.
      up(GL_ELEMENT_ARRAY_BUFFER_ARB, &vboIndex, adj, long(indices) * 6);
      qfree(adj);
      flags |= FLAG_ADJACENCY;
    } else {
      failed = true;
    }
  } else {
    up(GL_ELEMENT_ARRAY_BUFFER_ARB, &vboIndex, index, long(indices) * 2);
    flags &= ~FLAG_ADJACENCY;
  }
  // Paint and PaintBurst hand over addresses in memory. With a buffer still bound, OpenGL would
  // take these as offsets into it.
  qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  if (failed) {
    qwarn("DGeob:EnableVBO(); can't generate VBO buffers (%s)", GetModelName());
    DisableVBO();
  }
}

void DGeob::DisableVBO() {
  flags &= ~(FLAG_VBO | FLAG_ADJACENCY);
  for (uint32_t* n : {&vboVertex, &vboIndex, &vboNormal, &vboTexCoord, &vboColor, &vboTangent})
    DeleteBuffer(n);
}

// Deletes and creates anew instead of overwriting, since the sizes, the set of arrays and the need
// for adjacency may all have changed. A geob without buffers stays without them.
void DGeob::UpdateVBO() {
  if (!(flags & FLAG_VBO)) return;
  DisableVBO();
  EnableVBO();
}

// --- Drawing ---

void DGeob::PaintBurst(int b) {
  // The number is tested before BurstInRange, which reads the burst tables without a check of its
  // own. No material is set up here; that is up to the caller.
  if (b < 0 || b >= bursts || !BurstInRange(b)) return;
  if (normal) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, normal);
  }
  if (tvertex) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, tvertex);
  }
  if (vcolor) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(3, GL_FLOAT, 0, vcolor);
    glDisable(GL_LIGHTING);
  }
  // GL_VERTEX_ARRAY is not switched on here, so the caller must have enabled it.
  glVertexPointer(3, GL_FLOAT, 0, vertex);
  int vpp = burstVperP[b];
  if (vpp == 3)
    glDrawElements(GL_TRIANGLES, burstCount[b] / 3, GL_UNSIGNED_SHORT, index + burstStart[b] / 3);
  else if (vpp == 4)
    glDrawElements(GL_QUADS, burstCount[b] / 4, GL_UNSIGNED_SHORT, index + burstStart[b] / 4);
  else
    qwarn("DGeob; draw poly NYI\n");
  if (normal) glDisableClientState(GL_NORMAL_ARRAY);
  if (tvertex) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  if (vcolor) glDisableClientState(GL_COLOR_ARRAY);
}

// Draws the whole index list in one call, ignoring bursts and materials. Only indices are
// supplied; the vertex arrays or buffers must be set up beforehand.
void DGeob::PaintTriangles() {
  int n = indices - indices % 3;
  if (vboIndex && qglBindBufferARB) {
    qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, vboIndex);
    // With an index buffer bound the last argument is an offset, so null means its start. The
    // plain list lies there even when adjacency pairs follow it.
    glDrawElements(GL_TRIANGLES, n, GL_UNSIGNED_SHORT, nullptr);
    qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  } else if (index) {
    glDrawElements(GL_TRIANGLES, n, GL_UNSIGNED_SHORT, index);
  }
}

// Uses the same divisions as the drawing code, so it tests exactly what would be read. Start 18
// and count 36 with three per vertex need 6 + 12 = 18 indices.
bool DGeob::BurstInRange(int b) const {
  int vpp = burstVperP[b];
  if (vpp != 3 && vpp != 4) return true;  // reported when drawn
  long first = burstStart[b] / vpp, count = burstCount[b] / vpp;
  return first >= 0 && count >= 0 && first + count <= indices;
}

// --- Files ---

bool DGeob::ImportDOF(QFile* file) {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  // Taken before ReadRest, which moves the file to its end.
  int start = file->Tell();
  ddof::ReadRest(file, &bytes, &size);
  QByteReader r(bytes.get(), size);
  bool ok = ddof::ReadGeob(r, this);
  // Leaves the file just behind the bytes the reader used, so whatever follows the chunk can be
  // read next. This happens when the geob fails as well.
  file->Seek(start + int(r.Pos()));
  return ok;
}

// The chunk is built completely in memory first, so a geob that cannot be stored writes nothing to
// the file. A short write also gives false.
bool DGeob::ExportDOF(QFile* file) {
  std::vector<uint8_t> bytes;
  if (!ddof::WriteGeob(&bytes, this)) return false;
  return file->Write(bytes.data(), int(bytes.size())) == int(bytes.size());
}
