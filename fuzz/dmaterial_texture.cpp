// Fuzz target: the texture loader with sizes from the file. The input is an
// image file of the kind its first byte names; it is read through the
// texture search path (marlLoadTextureMap), reduced by the graphics global's
// divisor and maxima when they ask for it, and uploaded as a material's
// texture (DMaterial::AddTexture; a ".dds" goes through the DDS reader, a
// ".bmp" has its magenta made transparent), twice when the texture pool is
// on, the second time out of the pool. With a display the uploads reach the
// driver.
//
// Input: byte 0: bits 0-2 the file kind (tga, bmp, jpg, rgb, psd, mip,
// dds, png), bits 3-4 the divisor less one, bit 5 small maxima (64 x 32
// instead of 4,096), bit 6 the texture pool; the rest is the file.
#include <marl/dglobal.h>
#include <marl/dmaterial.h>
#include <marl/dtexture.h>
#include <marl/dtexturepool.h>
#include <marl/dutil.h>
#include <tessel/qbitmap.h>
#include <tessel/qpath.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "gl_fuzz.h"

namespace {

const char* const kKinds[8] = {"tga", "bmp", "jpg", "rgb", "psd", "mip", "dds", "png"};

bool PowerOfTwo(int n) {
  return n > 0 && (n & (n - 1)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 1 || size > fuzz::kMaxInput) return 0;
  // The scratch folder is the search path's only folder.
  static testkit::TempDir* dir = [] {
    fuzz::OpenGLWindow();
    auto* d = new testkit::TempDir;
    QPath* p = marlGetDGlobal()->GetTexturePath();
    p->Reset();
    p->Add(d->path().c_str());
    return d;
  }();
  DGlobal* g = marlGetDGlobal();
  const uint8_t mode = data[0];
  g->options |= DGlobal::OPT_LOAD_TEXTURES;
  g->textureDivisor = 1 + ((mode >> 3) & 3);
  const bool small = (mode & 0x20) != 0;
  g->maxTextureWidth = small ? 64 : 4096;
  g->maxTextureHeight = small ? 32 : 4096;
  if (mode & 0x40)
    g->flags |= DGlobal::USE_TEXTURE_POOL;
  else
    g->flags &= ~DGlobal::USE_TEXTURE_POOL;

  // The loader finds a bare name through the search path; a material is
  // given the path the search found (which it takes in lower case).
  const std::string name = std::string("img.") + kKinds[mode & 7];
  const std::string path = dir->file(name);
  testkit::WriteFile(path, std::string(reinterpret_cast<const char*>(data + 1), size - 1));

  bool found = false;
  QBitMap* bm = marlLoadTextureMap(name.c_str(), &found);
  if (!bm || bm->GetDepth() != 32 || bm->GetWidth() < 1 || bm->GetHeight() < 1) std::abort();
  if (bm->GetBytes() != bm->GetWidth() * bm->GetHeight() * 4) std::abort();
  // A picture that had to be reduced is a power of two within the maxima.
  if (found && (g->textureDivisor > 1 || bm->GetWidth() > g->maxTextureWidth ||
                bm->GetHeight() > g->maxTextureHeight)) {
    if (!PowerOfTwo(bm->GetWidth()) || !PowerOfTwo(bm->GetHeight())) std::abort();
    if (bm->GetWidth() > g->maxTextureWidth || bm->GetHeight() > g->maxTextureHeight) std::abort();
  }
  volatile uint8_t last = bm->GetBuffer()[bm->GetBytes() - 1];
  (void)last;
  delete bm;

  {
    DMaterial m;
    m.AddTexture(path.c_str(), "fuzz.dof");
    if (mode & 0x40) m.AddTexture(path.c_str(), "fuzz.dof");
    for (int i = 0; i < m.GetTextureCount(); i++) {
      const DTexture* t = m.GetTexture(i);
      if (!t || t->GetWidth() < 0 || t->GetHeight() < 0) std::abort();
    }
  }
  // Every texture went with the material: the pool holds none of them.
  if (DTexturePool* pool = g->GetTexturePool())
    if (pool->GetCount() != 0) std::abort();
  return 0;
}
