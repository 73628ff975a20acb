// DRendererLink: what the graphics library reads from the scene renderer.
// The renderer derives from it and registers itself in the graphics global
// (DGlobal::SetRenderer) when it is made, and clears the registration when it
// goes. Every answer may be null. While no renderer is registered, the
// special layer maps of shader files do not resolve and frame-buffer
// textures paint nothing.
//
// The library only reads through this link; it owns nothing behind it.
// Main thread only.
#pragma once

class DPipe;
class DTexture;

class DRendererLink {
 public:
  virtual ~DRendererLink() {}

  // The scene's state cache, with which frame-buffer textures paint.
  virtual DPipe* GetPipe() { return nullptr; }
  // The maps behind "$cubemap0"/"$trackenvmap", "$cubemap1"/"$tracksunmap",
  // "$cubemap2"/"$normalizemap" and "$mirror".
  virtual DTexture* GetTrackEnvMap() { return nullptr; }
  virtual DTexture* GetTrackSunMap() { return nullptr; }
  virtual DTexture* GetNormalizeMap() { return nullptr; }
  virtual DTexture* GetMirrorTexture() { return nullptr; }
};
