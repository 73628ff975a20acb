/*
 * Shares objects by name and hands them out as counted reference numbers. Three parallel arrays
 * hold each slot's name, object and count; a reference is the slot index plus one, so 0 means no
 * object. GetOrLoad has FindOrMake look up or reserve a slot, fills a new one through MakeObject
 * and counts the user. Release takes one user off and, at zero, calls DestroyObject and empties
 * the slot for reuse.
 */
#include <tessel/qobjectmanager.h>

#include <cstring>

#include <tessel/qalloc.h>
#include <tessel/qdebug.h>
#include <tessel/qstring.h>

namespace {
void* const kMarker = reinterpret_cast<void*>(0xDEADBEEF);  // "made", but no object
}

QObjectManager::QObjectManager() : capacity(MAX_OBJECTS), used(0), flags(0) {
  names = static_cast<char**>(qcalloc(long(sizeof(char*)) * MAX_OBJECTS));
  objects = static_cast<void**>(qcalloc(long(sizeof(void*)) * MAX_OBJECTS));
  refCount = static_cast<int*>(qcalloc(long(sizeof(int)) * MAX_OBJECTS));
  if (!names || !objects || !refCount) {
    qerr("QObjectManager: out of memory");
    // With no capacity the slot loops never touch an array that failed to allocate, and FindOrMake
    // finds no space.
    capacity = 0;
  }
}

QObjectManager::~QObjectManager() {
  for (int i = 0; i < capacity; ++i)
    if (objects[i])
      qwarn("QObjMgr: object '%s' still around with %d reference(s)", names[i] ? names[i] : "", refCount[i]);
  for (int i = 0; i < capacity; ++i) qfree(names[i]);
  qfree(names);
  qfree(objects);
  qfree(refCount);
}

void QObjectManager::AdjustName(const char* /*name*/, qstring& /*adjusted*/) {}

void* QObjectManager::MakeObject(const char* /*name*/) {
  // The marker is non-null because GetOrLoad takes null for a failed load, and a slot with a null
  // object doesn't count as live.
  return kMarker;
}

void QObjectManager::DestroyObject(void* /*object*/) {}

void QObjectManager::DbgPrint(const char* label) {
  qdbg("QObjectManager (%s); %d potential references\n", label ? label : "", used);
  for (int i = 0; i < used; ++i)
    if (refCount[i] > 0)
      qdbg("  ref[%d]=%p: '%s' (refCount %d)\n", i, objects[i], names[i] ? names[i] : "", refCount[i]);
}

// Returns true when a live object can be shared. False with a nonzero ref means a slot was newly
// reserved and still needs its object; false with ref 0 means the table is full.
bool QObjectManager::FindOrMake(const char* key, int* ref) {
  *ref = 0;
  if (!key) key = "";
  const bool share = !(flags & FLAG_NO_SHARING);
  int free_slot = -1;
  for (int i = 0; i < used; ++i) {
    if (objects[i]) {
      if (share && names[i] && std::strcmp(names[i], key) == 0) {
        *ref = i + 1;
        return true;
      }
    } else if (free_slot < 0 && !names[i]) {
      // A slot with a name but no object is reserved by a load in progress
      // (a kind's MakeObject may request further objects): not free.
      free_slot = i;
    }
  }
  if (free_slot < 0) {
    for (int i = used; i < capacity; ++i)
      if (!objects[i] && !names[i]) {
        free_slot = i;
        // Marks the highest slot handed out so far, which bounds the searches; Release doesn't
        // lower it.
        used = i + 1;
        break;
      }
  }
  if (free_slot < 0) {
    qwarn("QObjectManager:FindOrMake() out of space");
    return false;
  }
  names[free_slot] = qstrdup(key);
  *ref = free_slot + 1;
  return false;
}

int QObjectManager::GetOrLoad(const char* name, const char* sharingKey) {
  qstring adjusted(name ? name : "");
  AdjustName(name ? name : "", adjusted);
  // The key alone decides which requests share an object; the adjusted name is still what gets
  // loaded.
  const char* key = sharingKey ? sharingKey : adjusted.cstr();
  int ref = 0;
  if (!FindOrMake(key, &ref)) {
    if (ref == 0) return 0;
    void* obj = MakeObject(adjusted.cstr());
    const int slot = ref - 1;
    if (!obj) {
      // Removing the name ends the reservation, so a failed load doesn't use up the slot.
      qfree(names[slot]);
      names[slot] = nullptr;
      return 0;
    }
    objects[slot] = obj;
    // Starts at 0 because the increment below counts the first user as well as later ones.
    refCount[slot] = 0;
  }
  refCount[ref - 1]++;
  return ref;
}

void QObjectManager::Attach(int ref) {
  if (!ValidRef(ref) || !objects[ref - 1]) {
    qerr("QObjectManager:Attach(ref %d) out of range", ref);
    return;
  }
  refCount[ref - 1]++;
}

void QObjectManager::Release(int& ref) {
  if (ref == 0) return;
  if (!ValidRef(ref) || !objects[ref - 1]) {
    qerr("QObjectManager:Release(ref %d) out of range", ref);
    return;
  }
  const int slot = ref - 1;
  if (--refCount[slot] > 0) return;
  DestroyObject(objects[slot]);
  objects[slot] = nullptr;
  refCount[slot] = 0;
  qfree(names[slot]);
  names[slot] = nullptr;
  ref = 0;
}

int QObjectManager::GetRefCount(int ref) const {
  if (!ValidRef(ref)) {
    qerr("QObjectManager:GetRefCount(ref %d) out of range", ref);
    return 0;
  }
  return refCount[ref - 1];
}

// Looks up a live object without adding to its count, so the result must not be released on its
// own.
int QObjectManager::FindName(const char* key) const {
  if (!key) return 0;
  for (int i = 0; i < used; ++i)
    if (objects[i] && names[i] && std::strcmp(names[i], key) == 0) return i + 1;
  return 0;
}

void* QObjectManager::GetObject(int ref) const {
  return ValidRef(ref) ? objects[ref - 1] : nullptr;
}

const char* QObjectManager::GetObjectName(int ref) const {
  return ValidRef(ref) ? names[ref - 1] : nullptr;
}

void QObjectManager::Reset() {
  for (int i = 0; i < capacity; ++i) {
    qfree(names[i]);
    names[i] = nullptr;
  }
  used = 0;
}
