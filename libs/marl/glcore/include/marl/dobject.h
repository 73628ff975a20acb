// DObject: base of everything the graphics library paints as one object with
// its own placement: a position, three rotation angles (degrees, applied
// about x, then y, then z) and a scale, put on the OpenGL matrix stack around
// the object's own geometry.
//
// Main thread only; painting needs the GL context current.
#pragma once

// The nine placement floats in field order (SetTransform).
struct DObjectTransform {
  float x, y, z;
  float rx, ry, rz;  // degrees
  float sx, sy, sz;
};
static_assert(sizeof(DObjectTransform) == 36, "nine packed floats");

// How painting reaches the application's current drawing surface (the
// canvas of its back-buffer window, else of the shell window): select makes
// that surface's GL context current, set3D sets its 3-D projection. The
// application's surface is used unless a host or a test installs its own;
// without an application the current context and projection stay as they
// are.
struct DPaintSurface {
  void (*select)();
  void (*set3D)();
};

class DObject {
 public:
  enum Flags {
    FLAG_HIDDEN = 0x1,
    FLAG_NO_TRANSFORM = 0x2,  // paint without the object's own transform
    FLAG_NO_CONTEXT = 0x4,    // the caller has set up the context and projection
  };

  float x = 0, y = 0, z = 0;
  float rx = 0, ry = 0, rz = 0;
  float sx = 1, sy = 1, sz = 1;
  int objectFlags = 0;

  DObject() {}
  virtual ~DObject() {}
  DObject(const DObject&) = delete;
  DObject& operator=(const DObject&) = delete;

  // The object's own geometry, in object coordinates.
  virtual void PaintGeometry() = 0;

  // Paints the object with its placement (nothing when hidden).
  void Paint();
  // The surface hooks (null removes them); the table must outlive its use.
  static void SetPaintSurface(const DPaintSurface* surface);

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
  void SetScale(float _x, float _y, float _z) {
    sx = _x;
    sy = _y;
    sz = _z;
  }
  void SetTransform(const DObjectTransform& t) {
    SetPosition(t.x, t.y, t.z);
    SetRotation(t.rx, t.ry, t.rz);
    SetScale(t.sx, t.sy, t.sz);
  }
  float GetX() const { return x; }
  float GetY() const { return y; }
  float GetZ() const { return z; }
  void Hide() { objectFlags |= FLAG_HIDDEN; }
  void Show() { objectFlags &= ~FLAG_HIDDEN; }
  bool IsHidden() const { return (objectFlags & FLAG_HIDDEN) != 0; }
  void SetNoTransform() { objectFlags |= FLAG_NO_TRANSFORM; }
  bool IsNoTransform() const { return (objectFlags & FLAG_NO_TRANSFORM) != 0; }
};
