// WorldNode: the base of every object in the scene graph. A node has a kind
// mask, flags, links to its parent, its siblings and its first child, a name
// and the virtual operations through which the scene (WorldScene) visits it:
// Update once per simulation step (nodes with FLAG_UPDATE), Enter and Leave
// once per camera view while render blocks are collected, Paint when the
// renderer draws a block of a node that draws itself, and the post-frame
// visits once per painted frame (FLAG_POST_FRAME).
//
// Ownership: nodes do not own one another. Whoever creates a node deletes
// it, children before their parent; the scene only links and visits them.
//
// Links are kept sound: a node that is destroyed unlinks itself from its
// parent and its siblings, and children that are still linked below it lose
// their parent link (they are cut loose, with a warning). Every link write
// first applies the deleted-node guard to the node it writes: a node that no
// longer exists (or is being destroyed) stops the program with the guard
// message. The guard asks a registry of live nodes and never reads a freed
// node.
//
// Main thread only, except Update, which the engine may call from its
// physics thread (see WorldScene::Update). Nothing is locked.
#pragma once

#include <marl/dbox.h>
#include <tessel/qstring.h>

#include <cstddef>
#include <cstdint>
#include <new>

class WorldRendererBase;
class WorldScene;
struct WorldTraversal;

// Aligned to a cache line, so that the fields every visit reads (flags,
// links and box) take one line.
class alignas(64) WorldNode {
 public:
  // Kind mask bits.
  enum : uint16_t { KIND_GRAPHICS = 1 };
  // Node flags.
  enum : uint32_t {
    FLAG_CULL_BOX = 0x1,        // the collection culls the node by its bounding box
    FLAG_SELF_PAINT = 0x2,      // the renderer calls Paint instead of drawing geometry
    FLAG_ENABLED = 0x4,         // cleared: skipped with its subtree by the collection
    FLAG_UPDATE = 0x8,          // in the scene's update list
    FLAG_DELETED = 0x10,        // set by the destructor
    FLAG_POST_FRAME = 0x20,     // visited once per painted frame after the swap
    FLAG_PLACEMENT = 0x40,      // a transformation node (resolves the traversal's model itself)
    FLAG_CHOOSES_CHILD = 0x80,  // Enter picks the child to visit (levels of detail)
    FLAG_GRAPHICS = 0x100,      // a WorldGraphicsNode (has a bounding box); set by its constructor
    // Transformation nodes' state, kept here in the line every visit reads:
    FLAG_FOLLOW_EYE = 0x200,  // its own flag FOLLOW_EYE
    FLAG_PENDING = 0x400,     // the last Enter left it pending in the traversal
  };
  // Enter result: do not descend into the children.
  enum { ENTER_SKIP_CHILDREN = 1 };

  // One record of the property table, three words stored in the order
  // c, a, b. No node kind of the system defines properties.
  struct Property {
    int32_t c, a, b;
  };

  // With a name the node takes it; without one (null) it reports and names
  // itself with the kind name and the decimal value of the node counter,
  // which every construction advances. The node starts enabled.
  WorldNode(WorldScene* scene, const char* name, const char* kindName);
  // Unlinks the node (see the class comment); nodes should be deleted from
  // the leaves up.
  virtual ~WorldNode();
  WorldNode(const WorldNode&) = delete;
  WorldNode& operator=(const WorldNode&) = delete;

  // Nodes made with new live in the scene graph's node pool: nodes made one
  // after another lie next to each other, which is what a collection reads.
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, std::align_val_t);
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void* p, std::size_t size);
  static void operator delete(void* p, std::size_t size, std::align_val_t);

  // The kind's name ("geode", "transformation", ...).
  virtual const char* TypeName() const = 0;
  // Collection of a view. Enter adds the node's render blocks and lights;
  // ENTER_SKIP_CHILDREN keeps the collection out of the children. Leave is
  // called on every enabled node, culled or not. Both give 0 by default.
  virtual int Enter(WorldTraversal* traversal);
  virtual int Leave(WorldTraversal* traversal);
  // Draws the node's blocks for a node with FLAG_SELF_PAINT; 0 by default.
  virtual int Paint(WorldRendererBase* renderer);
  // One simulation step of dt seconds (nodes of the update list).
  virtual int Update(float dt);
  virtual int Animate(float dt);
  // Once per painted frame for nodes with FLAG_POST_FRAME; the leave visit
  // comes only to nodes that have children.
  virtual int PostFrameEnter(WorldTraversal* traversal);
  virtual void PostFrameLeave(WorldTraversal* traversal);

  // Flags.
  void Enable() { flags |= FLAG_ENABLED; }
  void Disable() { flags &= ~FLAG_ENABLED; }
  bool IsEnabled() const { return (flags & FLAG_ENABLED) != 0; }
  uint32_t GetFlags() const { return flags; }
  bool HasFlags(uint32_t mask) const { return (flags & mask) != 0; }
  void SetFlags(uint32_t mask) { flags |= mask; }
  // Clears the bits in this node, all its descendants, and each of its
  // following siblings with their descendants (a subtree operation for a
  // node not yet linked as a sibling).
  void ClearFlags(uint32_t mask);

  // Kinds.
  uint16_t GetKindMask() const { return kindMask; }
  uint16_t GetSubtreeKindMask() const { return subtreeKindMask; }
  // Set directly by owners whose group's children must be visited.
  void SetSubtreeKindMask(uint16_t mask) { subtreeKindMask = mask; }
  bool HasGraphicsBelow() const { return (subtreeKindMask & KIND_GRAPHICS) != 0; }
  // ORs this node's kind mask into its own subtree kind mask and into that
  // of every ancestor up to the root.
  void PropagateKind();

  // Links. The setters store one link of this node after the deleted-node
  // guard on this node.
  WorldScene* GetScene() const { return scene; }
  WorldNode* GetParent() const { return parent; }
  WorldNode* GetNext() const { return next; }
  WorldNode* GetPrev() const { return prev; }
  WorldNode* GetFirstChild() const { return firstChild; }
  WorldNode* GetUpdateNext() const { return updateNext; }
  void SetParent(WorldNode* n);
  void SetFirstChild(WorldNode* n);
  void SetNext(WorldNode* n);
  void SetPrev(WorldNode* n);
  void SetUpdateNext(WorldNode* n);
  // Puts the child in front of this node's children (for building a node's
  // own subtree before it is attached with WorldScene::AddNode). It does
  // not propagate kinds nor mark the scene's lists stale. A child that is
  // already linked, or that belongs to another scene, is refused with a
  // warning.
  void AddChild(WorldNode* child);

  const char* GetName() const { return name.cstr(); }
  const qstring& GetNameString() const { return name; }
  void SetName(const char* n) { name = n ? n : ""; }

  // The property table. A second SetNoofProperties reports, and keeps the
  // old table when it is at least as large.
  void SetNoofProperties(int count);
  void DefineProperty(int index, int32_t a, int32_t b, int32_t c);
  int GetNoofProperties() const { return properties; }
  const Property* GetProperty(int index) const;

  // Whether the node derives from WorldGraphicsNode (has a bounding box).
  bool IsGraphicsNode() const { return (flags & FLAG_GRAPHICS) != 0; }

  // Node constructions so far (the automatic names count from it).
  static int GetNodeCounter();
  // The deleted-node guard: stops the program when the node does not exist
  // any more or is being destroyed.
  static void Guard(const WorldNode* node);
  // Whether the node exists (it is constructed and not yet destroyed).
  static bool IsLive(const WorldNode* node);

 protected:
  // The scene calls these while it builds and visits its tree.
  friend class WorldScene;
  // Writes the first-child link without the guard: for a node choosing its
  // own child while it is being visited (it exists by then).
  void ChooseFirstChild(WorldNode* n) { firstChild = n; }

  // What every visit reads lies in the node's first cache line: the flags,
  // the two links the collection follows and the box it culls by.
  uint16_t kindMask;
  uint16_t subtreeKindMask;
  uint32_t flags;

 private:
  WorldNode* next;
  WorldNode* firstChild;

 protected:
  // The bounding box in the node's model space (WorldGraphicsNode); unused
  // by the other kinds.
  DBox box;

 private:
  friend class WorldGraphicsNode;
  void Unlink();
  // Every node of the scene, linked or not, lets go of it (the scene is
  // going away).
  static void ForgetScene(const WorldScene* scene);

  WorldNode* parent;
  WorldNode* prev;
  WorldScene* scene;
  qstring name;
  WorldNode* updateNext;
  Property* property;
  int32_t properties;
};
