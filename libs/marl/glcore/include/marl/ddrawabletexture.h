// DDrawableTexture: a texture filled by copying from a drawable's frame
// buffer (Grab). Sized to the next powers of two of the drawable; the copy
// lands in the lower-left corner.
//
// Main thread with the drawable's GL context current.
#pragma once

#include <marl/dtexture.h>

class QDrawable;

class DDrawableTexture : public DTexture {
 public:
  explicit DDrawableTexture(QDrawable* drawable);
  const char* ClassName() const override { return "DDrawableTexture"; }
  const char* GetKindName() const override { return "drawableTexture"; }

  // Copies the drawable's pixels (from the front buffer when asked, else the
  // back buffer) into level 0, then reads from the back buffer again.
  void Grab(bool front);
  QDrawable* GetDrawable() const { return drawable; }

 private:
  QDrawable* drawable;  // not owned
};
