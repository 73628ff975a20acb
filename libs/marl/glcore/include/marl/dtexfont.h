// DTexFont: text drawn as textured quads from one picture that holds every
// glyph. A ".dtf" description (an ini tree) gives each character's
// rectangle in the picture, which lies beside it as a TGA ("<path>.tga",
// optionally "<path>_outline.tga" with outlined glyphs). It is the font of
// the HUD, the consoles, the editor's overlays and of the toolkit's texture
// QFont (a QFont of height 0), where system fonts would be slow.
//
// The description:
//   general { minchar=32  maxchar=255  version=1  outline=0 }
//   chars { char65 { x=.. y=.. wid=.. hgt=.. } ... }
// with, from version 2 on, advance and bearingx per character, and with an
// outline picture outline.x, outline.y, outline.wid and outline.hgt.
// Positions are pixels of the picture, y from its top; a glyph is wid + 1
// pixels wide. Characters must come in ascending code order; consecutive
// codes form runs, at most MAX_RANGES of them.
//
// Create makes such a font (description and picture) from a system font.
//
// Main thread; loading and painting need the GL context current.
#pragma once

#include <tessel/qcolor.h>

#include <cstdint>
#include <vector>

class DTexture;
class QBitMap;
class QFont;
class QInfo;
class qstring;

// One character of the font, in pixels of its picture (y from the top),
// and its texture coordinates: s0, t0 the bottom left, s1, t1 the top right.
struct DTexFontGlyph {
  int32_t code;
  int32_t x, y;
  int32_t width, height;
  int32_t advance;
  int32_t bearingX;
  float s0, t0, s1, t1;
};
static_assert(sizeof(DTexFontGlyph) == 44, "seven integers and four floats");

class DTexFont {
 public:
  enum {
    FLAG_DOUBLE = 2,  // every glyph drawn twice, the copy shifted right
    FLAG_WIDE = 4,    // the font has codes above 255
  };
  // Runs of consecutive codes a description may have.
  static constexpr int MAX_RANGES = 5;
  // Code ranges Create takes.
  static constexpr int MAX_CREATE_RANGES = 3;

  // With a path: Load(path).
  explicit DTexFont(const char* path = nullptr);
  ~DTexFont();
  DTexFont(const DTexFont&) = delete;
  DTexFont& operator=(const DTexFont&) = delete;

  // Reads "<path>.dtf" and its picture "<path>.tga" (path without
  // extension). True when the glyph picture was read. A missing description
  // or picture leaves the font without texture (reported); a broken entry
  // ends the reading there, keeping the glyphs before it.
  bool Load(const char* path);
  // The same from a description already read and its pictures (archives,
  // tests, fuzzing); path is only named in messages. The pictures are made
  // into masks in place (non-zero alpha white, the rest black). False, with
  // nothing read, without a picture. outlinePicture may be null.
  bool LoadFrom(const QInfo& description, const char* path, QBitMap* picture, QBitMap* outlinePicture);

  // Makes a font from a system font (a QFont of non-zero height; it need not
  // be created): the characters of up to three code ranges (first..last,
  // first2..last2, first3..last3; ranges 1 to 3) are rasterised at the
  // font's size, shrunk by the divisor (supersampling: a font 4 times the
  // wanted size with divisor 4 gives smooth edges) and packed left to right
  // in rows into a width x height picture. Writes "<name>.dtf" and
  // "<name>.tga" (32-bit TGA, the coverage in every channel). With
  // measureOnly nothing is written and the answer says whether the glyphs
  // fit. Codes 128 and 164 come from the system font "Arial" of that size.
  // False (reported) for bad arguments, a font that cannot be opened, a
  // picture that overflows while measuring, or a file that cannot be
  // written. The font itself keeps the placed glyph rectangles only: load
  // the files to draw with them.
  bool Create(QFont* font, int width, int height, int first, int last, const char* name, int divisor = 1,
              int ranges = 1, int first2 = 0, int last2 = 0, int first3 = 0, int last3 = 0,
              bool measureOnly = false);

  // Drops the glyphs and lets go of the textures (deleting them when this
  // was their last holder).
  void Free();

  void SetScale(float x, float y) {
    scaleX = x;
    scaleY = y;
  }
  float GetScaleX() const { return scaleX; }
  float GetScaleY() const { return scaleY; }
  // x: how far right the top edge of each 8-bit glyph leans (pixels); y is
  // only kept.
  void SetSlant(float x, float y) {
    slant = x;
    slantY = y;
  }
  float GetSlant() const { return slant; }

  // The first glyph's height times the vertical scale (0 without glyphs).
  float GetHeight() const;
  // Sum over the characters whose code lies in minchar..maxchar and has a
  // glyph of advance x scale x + spacing. len -1: the whole text (never
  // past its terminator). 8-bit codes are 0..255.
  float GetWidth(const char* text, int len = -1) const;
  float GetWidth(const uint16_t* text, int len = -1) const;
  float GetWidth(const qstring& text, int len = -1) const;
  float GetCharWidth(int code) const;

  // Draws the text with its bottom left at (x, y) in the current OpenGL
  // coordinates (pixels, y up) and answers the pen's x after the last
  // character, rounded. Without texture nothing is drawn and x comes back.
  // 8-bit text draws every code that has a glyph; 16-bit text skips codes
  // outside minchar..maxchar and reports those inside without a glyph.
  int Paint(const char* text, float x, float y, int len = -1);
  int Paint(const uint16_t* text, float x, float y, int len = -1);
  int Paint(const qstring& text, float x, float y, int len = -1);

  // The glyph of a code, or null.
  const DTexFontGlyph* FindGlyph(int code) const;
  const DTexFontGlyph* FindOutlineGlyph(int code) const;
  // Whether any glyph is an Arabic letter (U+0600 to U+06FF).
  bool HasArabic() const;
  // Sets red, green and blue of every pixel to 255, keeping alpha.
  static void WhitenPixels(QBitMap* bitmap);

  int GetVersion() const { return version; }
  int GetMinChar() const { return minChar; }
  int GetMaxChar() const { return maxChar; }
  int GetOutline() const { return outline; }
  int GetGlyphCount() const { return glyphCount; }
  const DTexFontGlyph* GetGlyph(int index) const;
  int GetRangeCount() const { return rangeCount; }
  // Run i: its first and last code and the glyph index of its first code.
  int GetRangeFirst(int i) const { return i >= 0 && i < rangeCount ? rangeFirst[i] : 0; }
  int GetRangeLast(int i) const { return i >= 0 && i < rangeCount ? rangeLast[i] : 0; }
  int GetRangeBase(int i) const { return i >= 0 && i < rangeCount ? rangeBase[i] : 0; }
  DTexture* GetTexture() const { return texture; }
  DTexture* GetOutlineTexture() const { return outlineTexture; }

  // Set directly: the drawing colour (opaque white draws the picture as it
  // is), extra advance after each glyph, the x shift of the second copy
  // (FLAG_DOUBLE) and the FLAG_ bits.
  QColor color;
  float spacing;
  float doubleOffset;
  int32_t flags;

 private:
  int FindIndex(int code) const;
  template <class T>
  int PaintText(const T* text, float x, float y, int n, bool wide);

  int32_t version;
  int32_t minChar, maxChar;
  int32_t outline;
  std::vector<DTexFontGlyph> glyphs;
  std::vector<DTexFontGlyph> outlineGlyphs;  // empty without outline picture
  int32_t glyphCount;
  int32_t rangeFirst[MAX_RANGES], rangeLast[MAX_RANGES], rangeBase[MAX_RANGES];
  int32_t rangeCount;
  DTexture* texture;
  DTexture* outlineTexture;
  float scaleX, scaleY;
  float slant, slantY;
};

// A page of text: while one is open, DTexFont::Paint leaves blending and
// texturing on after each text (and the blend function its own) instead of
// switching them off, so that lines painted one after another cost the
// driver one state change for the page, not two per line. Nothing but
// texture-font text may be drawn while a page is open; closing the page
// (the destructor) sets the state Paint would have left. Pages nest.
class DTexFontPage {
 public:
  DTexFontPage();
  ~DTexFontPage();
  DTexFontPage(const DTexFontPage&) = delete;
  DTexFontPage& operator=(const DTexFontPage&) = delete;
  // Whether a page is open.
  static bool IsOpen();
};

// Lets the toolkit's QFont of height 0 load and draw texture fonts (its
// texture-font hooks). The graphics global does this when it is made, so
// programs that use the graphics library need not; calling it again does
// nothing.
void marlRegisterTexFonts();
