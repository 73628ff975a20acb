/*
 * Loads textures by name and hands them out as integer refs. marlGetTextureRef() turns a name into
 * a ref, and marlGetTexture() turns the ref into a pointer for drawing. MakeObject() and
 * DestroyObject() begin and end the textures kept in the registry's slots.
 */
#include <marl/dbitmaptexture.h>
#include <marl/dglobal.h>
#include <marl/dtexturemanager.h>
#include <marl/dutil.h>
#include <tessel/qbitmap.h>
#include <tessel/qdebug.h>

DTextureManager::~DTextureManager() {
  // The registry only reports what is left; the textures are ended here,
  // each through its holder convention (deleted when no one else holds it).
  for (int i = 0; i < capacity; i++) {
    if (!objects[i]) continue;
    qwarn("QObjMgr: object '%s' still around with %d reference(s)", names[i] ? names[i] : "", refCount[i]);
    DestroyObject(objects[i]);
    objects[i] = nullptr;
  }
}

// A missing image still yields a texture, because marlLoadTextureMap() then returns a stub bitmap.
// The bitmap is deleted here, so the texture must have taken what it needs by the end of its
// constructor.
void* DTextureManager::MakeObject(const char* name) {
  bool found = false;
  QBitMap* bm = marlLoadTextureMap(name, &found);
  if (!found) qwarn("DTextureManager:MakeObject(%s) couldn't find image", name ? name : "");
  DBitMapTexture* t = new DBitMapTexture(bm);
  delete bm;
  t->SetName(name);
  return t;
}

void DTextureManager::DestroyObject(void* object) {
  DTexture* t = static_cast<DTexture*>(object);
  if (t && t->Detach()) delete t;
}

// Refs count from 1. The 0 that marlGetTextureRef() gives without a manager is reported here and
// yields null.
DTexture* DTextureManager::GetTexture(int ref) const {
  if (ref < 1 || ref > GetUsed()) {
    qerr("DTextureManager:GetTexture(ref %d) out of range", ref);
    return nullptr;
  }
  return static_cast<DTexture*>(GetObject(ref));
}

void DTextureManager::DbgPrint(const char* title) {
  qdbg("DTextureManager (%s)\n", title ? title : "");
  int held = 0;
  for (int i = 0; i < used; i++) {
    if (refCount[i] <= 0) continue;
    held++;
    qdbg("  tex[%d]=%p: '%s' (refCount %d)\n", i, objects[i], names[i] ? names[i] : "", refCount[i]);
  }
  if (held)
    qdbg("DTextureManager:DbgPrint(); %d textures NOT RELEASED\n", held);
  else
    qdbg("DTextureManager:DbgPrint(); all textures released\n");
}

int marlGetTextureRef(const char* name) {
  DTextureManager* m = marlGetDGlobal()->GetTextureManager();
  return m ? m->GetOrLoad(name) : 0;
}

DTexture* marlGetTexture(int ref) {
  DTextureManager* m = marlGetDGlobal()->GetTextureManager();
  return m ? m->GetTexture(ref) : nullptr;
}
