// QInfo: an ini tree read from a text file.
//
// Syntax: 'key=value' lines (the value is the rest of the line, verbatim),
// bare keys, ';' comments, 'name' then '{' ... '}' blocks, 'name~other.tree'
// references that inherit another tree's children. Keys are addressed by
// dotted paths ("resolution.width"). Integer values go through Eval.
// Getters take a default and never fail; setters mark the tree modified; a
// modified tree with a file name writes itself back when destroyed (a tree
// made in memory, without one, stays in memory). An owned fallback tree
// answers paths missing here. The writer reproduces the file, comments
// included, with two blanks of indentation per level.
#pragma once

#include <tessel/qobject.h>
#include <tessel/qstring.h>
#include <atomic>
#include <cstddef>
#include <cstdint>

struct QRect;

// Nesting depth counting the root.
constexpr int QINFO_MAX_LEVEL = 10;
// Longest word, value or comment the reader keeps (characters).
constexpr int QINFO_MAX_TEXT = 1023;

struct QInfoNameIndex;  // a tree's children by name (qinfo.cpp)
struct QInfoPathIndex;  // a tree's nodes by full dotted path (qinfo.cpp)
struct QInfoPool;       // block memory of the nodes a tree's reader made (qinfo.cpp)

class QInfoNode {
 public:
  enum { COMMENT = 0, KEY = 1, TREE = 2, DELETED = 0x100 };

  QInfoNode(int type, const char* name);
  ~QInfoNode();  // deletes its children and siblings after it
  QInfoNode(const QInfoNode&) = delete;
  QInfoNode& operator=(const QInfoNode&) = delete;
  int Type() const { return type & 0xFF; }
  bool IsDeleted() const { return (type & DELETED) != 0; }
  bool IsTree() const { return Type() == TREE; }
  bool IsKey() const { return Type() == KEY; }
  bool IsComment() const { return Type() == COMMENT; }
  const char* GetValue() const { return value; }  // null when none
  void SetValue(const char* v);                   // null: no value
  void SetValue(const char* v, size_t n);         // n bytes of v (no NUL among them)
  const qstring& GetName() const { return name; }
  QInfoNode* GetNext() const { return next; }
  QInfoNode* GetChild() const { return child; }
  QInfoNode* GetReference() const { return reference; }
  QInfoNode* GetParent() const { return parent; }
  void AddChild(QInfoNode* n);
  // The dotted path from the first level below the root.
  void GetPath(qstring& out) const;

  int type;
  char* value;
  qstring name;
  QInfoNode* next;
  QInfoNode* child;
  QInfoNode* reference;
  QInfoNode* parent;
  QInfoNode* lastChild;  // for appending in file order
  // A tree with more than a few children makes an index of them by name
  // beside the list on its first lookup (several readers may race to make
  // it; one index wins); AddChild keeps it up to date, and each child
  // points to the next child of the same name. A list relinked other than
  // through AddChild is noticed by its last child and searched one by one.
  std::atomic<QInfoNameIndex*> index;
  QInfoNode* sameName;
  int childCount;  // children added since the list was last started afresh
  // The reader makes its nodes and their values in its tree's block memory
  // (freed with the tree) instead of one heap block each; SetValue gives a
  // node a value of its own again.
  bool pooled;
  bool pooledValue;
};

class QInfo : public QObject {
 public:
  enum {
    MODIFIED = 0x1,
    READ = 0x2,
    QUIET = 0x4,
    NOTE_FALLBACK = 0x8,
    FIRST_BLOCK_ONLY = 0x10,
  };

  QInfo(const char* fileName, int flags = 0);
  ~QInfo() override;
  const char* ClassName() const override { return "QInfo"; }

  // Reads ini text from memory into this tree (the constructor reads the
  // file through this). Used by tests and the fuzz target.
  void ReadText(const char* text, size_t len);

  const char* GetFileName() const { return fileName; }
  int GetFlags() const { return flags; }
  bool FileExists() const { return (flags & READ) != 0; }
  bool IsModified() const { return (flags & MODIFIED) != 0; }
  bool Write(const char* fileName = nullptr);
  void SetFallback(QInfo* fallback);  // owned
  QInfo* GetFallback() const { return fallback; }
  QInfoNode* GetRoot() const { return root; }
  // Makes the index of the tree's dotted paths that lookups answer from
  // while the tree stays as it is (ReadText makes it; changes through this
  // class leave it unused until it is made again). Code that edits nodes
  // directly (AddChild, the node fields) must call this afterwards. A tree
  // whose reachable trees hold references gets none. Not while other
  // threads look up.
  void BuildIndex();
  // Drops the path index: lookups walk the tree until BuildIndex.
  void DropIndex();
  // Whether lookups answer from the path index now.
  bool HasIndex() const;

  // Lookups
  QInfoNode* FindNode(const char* path) const;
  bool PathExists(const char* path) const;
  bool IsTree(const char* path) const;
  bool IsKey(const char* path) const;
  int GetChildCount(const char* path) const;

  // Copies the value (at most dstSize-1 characters, always terminated).
  bool GetString(const char* path, char* dst, size_t dstSize, const char* def = nullptr) const;
  template <size_t N>
  bool GetString(const char* path, char (&dst)[N], const char* def = nullptr) const {
    return GetString(path, dst, N, def);
  }
  bool GetString(const char* path, qstring& dst, const char* def = nullptr) const;
  bool GetString(const qstring& path, qstring& dst, const char* def = nullptr) const {
    return GetString(path.cstr(), dst, def);
  }
  // Shared 1,024-byte buffer, valid until the next call.
  const char* GetStringDirect(const char* path, const char* def = nullptr) const;
  int GetInt(const char* path, int def = 0) const;
  int GetInt(const qstring& path, int def = 0) const { return GetInt(path.cstr(), def); }
  // An integer that must lie in lo..hi (a count, an index, a time): a value
  // outside is refused with a warning that names the key, and def is used.
  int GetIntInRange(const char* path, int lo, int hi, int def) const;
  bool GetBool(const char* path, bool def = false) const;
  bool GetBool(const qstring& path, bool def = false) const { return GetBool(path.cstr(), def); }
  float GetFloat(const char* path, float def = 0.0f) const;
  float GetFloat(const qstring& path, float def = 0.0f) const { return GetFloat(path.cstr(), def); }
  bool GetInts(const char* path, int count, int* out, int def = 0) const;
  bool GetFloats(const char* path, int count, float* out, const float* defs = nullptr) const;
  bool GetRect(const char* path, QRect* r) const;
  bool GetInt2(const char* path, int* out) const;
  bool GetInt3(const char* path, int* out) const;
  // Host address with '+N', '+N+M' and '/G+N' renumbering of the local
  // address; see the source for the forms.
  bool GetHost(const char* path, char* dst, size_t dstSize, const char* def = nullptr) const;
  bool GetHost(const char* path, qstring& dst, const char* def = nullptr) const;

  // Twins that take the path as a qstring.
  QInfoNode* FindNode(const qstring& path) const { return FindNode(path.cstr()); }
  bool PathExists(const qstring& path) const { return PathExists(path.cstr()); }
  bool IsTree(const qstring& path) const { return IsTree(path.cstr()); }
  bool IsKey(const qstring& path) const { return IsKey(path.cstr()); }
  int GetChildCount(const qstring& path) const { return GetChildCount(path.cstr()); }
  template <size_t N>
  bool GetString(const qstring& path, char (&dst)[N], const char* def = nullptr) const {
    return GetString(path.cstr(), dst, N, def);
  }
  const char* GetStringDirect(const qstring& path, const char* def = nullptr) const {
    return GetStringDirect(path.cstr(), def);
  }
  bool GetInts(const qstring& path, int count, int* out, int def = 0) const {
    return GetInts(path.cstr(), count, out, def);
  }
  bool GetFloats(const qstring& path, int count, float* out, const float* defs = nullptr) const {
    return GetFloats(path.cstr(), count, out, defs);
  }
  bool GetRect(const qstring& path, QRect* r) const { return GetRect(path.cstr(), r); }

  // Changes
  bool SetString(const char* path, const char* value);
  bool SetString(const qstring& path, const char* value) { return SetString(path.cstr(), value); }
  bool SetInt(const char* path, int v);
  bool SetInt(const qstring& path, int v) { return SetInt(path.cstr(), v); }
  bool SetFloat(const char* path, float v);
  bool SetFloat(const qstring& path, float v) { return SetFloat(path.cstr(), v); }
  bool SetFloats(const char* path, const float* v, int count);
  bool Delete(const char* path);
  bool Delete(const qstring& path) { return Delete(path.cstr()); }
  void Sort();

  // Diagnostics
  void Dump(const char* label = nullptr) const;
  void DumpStdout() const;

 private:
  QInfo(const QInfo&) = delete;
  QInfo& operator=(const QInfo&) = delete;
  // Finds the value node for a lookup (references followed, deleted skipped).
  // Returns the found text or null. Sets *fromFallback when it came from
  // the fallback tree.
  const char* Lookup(const char* path, bool* fromFallback) const;
  const char* LookupHere(const char* path) const;
  // Makes the path index for a tree of at most count nodes (more are
  // counted afresh).
  void BuildIndex(size_t count);
  // The path index when it was made for the tree as it is now, or null.
  const QInfoPathIndex* ValidIndex() const;
  // Every change of the tree's shape (nodes added, deleted, revived,
  // reordered or retyped) calls this; the path index is then stale.
  void Changed() { generation++; }

  char* fileName;
  QInfoNode* root;
  int flags;
  QInfo* fallback;
  int line;
  uint64_t generation;
  QInfoPathIndex* pathIndex;  // owned; valid for one generation
  size_t nodeCount;           // nodes this class made for the tree
  QInfoPool* pool;            // owned; made by the first read
};

// Walks the dotted paths of a tree.
class QInfoIterator {
 public:
  QInfoIterator(QInfo* info, const char* path = nullptr);
  ~QInfoIterator() {}
  bool GetNext(qstring& out, bool descend = false);

 private:
  QInfo* info;
  QInfoNode* cur;
  QInfoNode* stack[QINFO_MAX_LEVEL];
  int level;
};
