/*
 * Builds two environment maps, publishes each through the graphics library's global, and returns
 * it in a slot whose destroy function withdraws and frees it; on failure the slot stays empty, so
 * clearing it does nothing.
 */
#include "envmaptargets.h"

#include <marl/dbitmaptexture.h>
#include <marl/dfbocubemap.h>
#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <tessel/finddatafile.h>
#include <tessel/qimage.h>

#include <string>

VManagerSlot MakeLiveEnvmapTarget(int size, bool floatColour) {
  VManagerSlot slot;
  auto* cube = new DFBOCubeMap(size, size);
  if (floatColour) cube->SetInternalFormat(GL_RGB16F);
  if (!cube->Create()) {
    delete cube;
    return slot;
  }
  marlGetDGlobal()->SetLiveTrackEnvMap(cube->GetTexture());
  slot.object = cube;
  slot.destroy = [](void* o) {
    auto* c = static_cast<DFBOCubeMap*>(o);
    // The global is cleared only while it still points at this cube's texture, so a map set later
    // stays. This must precede the delete, which ends the cube the comparison reads.
    if (DGlobal* g = marlPeekDGlobal())
      if (g->GetLiveTrackEnvMap() == c->GetTexture()) g->SetLiveTrackEnvMap(nullptr);
    delete c;
  };
  return slot;
}

VManagerSlot MakeDefaultEnvmap(const char* name) {
  VManagerSlot slot;
  if (!name || !name[0]) return slot;
  // FindDataFile's buffer is shared: the path is copied before the image reads.
  const std::string path = FindDataFile(name, "data/images", nullptr);
  QImage image(path.c_str());
  if (!image.IsRead()) return slot;
  auto* texture = new DBitMapTexture(&image);
  texture->SetName(name);
  // A bitmap the texture refused leaves it without the reference its
  // creation takes: nothing to show.
  if (texture->GetRefCount() == 0) {
    delete texture;
    return slot;
  }
  marlGetDGlobal()->SetDefaultEnvMap(texture);
  slot.object = texture;
  slot.destroy = [](void* o) {
    auto* t = static_cast<DBitMapTexture*>(o);
    if (DGlobal* g = marlPeekDGlobal())
      if (g->GetDefaultEnvMap() == t) g->SetDefaultEnvMap(nullptr);
    // Drops the reference taken at creation; the texture is deleted only when Detach reports true,
    // so another holder can keep it.
    if (t->Detach()) delete t;
  };
  return slot;
}
