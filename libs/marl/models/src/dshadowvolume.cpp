/*
 * Extrudes a model along a light direction into shadow quads and two lists of cap triangles, then
 * draws them with OpenGL. Build or BuildAllEdges comes first; both go through Allocate, which
 * drops the previous result and sizes the arrays for the worst case. Build toggles the edges of
 * lit triangles to find the silhouette and fills the caps, while BuildAllEdges skips that test and
 * leaves the caps empty. Paint and PaintCaps replay display lists that stay until Clear; the debug
 * painters read the arrays directly.
 */
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dpipe.h>
#include <marl/dshadowvolume.h>
#include <tessel/qalloc.h>
#include <tessel/qdebug.h>

#include <GL/gl.h>

#include <cstring>
#include <initializer_list>
#include <unordered_map>

namespace {

DVector3 Pos(const float* v, int i) {
  return DVector3(v[i * 3], v[i * 3 + 1], v[i * 3 + 2]);
}

// The key ignores direction: (7, 3) and (3, 7) both give 3 in the high half and 7 in the low, so
// neighbours that run an edge opposite ways meet in the map.
uint64_t EdgeKey(int a, int b) {
  uint32_t lo = uint32_t(a < b ? a : b), hi = uint32_t(a < b ? b : a);
  return (uint64_t(lo) << 32) | hi;
}

}  // namespace

// Where each edge of the list sits, so toggling is not a search.
struct DShadowVolume::EdgeMap {
  std::unordered_map<uint64_t, int> at;
};

DShadowVolume::~DShadowVolume() {
  Clear();
}

// Paint and PaintCaps compile only while their list id is 0, so the ids must go together with the
// arrays or the old geometry would still be drawn. Deleting the lists needs their GL context to be
// current.
void DShadowVolume::Clear() {
  for (void* p : {(void*)volume, (void*)edge, (void*)frontCap.index, (void*)frontCap.vertex,
                  (void*)backCap.index, (void*)backCap.vertex})
    if (p) qfree(p);
  volume = nullptr;
  edge = nullptr;
  frontCap = Cap();
  backCap = Cap();
  volumeVertices = volumeCapacity = edges = edgeCapacity = capCapacity = 0;
  if (listVolume) glDeleteLists(listVolume, 1);
  if (listCaps) glDeleteLists(listCaps, 1);
  listVolume = listCaps = 0;
}

bool DShadowVolume::Allocate(int triangles, int n) {
  Clear();
  // Worst case: each of a triangle's three edges becomes a quad of four vertices, so 2 triangles
  // need room for 24. A vertex takes 16 bytes, and the spare one keeps the request above zero for
  // an empty model.
  volumeCapacity = triangles * 12;
  volume = static_cast<float*>(qcalloc(long(volumeCapacity) * 16 + 16));
  if (!volume) {
    qwarn("DShadowVolume: not enough memory for %d vertices", volumeCapacity);
    volumeCapacity = 0;
    return false;
  }
  // n is the index count. A triangle adds at most three edges and puts its three corners in one
  // cap, so n bounds the edge list and either cap.
  edgeCapacity = n;
  capCapacity = n;
  qdbg("Estimated #silhouette edges: %d\n", n);
  qdbg("Number of front capping vertices: %d\n", n);
  qdbg("Number of back capping vertices: %d\n", n);
  edge = static_cast<Edge*>(qcalloc(long(n) * long(sizeof(Edge)) + long(sizeof(Edge))));
  frontCap.index = static_cast<uint16_t*>(qcalloc(long(n) * 2 + 2));
  frontCap.vertex = static_cast<float*>(qcalloc(long(n) * 12 + 12));
  backCap.index = static_cast<uint16_t*>(qcalloc(long(n) * 2 + 2));
  backCap.vertex = static_cast<float*>(qcalloc(long(n) * 12 + 12));
  if (!edge || !frontCap.index || !frontCap.vertex || !backCap.index || !backCap.vertex) {
    qwarn("DShadowVolume: not enough memory for %d vertices", volumeCapacity);
    Clear();
    return false;
  }
  return true;
}

// Adds an edge at the first meeting and removes it at the next, so edges met an odd number of
// times remain. With triangles (0, 1, 2) and (2, 1, 3), the second removes 1-2, moves 2-0 into its
// slot and adds 1-3 and 3-2, leaving the four outer edges.
void DShadowVolume::ToggleEdge(EdgeMap& edgeMap, int a, int b, const DVector3& pa, const DVector3& pb) {
  auto& map = edgeMap.at;
  uint64_t k = EdgeKey(a, b);
  auto it = map.find(k);
  if (it != map.end()) {
    // Present either way round: shared by two lit triangles, so not on the
    // silhouette. The last edge takes its place.
    int at = it->second;
    map.erase(it);
    edges--;
    // When the removed edge was itself the last, writing the map here would bring back the key
    // just erased.
    if (at != edges) {
      edge[at] = edge[edges];
      map[EdgeKey(edge[at].a, edge[at].b)] = at;
    }
    return;
  }
  if (edges >= edgeCapacity) {
    qwarn("DShadowVolume:AddEdge(%d,%d); exceed max. #edges (%d)", a, b, edgeCapacity);
    return;
  }
  edge[edges] = {a, b, pa, pb};
  map.emplace(k, edges);
  edges++;
}

// Takes a quad whole or not at all, so volumeVertices stays a multiple of four as GL_QUADS
// expects.
void DShadowVolume::PutQuad(const DVector3& p0, const DVector3& p1, const DVector3& p2, const DVector3& p3) {
  if (volumeVertices + 4 > volumeCapacity) return;
  for (const DVector3* p : {&p0, &p1, &p2, &p3}) {
    float* v = &volume[volumeVertices * 4];
    v[0] = p->x;
    v[1] = p->y;
    v[2] = p->z;
    v[3] = 1;
    volumeVertices++;
  }
}

void DShadowVolume::AddCap(Cap* cap, const DVector3& p, int i) {
  if (cap->count >= capCapacity) return;
  cap->index[cap->count] = uint16_t(i);
  float* v = &cap->vertex[cap->count * 3];
  v[0] = p.x;
  v[1] = p.y;
  v[2] = p.z;
  cap->count++;
}

void DShadowVolume::Build(DGeode* model, const DVector3& light, float distance) {
  int n = 0;
  for (int i = 0; i < model->geobs; i++) n += model->geob[i]->indices;
  qdbg("DShadowVol: geode '%s' has index[%d] = %d triangles\n", model->GetName(), n, n / 3);
  qdbg("DShadowVol: geode '%s' gets %d extrusion vertices\n", model->GetName(), (n / 3) * 12);
  if (!Allocate(n / 3, n)) return;
  // Only the direction of light counts: (0, 0, -2) with distance 100 gives the offset (0, 0,
  // -100).
  DVector3 e = light;
  e.Normalize();
  e *= distance;

  EdgeMap map;
  for (int gi = 0; gi < model->geobs; gi++) {
    const DGeob* g = model->geob[gi];
    // Every piece has its own silhouette: its edges are found and extruded
    // once, then the list starts empty for the next piece.
    edges = 0;
    map.at.clear();
    for (int t = 0; t + 2 < g->indices; t += 3) {
      int i0 = g->index[t], i1 = g->index[t + 1], i2 = g->index[t + 2];
      if (i0 >= g->vertices || i1 >= g->vertices || i2 >= g->vertices) continue;
      DVector3 p0 = Pos(g->vertex, i0), p1 = Pos(g->vertex, i1), p2 = Pos(g->vertex, i2);
      DVector3 nrm;
      nrm.Cross(p0 - p2, p1 - p2);
      nrm.Normalize();
      // The light vector points the way light travels, so a positive product means the triangle
      // faces away from the source and belongs to the far cap, moved by e. Light (0, 0, -1) and
      // normal (0, 0, 1) give -1: lit. Zero, an edge-on triangle, counts as lit.
      if (nrm.Dot(light) > 0) {
        AddCap(&backCap, p0 + e, i2);
        AddCap(&backCap, p1 + e, i1);
        AddCap(&backCap, p2 + e, i0);
      } else {
        AddCap(&frontCap, p0, i0);
        AddCap(&frontCap, p1, i1);
        AddCap(&frontCap, p2, i2);
        ToggleEdge(map, i0, i1, p0, p1);
        ToggleEdge(map, i1, i2, p1, p2);
        ToggleEdge(map, i2, i0, p2, p0);
      }
    }
    qdbg("Extruding %d edges\n", edges);
    for (int k = 0; k < edges; k++) {
      const Edge& ed = edge[k];
      // Runs from b back to a, against the front cap triangle that owns the edge, so sides and cap
      // wind consistently around the volume.
      PutQuad(ed.pb, ed.pa, ed.pa + e, ed.pb + e);
    }
  }
  qdbg("edges generated: %d, max was %d\n", edges, edgeCapacity);
  qdbg("dstIndex=%d at end; expected %d\n", volumeVertices, volumeCapacity);
  qdbg("Front cap indices: %d\n", frontCap.count);
  qdbg("Back cap indices: %d\n", backCap.count);
  qdbg("Back cap vertices: %d\n", backCap.count);
}

// An edge shared by two triangles gives two quads here, as each valid triangle adds its full 12
// vertices.
void DShadowVolume::BuildAllEdges(DGeode* model, const DVector3& light) {
  int n = 0;
  for (int i = 0; i < model->geobs; i++) n += model->geob[i]->indices;
  if (!Allocate(n / 3, n)) return;
  DVector3 e = light;
  e.Normalize();
  e *= ALL_EDGES_DISTANCE;
  for (int gi = 0; gi < model->geobs; gi++) {
    const DGeob* g = model->geob[gi];
    for (int t = 0; t + 2 < g->indices; t += 3) {
      int c[3] = {g->index[t], g->index[t + 1], g->index[t + 2]};
      if (c[0] >= g->vertices || c[1] >= g->vertices || c[2] >= g->vertices) continue;
      for (int k = 0; k < 3; k++) {
        DVector3 a = Pos(g->vertex, c[k]), b = Pos(g->vertex, c[(k + 1) % 3]);
        PutQuad(a, b, b + e, a + e);
      }
    }
  }
  qdbg("dstIndex=%d at end; expected %d\n", volumeVertices, volumeCapacity);
}

// --- Painting ---

void DShadowVolume::Paint() {
  if (!listVolume) {
    listVolume = glGenLists(1);
    // On failure the id stays 0, so the next Paint tries again.
    if (!listVolume) {
      qwarn("DShadowVolume:Paint(); can't generate display list for volume");
      return;
    }
    glNewList(listVolume, GL_COMPILE);
    glBegin(GL_QUADS);
    for (int i = 0; i < volumeVertices; i++) glVertex4fv(&volume[i * 4]);
    glEnd();
    glEndList();
  }
  glCallList(listVolume);
}

void DShadowVolume::PaintCaps() {
  if (!listCaps) {
    listCaps = glGenLists(1);
    if (!listCaps) {
      qwarn("DShadowVolume:PaintCaps(); can't generate display list for caps");
      return;
    }
    glNewList(listCaps, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < backCap.count; i++) glVertex3fv(&backCap.vertex[i * 3]);
    glEnd();
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < frontCap.count; i++) glVertex3fv(&frontCap.vertex[i * 3]);
    glEnd();
    glEndList();
  }
  glCallList(listCaps);
}

void DShadowVolume::PaintDebug(DPipe* pipe) {
  pipe->Disable(DPipe::LIGHTING);
  pipe->Disable(DPipe::FOG);
  pipe->Disable(DPipe::TEXTURE_2D);
  pipe->Enable(DPipe::BLEND);
  pipe->Enable(DPipe::DEPTH_TEST);
  glColor4f(0.5f, 0.5f, 0.5f, 0.3f);
  glBegin(GL_QUADS);
  for (int i = 0; i < volumeVertices; i++) glVertex4fv(&volume[i * 4]);
  glEnd();
}

void DShadowVolume::PaintDebugLines(DPipe* pipe) {
  pipe->Disable(DPipe::LIGHTING);
  pipe->Disable(DPipe::FOG);
  pipe->Disable(DPipe::TEXTURE_2D);
  // Without the depth test, lines behind other surfaces show too.
  pipe->Disable(DPipe::DEPTH_TEST);
  pipe->Disable(DPipe::BLEND);
  glColor3f(1, 1, 1);
  for (int q = 0; q + 4 <= volumeVertices; q += 4) {
    glBegin(GL_LINE_LOOP);
    for (int k = 0; k < 4; k++) glVertex4fv(&volume[(q + k) * 4]);
    glEnd();
  }
  const Cap* caps[2] = {&frontCap, &backCap};
  for (int c = 0; c < 2; c++) {
    if (c == 0)
      glColor3f(0, 1, 0);
    else
      glColor3f(0.2f, 0.2f, 1);
    for (int t = 0; t + 3 <= caps[c]->count; t += 3) {
      glBegin(GL_LINE_LOOP);
      for (int k = 0; k < 3; k++) glVertex3fv(&caps[c]->vertex[(t + k) * 3]);
      glEnd();
    }
  }
}
