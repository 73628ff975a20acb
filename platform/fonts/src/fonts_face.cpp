// System fonts rasterised by FreeType.
#include <platform/fonts_cp1252.h>
#include <platform/fonts_face.h>
#include <platform/fonts_match.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

namespace platform {
namespace {
// A font file's face, opened once and shared by every font made from it:
// each font has its own size object on it and makes it the face's active
// size before it measures or rasterises. Faces no font uses stay open for
// the next font of the same file (the programs make the same few faces
// over and over), up to kKeptFaces of them.
struct SharedFace {
  std::string file;
  int index = 0;
  FT_Face face = nullptr;
  int users = 0;
};
constexpr int kKeptFaces = 8;
}  // namespace

struct Font {
  FT_Face face = nullptr;
  SharedFace* shared = nullptr;
  FT_Size size = nullptr;
  FontMatch match;
  // The average width (the advance of 'x') is measured when first asked
  // for: a font whose glyphs are rendered first has it from its glyph.
  mutable FontMetrics metrics;
  mutable bool avgKnown = false;
  // Widths of the first 256 code points, filled on first use (flag), and of
  // the rest of the 16-bit range as they are asked for (codes beyond it are
  // measured every time, so the cache stays bounded).
  FontABC abcLow[256];
  bool abcLowKnown[256] = {};
  std::unordered_map<uint32_t, FontABC> abcHigh;
};

namespace {
FT_Library g_library = nullptr;
bool g_libraryTried = false;
std::vector<std::unique_ptr<SharedFace>> g_faces;

// The face of a file, opened when no font has it open yet. Null with the
// library's error in *fe.
SharedFace* AcquireFace(const std::string& file, int index, FT_Error* fe) {
  *fe = 0;
  for (auto& sf : g_faces)
    if (sf->index == index && sf->file == file) {
      sf->users++;
      return sf.get();
    }
  FT_Face face = nullptr;
  *fe = FT_New_Face(g_library, file.c_str(), index, &face);
  if (*fe != 0) return nullptr;
  // Unused faces beyond the kept number are closed, oldest first.
  int unused = 0;
  for (auto& sf : g_faces) unused += sf->users == 0;
  for (auto it = g_faces.begin(); it != g_faces.end() && unused >= kKeptFaces;) {
    if ((*it)->users == 0) {
      FT_Done_Face((*it)->face);
      it = g_faces.erase(it);
      unused--;
    } else {
      ++it;
    }
  }
  auto sf = std::make_unique<SharedFace>();
  sf->file = file;
  sf->index = index;
  sf->face = face;
  sf->users = 1;
  g_faces.push_back(std::move(sf));
  return g_faces.back().get();
}

// Makes a font's size the active one of its shared face.
inline void Activate(const Font* f) {
  if (f->face->size != f->size) FT_Activate_Size(f->size);
}

bool StartLibrary() {
  if (!g_libraryTried) {
    g_libraryTried = true;
    if (FT_Init_FreeType(&g_library) != 0) g_library = nullptr;
  }
  return g_library != nullptr;
}

// Characters that show nothing and do not move the pen.
bool IsControl(uint32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

// 26.6 fixed point to whole pixels, rounded.
int Round26(FT_Pos v) {
  return int((v + 32) >> 6);
}

// The widths of a character from its loaded glyph: hinted for 1-bit
// output the metrics are whole pixels and give the extent of the rasterised
// bitmap exactly.
FontABC WidthsOf(const FT_Glyph_Metrics& gm) {
  FontABC abc;
  abc.a = float(gm.horiBearingX) / 64.0f;
  abc.b = float(gm.width) / 64.0f;
  abc.c = float(gm.horiAdvance) / 64.0f - abc.a - abc.b;
  return abc;
}

// Loads the glyph of a character (hinted for 1-bit output), emboldened when
// the match asks for it. False when it cannot be loaded.
bool LoadGlyph(Font* f, uint32_t code) {
  Activate(f);
  FT_UInt index = FT_Get_Char_Index(f->face, code);  // 0: the missing-glyph box
  if (FT_Load_Glyph(f->face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) return false;
  if (f->match.embolden) FT_GlyphSlot_Embolden(f->face->glyph);
  return true;
}

void FillMetrics(Font* f) {
  Activate(f);
  FT_Face face = f->face;
  const FT_Size_Metrics& sm = face->size->metrics;
  FontMetrics& m = f->metrics;
  // The Windows cell: the OS/2 table's ascent and descent where the font
  // has them, else the horizontal header's.
  FT_Long asc = face->ascender, desc = -face->descender;
  const TT_OS2* os2 = (const TT_OS2*)FT_Get_Sfnt_Table(face, FT_SFNT_OS2);
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    asc = os2->usWinAscent;
    desc = os2->usWinDescent;
  }
  m.ascent = Round26(FT_MulFix(asc, sm.y_scale));
  m.descent = Round26(FT_MulFix(desc, sm.y_scale));
  m.height = m.ascent + m.descent;
  m.internalLeading = m.height - int(sm.y_ppem);
  if (m.internalLeading < 0) m.internalLeading = 0;
  FT_Long gap = face->height - (face->ascender - face->descender);
  m.externalLeading = gap > 0 ? Round26(FT_MulFix(gap, sm.y_scale)) : 0;
  m.maxCharWidth = Round26(FT_MulFix(face->max_advance_width, sm.x_scale));
  m.weight = f->match.embolden && f->match.weight < 700 ? 700 : f->match.weight;
  m.fixedPitch = f->match.fixedPitch || FT_IS_FIXED_WIDTH(face);
}
}  // namespace

Font* FontOpen(const char* family, int height, int weight, int* error) {
  int dummy = 0;
  int& err = error ? *error : dummy;
  err = 0;
  if (!StartLibrary()) {
    err = 2;
    return nullptr;
  }
  FontMatch match;
  if (!FontFind(family, weight, &match)) {
    err = 1;
    return nullptr;
  }
  FT_Error fe = 0;
  SharedFace* shared = AcquireFace(match.file, match.index, &fe);
  if (!shared) {
    err = 100 + fe;
    return nullptr;
  }
  FT_Face face = shared->face;
  FT_Size size = nullptr;
  fe = FT_New_Size(face, &size);
  if (fe == 0) fe = FT_Activate_Size(size);
  // A positive height is the cell (ascent + descent), as the programs ask
  // for it; a negative one the em size.
  FT_Size_RequestRec req;
  std::memset(&req, 0, sizeof req);
  req.type = height >= 0 ? FT_SIZE_REQUEST_TYPE_CELL : FT_SIZE_REQUEST_TYPE_NOMINAL;
  req.height = FT_Long(height >= 0 ? height : -height) * 64;
  if (req.height == 0) req.height = 64;
  if (fe == 0) fe = FT_Request_Size(face, &req);
  if (fe != 0) {
    if (size) FT_Done_Size(size);
    shared->users--;
    err = 100 + fe;
    return nullptr;
  }
  Font* f = new Font;
  f->face = face;
  f->shared = shared;
  f->size = size;
  f->match = match;
  FillMetrics(f);
  return f;
}

void FontClose(Font* f) {
  if (!f) return;
  if (f->size) FT_Done_Size(f->size);
  if (f->shared) f->shared->users--;
  delete f;
}

const FontMetrics& FontGetMetrics(const Font* f) {
  if (!f->avgKnown) {
    // Measuring only fills the font's width cache: the font made by FontOpen
    // (not const) is the one measured.
    FontABC x;
    f->metrics.avgCharWidth =
        FontGetABC(const_cast<Font*>(f), 'x', &x) ? int(std::lround(x.a + x.b + x.c)) : 0;
    f->avgKnown = true;
  }
  return f->metrics;
}

const FontMatch& FontGetMatch(const Font* f) {
  return f->match;
}

bool FontHasGlyph(Font* f, uint32_t code) {
  return f && FT_Get_Char_Index(f->face, code) != 0;
}

bool FontGetABC(Font* f, uint32_t code, FontABC* out) {
  *out = FontABC();
  if (!f) return false;
  if (code < 256 && f->abcLowKnown[code]) {
    *out = f->abcLow[code];
    return true;
  }
  if (code >= 256) {
    auto it = f->abcHigh.find(code);
    if (it != f->abcHigh.end()) {
      *out = it->second;
      return true;
    }
  }
  FontABC abc;
  if (!IsControl(code)) {
    if (!LoadGlyph(f, code)) return false;
    abc = WidthsOf(f->face->glyph->metrics);
  }
  if (code < 256) {
    f->abcLow[code] = abc;
    f->abcLowKnown[code] = true;
  } else if (code <= 0xFFFF) {
    f->abcHigh[code] = abc;
  }
  *out = abc;
  return true;
}

bool FontRenderGlyph(Font* f, uint32_t code, FontGlyph* out) {
  // Emptied keeping the bit buffer's room: callers render glyph after glyph.
  out->bits.clear();
  return FontRenderGlyphInto(f, code, out, &out->bits);
}

bool FontRenderGlyphInto(Font* f, uint32_t code, FontGlyph* out, std::vector<uint8_t>* bits) {
  out->width = out->rows = out->pitch = out->left = out->top = 0;
  out->advance = 0;
  out->missing = false;
  out->bits.clear();
  if (!f) return false;
  if (IsControl(code)) return true;
  Activate(f);
  // The character's glyph looked up once, for the missing flag and the load.
  const FT_UInt index = FT_Get_Char_Index(f->face, code);  // 0: the missing-glyph box
  out->missing = index == 0;
  if (f->match.embolden) {
    // Emboldened as an outline, then rasterised.
    if (FT_Load_Glyph(f->face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) return false;
    FT_GlyphSlot_Embolden(f->face->glyph);
    if (FT_Render_Glyph(f->face->glyph, FT_RENDER_MODE_MONO) != 0) return false;
  } else {
    // Loaded and rasterised in one call (the same bitmap, for less work).
    if (FT_Load_Glyph(f->face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return false;
  }
  FT_GlyphSlot g = f->face->glyph;
  // The same load as FontGetABC's (rendering leaves the metrics as they
  // are): its widths are kept, so measuring the 8-bit codes later, or the
  // font's average width, loads nothing again.
  if (code < 256 && !f->abcLowKnown[code]) {
    f->abcLow[code] = WidthsOf(g->metrics);
    f->abcLowKnown[code] = true;
  }
  const FT_Bitmap& bm = g->bitmap;
  out->advance = float(g->metrics.horiAdvance) / 64.0f;
  out->left = g->bitmap_left;
  out->top = g->bitmap_top;
  if (bm.width == 0 || bm.rows == 0 || bm.pixel_mode != FT_PIXEL_MODE_MONO) return true;
  out->width = int(bm.width);
  out->rows = int(bm.rows);
  out->pitch = (out->width + 7) / 8;
  const size_t at = bits->size(), pitch = size_t(out->pitch);
  bits->resize(at + pitch * size_t(out->rows));
  uint8_t* dst = bits->data() + at;
  // FreeType gives the top row first (a negative pitch: bottom row first);
  // display lists want the bottom row first.
  for (int r = 0; r < out->rows; r++) {
    const unsigned char* src = bm.pitch >= 0 ? bm.buffer + size_t(r) * size_t(bm.pitch)
                                             : bm.buffer + size_t(out->rows - 1 - r) * size_t(-bm.pitch);
    std::memcpy(dst + size_t(out->rows - 1 - r) * pitch, src, pitch);
  }
  return true;
}
}  // namespace platform
