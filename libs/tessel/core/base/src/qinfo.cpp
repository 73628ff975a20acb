// QInfo ini trees: reader, lookups, setters and writer. See qinfo.h.
#include <tessel/qinfo.h>

#include <platform/net_udp.h>
#include <tessel/qalloc.h>
#include <tessel/qdebug.h>
#include <tessel/qeval.h>
#include <tessel/qinfocheck.h>
#include <tessel/qrect.h>
#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Longest chain of '~' references followed in one step of a lookup; guards
// against reference cycles.
constexpr int kMaxRefHops = 64;

// A node's value: n bytes of v and a NUL, in a block of its own (plain heap,
// freed by the node).
char* CopyText(const char* v, size_t n) {
  char* c = static_cast<char*>(std::malloc(n + 1));
  if (!c) return nullptr;
  std::memcpy(c, v, n);
  c[n] = 0;
  return c;
}

// A name segment of a dotted path, with its first bytes and hash as the
// name index keeps them.
struct Seg {
  const char* p;
  size_t n;
  uint64_t prefix;
  uint32_t hash;
};

inline uint64_t Load8(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// The first eight bytes of a name as a number, the first in the low bits
// (zeros after a shorter name).
inline uint64_t NamePrefix(const char* p, size_t n) {
  if (n >= 8) {
    uint64_t v = Load8(p);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
  }
  if constexpr (std::endian::native == std::endian::little) {
    // Two loads that overlap; the bytes both hold agree.
    if (n >= 4) {
      uint32_t lo, hi;
      std::memcpy(&lo, p, 4);
      std::memcpy(&hi, p + n - 4, 4);
      return uint64_t(lo) | (uint64_t(hi) << (8 * (n - 4)));
    }
    if (n == 0) return 0;
    return uint64_t(uint8_t(p[0])) | (uint64_t(uint8_t(p[n >> 1])) << (8 * (n >> 1))) |
           (uint64_t(uint8_t(p[n - 1])) << (8 * (n - 1)));
  }
  uint64_t v = 0;
  for (size_t i = 0; i < n; i++) v |= uint64_t(uint8_t(p[i])) << (8 * i);
  return v;
}

// Hash of a name from its prefix and the words after it (the last word
// overlaps the one before, so no byte outside the name is read).
inline uint32_t NameHash(uint64_t prefix, const char* p, size_t n) {
  constexpr uint64_t k1 = 0x9E3779B97F4A7C15ull, k2 = 0xC2B2AE3D27D4EB4Full;
  uint64_t h = (prefix ^ (n * k2)) * k1;
  for (size_t i = 8; i < n; i += 8) h = (h ^ (h >> 29) ^ Load8(i + 8 <= n ? p + i : p + n - 8)) * k2;
  h = (h ^ (h >> 31)) * k2;  // every input bit reaches the low bits
  return uint32_t(h >> 32) ^ uint32_t(h);
}

inline Seg MakeSeg(const char* p, size_t n) {
  const uint64_t prefix = NamePrefix(p, n);
  return Seg{p, n, prefix, NameHash(prefix, p, n)};
}

// Whether the n bytes at a and b agree.
inline bool SameBytes(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (a[i] != b[i]) return false;
  return true;
}

bool NameIs(const QInfoNode* node, Seg s) {
  const char* nm = node->name.cstr();
  return std::strncmp(nm, s.p, s.n) == 0 && nm[s.n] == 0;
}

// The segments of a dotted path in turn, split in place; an empty path has
// none, "a." has "a" and "".
class PathParts {
 public:
  explicit PathParts(const char* path) : p(path), done(!path || !*path) {}
  bool Next(Seg& s) {
    if (done) return false;
    const char* q = p;
    while (*q && *q != '.') q++;
    s = MakeSeg(p, size_t(q - p));
    if (*q)
      p = q + 1;
    else
      done = true;
    return true;
  }

 private:
  const char* p;
  bool done;
};

// Splits at '.'; an empty path gives no parts.
void SplitPath(const char* path, std::vector<Seg>& out) {
  out.clear();
  PathParts parts(path);
  for (Seg s; parts.Next(s);) out.push_back(s);
}

// Trees with fewer children are searched one by one.
constexpr int kIndexFrom = 8;

}  // namespace

// The children of one tree by name: open addressing on the name hash, each
// slot holding the first child of its name (the others follow through
// sameName in list order), with the name's length and first eight bytes so
// that a short name is told without reading it. The slots follow the header
// in the same block of memory.
struct QInfoNameIndex {
  struct Slot {
    uint32_t hash;
    uint32_t len;
    uint64_t prefix;
    QInfoNode* first;  // null: a free slot
  };
  size_t mask;
  size_t used;
  QInfoNode* tail;  // the tree's last child, when it is in the index

  Slot* Slots() { return reinterpret_cast<Slot*>(this + 1); }
  const Slot* Slots() const { return reinterpret_cast<const Slot*>(this + 1); }

  static QInfoNameIndex* Alloc(size_t size) {
    void* mem = ::operator new(sizeof(QInfoNameIndex) + size * sizeof(Slot));
    QInfoNameIndex* idx = new (mem) QInfoNameIndex{size - 1, 0, nullptr};
    std::memset(static_cast<void*>(idx->Slots()), 0, size * sizeof(Slot));
    return idx;
  }
  static void Free(QInfoNameIndex* idx) { ::operator delete(static_cast<void*>(idx)); }

  // An index of the tree's children as they are now.
  static QInfoNameIndex* Make(const QInfoNode* tree) {
    size_t count = 0;
    for (const QInfoNode* c = tree->child; c; c = c->next) count++;
    size_t size = 16;
    while (size < count * 2) size *= 2;
    QInfoNameIndex* idx = Alloc(size);
    for (QInfoNode* c = tree->child; c; c = c->next) idx->Insert(c);
    idx->tail = tree->lastChild;
    return idx;
  }

  // This index with c added as the tree's new last child; a larger block
  // replaces this one when it fills up.
  QInfoNameIndex* Added(QInfoNode* c) {
    QInfoNameIndex* idx = this;
    if ((used + 1) * 2 > mask + 1) {
      idx = Alloc((mask + 1) * 2);
      for (const Slot* e = Slots(); e != Slots() + mask + 1; e++)
        if (e->first) idx->Place(*e);
      Free(this);
    }
    idx->Insert(c);
    idx->tail = c;
    return idx;
  }

  // Whether the index holds the tree's children as they are.
  bool Holds(const QInfoNode* tree) const { return tail == tree->lastChild; }

  // The first child named s, or null.
  inline QInfoNode* Find(const Seg& s) const {
    const Slot* slots = Slots();
    for (size_t i = s.hash & mask;; i = (i + 1) & mask) {
      const Slot& e = slots[i];
      if (!e.first) return nullptr;
      if (e.hash == s.hash && e.len == s.n && e.prefix == s.prefix &&
          (s.n <= 8 || SameBytes(e.first->name.cstr() + 8, s.p + 8, s.n - 8)))
        return e.first;
    }
  }

 private:
  void Place(const Slot& e) {
    size_t i = e.hash & mask;
    while (Slots()[i].first) i = (i + 1) & mask;
    Slots()[i] = e;
    used++;
  }

  // Adds c after the children already in the index.
  void Insert(QInfoNode* c) {
    c->sameName = nullptr;
    const char* nm = c->name.cstr();
    const Seg s = MakeSeg(nm, std::strlen(nm));
    if (QInfoNode* same = Find(s)) {
      while (same->sameName) same = same->sameName;
      same->sameName = c;
      return;
    }
    Place(Slot{s.hash, uint32_t(s.n), s.prefix, c});
  }
};

namespace {

// Makes the name index of a tree that has none yet (several readers may race
// to make it; one index wins); the index that holds its children, or null.
__attribute__((noinline)) const QInfoNameIndex* MakeIndex(const QInfoNode* tree) {
  QInfoNameIndex* idx = nullptr;
  if (tree->childCount < kIndexFrom) return nullptr;
  QInfoNameIndex* made = QInfoNameIndex::Make(tree);
  auto& slot = const_cast<std::atomic<QInfoNameIndex*>&>(tree->index);
  if (slot.compare_exchange_strong(idx, made, std::memory_order_acq_rel, std::memory_order_acquire)) {
    idx = made;
  } else {
    QInfoNameIndex::Free(made);  // another reader made one first
  }
  return idx->Holds(tree) ? idx : nullptr;
}

// The name index of tree's children when it has one that holds them, made
// now if the tree has enough children; or null.
inline const QInfoNameIndex* IndexOf(const QInfoNode* tree) {
  const QInfoNameIndex* idx = tree->index.load(std::memory_order_acquire);
  if (!idx) return MakeIndex(tree);
  return idx->Holds(tree) ? idx : nullptr;
}

// Child of tree named s, searching the tree's children, then those of its
// reference, and so on. skipDeleted: lookups of values ignore deleted nodes.
inline QInfoNode* FindChild(const QInfoNode* tree, const Seg& s, bool skipDeleted) {
  int hops = 0;
  for (const QInfoNode* t = tree; t && hops < kMaxRefHops; t = t->reference, hops++) {
    if (const QInfoNameIndex* idx = IndexOf(t)) {
      for (QInfoNode* c = idx->Find(s); c; c = c->sameName) {
        if (skipDeleted && c->IsDeleted()) continue;
        return c;
      }
      continue;
    }
    for (QInfoNode* c = t->child; c; c = c->next) {
      if (skipDeleted && c->IsDeleted()) continue;
      if (NameIs(c, s)) return c;
    }
  }
  return nullptr;
}

// Own child of tree named s (no references); a live node is preferred over
// a deleted one.
QInfoNode* FindOwnChild(const QInfoNode* tree, Seg s) {
  QInfoNode* found = nullptr;
  if (const QInfoNameIndex* idx = IndexOf(tree)) {
    for (QInfoNode* c = idx->Find(s); c; c = c->sameName) {
      if (!c->IsDeleted()) return c;
      if (!found) found = c;
    }
    return found;
  }
  for (QInfoNode* c = tree->child; c; c = c->next) {
    if (!NameIs(c, s)) continue;
    if (!c->IsDeleted()) return c;
    if (!found) found = c;
  }
  return found;
}

void FreeNodes(QInfoNode* n) {
  while (n) {
    QInfoNode* next = n->next;
    n->next = nullptr;
    if (n->pooled) {
      n->~QInfoNode();  // its memory goes with the tree's pool
    } else {
      delete n;
    }
    n = next;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The full-path index: every dotted path that a value lookup reaches by the
// walk above, mapped to the node the walk ends on. Open addressing on a
// 64-bit hash of the whole path; a hit is confirmed against the names on the
// node's way up to the root, so two paths of one hash never mix. The index
// only holds "canonical" paths (no empty part); any other path takes the
// walk.

namespace {

constexpr uint64_t kDots = 0x2E2E2E2E2E2E2E2Eull;
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t kHigh = 0x8080808080808080ull;
constexpr uint64_t kMulA = 0xA0761D6478BD642Full, kMulB = 0xE7037ED1A0B428DBull;

// The high bit of every byte of w that is '.'.
inline uint64_t DotBytes(uint64_t w) {
  const uint64_t t = w ^ kDots;
  return ~(((t & kLow7) + kLow7) | t | kLow7) & kHigh;
}

// Both halves of the 128-bit product folded together.
inline uint64_t Mix(uint64_t a, uint64_t b) {
  const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
  return uint64_t(r) ^ uint64_t(r >> 64);
}

// Hash of the n bytes at p (n > 0), eight at a time (the last word overlaps
// the one before, so no byte outside is read); false when the path holds an
// empty part (a leading, trailing or doubled '.').
inline bool PathKey(const char* p, size_t n, uint64_t* hash) {
  if (p[0] == '.' || p[n - 1] == '.') return false;
  uint64_t h = n * kMulB, twoDots;
  if (n <= 8) {
    const uint64_t w = NamePrefix(p, n);  // zeros after the path are no dots
    const uint64_t d = DotBytes(w);
    twoDots = d & (d >> 8);
    h = Mix(h ^ w ^ kMulA, kMulB);
  } else {
    uint64_t before = 0;  // the dots of the word before
    twoDots = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      const uint64_t w = Load8(p + i);
      const uint64_t d = DotBytes(w);
      twoDots |= (d & (d >> 8)) | ((before >> 56) & d);
      before = d;
      h = Mix(h ^ w ^ kMulA, kMulB);
    }
    if (i < n) {
      // Every pair of bytes across the last full word's end lies in here.
      const uint64_t w = Load8(p + n - 8);
      const uint64_t d = DotBytes(w);
      twoDots |= d & (d >> 8);
      h = Mix(h ^ w ^ kMulA, kMulB);
    }
  }
  *hash = h;
  return twoDots == 0;
}

// Deepest node the index holds (levels below the root); deeper trees get no
// index.
constexpr int kMaxIndexDepth = 32;

}  // namespace

// Each slot holds the node's address and the length of its path in one
// word (address in the low 48 bits, the user half of the address space),
// the top half of the path's hash, and where the path's bytes are kept: a
// hit is confirmed by comparing the bytes, so two paths of one hash never
// mix, and the node is not touched before it is the answer.
struct QInfoPathIndex {
  static constexpr int kLenShift = 48;
  static constexpr uint64_t kAddressMask = (uint64_t(1) << kLenShift) - 1;
  static constexpr size_t kMaxPath = 0xFFFF;

  struct Slot {
    uint64_t nodeLen;  // 0: a free slot
    uint32_t tag;
    uint32_t at;  // of the path in text
  };
  static_assert(sizeof(Slot) == 16);

  uint64_t generation;  // of the tree it was made for
  size_t size;          // of slots: twice the nodes that may go in, so at most half full
  size_t used;
  bool hasDeleted;  // some node the index passed is deleted
  Slot* slots;
  // The paths, one after the other.
  struct Text {
    char* bytes = nullptr;
    size_t size = 0, capacity = 0;
    Text() = default;
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    ~Text() { std::free(bytes); }
    const char* data() const { return bytes; }
    // Room for n bytes more; false when memory runs out.
    bool Reserve(size_t n) {
      if (capacity - size >= n) return true;
      const size_t want = std::max(capacity * 2, size + n);
      char* b = static_cast<char*>(std::realloc(bytes, want));
      if (!b) return false;
      bytes = b;
      capacity = want;
      return true;
    }
  } text;

  explicit QInfoPathIndex(size_t size)
      : generation(0),
        size(size),
        used(0),
        hasDeleted(false),
        slots(static_cast<Slot*>(std::calloc(size, sizeof(Slot)))) {}
  ~QInfoPathIndex() { std::free(slots); }
  QInfoPathIndex(const QInfoPathIndex&) = delete;
  QInfoPathIndex& operator=(const QInfoPathIndex&) = delete;

  static QInfoNode* NodeOf(const Slot& e) {
    return reinterpret_cast<QInfoNode*>(uintptr_t(e.nodeLen & kAddressMask));
  }
  // Whether slot e holds the n-byte path p of that tag.
  bool Holds(const Slot& e, uint32_t tag, const char* p, size_t n) const {
    return e.tag == tag && (e.nodeLen >> kLenShift) == n && SameText(text.data() + e.at, p, n);
  }

  // The node at the n-byte path p of that hash, or null.
  QInfoNode* Find(const char* p, size_t n, uint64_t hash) const {
    const uint32_t tag = uint32_t(hash >> 32);
    for (size_t i = First(hash);; i = Next(i)) {
      const Slot& e = slots[i];
      if (!e.nodeLen) return nullptr;
      if (Holds(e, tag, p, n)) return NodeOf(e);
    }
  }

  // A path made ready for Add: its bytes at text[at], their hash.
  struct Path {
    QInfoNode* node;
    uint64_t hash;
    size_t at, n;
  };

  // Puts the path of node (its parent's path at text[parentAt], parentN
  // bytes long, then the name) after the paths in text.
  // False when memory runs out.
  bool Stage(Path* path, QInfoNode* node, size_t parentAt, size_t parentN, const char* name, size_t nameN) {
    const size_t n = parentN + (parentN ? 1 : 0) + nameN;
    if (!text.Reserve(n)) return false;
    char* p = text.bytes + text.size;
    if (parentN) {
      std::memcpy(p, text.bytes + parentAt, parentN);
      p[parentN] = '.';
      p += parentN + 1;
    }
    std::memcpy(p, name, nameN);
    *path = Path{node, 0, text.size, n};
    text.size += n;
    return true;
  }

  // Hashes a staged path and starts loading its first slot. Done a batch
  // of paths after their staging: words read back at once from bytes just
  // copied stall the processor.
  void Hash(Path& path) const {
    PathKey(text.data() + path.at, path.n, &path.hash);
    __builtin_prefetch(&slots[First(path.hash)], 1);
  }

  enum AddResult { ADDED, THERE, FULL, UNFIT };
  // Adds a staged path unless it is there already (the first node of a path
  // is the one the walk finds). FULL: the index would pass half full; UNFIT:
  // the node or path does not fit a slot.
  AddResult Add(const Path& path) {
    const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(path.node));
    if ((address & ~kAddressMask) != 0 || path.n > kMaxPath || path.at + path.n > UINT32_MAX) return UNFIT;
    if ((used + 1) * 2 > size) return FULL;
    const uint32_t tag = uint32_t(path.hash >> 32);
    const char* p = text.data() + path.at;
    size_t i = First(path.hash);
    for (; slots[i].nodeLen; i = Next(i))
      if (Holds(slots[i], tag, p, path.n)) return THERE;
    slots[i] = Slot{address | (uint64_t(path.n) << kLenShift), tag, uint32_t(path.at)};
    used++;
    return ADDED;
  }

 private:
  // The slot a hash starts at: its low half scaled to the size (the tag is
  // the high half), and the one after a slot.
  size_t First(uint64_t hash) const { return size_t((uint64_t(uint32_t(hash)) * size) >> 32); }
  size_t Next(size_t i) const { return i + 1 == size ? 0 : i + 1; }

  // Whether the n bytes at a and b agree, eight at a time.
  static bool SameText(const char* a, const char* b, size_t n) {
    if (n < 8) return NamePrefix(a, n) == NamePrefix(b, n);
    uint64_t diff = 0;
    for (size_t i = 0; i + 8 < n; i += 8) diff |= Load8(a + i) ^ Load8(b + i);
    return (diff | (Load8(a + n - 8) ^ Load8(b + n - 8))) == 0;
  }
};

namespace {

// Nodes below tree (depth levels down), counting as far as an index reaches.
size_t CountNodes(const QInfoNode* tree, int depth) {
  size_t count = 0;
  if (depth >= kMaxIndexDepth) return count;
  for (const QInfoNode* c = tree->child; c; c = c->next) {
    count++;
    if (c->child) count += CountNodes(c, depth + 1);
  }
  return count;
}

// Children staged at once, so that their slots load side by side.
constexpr int kStageBatch = 32;

// Adds the children of tree (reached at the path at text[at], n bytes) as
// the value walk sees them: a deleted node is passed over; of several of one
// name the first answers, and only its children are reachable; only trees
// are entered. UNFIT when the tree holds something the index cannot answer
// for (a reference, a path too deep), FULL when there are more nodes than
// were counted.
QInfoPathIndex::AddResult AddChildren(QInfoPathIndex* idx, const QInfoNode* tree, size_t at, size_t n,
                                      int depth) {
  if (depth >= kMaxIndexDepth) return QInfoPathIndex::UNFIT;
  QInfoPathIndex::Path staged[kStageBatch];
  for (QInfoNode* c = tree->child; c;) {
    int count = 0;
    for (; c && count < kStageBatch; c = c->next) {
      if (c->IsDeleted()) {
        idx->hasDeleted = true;
        continue;
      }
      const char* nm = c->name.cstr();
      size_t len = 0;
      bool dot = false;
      for (; nm[len]; len++) dot |= nm[len] == '.';
      // A name that is empty or holds a '.' is not reached by its path.
      if (len == 0 || dot) continue;
      if (!idx->Stage(&staged[count++], c, at, n, nm, len)) return QInfoPathIndex::UNFIT;
    }
    for (int i = 0; i < count; i++) idx->Hash(staged[i]);
    for (int i = 0; i < count; i++) {
      const QInfoPathIndex::Path& p = staged[i];
      QInfoPathIndex::AddResult r = idx->Add(p);
      if (r == QInfoPathIndex::THERE || (r == QInfoPathIndex::ADDED && !p.node->IsTree())) continue;
      if (r != QInfoPathIndex::ADDED) return r;
      if (p.node->reference) return QInfoPathIndex::UNFIT;
      if ((r = AddChildren(idx, p.node, p.at, p.n, depth + 1)) != QInfoPathIndex::ADDED) return r;
    }
  }
  return QInfoPathIndex::ADDED;
}

}  // namespace

void QInfo::BuildIndex() {
  BuildIndex(CountNodes(root, 0));
}

void QInfo::BuildIndex(size_t count) {
  Changed();  // an index made before is out of date whatever happens
  delete pathIndex;
  pathIndex = nullptr;
  for (int attempt = 0; attempt < 2; attempt++) {
    if (count > (size_t(1) << 30)) return;  // slots are found by 32 bits of hash
    auto* idx = new QInfoPathIndex(std::max<size_t>(count * 2, 16));
    if (!idx->slots) {
      delete idx;
      return;
    }
    if (!idx->text.Reserve(count * 16)) {  // most paths are shorter
      delete idx;
      return;
    }
    const QInfoPathIndex::AddResult r = AddChildren(idx, root, 0, 0, 0);
    if (r == QInfoPathIndex::ADDED) {
      idx->generation = generation;
      pathIndex = idx;
      return;
    }
    delete idx;
    if (r != QInfoPathIndex::FULL) return;
    count = CountNodes(root, 0);  // nodes were added past this class
  }
}

void QInfo::DropIndex() {
  Changed();
  delete pathIndex;
  pathIndex = nullptr;
}

bool QInfo::HasIndex() const {
  return ValidIndex() != nullptr;
}

const QInfoPathIndex* QInfo::ValidIndex() const {
  return pathIndex && pathIndex->generation == generation ? pathIndex : nullptr;
}

// ---------------------------------------------------------------------------
// Block memory of the reader's nodes and values: taken from blocks that grow
// as the tree does, all given back at once with the tree (after its nodes).

struct QInfoPool {
  struct Block {
    Block* before;
  };
  static constexpr size_t kFirstBlock = 4 << 10, kLargestBlock = 32 << 10;

  Block* last = nullptr;
  char* at = nullptr;  // free bytes of the last block
  char* end = nullptr;
  size_t nextSize = kFirstBlock;

  QInfoPool() = default;
  QInfoPool(const QInfoPool&) = delete;
  QInfoPool& operator=(const QInfoPool&) = delete;
  ~QInfoPool() {
    while (last) {
      Block* b = last->before;
      std::free(last);
      last = b;
    }
  }

  // n bytes at a multiple of align (a power of two, at most a node's), or
  // null when memory runs out.
  void* Take(size_t n, size_t align) {
    static_assert(alignof(QInfoNode) <= alignof(std::max_align_t));
    char* r = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(at) + align - 1) & ~uintptr_t(align - 1));
    if (!at || size_t(end - at) < n + size_t(r - at)) {
      const size_t head = (sizeof(Block) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
      const size_t size = std::max(nextSize, n + head);
      auto* b = static_cast<Block*>(std::malloc(size));
      if (!b) return nullptr;
      b->before = last;
      last = b;
      r = reinterpret_cast<char*>(b) + head;
      end = reinterpret_cast<char*>(b) + size;
      nextSize = std::min(nextSize * 2, kLargestBlock);
    }
    at = r + n;
    return r;
  }
};

// ---------------------------------------------------------------------------
// QInfoNode

QInfoNode::QInfoNode(int t, const char* n)
    : type(t),
      value(nullptr),
      name(n),
      next(nullptr),
      child(nullptr),
      reference(nullptr),
      parent(nullptr),
      lastChild(nullptr),
      index(nullptr),
      sameName(nullptr),
      childCount(0),
      pooled(false),
      pooledValue(false) {}

QInfoNode::~QInfoNode() {
  if (!pooledValue) std::free(value);
  if (QInfoNameIndex* idx = index.load(std::memory_order_relaxed)) QInfoNameIndex::Free(idx);
  FreeNodes(child);
  FreeNodes(next);
}

void QInfoNode::SetValue(const char* v) {
  if (v) {
    SetValue(v, std::strlen(v));
  } else {
    if (!pooledValue) std::free(value);
    value = nullptr;
    pooledValue = false;
  }
}

void QInfoNode::SetValue(const char* v, size_t n) {
  char* copy = CopyText(v, n);
  if (!pooledValue) std::free(value);
  value = copy;
  pooledValue = false;
}

void QInfoNode::AddChild(QInfoNode* n) {
  n->parent = this;
  n->next = nullptr;
  QInfoNode* const before = lastChild;
  QInfoNameIndex* idx = index.load(std::memory_order_relaxed);
  if (before) {
    before->next = n;
  } else {
    // A list started afresh (or again, as sorting does).
    child = n;
    childCount = 0;
  }
  lastChild = n;
  childCount++;
  if (!idx) return;
  if (before && idx->tail == before) {
    index.store(idx->Added(n), std::memory_order_relaxed);
  } else {
    QInfoNameIndex::Free(idx);  // the next lookup makes it again
    index.store(nullptr, std::memory_order_relaxed);
  }
}

void QInfoNode::GetPath(qstring& out) const {
  std::vector<const QInfoNode*> chain;
  for (const QInfoNode* n = this; n && n->parent; n = n->parent) chain.push_back(n);
  std::string p;
  for (size_t i = chain.size(); i-- > 0;) {
    if (!p.empty()) p += '.';
    p += chain[i]->name.cstr();
  }
  if (p.size() > size_t(QINFO_MAX_TEXT)) p.resize(QINFO_MAX_TEXT);
  out = p.c_str();
}

// ---------------------------------------------------------------------------
// Construction and reading

QInfo::QInfo(const char* name, int fl)
    : fileName(qstrdup(name ? name : "")),
      root(new QInfoNode(QInfoNode::TREE, "root")),
      flags(fl),
      fallback(nullptr),
      line(1),
      generation(0),
      pathIndex(nullptr),
      nodeCount(0),
      pool(nullptr) {
  char path[1024];
  qResolvePathHook(fileName, path, sizeof(path));
  FILE* f = name && *name ? std::fopen(path, "rb") : nullptr;
  if (!f) {
    if (!(flags & QUIET)) qwarn("QInfo: can't open '%s'\n", fileName);
    return;
  }
  flags |= READ;
  std::string text;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof(buf), f)) > 0;) text.append(buf, n);
  std::fclose(f);
  ReadText(text.data(), text.size());
}

QInfo::~QInfo() {
  // A tree made in memory (no file name) has nowhere to write itself back.
  if ((flags & MODIFIED) && *fileName) Write(nullptr);
  delete pathIndex;
  delete root;
  delete pool;  // after the nodes kept in it
  qfree(fileName);
  delete fallback;
}

void QInfo::SetFallback(QInfo* fb) {
  if (fb == fallback) return;
  // A tree that falls back on itself (directly or through its fallbacks)
  // would look up for ever and be deleted twice.
  for (QInfo* f = fb; f; f = f->fallback) {
    if (f == this) {
      qwarn("QInfo(%s):SetFallback(); a tree can't fall back on itself", fileName);
      return;
    }
  }
  delete fallback;
  fallback = fb;
}

namespace {

class IniReader {
 public:
  IniReader(QInfo* info, QInfoNode* root, const char* text, size_t len, int* line, size_t* made,
            QInfoPool* pool)
      : info(info), p(text), end(text + len), line(line), made(made), pool(pool) {
    stack[0] = root;
  }

  void Run(bool firstBlockOnly) {
    const char* file = info->GetFileName();
    for (;;) {
      SkipSpace();
      if (p >= end) break;
      char c = *p;
      // The value of a refused dotted key goes with it: it must neither land
      // on an earlier key nor be read as further keys.
      bool afterRefused = refusedKey;
      refusedKey = false;
      if (c == '=' && afterRefused) {
        p++;
        RestOfLine(false);
        continue;
      }
      if (c == ';') {
        p++;
        const std::string_view t = RestOfLine(false);
        QInfoNode* n = NewNode(QInfoNode::COMMENT, ";");
        Assign(n, t);
        Cur()->AddChild(n);
        lastNode = n;
      } else if (c == '=') {
        p++;
        if (!lastNode) {
          qwarn("QInfo: assign without symbol in line %d", *line);
          continue;
        }
        Assign(lastNode, RestOfLine(false));
      } else if (c == '{') {
        p++;
        if (!lastKey) {
          qwarn("QInfo: { without groupname");
          continue;
        }
        QInfoNode* tree = lastKey;
        tree->type = (tree->type & ~0xFF) | QInfoNode::TREE;
        if (level + 1 >= QINFO_MAX_LEVEL) {
          qwarn("QInfo: '%s' nests too deep (max %d levels)", file, QINFO_MAX_LEVEL);
          // The tree still receives the following nodes, but only one level
          // past the limit, so a hostile file cannot build an unbounded tree.
          if (!overDeep) {
            stack[level] = tree;
            overDeep = true;
          }
        } else {
          stack[++level] = tree;
        }
        lastKey = lastNode = nullptr;
      } else if (c == '}') {
        p++;
        if (level == 0) {
          qerr("QInfo(%s); more '}' brackets than '{' near line %d", file, *line);
        } else {
          if (overDeep) {
            overDeep = false;
            stack[level] = stack[level]->parent ? stack[level]->parent : stack[level];
          } else {
            level--;
          }
        }
        lastKey = lastNode = nullptr;
        if (firstBlockOnly) return;
      } else if (c == '~') {
        p++;
        if (!lastNode || lastNode->IsComment()) {
          qwarn("QInfo: reference without symbol in line %d", *line);
          continue;
        }
        // The path ends at the line end, or at '=' so that 'name~path=value'
        // (a tree with both a reference and a value) reads back as written.
        const std::string path(RestOfLine(true));
        QInfoNode* target = info->FindNode(path.c_str());
        if (target && target->child && !Reaches(target, lastNode)) {
          lastNode->type = (lastNode->type & ~0xFF) | QInfoNode::TREE;
          lastNode->reference = target;
        } else if (target) {
          qwarn("QInfo(%s): ref to tree '%s' without child in line %d", file, path.c_str(), *line);
        } else {
          qwarn("QInfo(%s): reference (~) to unknown tree '%s' in line %d", file, path.c_str(), *line);
        }
      } else {
        std::string w = Word();
        if (wordHasDot) {
          qwarn("QInfo(%s): key with '.' found (%s) - won't work; use { } to define subtrees (line %d)", file,
                w.c_str(), *line);
          lastKey = lastNode = nullptr;
          refusedKey = true;
          continue;
        }
        // A name that a NUL byte cuts to nothing could not be written back:
        // it would come out as '=value' and land on the key before it.
        if (w.empty()) {
          qwarn("QInfo(%s): key without a name in line %d", file, *line);
          lastKey = lastNode = nullptr;
          refusedKey = true;
          continue;
        }
        QInfoNode* n = NewNode(QInfoNode::KEY, w.c_str());
        Cur()->AddChild(n);
        lastKey = lastNode = n;
        // 'key=value' read at once, as the '=' token would read it.
        if (p < end && *p == '=') {
          p++;
          Assign(n, RestOfLine(false));
        }
      }
    }
    if (level > 0)
      qerr("QInfo(%s); brackets don't match; still %d closing bracket(s) expected at end of file.", file,
           level);
  }

 private:
  QInfoNode* Cur() { return stack[level]; }

  // A node in the tree's pool (on the heap when the pool has no memory).
  QInfoNode* NewNode(int type, const char* name) {
    ++*made;
    void* mem = pool->Take(sizeof(QInfoNode), alignof(QInfoNode));
    if (!mem) return new QInfoNode(type, name);
    QInfoNode* n = new (mem) QInfoNode(type, name);
    n->pooled = true;
    return n;
  }

  // Gives n the text t as its value, kept in the tree's pool.
  void Assign(QInfoNode* n, std::string_view t) {
    char* c = static_cast<char*>(pool->Take(t.size() + 1, 1));
    if (!c) {
      n->SetValue(t.data(), t.size());
      return;
    }
    std::memcpy(c, t.data(), t.size());
    c[t.size()] = 0;
    if (!n->pooledValue) std::free(n->value);
    n->value = c;
    n->pooledValue = true;
  }

  // True when following references from 'from' comes back to 'node' (a
  // reference from node to from would close a cycle), or node encloses it.
  static bool Reaches(const QInfoNode* from, const QInfoNode* node) {
    int hops = 0;
    for (const QInfoNode* t = from; t && hops < kMaxRefHops; t = t->reference, hops++) {
      for (const QInfoNode* a = t; a; a = a->parent)
        if (a == node) return true;
    }
    return false;
  }

  // What the scanning loops look for in a byte (0 for most bytes).
  enum : uint8_t { SPACE = 1, ENDS_WORD = 2, ENDS_LINE = 4, EQUALS = 8, NUL = 16, DOT = 32 };
  static constexpr std::array<uint8_t, 256> kKinds = [] {
    std::array<uint8_t, 256> k{};
    k[' '] = SPACE | ENDS_WORD;
    k['\t'] = SPACE;
    k['\r'] = SPACE | ENDS_WORD | ENDS_LINE;
    k['\n'] = SPACE | ENDS_WORD | ENDS_LINE;
    k['='] = ENDS_WORD | EQUALS;
    k['~'] = ENDS_WORD;
    k[0] = NUL;
    k['.'] = DOT;
    return k;
  }();
  static uint8_t Kind(char c) { return kKinds[uint8_t(c)]; }

  void SkipSpace() {
    while (p < end && (Kind(*p) & SPACE)) {
      if (*p == '\n') (*line)++;
      p++;
    }
  }

  // The rest of the line, verbatim, at most QINFO_MAX_TEXT characters kept;
  // the line end stays for the next token.
  std::string_view RestOfLine(bool stopAtEquals) {
    const char* s = p;
    const char* nul = nullptr;  // the first NUL byte of the line
    const uint8_t stop = stopAtEquals ? ENDS_LINE | EQUALS : ENDS_LINE;
    for (; p < end; p++) {
      const uint8_t k = Kind(*p);
      if (!k) continue;
      if (k & stop) break;
      if ((k & NUL) && !nul) nul = p;
    }
    size_t n = size_t(p - s);
    if (n > size_t(QINFO_MAX_TEXT)) n = QINFO_MAX_TEXT;
    // A NUL byte inside a line would hide the rest of the value.
    if (nul && size_t(nul - s) < n) n = size_t(nul - s);
    return std::string_view(s, n);
  }

  std::string Word() {
    const char* s = p;
    const char* nul = nullptr;  // the first NUL byte of the word, which ends what is kept
    wordHasDot = false;
    const char* limit = end - s > QINFO_MAX_TEXT ? s + QINFO_MAX_TEXT : end;
    for (; p < limit; p++) {
      const uint8_t k = Kind(*p);
      if (!k || k == SPACE) continue;  // a tab belongs to the word
      if (k & ENDS_WORD) break;
      if (k & NUL) {
        if (!nul) nul = p;
      } else if ((k & DOT) && !nul) {
        wordHasDot = true;
      }
    }
    return std::string(s, size_t((nul ? nul : p) - s));
  }

  QInfo* info;
  const char* p;
  const char* end;
  int* line;
  size_t* made;  // nodes made in all
  QInfoPool* pool;
  QInfoNode* stack[QINFO_MAX_LEVEL];
  int level = 0;
  bool overDeep = false;
  bool refusedKey = false;  // the last token was a word with '.'
  bool wordHasDot = false;  // the kept part of the last Word() holds a '.'
  QInfoNode* lastKey = nullptr;
  QInfoNode* lastNode = nullptr;
};

}  // namespace

void QInfo::ReadText(const char* text, size_t len) {
  if (!text) return;
  len = QInfoTextLength(text, len);
  // A UTF-8 byte-order mark (editors put one before the first key) is no
  // part of the first name.
  if (len >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
    text += 3;
    len -= 3;
  }
  line = 1;
  Changed();
  if (!pool) pool = new QInfoPool;
  IniReader r(this, root, text, len, &line, &nodeCount, pool);
  r.Run((flags & FIRST_BLOCK_ONLY) != 0);
  BuildIndex(nodeCount);
}

// ---------------------------------------------------------------------------
// Lookups

QInfoNode* QInfo::FindNode(const char* path) const {
  // The index answers as this walk does while no deleted node can be found.
  uint64_t hash = 0;
  size_t len;
  if (const QInfoPathIndex* idx = ValidIndex();
      idx && !idx->hasDeleted && path && (len = std::strlen(path)) > 0 && PathKey(path, len, &hash))
    return idx->Find(path, len, hash);
  PathParts parts(path);
  QInfoNode* n = root;
  for (Seg s; parts.Next(s);) {
    if (!n->IsTree()) return nullptr;
    n = FindChild(n, s, false);
    if (!n) return nullptr;
  }
  return n;
}

bool QInfo::PathExists(const char* path) const {
  if (FindNode(path)) return true;
  return fallback && fallback->PathExists(path);
}

bool QInfo::IsTree(const char* path) const {
  QInfoNode* n = FindNode(path);
  return n && n->IsTree();
}

bool QInfo::IsKey(const char* path) const {
  QInfoNode* n = FindNode(path);
  return n && n->IsKey();
}

int QInfo::GetChildCount(const char* path) const {
  QInfoNode* n = FindNode(path);
  if (!n) return 0;
  int c = 0;
  for (QInfoNode* k = n->child; k; k = k->next) c++;
  return c;
}

const char* QInfo::LookupHere(const char* path) const {
  if (!path || !*path) return nullptr;
  PathParts parts(path);
  QInfoNode* n = root;
  for (Seg s; parts.Next(s);) {
    if (!n->IsTree()) return nullptr;  // a key or comment with parts left over
    n = FindChild(n, s, true);
    if (!n) return nullptr;
  }
  if (n->IsDeleted()) return nullptr;
  if (n->IsTree()) return n->value;  // null when the tree has no value
  return n->value ? n->value : "?";
}

namespace {

// Paths of up to this many parts are split once for a tree and all its
// fallbacks.
constexpr int kMaxSplitParts = 32;

// The value at the split path in the tree under root, as LookupHere finds it.
const char* LookupParts(const QInfoNode* root, const Seg* segs, int count) {
  const QInfoNode* n = root;
  for (int i = 0; i < count; i++) {
    if (!n->IsTree()) return nullptr;
    n = FindChild(n, segs[i], true);
    if (!n) return nullptr;
  }
  if (n->IsDeleted()) return nullptr;
  if (n->IsTree()) return n->value;
  return n->value ? n->value : "?";
}

// Splits path into segs; the number of parts, or -1 when there are more
// than kMaxSplitParts.
int SplitParts(const char* path, Seg* segs) {
  int count = 0;
  PathParts parts(path);
  for (Seg s; parts.Next(s);) {
    if (count == kMaxSplitParts) return -1;
    segs[count++] = s;
  }
  return count;
}

}  // namespace

const char* QInfo::Lookup(const char* path, bool* fromFallback) const {
  if (fromFallback) *fromFallback = false;
  if (!path || !*path) return nullptr;  // no tree holds the empty path
  // A canonical path is hashed once for every tree of the chain that has
  // an index; the others walk it, split once.
  uint64_t hash = 0;
  const size_t len = std::strlen(path);
  const bool keyed = PathKey(path, len, &hash);
  Seg segs[kMaxSplitParts];
  int count = -2;  // not split yet
  // The first tree of the chain that holds the path answers.
  const QInfo* holder = this;
  const char* v = nullptr;
  for (; holder; holder = holder->fallback) {
    const QInfoPathIndex* idx = keyed ? holder->ValidIndex() : nullptr;
    if (idx) {
      // The index holds no deleted node.
      if (const QInfoNode* n = idx->Find(path, len, hash))
        v = n->IsTree() ? n->value : (n->value ? n->value : "?");
    } else {
      if (count == -2) count = SplitParts(path, segs);
      v = count > 0 ? LookupParts(holder->root, segs, count) : holder->LookupHere(path);
    }
    if (v) break;
  }
  if (!v || holder == this) return v;
  if (fromFallback) *fromFallback = true;
  // Every tree before it says so when asked to, the nearest first.
  std::vector<const QInfo*> before;
  for (const QInfo* t = this; t != holder; t = t->fallback) before.push_back(t);
  for (size_t i = before.size(); i-- > 0;)
    if (before[i]->flags & NOTE_FALLBACK) qinfo("QInfo: '%s' only found in fallback file.", path ? path : "");
  return v;
}

bool QInfo::GetString(const char* path, char* dst, size_t dstSize, const char* def) const {
  const char* v = Lookup(path, nullptr);
  bool found = v != nullptr;
  if (!v) v = def ? def : "";
  if (dst && dstSize > 0) std::snprintf(dst, dstSize, "%s", v);
  return found;
}

bool QInfo::GetString(const char* path, qstring& dst, const char* def) const {
  const char* v = Lookup(path, nullptr);
  bool found = v != nullptr;
  if (!v) v = def ? def : "";
  dst = v;
  return found;
}

const char* QInfo::GetStringDirect(const char* path, const char* def) const {
  static thread_local char buf[QINFO_MAX_TEXT + 1];
  GetString(path, buf, sizeof(buf), def);
  return buf;
}

namespace {
// A number getter read no number from v: a check on this thread hears of
// it. A key without a value (read as "?") or an empty value is no word
// where a number goes.
void NoteNoNumber(const QInfo* tree, const char* path, const char* v) {
  if (!v || std::strcmp(v, "?") == 0 || v[std::strspn(v, " \t")] == 0) return;
  QInfoReadCheck::Note(tree, path, v);
}

// v is the text read (a part of the value: whole).
int32_t EvalNoted(const QInfo* tree, const char* path, const char* v, const char* whole) {
  bool read = false;
  const int32_t n = Eval(v, &read);
  if (!read) NoteNoNumber(tree, path, whole);
  return n;
}

double StrtodNoted(const QInfo* tree, const char* path, const char* v, const char* whole) {
  char* end = nullptr;
  const double d = std::strtod(v, &end);
  if (end == v) NoteNoNumber(tree, path, whole);
  return d;
}
}  // namespace

int QInfo::GetInt(const char* path, int def) const {
  const char* v = Lookup(path, nullptr);
  return v ? EvalNoted(this, path, v, v) : def;
}

namespace {
// A plain decimal number beyond an int: Eval wraps it (4294967296 reads 0).
bool BeyondInt(const char* v) {
  errno = 0;
  char* end = nullptr;
  const long long n = std::strtoll(v, &end, 10);
  if (end == v) return false;
  end += std::strspn(end, " \t");
  if (*end) return false;  // an expression: Eval's value is the value
  return errno == ERANGE || n > INT32_MAX || n < INT32_MIN;
}
}  // namespace

int QInfo::GetIntInRange(const char* path, int lo, int hi, int def) const {
  const char* v = Lookup(path, nullptr);
  if (!v) return def;
  const int n = EvalNoted(this, path, v, v);
  if (n >= lo && n <= hi && !BeyondInt(v)) return n;
  qwarn("QInfo(%s): %s=%s is out of range (%d to %d); using %d", fileName ? fileName : "", path, v, lo, hi,
        def);
  return def;
}

bool QInfo::GetBool(const char* path, bool def) const {
  const char* v = Lookup(path, nullptr);
  return v ? EvalNoted(this, path, v, v) != 0 : def;
}

float QInfo::GetFloat(const char* path, float def) const {
  const char* v = Lookup(path, nullptr);
  return v ? float(StrtodNoted(this, path, v, v)) : def;
}

namespace {
// Parts of a list value, split at blanks and commas.
void ListParts(const char* v, std::vector<std::string>& out) {
  out.clear();
  const char* p = v;
  for (;;) {
    p += std::strspn(p, " ,");
    if (!*p) break;
    size_t n = std::strcspn(p, " ,");
    out.emplace_back(p, n);
    p += n;
  }
}
}  // namespace

bool QInfo::GetInts(const char* path, int count, int* out, int def) const {
  if (!out || count <= 0) return false;
  const char* v = Lookup(path, nullptr);
  if (!v) {
    for (int i = 0; i < count; i++) out[i] = def;
    return false;
  }
  std::vector<std::string> parts;
  ListParts(v, parts);
  for (int i = 0; i < count; i++)
    out[i] = size_t(i) < parts.size() ? EvalNoted(this, path, parts[size_t(i)].c_str(), v) : def;
  return true;
}

bool QInfo::GetFloats(const char* path, int count, float* out, const float* defs) const {
  if (!out || count <= 0) return true;
  const char* v = Lookup(path, nullptr);
  std::vector<std::string> parts;
  if (v) ListParts(v, parts);
  for (int i = 0; i < count; i++) {
    if (size_t(i) < parts.size())
      out[i] = float(StrtodNoted(this, path, parts[size_t(i)].c_str(), v));
    else
      out[i] = defs ? defs[i] : 0.0f;
  }
  return true;
}

bool QInfo::GetRect(const char* path, QRect* r) const {
  int v[4];
  bool ok = GetInts(path, 4, v, 0);
  if (r) *r = QRect(v[0], v[1], v[2], v[3]);
  return ok;
}

bool QInfo::GetInt2(const char* path, int* out) const {
  return GetInts(path, 2, out, 0);
}
bool QInfo::GetInt3(const char* path, int* out) const {
  return GetInts(path, 3, out, 0);
}

namespace {
// The decimal number at s (as atoi reads it), held within a range where the
// renumbering below cannot overflow; any number near the bounds gives an
// octet out of range, which the caller refuses.
long long Number(const char* s) {
  return std::clamp(std::strtoll(s, nullptr, 10), -100000LL, 100000LL);
}
long long Renumber(long long octet, long long group, long long offset) {
  return offset + (octet / group) * group;
}
}  // namespace

bool QInfo::GetHost(const char* path, qstring& dst, const char* def) const {
  qstring v;
  if (!GetString(path, v, def)) {
    dst = "";
    return false;
  }
  const char* s = v.cstr();
  if (s[0] != '+' && s[0] != '/') {
    dst = v;
    return true;
  }
  uint32_t a;
  platform::LocalIPv4(&a);  // 127.0.0.1 on a host without a network address
  long long o[4] = {a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF};
  if (s[0] == '+') {
    o[3] = Renumber(o[3], 10, Number(s + 1));
    if (s[1] && s[2] == '+') o[2] = Renumber(o[2], 10, Number(s + 3));
  } else {
    const char* plus = std::strchr(s, '+');
    const long long group = Number(s + 1);
    if (!plus || group <= 0) {
      qwarn("QInfo:GetHost(); bad format of host IP (%s) for key '%s'", s, path ? path : "");
      dst = "127.0.0.1";
      return false;
    }
    o[3] = Renumber(o[3], group, Number(plus + 1));
  }
  // An offset that takes an octet out of 0..255 names no address.
  if (o[2] < 0 || o[2] > 255 || o[3] < 0 || o[3] > 255) {
    qwarn("QInfo:GetHost(); host IP (%s) for key '%s' is out of range", s, path ? path : "");
    dst = "127.0.0.1";
    return false;
  }
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%lld.%lld.%lld.%lld", o[0], o[1], o[2], o[3]);
  dst = buf;
  return true;
}

bool QInfo::GetHost(const char* path, char* dst, size_t dstSize, const char* def) const {
  qstring h;
  bool ok = GetHost(path, h, def);
  if (dst && dstSize > 0) std::snprintf(dst, dstSize, "%s", h.cstr());
  return ok;
}

// ---------------------------------------------------------------------------
// Changes

namespace {
// A deleted node that is set again comes back: as an empty tree (its old
// children stay deleted) or as a key.
void Revive(QInfoNode* n, bool asTree) {
  n->type &= ~QInfoNode::DELETED;
  for (QInfoNode* c = n->child; c; c = c->next) c->type |= QInfoNode::DELETED;
  n->reference = nullptr;
  if (asTree) {
    n->type = QInfoNode::TREE;
  } else if (n->IsTree()) {
    n->type = QInfoNode::KEY;
  }
  n->SetValue(nullptr);
}
}  // namespace

namespace {
// A name the reader gives back unchanged: one word (no blank, line end, '='
// or '~'), not starting with a character that the reader takes for a token
// of its own or skips, and not cut into several words.
bool ReadsBackAsName(Seg s) {
  if (s.n > size_t(QINFO_MAX_TEXT)) return false;
  if (std::strchr("\t;{}", s.p[0])) return false;
  for (size_t i = 0; i < s.n; i++)
    if (std::strchr(" \r\n=~", s.p[i])) return false;
  return true;
}
}  // namespace

bool QInfo::SetString(const char* path, const char* value) {
  std::vector<Seg> segs;
  SplitPath(path, segs);
  if (segs.empty()) return false;
  // Nine trees and a key: the deepest path the reader accepts.
  if (segs.size() > size_t(QINFO_MAX_LEVEL)) {
    qwarn("QInfo:SetString(%s); path nests too deep (max %d levels)", path, QINFO_MAX_LEVEL);
    return false;
  }
  for (const Seg& s : segs) {
    if (s.n == 0) return false;
    if (!ReadsBackAsName(s)) {
      qwarn("QInfo:SetString(%s); name '%.*s' can't be read back from an ini file", path, int(s.n), s.p);
      return false;
    }
  }
  if (!value) value = "";
  QInfoNode* n = root;
  for (size_t i = 0; i < segs.size(); i++) {
    bool last = i + 1 == segs.size();
    // Own children only; a live node is preferred over a deleted one.
    QInfoNode* found = FindOwnChild(n, segs[i]);
    if (!found) {
      std::string nm(segs[i].p, segs[i].n);
      found = new QInfoNode(last ? QInfoNode::KEY : QInfoNode::TREE, nm.c_str());
      nodeCount++;
      // A tree made here would hide the one of that name that this tree
      // inherits through its reference, and with it every inherited key
      // beside the one being set; so it inherits from that tree in turn.
      QInfoNode* inherited = last ? nullptr : FindChild(n, segs[i], true);
      if (inherited && inherited->IsTree() && inherited->child) found->reference = inherited;
      n->AddChild(found);
      flags |= MODIFIED;
      Changed();
    } else if (found->IsDeleted()) {
      Revive(found, !last);
      flags |= MODIFIED;
      Changed();
    } else if (!last && !found->IsTree()) {
      return false;
    } else if (last && found->IsTree()) {
      return false;
    }
    n = found;
  }
  if (n->value && std::strcmp(n->value, value) == 0) return true;
  n->SetValue(value);
  flags |= MODIFIED;
  return true;
}

bool QInfo::SetInt(const char* path, int v) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%d", v);
  return SetString(path, buf);
}

bool QInfo::SetFloat(const char* path, float v) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%f", double(v));
  return SetString(path, buf);
}

bool QInfo::SetFloats(const char* path, const float* v, int count) {
  std::string s;
  char buf[64];
  for (int i = 0; v && i < count; i++) {
    std::snprintf(buf, sizeof(buf), "%f", double(v[i]));
    if (i) s += ' ';
    s += buf;
  }
  return SetString(path, s.c_str());
}

bool QInfo::Delete(const char* path) {
  QInfoNode* n = FindNode(path);
  if (!n || n == root) return false;
  n->type |= QInfoNode::DELETED;
  flags |= MODIFIED;
  Changed();
  return true;
}

namespace {
// Bubble sort of one level in byte order of the names, printing its steps;
// comments keep their places, the other nodes move between the other places.
void SortLevel(QInfoNode* tree) {
  qstring path;
  tree->GetPath(path);
  qdbg("Sort level (%s)\n", path.cstr());
  std::vector<QInfoNode*> all;
  std::vector<size_t> keyed;  // places of the nodes that move
  for (QInfoNode* c = tree->child; c; c = c->next) {
    if (!c->IsComment()) keyed.push_back(all.size());
    all.push_back(c);
  }
  for (bool again = true; again;) {
    again = false;
    for (size_t i = 1; i < keyed.size(); i++) {
      QInfoNode*& a = all[keyed[i - 1]];
      QInfoNode*& b = all[keyed[i]];
      qdbg("Cmp %s - %s [%p - %p]\n", a->name.cstr(), b->name.cstr(), static_cast<void*>(a),
           static_cast<void*>(b));
      if (std::strcmp(a->name.cstr(), b->name.cstr()) <= 0) continue;
      qdbg("Swap!\n");
      std::swap(a, b);
      if (keyed[i - 1] == 0) qdbg("New root child %p\n", static_cast<void*>(all[0]));
      again = true;
    }
    if (again) qdbg("Run again\n");
  }
  tree->child = nullptr;
  tree->lastChild = nullptr;
  for (QInfoNode* c : all) tree->AddChild(c);
  for (QInfoNode* c : all)
    if (c->child) SortLevel(c);
}
}  // namespace

void QInfo::Sort() {
  SortLevel(root);
  flags |= MODIFIED;
  Changed();
}

// ---------------------------------------------------------------------------
// Writer

namespace {

void Indent(std::string& out, int level) {
  out.append(size_t(level) * 2, ' ');
}

// Values never span lines in the file: a line end inside a value set by a
// program would start a new line of ini syntax (a key of its own), so it is
// written as a blank. Names cannot hold one (SetString refuses them).
void AppendOneLine(std::string& out, const char* v) {
  for (const char* p = v; *p; p++) out += (*p == '\r' || *p == '\n') ? ' ' : *p;
}

bool WriteNodes(std::string& out, const QInfoNode* n, int level) {
  bool ok = true;
  for (; n; n = n->next) {
    if (n->IsDeleted()) continue;
    switch (n->Type()) {
      case QInfoNode::COMMENT:
        Indent(out, level);
        out += ';';
        AppendOneLine(out, n->value ? n->value : "");
        out += '\n';
        break;
      case QInfoNode::KEY:
        Indent(out, level);
        out += n->name.cstr();
        out += '=';
        if (n->value) AppendOneLine(out, n->value);
        out += '\n';
        break;
      case QInfoNode::TREE: {
        Indent(out, level);
        out += n->name.cstr();
        if (n->reference) {
          qstring rp;
          n->reference->GetPath(rp);
          out += '~';
          out += rp.cstr();
        }
        if (n->value) {
          out += '=';
          AppendOneLine(out, n->value);
        }
        out += '\n';
        Indent(out, level);
        out += "{\n";
        ok = WriteNodes(out, n->child, level + 1) && ok;
        Indent(out, level);
        out += "}\n";
        break;
      }
      default:
        qerr("QInfo:Write() internal error; unknown node type");
        ok = false;
        break;
    }
  }
  return ok;
}

}  // namespace

namespace {

enum WriteResult { WRITTEN, CANT_OPEN, FAILED };

WriteResult WriteBytes(const char* path, const std::string& out) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return CANT_OPEN;
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  ok = (std::fclose(f) == 0) && ok;
  return ok ? WRITTEN : FAILED;
}

// An existing file is replaced only once its new text is wholly written: the
// text goes to a scratch file beside it, which then takes the file's
// permissions and name. So a write that fails half-way (a full disk, a size
// limit) leaves the user's file as it was. A folder that takes no scratch
// file (read-only, though the file in it is writable) fails the write: the
// old file stays whole rather than being cut and rewritten in place. A new
// file, a link or a device is written in place.
bool WriteKeeping(const char* path, const std::string& out) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  if (ec || !fs::is_regular_file(st)) return WriteBytes(path, out) == WRITTEN;
  const std::string scratch = std::string(path) + ".qinfo~";
  const WriteResult r = WriteBytes(scratch.c_str(), out);
  if (r == WRITTEN) {
    fs::permissions(scratch, st.permissions(), ec);
    if (std::rename(scratch.c_str(), path) == 0) return true;
  }
  if (r != CANT_OPEN) std::remove(scratch.c_str());
  return false;
}

}  // namespace

bool QInfo::Write(const char* name) {
  if (!name) {
    if (!(flags & MODIFIED)) return true;
    name = fileName;
  }
  std::string out;
  WriteNodes(out, root->child, 0);
  // The reader drops a byte-order mark at the very start of a file: a first
  // name that begins with those bytes gets a mark of its own before it, so
  // that it reads back whole.
  if (out.compare(0, 3, "\xEF\xBB\xBF") == 0) out.insert(0, "\xEF\xBB\xBF");
  char path[1024];
  qResolvePathHook(name, path, sizeof(path));
  if (!*name || !WriteKeeping(path, out)) {
    qwarn("QInfo:Write(); file (%s) can't be written", name);
    return false;
  }
  flags &= ~MODIFIED;
  return true;
}

// ---------------------------------------------------------------------------
// Diagnostics

namespace {
void DumpNodes(const QInfoNode* n, int level) {
  std::string ind(size_t(level) * 2, ' ');
  for (; n; n = n->next) {
    qdbg("%s%s=%s\n", ind.c_str(), n->name.cstr(), n->value ? n->value : "");
    if (n->IsTree()) {
      qdbg("%s{\n", ind.c_str());
      DumpNodes(n->child, level + 1);
      qdbg("%s}\n", ind.c_str());
    }
  }
}
void DumpNodesStdout(const QInfoNode* n) {
  for (; n; n = n->next) {
    if (n->IsComment()) {
      std::printf("(%s)\n", n->value ? n->value : "");
    } else if (n->IsTree()) {
      std::printf("tree '%s'\n", n->name.cstr());
      DumpNodesStdout(n->child);
    } else {
      std::printf("node %s=%s\n", n->name.cstr(), n->value ? n->value : "<no value>");
    }
  }
}
}  // namespace

void QInfo::Dump(const char* label) const {
  qdbg("QInfo(%s) [%s]\n", fileName, label ? label : "");
  DumpNodes(root->child, 0);
}

void QInfo::DumpStdout() const {
  std::printf("-----\n");
  DumpNodesStdout(root->child);
  std::printf("-----\n");
}

// ---------------------------------------------------------------------------
// Iterator

QInfoIterator::QInfoIterator(QInfo* i, const char* path) : info(i), cur(nullptr), stack{}, level(0) {
  QInfoNode* n = info ? info->FindNode(path ? path : "") : nullptr;
  if (n && n->IsTree())
    cur = n->child;
  else
    cur = n;
}

bool QInfoIterator::GetNext(qstring& out, bool descend) {
  QInfoNode* taken;
  do {
    taken = cur;
    if (!taken) return false;
    // Advance.
    if (descend && taken->child) {
      if (level >= QINFO_MAX_LEVEL) {
        qerr("nestLevel>%d (QINFO_MAX_LEVEL) in QInfoIterator", QINFO_MAX_LEVEL);
        cur = taken->next;
      } else {
        stack[level++] = taken;
        cur = taken->child;
      }
    } else {
      cur = taken->next;
    }
    while (!cur && level > 0) cur = stack[--level]->next;
  } while (taken->IsComment());
  taken->GetPath(out);
  return true;
}
