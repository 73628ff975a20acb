// A system font at one pixel height: metrics, the widths of each character
// and 1-bit glyph bitmaps, rasterised by FreeType from the file that
// fontconfig chose (see fonts_match.h). The bitmaps have the layout that
// OpenGL bitmap display lists take. Characters are Unicode code points;
// 8-bit text goes through FontCp1252ToUnicode first.
//
// A font file is opened once and shared by the fonts made from it; it stays
// open for the next font of that file after the last one closes.
//
// Main thread only (one FreeType library for the process, no lock).
#pragma once

#include <cstdint>
#include <vector>

namespace platform {
struct FontMatch;

// The text metrics of a face at its size, in whole pixels. height is
// ascent + descent, the cell height the font was asked for (for a positive
// request height; a negative request asks for the em height instead).
struct FontMetrics {
  int height = 0;
  int ascent = 0;
  int descent = 0;
  int internalLeading = 0;  // height minus the em size
  int externalLeading = 0;  // extra line gap the font suggests
  int avgCharWidth = 0;     // advance of 'x'
  int maxCharWidth = 0;     // largest advance of any glyph
  int weight = 400;
  bool fixedPitch = false;
};

// Widths of one character: a the space before the ink, b the ink's width,
// c the space after it; a + b + c is the pen advance. A character without
// ink (a blank) has b 0.
struct FontABC {
  float a = 0, b = 0, c = 0;
};

// One glyph as a 1-bit bitmap: rows bottom row first, each row pitch bytes,
// the leftmost pixel in the high bit of the first byte. left is the offset
// of the bitmap's left column from the pen, top the number of its rows
// above the baseline; advance moves the pen after the glyph.
struct FontGlyph {
  int width = 0, rows = 0, pitch = 0;
  int left = 0, top = 0;
  float advance = 0;
  std::vector<uint8_t> bits;
  bool missing = false;  // the face has no glyph of its own: this is its missing-glyph box
};

struct Font;

// Opens the best installed face for a family (Windows-1252 name) at a pixel
// height and a Windows weight (0 normal, 400, 500 medium, 700 bold). Null
// on failure, with a non-zero reason code in *error (1 no font found, 2 the
// font library failed to start, otherwise the font library's own error
// number + 100).
Font* FontOpen(const char* family, int height, int weight, int* error);
void FontClose(Font* f);

const FontMetrics& FontGetMetrics(const Font* f);
// The file, family and style that were chosen.
const FontMatch& FontGetMatch(const Font* f);
// Whether the face has a glyph of its own for the character.
bool FontHasGlyph(Font* f, uint32_t code);
// Widths of a character. False (and zeros) when it cannot be loaded.
bool FontGetABC(Font* f, uint32_t code, FontABC* out);
// Rasterises a character. Control characters (below 0x20, 0x7F to 0x9F)
// come back empty with no advance (and no widths in FontGetABC); another
// character the face lacks draws the face's missing-glyph box. False when
// the glyph cannot be loaded (out comes back empty).
bool FontRenderGlyph(Font* f, uint32_t code, FontGlyph* out);
// The same, the rows appended to *bits (out->bits stays empty), for a
// caller that keeps many glyphs' bits in one store.
bool FontRenderGlyphInto(Font* f, uint32_t code, FontGlyph* out, std::vector<uint8_t>* bits);
}  // namespace platform
