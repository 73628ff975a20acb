// Collision shapes: the primitives, convex hulls and triangle trees with
// their stream.
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_map>

#include "physics_internal.h"

namespace platform {

namespace internal {

// The parts hold raw pointers into points and indices, so this must run after the last change to
// either array; growing them afterwards would leave Bullet reading freed memory. Both ways of
// finishing a tree call it once the arrays are final, before the box is computed.
void TreeData::BindMesh() {
  IndexedMeshArray& parts = mesh.getIndexedMeshArray();
  parts.clear();
  const int triangles = TriangleCount();
  for (int first = 0; first < triangles; first += kTreePartTriangles) {
    btIndexedMesh part;
    // The last part takes what is left: 3,000,000 triangles give one part of 2,097,152 and one of
    // 902,848. Without triangles the loop does not run and the mesh has no parts.
    part.m_numTriangles = std::min(kTreePartTriangles, triangles - first);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices.data() + size_t(first) * 3);
    part.m_triangleIndexStride = 3 * sizeof(int32_t);
    // Indices count from the start of the shared point array, not from the start of a part, so
    // each part is given the whole array.
    part.m_numVertices = int(points.size() / 3);
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(points.data());
    part.m_vertexStride = 3 * sizeof(float);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    parts.push_back(part);
  }
}

// Takes the place of build() for a tree read from a stream: it sets the state that a quantised
// walk of the nodes needs. The nodes are copied, so the caller's vector may go afterwards.
void TreeBvh::Adopt(const btVector3& aabbMin, const btVector3& aabbMax, const btVector3& quantization,
                    std::vector<btQuantizedBvhNode>& nodes) {
  m_bvhAabbMin = aabbMin;
  m_bvhAabbMax = aabbMax;
  m_bvhQuantization = quantization;
  m_useQuantization = true;
  m_quantizedContiguousNodes.resize(int(nodes.size()));
  if (!nodes.empty())
    std::memcpy(&m_quantizedContiguousNodes[0], nodes.data(), nodes.size() * sizeof(btQuantizedBvhNode));
  m_curNodeIndex = int(nodes.size());
  // The stackless walk follows the escape indices through the flat node array and needs no subtree
  // headers. Any left from an earlier tree would describe other nodes, so they are cleared.
  m_SubtreeHeaders.clear();
  m_subtreeHeaderCount = 0;
  m_traversalMode = TRAVERSAL_STACKLESS;
}

}  // namespace internal

namespace {

using internal::TreeData;

// An ellipsoid: the core of radii less the margin, swept by the margin.
class EllipsoidShape : public btConvexInternalAabbCachingShape {
 public:
  // The margin is half of the smallest radius or of 0.04, whichever is less, so the core keeps at
  // least half of each radius. Radii (1, 0.5, 0.02) give a margin of 0.01 and a core of (0.99,
  // 0.49, 0.01). The box is computed last because it depends on both core and margin.
  explicit EllipsoidShape(const btVector3& radii) : full(radii) {
    m_shapeType = CUSTOM_CONVEX_SHAPE_TYPE;
    const btScalar margin =
        std::min(btScalar(0.04), radii.minAxis() == 0 ? radii.x() : radii[radii.minAxis()]) * 0.5f;
    setMargin(margin);
    core = radii - btVector3(margin, margin, margin);
    recalcLocalAabb();
  }
  // The farthest point of an ellipsoid along d is core * u, where u is the normalised d * core.
  // With core (2, 1, 1) and d (1, 0, 0), sd is (2, 0, 0), its length 2, and the result (2, 0, 0).
  // A direction of almost no length would divide by zero, so it gets a fixed point on the surface.
  btVector3 localGetSupportingVertexWithoutMargin(const btVector3& d) const override {
    const btVector3 sd = d * core;
    const btScalar l = sd.length();
    if (l < SIMD_EPSILON) return btVector3(core.x(), 0, 0);
    return sd * core / l;
  }
  void batchedUnitVectorGetSupportingVertexWithoutMargin(const btVector3* d, btVector3* out,
                                                         int n) const override {
    for (int i = 0; i < n; i++) out[i] = localGetSupportingVertexWithoutMargin(d[i]);
  }
  // The inertia of a solid ellipsoid, taken from the full radii since the margin belongs to the
  // body. Mass 5 with radii (1, 2, 3) gives (13, 10, 5).
  void calculateLocalInertia(btScalar mass, btVector3& inertia) const override {
    const btVector3 r2 = full * full;
    inertia.setValue(mass * (r2.y() + r2.z()) / 5, mass * (r2.x() + r2.z()) / 5,
                     mass * (r2.x() + r2.y()) / 5);
  }
  const char* getName() const override { return "Ellipsoid"; }
  const btVector3& Radii() const { return full; }
  int getNumPreferredPenetrationDirections() const override { return 0; }
  void getPreferredPenetrationDirection(int, btVector3& d) const override { d.setValue(0, 0, 0); }

 private:
  btVector3 full, core;
};

// Takes ownership of prim and returns a shape holding one reference, which PhysShapeRelease gives
// back. An offset with any entry that is not finite is ignored, and the shape is still made,
// unmoved.
PhysShape* NewShape(PhysShapeKind kind, btCollisionShape* prim, const float* offset) {
  PhysShape* s = new PhysShape;
  s->kind = kind;
  s->prim.reset(prim);
  if (offset) {
    float m[16];
    std::memcpy(m, offset, sizeof(m));
    bool finite = true;
    for (float f : m) finite = finite && std::isfinite(f);
    if (finite) {
      s->offset = internal::ToTransform(m);
      // An offset equal to the identity counts as none, so users of the shape can skip the extra
      // transform.
      s->hasOffset = !(s->offset == btTransform::getIdentity());
    }
  }
  return s;
}

// Makes any input a usable size: the sign is dropped, and zero, tiny, infinite or NaN values
// become 0.001. So -2 gives 2 and 0 gives 0.001, and the primitives never get a degenerate extent.
float Size(float v) {
  v = std::fabs(v);
  return std::isfinite(v) && v > 0.001f ? v : 0.001f;
}

// The stride is in bytes, so points may sit inside larger vertex records. Callers first check that
// it covers at least three floats. The product is formed in size_t so that large meshes do not
// overflow an int.
const float* PointAt(const float* vertices, int strideBytes, int i) {
  return reinterpret_cast<const float*>(reinterpret_cast<const unsigned char*>(vertices) +
                                        size_t(i) * size_t(strideBytes));
}

// --- Tree stream ----------------------------------------------------------------

constexpr uint32_t kHeaderSize = 88 + PHYS_TREE_SOURCE_BYTES;
// Sizes in the stream: a point is three floats, a triangle three indices and its attribute, a node
// six 16-bit bounds and one 32-bit index. The 88 in the header size is six 32-bit words, fifteen
// floats and the payload length: 24 + 60 + 4.
constexpr size_t kPointBytes = 12, kTriangleBytes = 16, kNodeBytes = 16;
constexpr size_t kReadBlock = size_t(1) << 20;
static_assert(sizeof(btQuantizedBvhNode) == kNodeBytes, "quantised node layout");

}  // namespace

// The common reflected CRC-32, with the start value and the result inverted; no bytes give 0. The
// writer and the reader of the tree stream both use it, so a change here makes existing streams
// unreadable.
uint32_t PhysStreamChecksum(const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  static uint32_t table[256];
  // The initialiser of a function-local static runs once, even when several threads make the first
  // call together, so the table is full before anyone reads it.
  static const bool init = [] {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    return true;
  }();
  (void)init;
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; i++) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

namespace {

// Writes values byte by byte, low byte first, whatever the machine's own order: 0x01020304 becomes
// 04 03 02 01. Floats go by their bit pattern, so they read back exactly.
class Out {
 public:
  void U8(uint8_t v) { bytes.push_back(v); }
  void U16(uint16_t v) { Bytes({uint8_t(v), uint8_t(v >> 8)}); }
  void U32(uint32_t v) { Bytes({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
  void F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  std::vector<uint8_t> bytes;

 private:
  void Bytes(std::initializer_list<uint8_t> b) { bytes.insert(bytes.end(), b); }
};

// The mirror of Out. It does not check for the end of the data, so its user must know beforehand
// that enough bytes are there; the deserialiser makes sure of that by matching the counts to the
// payload length.
class In {
 public:
  In(const uint8_t* p_, size_t n_) : p(p_), end(p_ + n_) {}
  uint8_t U8() { return *p++; }
  uint16_t U16() {
    const uint16_t v = uint16_t(p[0] | (p[1] << 8));
    p += 2;
    return v;
  }
  uint32_t U32() {
    const uint32_t v =
        uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    p += 4;
    return v;
  }
  float F32() {
    const uint32_t v = U32();
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }
  size_t Left() const { return size_t(end - p); }

 private:
  const uint8_t* p;
  const uint8_t* end;
};

// The box of the triangles' points, once the mesh is bound.
void MeshBox(TreeData& t) {
  // An empty tree keeps zero boxes, which is also what the reader demands of an empty stream.
  // Otherwise the box is found through the mesh, so BindMesh must have run.
  t.boxMin.setZero();
  t.boxMax.setZero();
  if (t.TriangleCount() > 0) t.mesh.calculateAabbBruteForce(t.boxMin, t.boxMax);
}

// Makes the mesh shape of a tree (its mesh bound, its box known) over its
// bounding-volume tree.
void FinishTree(PhysShape* s, std::unique_ptr<internal::TreeBvh> bvh) {
  TreeData& t = *s->tree;
  // A body made while the tree was open keeps the empty stand-in.
  s->placeholder = std::move(s->prim);
  if (t.TriangleCount() == 0) {
    s->prim = std::make_unique<btEmptyShape>();
  } else {
    // Known already: the shape need not walk every triangle to find it.
    t.mesh.setPremadeAabb(t.boxMin, t.boxMax);
    // The last argument keeps the constructor from building a tree of its own, since a finished
    // one is handed over on the next line.
    auto shape = std::make_unique<btBvhTriangleMeshShape>(&t.mesh, true, t.boxMin, t.boxMax, false);
    shape->setOptimizedBvh(bvh.get());
    // Contacts sit on the faces themselves, not a margin above them.
    shape->setMargin(0);
    s->prim = std::move(shape);
    // Bullet's shape only points to the tree it was given and does not free it, so the PhysShape
    // must own it for as long as the shape is in use.
    s->bvh = std::move(bvh);
  }
  t.open = false;
  // From here on PhysShapeTreeBegin and PhysShapeTreeAddFace refuse the tree, which keeps the
  // arrays still under the pointers bound into the mesh.
  t.complete = true;
}

// Returns a value only so that callers can write "return Fail(...), nullptr" in one statement; the
// comma discards it. The text is dropped when the caller passed no string.
bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

}  // namespace

// --- Primitives -----------------------------------------------------------------

PhysShape* PhysShapeNull() {
  return NewShape(PHYS_SHAPE_NULL, new btEmptyShape(), nullptr);
}

// The arguments are full edge lengths, while Bullet wants half of them. The margin is at most a
// fifth of the smallest half extent: half extents (1, 1, 0.1) get 0.02 instead of 0.04.
PhysShape* PhysShapeBox(float dx, float dy, float dz, const float* offset) {
  const btVector3 half(Size(dx) / 2, Size(dy) / 2, Size(dz) / 2);
  auto* box = new btBoxShape(half);
  // The margin lies inside the box's faces; keep it within small boxes.
  box->setMargin(std::min(btScalar(0.04), half[half.minAxis()] * 0.2f));
  return NewShape(PHYS_SHAPE_BOX, box, offset);
}

PhysShape* PhysShapeSphere(float rx, float ry, float rz, const float* offset) {
  rx = Size(rx);
  ry = Size(ry);
  rz = Size(rz);
  // All three pairs are compared because two radii may each be close to rx and yet lie further
  // apart from each other. A true sphere gets Bullet's own shape, anything else the ellipsoid.
  if (std::fabs(rx - ry) < 0.00001f && std::fabs(rx - rz) < 0.00001f && std::fabs(ry - rz) < 0.00001f)
    return NewShape(PHYS_SHAPE_SPHERE, new btSphereShape(rx), offset);
  return NewShape(PHYS_SHAPE_ELLIPSOID, new EllipsoidShape(btVector3(rx, ry, rz)), offset);
}

PhysShape* PhysShapeConvexHull(int count, const float* vertices, int strideBytes, float,
                               const float* offset) {
  if (count < 4 || !vertices || strideBytes < int(3 * sizeof(float))) return nullptr;
  std::vector<float> points(size_t(count) * 3);
  for (int i = 0; i < count; i++) {
    const float* p = PointAt(vertices, strideBytes, i);
    if (!internal::Finite3(p)) return nullptr;
    std::memcpy(&points[size_t(i) * 3], p, 3 * sizeof(float));
  }
  // The hull is shrunk by the margin that Bullet sweeps around it again:
  // the boxes' margin (with 1 cm a car's hull landing on a corner on a
  // long road's two triangles stuck there, its contacts' normals astray),
  // less in a small hull (at most a quarter of its inner radius), whose
  // margin is then what it was shrunk by.
  constexpr float kMargin = 0.04f;
  btConvexHullComputer hull;
  const btScalar shrunk = hull.compute(points.data(), 3 * sizeof(float), count, kMargin, 0.25f);
  if (shrunk < 0 || hull.vertices.size() < 4) return nullptr;
  // A flat set of points has no volume: its hull has fewer than 4 faces.
  if (hull.faces.size() < 4) return nullptr;
  auto* shape = new btConvexHullShape();
  // Passing false puts off the bounding box, which is then computed once after the loop instead of
  // again for each point.
  for (int i = 0; i < hull.vertices.size(); i++) shape->addPoint(hull.vertices[i], false);
  shape->recalcLocalAabb();
  shape->setMargin(shrunk);
  return NewShape(PHYS_SHAPE_HULL, shape, offset);
}

// Drops one reference and deletes the shape with the last one, along with its primitive, triangles
// and tree. Null is accepted.
void PhysShapeRelease(PhysShape* s) {
  if (!s || --s->refs > 0) return;
  delete s;
}

PhysShapeKind PhysShapeGetKind(const PhysShape* s) {
  return s ? s->kind : PHYS_SHAPE_NULL;
}

// --- Trees ----------------------------------------------------------------------

PhysShape* PhysShapeTree() {
  // A new tree is neither open nor complete: it collides as an empty shape, and takes faces only
  // after PhysShapeTreeBegin. The order is Begin, AddFace as often as needed, then End.
  PhysShape* s = NewShape(PHYS_SHAPE_TREE, new btEmptyShape(), nullptr);
  s->tree = std::make_unique<TreeData>();
  return s;
}

void PhysShapeTreeBegin(PhysShape* s) {
  // A complete tree cannot be reopened. Calling this again on a tree still open throws away the
  // faces added so far.
  if (!s || !s->tree || s->tree->complete) return;
  TreeData& t = *s->tree;
  t.points.clear();
  t.indices.clear();
  t.attributes.clear();
  t.open = true;
}

// False means the face was refused: the tree is not open, the arguments are unusable or the
// triangle limit would be passed. A face with fewer than three points or with a coordinate that is
// not finite is skipped but still returns true, so one bad face does not stop a loader.
bool PhysShapeTreeAddFace(PhysShape* s, int n, const float* vertices, int strideBytes, uint32_t attribute) {
  if (!s || !s->tree || !s->tree->open || !vertices || strideBytes < int(3 * sizeof(float))) return false;
  TreeData& t = *s->tree;
  if (n < 3) return true;
  if (t.TriangleCount() + (n - 2) > PHYS_TREE_MAX_TRIANGLES) return false;
  // All points are checked before any is stored, so a skipped face leaves nothing behind in the
  // arrays.
  for (int i = 0; i < n; i++)
    if (!internal::Finite3(PointAt(vertices, strideBytes, i))) return true;
  const int32_t base = int32_t(t.points.size() / 3);
  for (int i = 0; i < n; i++) {
    const float* p = PointAt(vertices, strideBytes, i);
    t.points.insert(t.points.end(), p, p + 3);
  }
  // Splits the face into a fan around its first point, which suits convex faces. Five points
  // starting at index 10 give (10, 11, 12), (10, 12, 13) and (10, 13, 14), each with the face's
  // attribute.
  for (int i = 1; i + 1 < n; i++) {
    t.indices.insert(t.indices.end(), {base, base + i, base + i + 1});
    t.attributes.push_back(attribute);
  }
  return true;
}

void PhysShapeTreeEnd(PhysShape* s, bool optimise) {
  if (!s || !s->tree || !s->tree->open) return;
  TreeData& t = *s->tree;
  if (optimise) {
    // Weld points with equal coordinates, then drop faces without area.
    struct Key {
      float x, y, z;
      bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
    };
    struct Hash {
      size_t operator()(const Key& k) const {
        // Hashes the bits of the coordinates, so equal keys must have equal bits. Zero is the one
        // value with two patterns, and adding 0.0f when the key is made turns -0 into 0. NaN,
        // which would never equal itself, was kept out by AddFace.
        uint32_t a, b, c;
        std::memcpy(&a, &k.x, 4);
        std::memcpy(&b, &k.y, 4);
        std::memcpy(&c, &k.z, 4);
        return size_t(a) * 73856093u ^ size_t(b) * 19349663u ^ size_t(c) * 83492791u;
      }
    };
    std::unordered_map<Key, int32_t, Hash> seen;
    seen.reserve(t.points.size() / 3);
    std::vector<float> points;
    std::vector<int32_t> remap(t.points.size() / 3);
    for (size_t i = 0; i < remap.size(); i++) {
      // -0 and 0 are one point.
      const Key k{t.points[i * 3] + 0.0f, t.points[i * 3 + 1] + 0.0f, t.points[i * 3 + 2] + 0.0f};
      // The first point at a position is kept and later ones map to it: points A, B, A leave A, B
      // and a remap of 0, 1, 0.
      auto [it, added] = seen.emplace(k, int32_t(points.size() / 3));
      if (added) points.insert(points.end(), {k.x, k.y, k.z});
      remap[i] = it->second;
    }
    std::vector<int32_t> indices;
    std::vector<uint32_t> attributes;
    for (int i = 0; i < t.TriangleCount(); i++) {
      const int32_t a = remap[size_t(t.indices[size_t(i) * 3])],
                    b = remap[size_t(t.indices[size_t(i) * 3 + 1])],
                    c = remap[size_t(t.indices[size_t(i) * 3 + 2])];
      const btVector3 pa(points[size_t(a) * 3], points[size_t(a) * 3 + 1], points[size_t(a) * 3 + 2]);
      const btVector3 pb(points[size_t(b) * 3], points[size_t(b) * 3 + 1], points[size_t(b) * 3 + 2]);
      const btVector3 pc(points[size_t(c) * 3], points[size_t(c) * 3 + 1], points[size_t(c) * 3 + 2]);
      // The cross product is zero when two corners were welded into one or when all three lie on a
      // line. Such a triangle has no normal to collide with.
      if ((pb - pa).cross(pc - pa).length2() <= 0) continue;
      indices.insert(indices.end(), {a, b, c});
      attributes.push_back(t.attributes[size_t(i)]);
    }
    t.points.swap(points);
    t.indices.swap(indices);
    t.attributes.swap(attributes);
    t.optimised = true;
  }
  // The order matters: the box is read through the bound mesh, and the build quantises its nodes
  // against that box.
  t.BindMesh();
  MeshBox(t);
  std::unique_ptr<internal::TreeBvh> bvh;
  if (t.TriangleCount() > 0) {
    bvh = std::make_unique<internal::TreeBvh>();
    bvh->build(&t.mesh, true, t.boxMin, t.boxMax);
  }
  FinishTree(s, std::move(bvh));
}

int PhysShapeTreeTriangleCount(const PhysShape* s) {
  return s && s->tree && s->tree->complete ? s->tree->TriangleCount() : 0;
}

// Numbers count the triangles as stored now. An optimising End that drops a triangle moves the
// later ones down, and their attributes move with them, so numbers noted before End may no longer
// fit.
uint32_t PhysShapeTreeAttribute(const PhysShape* s, int i) {
  if (!s || !s->tree || i < 0 || i >= s->tree->TriangleCount()) return 0;
  return s->tree->attributes[size_t(i)];
}

void PhysShapeTreeSetSource(PhysShape* s, const uint8_t source[PHYS_TREE_SOURCE_BYTES]) {
  if (s && s->tree && source) std::memcpy(s->tree->source, source, PHYS_TREE_SOURCE_BYTES);
}

// Without a tree the buffer is zeroed as well as false returned, so the caller never reads stale
// bytes.
bool PhysShapeTreeGetSource(const PhysShape* s, uint8_t source[PHYS_TREE_SOURCE_BYTES]) {
  if (!source) return false;
  if (!s || !s->tree) {
    std::memset(source, 0, PHYS_TREE_SOURCE_BYTES);
    return false;
  }
  std::memcpy(source, s->tree->source, PHYS_TREE_SOURCE_BYTES);
  return true;
}

// Builds the whole stream in memory: header, source bytes, points, triangles, nodes, checksum.
// PhysShapeTreeDeserialize reads the fields in this same order, so the two must change together.
// An incomplete tree is refused, and a failed write ends the call with false, possibly after some
// blocks were written.
bool PhysShapeTreeSerialize(const PhysShape* s, PhysWriteFn write, void* context) {
  if (!s || !s->tree || !s->tree->complete || !write) return false;
  const TreeData& t = *s->tree;
  const internal::TreeBvh* bvh = s->bvh.get();
  const uint32_t nodes = bvh ? uint32_t(bvh->NodeCount()) : 0;
  const uint32_t points = uint32_t(t.points.size() / 3), triangles = uint32_t(t.TriangleCount());
  Out o;
  o.bytes.reserve(kHeaderSize + points * kPointBytes + triangles * kTriangleBytes + nodes * kNodeBytes + 4);
  o.U32(PHYS_TREE_STREAM_VERSION);
  o.U32(kHeaderSize);
  o.U32(t.optimised ? 1 : 0);
  o.U32(points);
  o.U32(triangles);
  o.U32(nodes);
  const btVector3 zero(0, 0, 0);
  const btVector3* corners[] = {&t.boxMin, &t.boxMax, bvh ? &bvh->AabbMin() : &zero,
                                bvh ? &bvh->AabbMax() : &zero, bvh ? &bvh->Quantization() : &zero};
  for (const btVector3* v : corners)
    for (int k = 0; k < 3; k++) o.F32(float((*v)[k]));
  // The payload length leaves out the header and the checksum: 4 points, 2 triangles and 3 nodes
  // make 48 + 32 + 48 = 128.
  o.U32(uint32_t(points * kPointBytes + triangles * kTriangleBytes + nodes * kNodeBytes));
  for (uint8_t b : t.source) o.U8(b);
  for (float f : t.points) o.F32(f);
  for (uint32_t i = 0; i < triangles; i++) {
    for (int k = 0; k < 3; k++) o.U32(uint32_t(t.indices[size_t(i) * 3 + size_t(k)]));
    o.U32(t.attributes[i]);
  }
  for (uint32_t i = 0; i < nodes; i++) {
    const btQuantizedBvhNode& n = bvh->Nodes()[i];
    for (int k = 0; k < 3; k++) o.U16(n.m_quantizedAabbMin[k]);
    for (int k = 0; k < 3; k++) o.U16(n.m_quantizedAabbMax[k]);
    o.U32(uint32_t(n.m_escapeIndexOrTriangleIndex));
  }
  // Covers the header and the payload; the checksum is computed before its own four bytes are
  // appended.
  o.U32(PhysStreamChecksum(o.bytes.data(), o.bytes.size()));
  // Blocks of at most 1 MiB, as a file writer likes them.
  for (size_t at = 0; at < o.bytes.size(); at += kReadBlock)
    if (!write(context, o.bytes.data() + at, std::min(kReadBlock, o.bytes.size() - at))) return false;
  return true;
}

// Checks the header first, then length and checksum, then the contents, and builds the shape only
// when all agree. The caller owns the one reference of the result. On failure it gets null, with
// the reason in error if a string was given and read was not null.
PhysShape* PhysShapeTreeDeserialize(PhysReadFn read, void* context, std::string* error) {
  if (!read) return nullptr;
  std::vector<uint8_t> bytes(kHeaderSize);
  if (!read(context, bytes.data(), kHeaderSize))
    return Fail(error, "stream too short for its header"), nullptr;
  In h(bytes.data(), kHeaderSize);
  const uint32_t version = h.U32(), headerSize = h.U32(), flags = h.U32();
  const uint32_t points = h.U32(), triangles = h.U32(), nodes = h.U32();
  // Corners of the mesh and of the quantised tree, and the quantisation.
  float box[15];
  for (float& f : box) f = h.F32();
  const uint32_t payload = h.U32();
  uint8_t source[PHYS_TREE_SOURCE_BYTES];
  for (uint8_t& b : source) b = h.U8();
  if (version != PHYS_TREE_STREAM_VERSION) return Fail(error, "unknown stream version"), nullptr;
  if (headerSize != kHeaderSize || flags > 1) return Fail(error, "damaged header"), nullptr;
  // A triangle brings at most three points, and a binary tree with one triangle per leaf has at
  // most 2n - 1 nodes: 4 triangles allow up to 7. Triangles and nodes must be both present or both
  // absent, as FinishTree needs a tree for any mesh with triangles.
  if (triangles > uint32_t(PHYS_TREE_MAX_TRIANGLES) || points > 3 * triangles ||
      nodes > (triangles ? 2 * triangles - 1 : 0) || (triangles > 0) != (nodes > 0))
    return Fail(error, "counts out of range"), nullptr;
  // Summed in 64 bits so that large counts cannot wrap around to a small length that happens to
  // match.
  const uint64_t want =
      uint64_t(points) * kPointBytes + uint64_t(triangles) * kTriangleBytes + uint64_t(nodes) * kNodeBytes;
  if (want != payload) return Fail(error, "payload length does not match the counts"), nullptr;
  // The payload comes in blocks, so a stream that claims more than it holds
  // fails before its claimed size is ever allocated.
  for (uint64_t left = uint64_t(payload) + 4; left > 0;) {
    const size_t n = size_t(std::min<uint64_t>(left, kReadBlock));
    const size_t at = bytes.size();
    bytes.resize(at + n);
    if (!read(context, bytes.data() + at, n)) return Fail(error, "stream ends early"), nullptr;
    left -= n;
  }
  In tail(bytes.data() + bytes.size() - 4, 4);
  if (tail.U32() != PhysStreamChecksum(bytes.data(), bytes.size() - 4))
    return Fail(error, "checksum mismatch"), nullptr;

  // The payload was shown to be exactly as long as the counts require, so the reads below cannot
  // run past its end.
  In in(bytes.data() + kHeaderSize, payload);
  PhysShape* s = PhysShapeTree();
  TreeData& t = *s->tree;
  t.points.resize(size_t(points) * 3);
  for (float& f : t.points) f = in.F32();
  t.indices.resize(size_t(triangles) * 3);
  t.attributes.resize(triangles);
  for (uint32_t i = 0; i < triangles; i++) {
    for (int k = 0; k < 3; k++) t.indices[size_t(i) * 3 + size_t(k)] = int32_t(in.U32());
    t.attributes[i] = in.U32();
  }
  std::vector<btQuantizedBvhNode> tree(nodes);
  for (btQuantizedBvhNode& n : tree) {
    for (int k = 0; k < 3; k++) n.m_quantizedAabbMin[k] = in.U16();
    for (int k = 0; k < 3; k++) n.m_quantizedAabbMax[k] = in.U16();
    n.m_escapeIndexOrTriangleIndex = int(in.U32());
  }
  const char* why = nullptr;  // the first problem found
  // Keeps the first reason and lets the remaining checks run, so there is a single way out below
  // that also releases the half-built shape.
  auto fail = [&why](const char* w) {
    if (!why) why = w;
  };
  for (float f : t.points)
    if (!std::isfinite(f)) fail("point not finite");
  for (float f : box)
    if (!std::isfinite(f)) fail("bounds not finite");
  for (int32_t i : t.indices)
    if (i < 0 || uint32_t(i) >= points) fail("triangle names a missing point");
  if (triangles > 0) {
    for (int k = 0; k < 3; k++) {
      // Written as negated comparisons so that a NaN fails too. The mesh box may be flat on an
      // axis, but the quantised box must have some width there.
      if (!(box[k] <= box[3 + k]) || !(box[6 + k] < box[9 + k]) || !(box[12 + k] > 0))
        fail("bounds out of order");
      // Bullet turns a point of the box into 16 bits with the quantisation:
      // more than the box's 65533 steps would overflow that conversion.
      if (!(double(box[9 + k] - box[6 + k]) * double(box[12 + k]) <= 65534.0))
        fail("quantisation out of range");
    }
    const int parts = int((triangles + internal::kTreePartTriangles - 1) / internal::kTreePartTriangles);
    for (size_t i = 0; i < tree.size(); i++) {
      // A value of zero or more marks a leaf: the low 21 bits are the triangle in its part, the
      // rest the part, so 2,097,157 is triangle 5 of part 1. A negative value is how many nodes to
      // skip: in a tree of 9, node 5 may hold -4, which ends the walk, but not -5. INT_MIN is
      // refused first because it cannot be negated.
      const int v = tree[i].m_escapeIndexOrTriangleIndex;
      if (v >= 0) {
        const int part = v >> 21, tri = v & (internal::kTreePartTriangles - 1);
        if (part >= parts || int64_t(part) * internal::kTreePartTriangles + tri >= int64_t(triangles))
          fail("node names a missing triangle");
      } else if (v == INT_MIN || int64_t(i) + int64_t(-v) > int64_t(tree.size())) {
        // Walking the tree only ever moves forward, and never past its end.
        fail("node skips out of the tree");
      }
    }
  }
  if (!why) {
    // The stored box must be the points' own, to the bit (an empty tree's
    // boxes are all zero), so that the tree reads back as it was written.
    t.BindMesh();
    MeshBox(t);
    float want[15] = {};
    for (int k = 0; k < 3; k++) {
      want[k] = float(t.boxMin[k]);
      want[3 + k] = float(t.boxMax[k]);
    }
    // The quantised box and scale cannot be derived from the points here, so they are copied over
    // and compare equal; with triangles, only the first six values are really tested. MeshBox
    // reads points through the indices, so this waits until those have passed.
    if (triangles > 0) std::memcpy(want + 6, box + 6, 9 * sizeof(float));
    if (std::memcmp(want, box, sizeof(box)) != 0) fail("bounds do not match the points");
  }
  if (why) {
    PhysShapeRelease(s);
    return Fail(error, why), nullptr;
  }
  t.optimised = flags & 1;
  std::memcpy(t.source, source, PHYS_TREE_SOURCE_BYTES);
  std::unique_ptr<internal::TreeBvh> bvh;
  if (triangles > 0) {
    bvh = std::make_unique<internal::TreeBvh>();
    // The stored nodes are used as they are, which spares a loaded tree the build that
    // PhysShapeTreeEnd does.
    bvh->Adopt(btVector3(box[6], box[7], box[8]), btVector3(box[9], box[10], box[11]),
               btVector3(box[12], box[13], box[14]), tree);
  }
  FinishTree(s, std::move(bvh));
  return s;
}

namespace internal {

namespace {

// Rings and segments of a sphere's or ellipsoid's outline polygons.
constexpr int kRoundRings = 8, kRoundSegments = 16;

// Moves each polygon by t, hands it to the callback and counts it. The buffer holds eight points,
// so callers must split larger polygons. It lives on the stack, so the callback must copy what it
// wants to keep.
struct PolygonOut {
  const btTransform& t;
  PhysPolygonFn fn;
  void* context;
  int count = 0;
  void Emit(int n, const btVector3* local) {
    float p[3 * 8];
    for (int i = 0; i < n; i++) {
      const btVector3 w = t(local[i]);
      p[i * 3] = float(w.x());
      p[i * 3 + 1] = float(w.y());
      p[i * 3 + 2] = float(w.z());
    }
    fn(context, n, p);
    count++;
  }
};

void BoxPolygons(const btVector3& h, PolygonOut& out) {
  // Corner i has x, y, z signs from bits 0, 1, 2.
  auto corner = [&](int i) {
    // Corner 5 has bits 0 and 2 set, which gives (+x, -y, +z).
    return btVector3(i & 1 ? h.x() : -h.x(), i & 2 ? h.y() : -h.y(), i & 4 ? h.z() : -h.z());
  };
  // Each face lists its corners around the edge, counterclockwise as seen from outside.
  static const int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                   {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : kFaces) {
    const btVector3 q[4] = {corner(f[0]), corner(f[1]), corner(f[2]), corner(f[3])};
    out.Emit(4, q);
  }
}

// Walks the surface from the -y pole to the +y pole in 8 rings of 16 segments. At a pole one side
// of the patch shrinks to a point, so the first and last rings give triangles: 32 triangles and 96
// quads in all.
void RoundPolygons(const btVector3& r, PolygonOut& out) {
  auto at = [&](int ring, int seg) {
    const btScalar lat = SIMD_PI * btScalar(ring) / kRoundRings - SIMD_HALF_PI;
    const btScalar lon = SIMD_2_PI * btScalar(seg) / kRoundSegments;
    return btVector3(r.x() * btCos(lat) * btCos(lon), r.y() * btSin(lat), r.z() * btCos(lat) * btSin(lon));
  };
  for (int ring = 0; ring < kRoundRings; ring++) {
    for (int seg = 0; seg < kRoundSegments; seg++) {
      const btVector3 a = at(ring, seg), b = at(ring, seg + 1), c = at(ring + 1, seg + 1),
                      d = at(ring + 1, seg);
      if (ring == 0) {
        const btVector3 tri[3] = {a, c, d};
        out.Emit(3, tri);
      } else if (ring == kRoundRings - 1) {
        const btVector3 tri[3] = {a, b, d};
        out.Emit(3, tri);
      } else {
        const btVector3 q[4] = {a, b, c, d};
        out.Emit(4, q);
      }
    }
  }
}

// The Bullet shape keeps only points, so the faces are found by computing the hull again, this
// time without shrinking. The points are those of the shrunk hull, so the outline does not include
// the margin.
void HullPolygons(const btConvexHullShape& hullShape, PolygonOut& out) {
  btConvexHullComputer hull;
  const int n = hullShape.getNumPoints();
  if (n < 4 || hull.compute(&hullShape.getUnscaledPoints()[0][0], sizeof(btVector3), n, 0, 0) < 0) return;
  std::vector<btVector3> face;
  for (int f = 0; f < hull.faces.size(); f++) {
    face.clear();
    const btConvexHullComputer::Edge* start = &hull.edges[hull.faces[f]];
    const btConvexHullComputer::Edge* e = start;
    // Follows the edges around the face until it is back at the first one, or until 64 points are
    // collected.
    do {
      face.push_back(hull.vertices[e->getSourceVertex()]);
      e = e->getNextEdgeOfFace();
    } while (e != start && face.size() < 64);
    // A face of more than eight points goes as a fan of triangles.
    if (face.size() <= 8) {
      out.Emit(int(face.size()), face.data());
    } else {
      // A face of ten points becomes eight triangles around its first point, which keeps each
      // polygon within PolygonOut's buffer.
      for (size_t i = 1; i + 1 < face.size(); i++) {
        const btVector3 tri[3] = {face[0], face[i], face[i + 1]};
        out.Emit(3, tri);
      }
    }
  }
}

}  // namespace

// Returns how many polygons were emitted; a missing shape or callback, an unfinished tree or a
// null shape gives 0. The shape's own offset is not applied here, so t must already contain it.
// The casts rely on kind matching the primitive that was stored with it.
int ShapePolygons(const PhysShape* s, const btTransform& t, PhysPolygonFn fn, void* context) {
  if (!s || !fn) return 0;
  PolygonOut out{t, fn, context};
  switch (s->kind) {
    case PHYS_SHAPE_TREE: {
      const TreeData* tree = s->tree.get();
      if (!tree || !tree->complete) return 0;
      const int n = tree->TriangleCount();
      const float* p = tree->points.data();
      const int32_t* idx = tree->indices.data();
      for (int i = 0; i < n; i++) {
        btVector3 tri[3];
        for (int k = 0; k < 3; k++) {
          const float* v = p + size_t(idx[i * 3 + k]) * 3;
          tri[k].setValue(v[0], v[1], v[2]);
        }
        out.Emit(3, tri);
      }
      break;
    }
    case PHYS_SHAPE_BOX:
      // Bullet stores the box's extents less the margin, so the margin is added back to outline
      // the real faces.
      BoxPolygons(static_cast<const btBoxShape*>(s->prim.get())->getHalfExtentsWithMargin(), out);
      break;
    case PHYS_SHAPE_SPHERE: {
      const btScalar r = static_cast<const btSphereShape*>(s->prim.get())->getRadius();
      RoundPolygons(btVector3(r, r, r), out);
      break;
    }
    case PHYS_SHAPE_ELLIPSOID:
      RoundPolygons(static_cast<const EllipsoidShape*>(s->prim.get())->Radii(), out);
      break;
    case PHYS_SHAPE_HULL:
      HullPolygons(*static_cast<const btConvexHullShape*>(s->prim.get()), out);
      break;
    default:
      break;
  }
  return out.count;
}

}  // namespace internal

}  // namespace platform
