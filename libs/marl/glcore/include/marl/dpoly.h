// DPoly: a small textured polygon (four vertices in practice) with its own
// position, rotation, blend mode and alpha, painted in immediate mode; the
// pieces of HUD pictures, the splash picture and similar overlays (DMesh).
//
// Main thread; painting needs the GL context current.
#pragma once

class DTexture;

struct DPolyVertex {
  float x, y, z;
  float u, v;
  float reserved[4];
};
static_assert(sizeof(DPolyVertex) == 36, "nine packed floats");

class DPoly {
 public:
  enum Flags {
    FLAG_OLD_BLEND = 0x1,  // obsolete blend switch: use SetBlendMode
    FLAG_CULL = 0x2,       // face culling on
  };
  enum BlendMode { BLEND_NONE = 0, BLEND_ALPHA = 1 };
  enum TextureRectFlags { FLIP_U = 1, FLIP_V = 2 };

  DPolyVertex* vertex = nullptr;
  int vertices = 0;
  DTexture* texture = nullptr;  // not owned
  int flags = 0;
  int blendMode = BLEND_NONE;
  float alpha = 1;
  float x = 0, y = 0, z = 0;
  float rx = 0, ry = 0, rz = 0;  // degrees

  DPoly() {}
  ~DPoly();
  DPoly(const DPoly&) = delete;
  DPoly& operator=(const DPoly&) = delete;

  // count zeroed vertices in place of any held before; false (reported)
  // when memory runs out, leaving the polygon without vertices.
  bool Define(int count);
  void SetVertex(int index, const DPolyVertex& v);
  void Move(float dx, float dy, float dz);
  float GetSizeX() const;
  float GetSizeY() const;
  void SetSizeX(float size);
  void SetSizeY(float size);
  void Enable(int bits);
  void Disable(int bits) { flags &= ~bits; }
  void SetPosition(float _x, float _y, float _z) {
    x = _x;
    y = _y;
    z = _z;
  }
  void SetRotation(float _x, float _y, float _z) {
    rx = _x;
    ry = _y;
    rz = _z;
  }
  void SetBlendMode(int mode) { blendMode = mode; }
  void SetAlpha(float a) { alpha = a; }
  // Texture coordinates of four vertices from a pixel rectangle of the
  // texture (rows counted from the top of the picture).
  void SetTextureRect(DTexture* tex, int rx, int ry, int rw, int rh, int firstVertex, int rectFlags = 0);
  void Paint();

  // While 1 (the start), every polygon is painted twice so that the
  // window's alpha channel gathers its alpha; the splash display sets 0.
  static int twoPassAlpha;
};
