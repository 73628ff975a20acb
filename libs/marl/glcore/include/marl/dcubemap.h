// DCubeMap: a cube-map texture, loaded from six image files ("%s_%s.tga"
// with the face postfixes) or generated as a normalisation map. Usable right
// after construction: the GL name exists and the creator holds one
// reference; the faces are empty until loaded or generated.
//
// Faces are numbered 0 to 5 in the order of the GL face targets
// (GL_TEXTURE_CUBE_MAP_POSITIVE_X + face): +X "lt", -X "rt", +Y "up",
// -Y "dn", +Z "fw", -Z "bw".
//
// Main thread with the GL context current.
#pragma once

#include <marl/dtexture.h>

class DCubeMap : public DTexture {
 public:
  enum { FACES = 6 };
  // Side of the normalisation map (pixels).
  enum { NORMALIZE_SIZE = 32 };

  DCubeMap();
  const char* ClassName() const override { return "DCubeMap"; }
  const char* GetKindName() const override { return "cubemap"; }

  // Makes the GL texture when there is none (one reference).
  void CreateCube();
  static const char* GetPostFix(int face);
  // Loads the six faces from "<baseName>_<postfix>.tga", stopping at the
  // first one that fails.
  bool Load(const char* baseName);
  // One face with its mipmaps. Every face must have the size of the first.
  bool LoadImage(const char* file, int face);
  // Each texel holds the unit direction through it, mapped from -1..1 to
  // 0..255 (32 x 32 per face).
  void CreateNormalizationMap();
};
