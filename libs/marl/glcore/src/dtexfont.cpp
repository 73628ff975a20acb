#include <marl/dbitmaptexture.h>
#include <marl/dgl.h>
#include <marl/dimagescale.h>
#include <marl/dtexfont.h>
#include <tessel/qbitmap.h>
#include <tessel/qdebug.h>
#include <tessel/qfont.h>
#include <tessel/qimage.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qstring.h>

#include <platform/fonts_cp1252.h>
#include <platform/fonts_face.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// Open text pages (DTexFontPage); main thread only, as all painting.
int g_pagesOpen = 0;

// The state text leaves: the usual blend function, blending and texturing
// off.
void RestoreAfterText() {
  const DGL& gl = DGL::Get();
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.Disable(GL_BLEND);
  gl.Disable(GL_TEXTURE_2D);
}

// Glyph numbers of a description are kept within this magnitude, so that
// no sum of them can overflow (real pictures are at most 4096 wide).
constexpr int kMaxGlyphValue = 1 << 24;

int Clamp(int v) {
  return v < -kMaxGlyphValue ? -kMaxGlyphValue : v > kMaxGlyphValue ? kMaxGlyphValue : v;
}

// The code of an entry of the chars block: the decimal number after "char"
// in its name (0 when there is none), held to the 32-bit range.
int CodeOf(const char* name) {
  if (!name || std::strlen(name) < 4) return 0;
  long long v = std::strtoll(name + 4, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return int(v);
}

// Texture coordinates of a glyph in a texture of tw x th texels whose
// lower-left corner holds a picture pw x ph (images are padded, never
// scaled, to powers of two). With a picture as large as its texture these
// are s0 = x / W, s1 = (x + width - 1.5) / W, t0 = 1 - (y + height) / H and
// t1 = 1 - y / H.
void SetCoords(DTexFontGlyph* g, int tw, int th, int ph) {
  if (tw <= 0 || th <= 0) {
    g->s0 = g->t0 = g->s1 = g->t1 = 0;
    return;
  }
  const double W = tw, H = th;
  g->s0 = float(double(g->x) / W);
  g->s1 = float((double(g->x) + double(g->width) - 1.5) / W);
  g->t0 = float((double(ph) - double(g->y) - double(g->height)) / H);
  g->t1 = float((double(ph) - double(g->y)) / H);
}

DTexture* MakeTexture(QBitMap* picture) {
  DBitMapTexture* t = new DBitMapTexture;
  t->DisableCompression();
  t->FromBitMap(picture);
  if (t->GetRefCount() == 0) {
    // Nothing could be uploaded (reported): no texture.
    delete t;
    return nullptr;
  }
  return t;
}

void Release(DTexture*& t) {
  if (t && t->Detach()) delete t;
  t = nullptr;
}

// Windows-1252 below 256, Unicode above.
uint32_t CodePoint(int code) {
  return code < 256 ? platform::FontCp1252ToUnicode(uint8_t(code)) : uint32_t(code);
}

// Columns a character takes when drawn with its pen at x 0: its advance,
// widened to the end of its ink where that reaches past the advance.
int CharColumns(platform::Font* f, int code) {
  platform::FontABC abc;
  if (!platform::FontGetABC(f, CodePoint(code), &abc)) return 0;
  float adv = abc.a + abc.b + abc.c, ink = abc.a + abc.b;
  float w = adv > ink ? adv : ink;
  return w > 0 ? int(std::lround(w)) : 0;
}

// The character as the canvas draws it at (0, 0) in white on black: its top
// row at y 0, its baseline at the font's ascent. bm is 32-bit, columns x
// font height, rows bottom-up; every channel holds 255 where the glyph has
// ink and 0 elsewhere.
void DrawChar(platform::Font* f, int code, int ascent, QBitMap* bm, platform::FontGlyph* g) {
  std::memset(bm->GetBuffer(), 0, size_t(bm->GetBytes()));
  if (!platform::FontRenderGlyph(f, CodePoint(code), g) || g->width <= 0) return;
  const int w = bm->GetWidth(), h = bm->GetHeight();
  for (int rb = 0; rb < g->rows; rb++) {                  // rb: glyph row from its bottom
    const int cy = ascent - g->top + (g->rows - 1 - rb);  // canvas row, y down
    if (cy < 0 || cy >= h) continue;
    uint8_t* row = bm->GetAddress(0, h - 1 - cy);
    const uint8_t* bits = &g->bits[size_t(rb) * size_t(g->pitch)];
    for (int i = 0; i < g->width; i++) {
      const int cx = g->left + i;
      if (cx < 0 || cx >= w || !(bits[i / 8] & (0x80 >> (i % 8)))) continue;
      std::memset(row + size_t(cx) * 4, 255, 4);
    }
  }
}

std::string Named(const char* path, const char* suffix) {
  return std::string(path ? path : "") + suffix;
}
}  // namespace

DTexFont::DTexFont(const char* path)
    : color(255, 255, 255, 255),
      spacing(0),
      doubleOffset(1),
      flags(0),
      version(1),
      minChar(0),
      maxChar(0),
      outline(0),
      glyphCount(0),
      rangeFirst{},
      rangeLast{},
      rangeBase{},
      rangeCount(0),
      texture(nullptr),
      outlineTexture(nullptr),
      scaleX(1),
      scaleY(1),
      slant(0),
      slantY(0) {
  if (path) Load(path);
}

DTexFont::~DTexFont() {
  Free();
}

void DTexFont::Free() {
  glyphs.clear();
  glyphs.shrink_to_fit();
  outlineGlyphs.clear();
  outlineGlyphs.shrink_to_fit();
  glyphCount = 0;
  rangeCount = 0;
  Release(texture);
  Release(outlineTexture);
}

bool DTexFont::Load(const char* path) {
  Free();
  const std::string dtf = Named(path, ".dtf");
  if (!QFileExists(dtf.c_str())) {
    qwarn("DTexFont:Load(%s) failed", path ? path : "(null)");
    return false;
  }
  QInfo info(dtf.c_str(), QInfo::QUIET);
  // The image reader reports a picture it cannot read.
  QImage picture(Named(path, ".tga").c_str());
  if (!picture.IsRead()) {
    // The description's general values are still taken.
    LoadFrom(info, path, nullptr, nullptr);
    return false;
  }
  QImage outlinePicture;
  if (info.GetInt("general.outline", 0) > 0) outlinePicture.Read(Named(path, "_outline.tga").c_str());
  return LoadFrom(info, path, &picture, outlinePicture.IsRead() ? &outlinePicture : nullptr);
}

bool DTexFont::LoadFrom(const QInfo& info, const char* path, QBitMap* picture, QBitMap* outlinePicture) {
  Free();
  if (!path) path = "";
  // Whether the font has wide codes is the description's to say; the
  // caller's own flags stay.
  flags &= ~FLAG_WIDE;
  minChar = info.GetInt("general.minchar", 0);
  maxChar = info.GetInt("general.maxchar", 0);
  version = info.GetInt("general.version", 1);
  outline = info.GetInt("general.outline", 0);

  // The entries of the chars block, in file order.
  std::vector<const QInfoNode*> entries;
  if (const QInfoNode* chars = info.FindNode("chars"))
    for (const QInfoNode* c = chars->GetChild(); c; c = c->GetNext())
      if (!c->IsComment() && !c->IsDeleted()) entries.push_back(c);
  const int count = int(entries.size());
  glyphs.assign(size_t(count) + 1, DTexFontGlyph{});

  if (!picture || !picture->GetBuffer() || picture->GetDepth() != 32) return false;
  picture->AlphaToMask();
  texture = MakeTexture(picture);
  const int tw = texture ? texture->GetWidth() : 0, th = texture ? texture->GetHeight() : 0;
  const int ph = picture->GetHeight();

  int otw = 0, oth = 0, oph = 0;
  if (outline > 0 && outlinePicture && outlinePicture->GetBuffer() && outlinePicture->GetDepth() == 32) {
    outlinePicture->AlphaToMask();
    outlineTexture = MakeTexture(outlinePicture);
    if (outlineTexture) {
      outlineGlyphs.assign(size_t(count) + 1, DTexFontGlyph{});
      otw = outlineTexture->GetWidth();
      oth = outlineTexture->GetHeight();
      oph = outlinePicture->GetHeight();
    }
  }

  qstring key;
  std::string at;
  auto Get = [&](const char* name, int def) {
    at.assign("chars.").append(key.cstr()).append(".").append(name);
    return Clamp(info.GetInt(at.c_str(), def));
  };
  int n = 0;
  for (; n < count; n++) {
    const QInfoNode* e = entries[size_t(n)];
    key = e->GetName();
    const int x = Get("x", -1);
    if (x == -1) {
      qwarn("No X defined for texfont %s, entry %d\n", path, n);
      break;
    }
    const int code = CodeOf(key.cstr());
    // Runs of consecutive codes; the font finds its glyphs through them.
    if (rangeCount > 0 && rangeLast[rangeCount - 1] != INT_MAX && code == rangeLast[rangeCount - 1] + 1) {
      rangeLast[rangeCount - 1] = code;
    } else {
      if (rangeCount == MAX_RANGES) {
        // A font file never ends the program: the glyphs of the first runs
        // stay usable.
        qerr("DTexFont (%s) has too many ranges", path);
        break;
      }
      rangeFirst[rangeCount] = rangeLast[rangeCount] = code;
      rangeCount++;
    }
    DTexFontGlyph& g = glyphs[size_t(n)];
    g.code = code;
    g.x = x;
    g.y = Get("y", 0);
    g.width = Get("wid", 0) + 1;
    g.height = Get("hgt", 0);
    if (version >= 2) {
      g.advance = Get("advance", 0);
      g.bearingX = Get("bearingx", 0);
    } else {
      g.advance = g.width;
      g.bearingX = 0;
    }
    if (code > 255) flags |= FLAG_WIDE;
    SetCoords(&g, tw, th, ph);
    if (!outlineGlyphs.empty()) {
      DTexFontGlyph& o = outlineGlyphs[size_t(n)];
      o.code = code;
      o.advance = g.advance;
      o.bearingX = g.bearingX;
      o.x = Get("outline.x", -1);
      o.y = Get("outline.y", -1);
      o.width = Get("outline.wid", 0) + 1;
      o.height = Get("outline.hgt", 0);
      SetCoords(&o, otw, oth, oph);
    }
  }
  glyphCount = n;
  int base = 0;
  for (int r = 0; r < rangeCount; r++) {
    rangeBase[r] = base;
    base += int(int64_t(rangeLast[r]) - rangeFirst[r] + 1);
  }
  return true;
}

int DTexFont::FindIndex(int code) const {
  for (int r = 0; r < rangeCount; r++) {
    if (rangeLast[r] < code) continue;
    if (code < rangeFirst[r]) return -1;
    const int i = rangeBase[r] + (code - rangeFirst[r]);
    return i < glyphCount ? i : -1;
  }
  return -1;
}

const DTexFontGlyph* DTexFont::FindGlyph(int code) const {
  int i = FindIndex(code);
  return i >= 0 ? &glyphs[size_t(i)] : nullptr;
}

const DTexFontGlyph* DTexFont::FindOutlineGlyph(int code) const {
  int i = FindIndex(code);
  return i >= 0 && size_t(i) < outlineGlyphs.size() ? &outlineGlyphs[size_t(i)] : nullptr;
}

const DTexFontGlyph* DTexFont::GetGlyph(int index) const {
  return index >= 0 && index < glyphCount ? &glyphs[size_t(index)] : nullptr;
}

bool DTexFont::HasArabic() const {
  for (int i = 0; i < glyphCount; i++)
    if (glyphs[size_t(i)].code >= 1536 && glyphs[size_t(i)].code <= 1791) return true;
  return false;
}

void DTexFont::WhitenPixels(QBitMap* bm) {
  if (!bm || !bm->GetBuffer() || bm->GetDepth() != 32) return;
  uint8_t* p = bm->GetBuffer();
  for (int n = bm->GetWidth() * bm->GetHeight(); n > 0; n--, p += 4) p[0] = p[1] = p[2] = 255;
}

float DTexFont::GetHeight() const {
  return glyphCount > 0 ? float(glyphs[0].height) * scaleY : 0.0f;
}

float DTexFont::GetCharWidth(int code) const {
  char one[2] = {char(code), 0};
  return GetWidth(one, 1);
}

float DTexFont::GetWidth(const char* text, int len) const {
  if (!text || len == 0 || len < -1) return 0;
  const size_t n = len == -1 ? std::strlen(text) : strnlen(text, size_t(len));
  float w = 0;
  for (size_t i = 0; i < n; i++) {
    const int code = (unsigned char)text[i];
    if (code < minChar || code > maxChar) continue;
    if (const DTexFontGlyph* g = FindGlyph(code)) w += float(g->advance) * scaleX + spacing;
  }
  return w;
}

float DTexFont::GetWidth(const uint16_t* text, int len) const {
  if (!text || len == 0 || len < -1) return 0;
  float w = 0;
  for (int i = 0; text[i] && (len == -1 || i < len); i++) {
    const int code = text[i];
    if (code < minChar || code > maxChar) continue;
    if (const DTexFontGlyph* g = FindGlyph(code)) w += float(g->advance) * scaleX + spacing;
  }
  return w;
}

float DTexFont::GetWidth(const qstring& text, int len) const {
  if (text.IsWide()) return GetWidth(text.wstr(), len);
  return GetWidth(text.cstr(), len);
}

int DTexFont::Paint(const char* text, float x, float y, int len) {
  if (!texture || !text || len == 0 || len < -1) return int(std::lround(x));
  const size_t n = len == -1 ? std::strlen(text) : strnlen(text, size_t(len));
  if (n == 0) return int(std::lround(x));
  return PaintText(reinterpret_cast<const unsigned char*>(text), x, y, int(n), false);
}

int DTexFont::Paint(const uint16_t* text, float x, float y, int len) {
  if (!texture || !text || len == 0 || len < -1) return int(std::lround(x));
  int n = 0;
  while (text[n] && (len == -1 || n < len)) n++;
  if (n == 0) return int(std::lround(x));
  return PaintText(text, x, y, n, true);
}

int DTexFont::Paint(const qstring& text, float x, float y, int len) {
  if (text.IsWide()) {
    const uint16_t* w = text.wstr();
    return w ? Paint(w, x, y, len) : int(std::lround(x));
  }
  return Paint(text.cstr(), x, y, len);
}

template <class T>
int DTexFont::PaintText(const T* text, float x, float y, int n, bool wide) {
  const DGL& gl = DGL::Get();
  texture->Select();
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_CULL_FACE);
  gl.Disable(GL_DEPTH_TEST);
  gl.Enable(GL_BLEND);
  gl.Enable(GL_TEXTURE_2D);
  if (!wide && color.GetRGBA() == 0xFFFFFFFFu) {
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  } else {
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl.Color4f(color.GetR() / 255.0f, color.GetG() / 255.0f, color.GetB() / 255.0f, color.GetA() / 255.0f);
  }
  const float k = wide ? 0.0f : slant;
  // One pass: the colour blends over what is there (source alpha / one
  // minus source alpha) while the alpha channel gathers the glyphs'
  // coverage (source alpha saturate / one; for alpha that is the source's
  // alpha added), as a colour pass and an alpha pass over the same quads
  // would leave them.
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE);
  float pen = x;
  gl.Begin(GL_QUADS);
  for (int i = 0; i < n; i++) {
    const int code = int(text[i]);
    if (wide && (code < minChar || code > maxChar)) continue;
    const DTexFontGlyph* g = FindGlyph(code);
    if (!g) {
      if (wide) qwarn("DTexFont: can't find char 0x%x", unsigned(code));
      continue;
    }
    const float x0 = pen + float(g->bearingX) * scaleX, x1 = x0 + float(g->width) * scaleX;
    const float top = y + float(g->height) * scaleY;
    auto quad = [&](float dx, float kt) {
      gl.TexCoord2f(g->s0, g->t0);
      gl.Vertex3f(x0 + dx, y, 0);
      gl.TexCoord2f(g->s0, g->t1);
      gl.Vertex3f(x0 + dx + kt, top, 0);
      gl.TexCoord2f(g->s1, g->t1);
      gl.Vertex3f(x1 + dx + kt, top, 0);
      gl.TexCoord2f(g->s1, g->t0);
      gl.Vertex3f(x1 + dx, y, 0);
    };
    quad(0, k);
    // The copy of 16-bit text leans by the slant too.
    if (flags & FLAG_DOUBLE) quad(doubleOffset, slant);
    pen += float(g->advance) * scaleX + spacing;
  }
  gl.End();
  if (!DTexFontPage::IsOpen()) RestoreAfterText();
  return int(std::lround(pen));
}

DTexFontPage::DTexFontPage() {
  g_pagesOpen++;
}

DTexFontPage::~DTexFontPage() {
  if (--g_pagesOpen == 0) RestoreAfterText();
}

bool DTexFontPage::IsOpen() {
  return g_pagesOpen > 0;
}

bool DTexFont::Create(QFont* font, int width, int height, int first, int last, const char* name, int divisor,
                      int ranges, int first2, int last2, int first3, int last3, bool measureOnly) {
  Free();
  if (!font || font->IsTexFont()) {
    qerr("DTexFont:Create(); needs a system font");
    return false;
  }
  if (width <= 0 || height <= 0 || (!measureOnly && width > QBitMap::MAX_WRITE_WIDTH)) {
    qerr("DTexFont:Create(); bad picture size %dx%d", width, height);
    return false;
  }
  if (divisor < 1) {
    qerr("DTexFont:Create(); bad divisor %d", divisor);
    return false;
  }
  if (ranges < 1 || ranges > MAX_CREATE_RANGES) {
    qerr("DTexFont:Create(); bad range count %d", ranges);
    return false;
  }
  if (!measureOnly && (!name || !*name)) {
    qerr("DTexFont:Create(); no name to write");
    return false;
  }
  const int firsts[MAX_CREATE_RANGES] = {first, first2, first3},
            lasts[MAX_CREATE_RANGES] = {last, last2, last3};
  int64_t total = 0;
  for (int r = 0; r < ranges; r++) {
    if (firsts[r] < 0 || lasts[r] > 0xFFFF) {
      qerr("DTexFont:Create(); codes %d..%d outside 0..65535", firsts[r], lasts[r]);
      return false;
    }
    if (lasts[r] >= firsts[r]) total += int64_t(lasts[r]) - firsts[r] + 1;
  }
  minChar = first;
  maxChar = lasts[ranges - 1];
  version = 1;

  // The given font (its own when it was created, else opened from its
  // description) and "Arial" for the currency signs.
  platform::Font* owned = nullptr;
  platform::Font* face = font->GetSystemFont();
  int err = 0;
  if (!face) face = owned = platform::FontOpen(font->GetFamily(), font->GetSize(), font->GetWeight(), &err);
  if (!face) {
    qerr("DTexFont:Create(); can't open font %s/%d (error %d)", font->GetFamily(), font->GetSize(), err);
    return false;
  }
  const platform::FontMetrics& m = platform::FontGetMetrics(face);
  platform::Font* arial = platform::FontOpen("Arial", font->GetSize(), 0, nullptr);
  const int fontHeight = m.height;
  const int cellH = fontHeight / divisor;

  QBitMap picture;
  QInfo* ini = nullptr;
  const std::string dtf = Named(name, ".dtf");
  if (!measureOnly) {
    picture.Alloc(32, width, height);
    if (QFileExists(dtf.c_str())) QRemoveFile(dtf.c_str());
    ini = new QInfo(dtf.c_str(), QInfo::QUIET);
    ini->SetInt("general.minchar", minChar);
    ini->SetInt("general.maxchar", maxChar);
  }

  glyphs.assign(size_t(total) + 1, DTexFontGlyph{});
  QBitMap big, small;
  platform::FontGlyph g;
  int penX = 0, penY = 0, index = 0;
  bool ok = true;
  char key[64];
  for (int r = 0; r < ranges && ok; r++) {
    const int rangeStart = index;
    for (int code = firsts[r]; code <= lasts[r]; code++) {
      platform::Font* f = (code == 128 || code == 164) && arial ? arial : face;
      const int ascent = platform::FontGetMetrics(f).ascent;
      const int columns = CharColumns(f, code);
      const int cellW = columns / divisor;
      if (penX + cellW + 1 >= width) {
        const int prevY = penY;
        penX = 0;
        penY = prevY + cellH + 1;
        if (height < prevY + 2 * cellH + 2) {
          qwarn("DTexFont:Create(); texture Y overflow");
          if (measureOnly) {
            ok = false;
            break;
          }
          // Placed at the start of the last row, over what is there.
          penY = prevY;
        }
      }
      if (!measureOnly && cellW > 0 && cellH > 0) {
        big.Alloc(32, columns, fontHeight);
        DrawChar(f, code, ascent, &big, &g);
        const QBitMap* cell = &big;
        if (divisor > 1) {
          small.Alloc(32, cellW, cellH);
          DImageScale::Scale(big.GetBuffer(), columns, fontHeight, small.GetBuffer(), cellW, cellH, 4);
          cell = &small;
        }
        const int w = cellW < width - penX ? cellW : width - penX,
                  h = cellH < height - penY ? cellH : height - penY;
        if (w > 0 && h > 0) picture.CopyPixelsFrom(cell, 0, 0, w, h, penX, penY);
      }
      DTexFontGlyph& rec = glyphs[size_t(index++)];
      rec.code = code;
      rec.x = penX;
      rec.y = penY;
      rec.width = cellW;
      rec.height = cellH;
      rec.advance = cellW;
      penX += cellW + 1;
    }
    if (ini) {
      for (int i = rangeStart; i < index; i++) {
        const DTexFontGlyph& rec = glyphs[size_t(i)];
        std::snprintf(key, sizeof key, "chars.char%d.x", rec.code);
        ini->SetInt(key, rec.x);
        std::snprintf(key, sizeof key, "chars.char%d.y", rec.code);
        ini->SetInt(key, rec.y);
        std::snprintf(key, sizeof key, "chars.char%d.wid", rec.code);
        ini->SetInt(key, rec.width);
        std::snprintf(key, sizeof key, "chars.char%d.hgt", rec.code);
        ini->SetInt(key, rec.height);
      }
    }
  }
  glyphCount = index;
  platform::FontClose(arial);
  platform::FontClose(owned);
  if (measureOnly || !ok) return ok;

  // The coverage is in every colour channel: alpha takes the red one.
  picture.CopyChannel(&picture, 0, 3);
  const std::string tga = Named(name, ".tga");
  if (!picture.Write(tga.c_str(), QBitMap::FORMAT_TGA32)) {
    qerr("DTexFont:Create(); can't write %s", tga.c_str());
    ok = false;
  }
  if (!ini->Write()) {
    qerr("DTexFont:Create(); can't write %s", dtf.c_str());
    ok = false;
  }
  delete ini;
  return ok;
}

// The toolkit's texture fonts.
namespace {
DTexFont* HookLoad(const char* name) {
  DTexFont* tf = new DTexFont;
  if (tf->Load(name)) return tf;
  delete tf;
  return nullptr;
}
void HookDestroy(DTexFont* tf) {
  delete tf;
}
int HookFlags(const DTexFont* tf) {
  return tf->flags;
}
float HookHeight(const DTexFont* tf) {
  return tf->GetHeight();
}
float HookWidth8(const DTexFont* tf, const char* text, int len) {
  return tf->GetWidth(text, len);
}
float HookWidth16(const DTexFont* tf, const uint16_t* text, int len) {
  return tf->GetWidth(text, len);
}
void HookSetScale(DTexFont* tf, float x, float y) {
  tf->SetScale(x, y);
}
float HookScaleX(const DTexFont* tf) {
  return tf->GetScaleX();
}
float HookScaleY(const DTexFont* tf) {
  return tf->GetScaleY();
}
void HookPaint8(DTexFont* tf, const QColor& colour, const char* text, int x, int y, int len) {
  tf->color = colour;
  tf->Paint(text, float(x), float(y), len);
}
void HookPaint16(DTexFont* tf, const QColor& colour, const uint16_t* text, int x, int y, int len) {
  tf->color = colour;
  tf->Paint(text, float(x), float(y), len);
}
const QTexFontHooks kHooks = {HookLoad,     HookDestroy, HookFlags,  HookHeight, HookWidth8, HookWidth16,
                              HookSetScale, HookScaleX,  HookScaleY, HookPaint8, HookPaint16};
}  // namespace

void marlRegisterTexFonts() {
  QFont::SetTexFontHooks(&kHooks);
}
