// DTexturePool: the cache that lets an image file that several shaders or
// materials name be loaded once: each entry maps the resolved path of an
// image to the texture made from it. Paths are unique; a texture may stand
// under several paths. The pool owns its path copies, not the textures.
//
// Main thread only.
#pragma once

#include <cstdint>

class DTexture;

class DTexturePool {
 public:
  enum { CAPACITY = 3000 };

  DTexturePool();
  ~DTexturePool();
  DTexturePool(const DTexturePool&) = delete;
  DTexturePool& operator=(const DTexturePool&) = delete;

  // The texture stored under exactly this path (case-sensitive), or null.
  DTexture* Find(const char* path) const;
  // True when the path is stored now or was already (the first texture
  // stays); false when the pool is full or the arguments are null.
  bool Add(const char* path, DTexture* texture);
  // Removes every entry that holds the texture.
  void Remove(DTexture* texture);
  // The number of entries whose path matches the wildcard pattern, calling
  // the callback (when given) with each one's texture.
  int FindAll(const char* pattern, void (*callback)(DTexture* texture));
  // Forgets every entry; the textures are not touched.
  void Clear();
  void DbgPrint(const char* title) const;

  int GetCount() const { return count; }
  const char* GetPath(int i) const { return (i >= 0 && i < count) ? path[i] : nullptr; }
  DTexture* GetTexture(int i) const { return (i >= 0 && i < count) ? texture[i] : nullptr; }

 private:
  char** path;
  DTexture** texture;
  int32_t capacity;
  int32_t count;
};
