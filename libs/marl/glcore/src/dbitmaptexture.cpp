#include <marl/dbitmaptexture.h>
#include <marl/dgl.h>
#include <marl/dimagescale.h>
#include <marl/dutil.h>
#include <tessel/qbitmap.h>
#include <tessel/qdebug.h>
#include <tessel/qglcontext.h>
#include <tessel/qimage.h>
#include <tessel/qos.h>

#include <cstring>
#include <vector>

namespace {
// Mipmaps of the bound texture from level 0 (w x h RGBA pixels), each level
// the 2 x 2 average of the one above, down to 1 x 1.
void CpuMipmaps(const uint8_t* pixels, int w, int h, uint32_t internalFormat) {
  std::vector<uint8_t> a, b;
  const uint8_t* src = pixels;
  const DGL& gl = DGL::Get();
  for (int lv = 1; w > 1 || h > 1; lv++) {
    const int nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
    std::vector<uint8_t>& dst = (src == a.data()) ? b : a;
    dst.resize(size_t(nw) * nh * 4);
    DImageScale::Halve(src, w, h, dst.data(), 4);
    gl.TexImage2D(GL_TEXTURE_2D, lv, GLint(internalFormat), nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, dst.data());
    src = dst.data();
    w = nw;
    h = nh;
  }
}
}  // namespace

DBitMapTexture::DBitMapTexture() : bmWidth(0), bmHeight(0) {}

DBitMapTexture::DBitMapTexture(QBitMap* bm, bool takeName) : bmWidth(0), bmHeight(0) {
  if (takeName && bm) SetName(bm->GetName());
  FromBitMap(bm);
}

DBitMapTexture::DBitMapTexture(const char* fileName) : bmWidth(0), bmHeight(0) {
  SetName(fileName);
  QImage img(fileName);
  if (img.IsRead()) {
    FromBitMap(&img);
    return;
  }
  QBitMap* stub = DMakeStubImage(0);
  FromBitMap(stub);
  delete stub;
}

void DBitMapTexture::DbgPrint() const {
  qdbg("@%p %s (class %s) size %dx%d, refs %d\n", static_cast<const void*>(this), GetName(), ClassName(),
       int(width), int(height), int(refCount));
}

void DBitMapTexture::FromBitMap(const QBitMap* bm) {
  QGLCheckErrors("DBitmapTexture:FromBitMap()");
  if (!bm || !bm->GetBuffer() || bm->GetDepth() != 32 || bm->GetWidth() <= 0 || bm->GetHeight() <= 0) {
    qwarn("DBitMapTexture:FromBitMap(%s); no 32-bit bitmap to upload", GetName());
    return;
  }
  const int w = bm->GetWidth(), h = bm->GetHeight();
  bmWidth = w;
  bmHeight = h;
  if (!texId && !HasSize()) SetSize(QNearestPowerOf2(w), QNearestPowerOf2(h));
  const DGL& gl = DGL::Get();

  // The same shape as the last whole upload, without mipmaps: only the
  // bitmap's own pixels change.
  if (texId && !(flags & MIPMAP) && w == fullBmWidth && h == fullBmHeight && width == fullWidth &&
      height == fullHeight && internalFormat == fullFormat && w <= width && h <= height) {
    Select();
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bm->GetBuffer());
    QGLCheckErrors("DBitmapTexture:FromBitMap()");
    return;
  }

  // Padded into the lower-left corner of a bitmap of the texture's size.
  const uint8_t* pixels = bm->GetBuffer();
  std::vector<uint8_t> padded;
  if (w != width || h != height) {
    padded.assign(size_t(width) * height * 4, 0);
    const int cw = w < width ? w : width, chh = h < height ? h : height;
    for (int y = 0; y < chh; y++)
      std::memcpy(&padded[size_t(y) * width * 4], pixels + size_t(y) * w * 4, size_t(cw) * 4);
    pixels = padded.data();
  }

  // Created once, however many bitmaps follow (a movie's frames): without a
  // display the name stays 0 and each creation would take a reference more.
  if (texId)
    Select();
  else if (!created)
    CreateTexture();
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  gl.PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  // The mipmaps are made on the CPU: on this platform's software driver
  // that is several times faster than the driver's own generation.
  if (flags & MIPMAP) CpuMipmaps(pixels, width, height, internalFormat);
  fullWidth = width;
  fullHeight = height;
  fullBmWidth = w;
  fullBmHeight = h;
  fullFormat = internalFormat;
  QGLCheckErrors("DBitmapTexture:FromBitMap()");
}
