/*
 * Maps file paths to loaded textures so that one can be found again by its path. Two parallel
 * arrays of fixed size hold the entries, packed into the first count slots. The pool owns its
 * copies of the paths but neither owns nor attaches the textures, so DTexture calls Remove()
 * before a texture goes away.
 */
#include <marl/dtexture.h>
#include <marl/dtexturepool.h>
#include <tessel/qdebug.h>
#include <tessel/qos.h>

#include <cstdlib>
#include <cstring>

DTexturePool::DTexturePool() : capacity(CAPACITY), count(0) {
  path = new char*[CAPACITY]();
  texture = new DTexture*[CAPACITY]();
}

DTexturePool::~DTexturePool() {
  Clear();
  delete[] path;
  delete[] texture;
}

DTexture* DTexturePool::Find(const char* p) const {
  if (!p) return nullptr;
  // A first-character check skips most entries without a full compare.
  for (int i = 0; i < count; i++)
    if (path[i][0] == p[0] && std::strcmp(path[i], p) == 0) return texture[i];
  return nullptr;
}

// A path already present returns true and keeps its old texture, even if t is another one, so each
// path occurs once.
bool DTexturePool::Add(const char* p, DTexture* t) {
  if (!p || !t) {
    qwarn("DTexturePool:Add(); null arg");
    return false;
  }
  if (Find(p)) return true;
  if (count >= capacity) {
    qwarn("DTexturePool:Add(); max reached (%d)", int(capacity));
    return false;
  }
  const size_t n = std::strlen(p) + 1;
  path[count] = new char[n];
  std::memcpy(path[count], p, n);
  texture[count] = t;
  count++;
  return true;
}

void DTexturePool::Remove(DTexture* t) {
  if (!t) {
    qwarn("DTexturePool:Remove() null arg\n");
    return;
  }
  // Every entry of the texture goes: one left behind would name a texture
  // that its holder is about to delete.
  int kept = 0;
  // Packs the survivors in place and in order: removing A from A, B, A moves B to slot 0 and
  // leaves a count of 1.
  for (int i = 0; i < count; i++) {
    if (texture[i] == t) {
      delete[] path[i];
      continue;
    }
    path[kept] = path[i];
    texture[kept] = texture[i];
    kept++;
  }
  for (int i = kept; i < count; i++) {
    path[i] = nullptr;
    texture[i] = nullptr;
  }
  count = kept;
}

// The callback must not add or remove entries: Remove() shifts later ones down, and the loop would
// step over one. A null callback just counts the matches.
int DTexturePool::FindAll(const char* pattern, void (*callback)(DTexture*)) {
  qdbg("DTexturePool:FindAll(%s)\n", pattern ? pattern : "");
  if (!pattern) return 0;
  int n = 0;
  for (int i = 0; i < count; i++) {
    if (!QMatchWildcard(pattern, path[i])) continue;
    n++;
    if (callback) callback(texture[i]);
  }
  return n;
}

void DTexturePool::Clear() {
  for (int i = 0; i < count; i++) {
    delete[] path[i];
    path[i] = nullptr;
    texture[i] = nullptr;
  }
  count = 0;
}

void DTexturePool::DbgPrint(const char* title) const {
  qdbg("DTexturePool (%s); %d textures\n", title ? title : "", int(count));
  for (int i = 0; i < count; i++)
    qdbg("  tex[%d]=%p: '%s' (refCount %d)\n", i, static_cast<void*>(texture[i]), path[i],
         texture[i] ? texture[i]->GetRefCount() : 0);
}
