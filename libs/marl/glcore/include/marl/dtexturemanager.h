// DTextureManager: the texture registry of the graphics global: textures
// shared by name through 1-based references (a QObjectManager). The first
// request for a name loads the image (marlLoadTextureMap); a missing image
// still gives a registered stub texture. The last release detaches the
// texture and deletes it when no other holder remains.
//
// Main thread with the GL context current.
#pragma once

#include <tessel/qobjectmanager.h>

class DTexture;

class DTextureManager : public QObjectManager {
 public:
  DTextureManager() {}
  // Ends every texture it still holds (the registry reports them first).
  ~DTextureManager() override;

  void* MakeObject(const char* name) override;
  void DestroyObject(void* object) override;
  void DbgPrint(const char* title) override;

  // The texture of a 1-based reference; out of range reports and gives null.
  DTexture* GetTexture(int ref) const;
};

// The reference of the named texture in the global's manager, one reference
// added (made on first request); 0 when nothing could be made. Release it
// with the manager's Release.
int marlGetTextureRef(const char* name);
DTexture* marlGetTexture(int ref);
