// QObjectManager: objects shared by name. The first request for a name makes
// the object, later requests get the same one; every request adds a
// reference and every release removes one; the last release destroys it.
// Callers hold the reference (slot + 1; 0 means none) instead of a pointer.
// Kinds (model, texture and GPU-program managers) say how a name becomes an
// object and how an object is destroyed.
#pragma once

class qstring;

class QObjectManager {
 public:
  enum { MAX_OBJECTS = 5000 };
  enum { FLAG_NO_SHARING = 1 };

  QObjectManager();
  // Reports every object still held ("QObjMgr: object '%s' still around with
  // %d reference(s)") without destroying it.
  virtual ~QObjectManager();
  QObjectManager(const QObjectManager&) = delete;
  QObjectManager& operator=(const QObjectManager&) = delete;

  // Lets a kind rewrite a requested name (add a folder or an extension)
  // before it is looked up and loaded. The base leaves it.
  virtual void AdjustName(const char* name, qstring& adjusted);
  // Makes the object for a new entry; null on failure. The base returns a
  // marker that is no object.
  virtual void* MakeObject(const char* name);
  // Destroys an object whose last reference was released. The base does
  // nothing.
  virtual void DestroyObject(void* object);
  // Lists the held objects through qdbg.
  virtual void DbgPrint(const char* label);

  // The reference of the object for the name (made on first request), one
  // reference added; 0 when the registry is full or making it failed. The
  // sharing key, when given, is looked up in place of the adjusted name.
  int GetOrLoad(const char* name, const char* sharingKey = nullptr);
  // True when an object with the key exists (ref set); false when a slot was
  // reserved for it (ref set) or none is left (ref 0).
  bool FindOrMake(const char* key, int* ref);
  void Attach(int ref);
  // Removes one reference; at the last one the object is destroyed and the
  // caller's variable set to 0. Releasing 0 does nothing.
  void Release(int& ref);
  int GetRefCount(int ref) const;
  // The reference of the object of that name, or 0 (adds no reference).
  int FindName(const char* key) const;
  void* GetObject(int ref) const;
  const char* GetObjectName(int ref) const;
  // From now on every request makes a new object.
  void DisableSharing() { flags |= FLAG_NO_SHARING; }
  // Forgets all names and the used count (objects and counts stay).
  void Reset();
  int GetUsed() const { return used; }

 protected:
  char** names;  // qstrdup copies or null
  void** objects;
  int* refCount;
  int capacity;
  int used;  // high-water mark of slots handed out
  int flags;

 private:
  bool ValidRef(int ref) const { return ref >= 1 && ref <= used && ref <= capacity; }
};
