/*
 * Fills an OpenGL cube map either from six image files or with computed unit vectors. Load builds
 * a file name for each face and hands it to LoadImage, which uploads one face. Both fill paths go
 * through CreateCube, which makes the texture name once, and share the size that the first fill
 * records.
 */
#include <marl/dcubemap.h>
#include <marl/dgl.h>
#include <marl/dimagescale.h>
#include <tessel/qdebug.h>
#include <tessel/qglcontext.h>
#include <tessel/qimage.h>
#include <tessel/qstring.h>

#include <cmath>
#include <new>

namespace {
// Indexed by the face number that is added to GL_TEXTURE_CUBE_MAP_POSITIVE_X, so the order must
// stay +X, -X, +Y, -Y, +Z, -Z: "lt" is uploaded as +X and "bw" as -Z.
const char* const kPostFix[DCubeMap::FACES] = {"lt", "rt", "up", "dn", "fw", "bw"};
}

DCubeMap::DCubeMap() {
  target = GL_TEXTURE_CUBE_MAP;
  SetInternalFormat(GL_RGB);
  SetMinFilter(GL_LINEAR);
  CreateCube();
}

void DCubeMap::CreateCube() {
  if (texId) return;
  const DGL& gl = DGL::Get();
  context = QGLContext::GetCurrent();
  GLuint id = 0;
  gl.GenTextures(1, &id);
  SetGLName(id);
  gl.BindTexture(GL_TEXTURE_CUBE_MAP, texId);
  wrapS = wrapT = wrapR = GL_CLAMP_TO_EDGE;
  gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  // The creator's one reference. Without a driver no name comes and every
  // face asks again: the reference is still only one, so that the
  // creator's Detach ends the cube map.
  if (GetRefCount() == 0) Attach();
}

const char* DCubeMap::GetPostFix(int face) {
  if (face < 0 || face >= FACES) {
    qwarn("DCubeMap:GetPostFix(%d) out of range 0..5", face);
    return "xx";
  }
  return kPostFix[face];
}

// A base of "sky" reads sky_lt.tga through sky_bw.tga. The first face that fails ends the load,
// and faces uploaded before it stay in the texture.
bool DCubeMap::Load(const char* base) {
  if (!base) base = "";
  SetName(base);
  for (int face = 0; face < FACES; face++) {
    qstring file(base);
    file += "_";
    file += GetPostFix(face);
    file += ".tga";
    if (!LoadImage(file.cstr(), face)) return false;
  }
  return true;
}

bool DCubeMap::LoadImage(const char* file, int face) {
  if (face < 0 || face >= FACES) {
    qwarn("DCubeMap:LoadImage(%s) face %d out of range 0..5", file ? file : "", face);
    return false;
  }
  QImage img(file);
  // The upload below passes the buffer as GL_RGBA, four bytes per pixel, so an image of another
  // depth is refused.
  if (!img.IsRead() || img.GetDepth() != 32) {
    qwarn("DCubeMap:LoadImage(%s) failed to load image", file ? file : "");
    return false;
  }
  CreateCube();
  // The size is set by the first face; a face of another size would leave
  // the cube map incomplete (it would draw black).
  if (!HasSize()) {
    SetSize(img.GetWidth(), img.GetHeight());
  } else if (img.GetWidth() != width || img.GetHeight() != height) {
    qwarn("DCubeMap:LoadImage(%s) size %dx%d differs from the cube's %dx%d", file, img.GetWidth(),
          img.GetHeight(), int(width), int(height));
    return false;
  }
  SetName(file);
  Select();
  SetMinFilter(GL_LINEAR);
  SetMagFilter(GL_LINEAR);
  DImageScale::Build2DMipmaps(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, GL_RGB8, img.GetWidth(), img.GetHeight(),
                              GL_RGBA, img.GetBuffer());
  if (QGLCheckErrors("DCubeMap:LoadImage")) {
    // A bad face must not end the program: the cube map stays incomplete
    // and the load reports failure.
    qerr("Cubemap couldn't be loaded; your graphics card is insufficient.");
    return false;
  }
  return true;
}

// Stores in each texel the unit vector from the cube's centre through that texel, so a lookup with
// a vector of any length returns its direction, packed into RGB.
void DCubeMap::CreateNormalizationMap() {
  const int n = NORMALIZE_SIZE;
  uint8_t* data = new (std::nothrow) uint8_t[n * n * 3];
  if (!data) {
    qwarn("Unable to allocate memory for texture data for cube map");
    return;
  }
  CreateCube();
  if (!HasSize()) SetSize(n, n);
  SetName("normalizeMap");
  Select();
  const float half = n / 2.0f;
  for (int face = 0; face < FACES; face++) {
    uint8_t* p = data;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        // Texel centres measured from the middle of the face: with n = 4, half is 2 and s runs
        // through -1.5, -0.5, 0.5 and 1.5.
        const float s = j + 0.5f - half, t = i + 0.5f - half;
        float v[3];
        switch (face) {
          case 0:
            v[0] = half, v[1] = -t, v[2] = -s;
            break;
          case 1:
            v[0] = -half, v[1] = -t, v[2] = s;
            break;
          case 2:
            v[0] = s, v[1] = half, v[2] = t;
            break;
          case 3:
            v[0] = s, v[1] = -half, v[2] = -t;
            break;
          case 4:
            v[0] = s, v[1] = -t, v[2] = half;
            break;
          default:
            v[0] = -s, v[1] = -t, v[2] = -half;
            break;
        }
        const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // Maps -1..1 to 0..255 with truncation: -1 gives 0, 0 gives 127 and 1 gives 255.
        for (int k = 0; k < 3; k++) *p++ = uint8_t(int((v[k] / len * 0.5f + 0.5f) * 255));
      }
    DImageScale::Build2DMipmaps(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, GL_RGB8, n, n, GL_RGB, data);
  }
  delete[] data;
}
