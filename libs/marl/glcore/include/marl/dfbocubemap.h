// DFBOCubeMap: a render target whose colour buffer is one face of a cube
// map at a time (SelectFace); the engine renders the six faces one after
// another. Its texture stands for the cube map in the rest of the system.
//
// Main thread with the GL context current.
#pragma once

#include <marl/dfbotexture.h>

class DTexture;

class DFBOCubeMap : public DFBOTexture {
 public:
  DFBOCubeMap(int width, int height);
  ~DFBOCubeMap() override;

  bool Create() override;
  // Attaches face 0..5 as colour attachment 0 of the bound frame buffer.
  void SelectFace(int face);
  // Holds one reference while this target lives.
  DTexture* GetTexture() const { return texture; }

 private:
  DTexture* texture;
};
