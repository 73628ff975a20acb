// Sets and reads the has-transparency mark of a texture. DTexture keeps the
// mark in its protected flags word and offers no setter; this reaches it
// through a member pointer named in a derived class (standard C++, no cast
// of the object).
#pragma once

#include <marl/dtexture.h>

class DTextureMark : public DTexture {
 public:
  static void SetTransparent(DTexture* t, bool on) {
    if (!t) return;
    int32_t DTexture::*f = &DTextureMark::flags;
    if (on)
      t->*f |= HAS_TRANSPARENCY;
    else
      t->*f &= ~int32_t(HAS_TRANSPARENCY);
  }
  static bool IsTransparent(const DTexture* t) { return t && (t->GetFlags() & HAS_TRANSPARENCY) != 0; }
};
