// QFont: the font of a canvas. Either a system font, found and rasterised
// by the fonts layer, drawn from the font's copy of its glyphs and offered
// as one OpenGL bitmap display list per character, or
// a texture font (DTexFont of the graphics library) that draws itself with
// textured quads. Text widths for layout come from here.
//
// System fonts are built in the OpenGL context of one OS window, set with
// QFont::SetWindow (the application frame sets its shell); every context
// that shares display lists with it can draw them. 8-bit text is
// Windows-1252: character 0xB5 draws the micro sign.
//
// Main thread only.
#pragma once

#include <tessel/qobject.h>

#include <cstdint>
#include <memory>

class DTexFont;
class QColor;
class QGLContext;
class QXWindow;
class qstring;
namespace platform {
struct Font;
}

// The text metrics of a system font, in pixels (zero until it is created).
struct QTextMetrics {
  int32_t height = 0;  // ascent + descent: the line height
  int32_t ascent = 0;  // rows above the baseline
  int32_t descent = 0;
  int32_t internalLeading = 0;
  int32_t externalLeading = 0;
  int32_t aveCharWidth = 0;
  int32_t maxCharWidth = 0;
  int32_t weight = 0;  // 400 normal, 700 bold
  int32_t fixedPitch = 0;
};

// What the graphics library registers so that a font of height 0 can be a
// texture font. Coordinates of the painters are OpenGL's: x of the first
// character's left edge and y of the text's bottom, in pixels.
struct QTexFontHooks {
  DTexFont* (*load)(const char* name);  // null when it did not load (reported)
  void (*destroy)(DTexFont* tf);
  int (*flags)(const DTexFont* tf);
  float (*height)(const DTexFont* tf);  // height of " "
  float (*width8)(const DTexFont* tf, const char* text, int len);
  float (*width16)(const DTexFont* tf, const uint16_t* text, int len);
  void (*setScale)(DTexFont* tf, float x, float y);
  float (*scaleX)(const DTexFont* tf);
  float (*scaleY)(const DTexFont* tf);
  void (*paint8)(DTexFont* tf, const QColor& colour, const char* text, int x, int y, int len);
  void (*paint16)(DTexFont* tf, const QColor& colour, const uint16_t* text, int x, int y, int len);
};

class QFont : public QObject {
 public:
  // Which display lists a system font builds (see Create).
  enum Type { TYPE_DEFAULT = 0, TYPE_ARABIC = 1, TYPE_COMPLETE = 2, TYPE_CURRENCY = 3 };
  // Bit of the flag word copied from the texture font's flag 4 (it has
  // characters above 255).
  enum { FLAG_WIDE_TEXFONT = 2 };
  // Display lists of each type, and where the ranges beyond the first 256
  // codes start (list base + offset + code - first code of the range).
  static constexpr int LISTS_DEFAULT = 256;
  static constexpr int LISTS_ARABIC = 1935;  // 0xFE70..0xFEFE end at base + 1934
  static constexpr int LISTS_COMPLETE = 65535;
  static constexpr int LISTS_CURRENCY = 2;

  // A system font: family (Windows-1252), height in pixels (the cell,
  // ascent + descent; a negative height asks for the em size), the
  // fixed-width flag (only stored), the weight index (0 default, 1 medium
  // 500, 2 bold 700, 3 and 4 normal 400) and creation flags (stored).
  QFont(const char* family, int height, bool fixedWidth = false, int weightIndex = 0, int flags = 0);
  // A texture font named by its description file (without ".dtf").
  explicit QFont(const char* texFontName);
  // Releases the fonts layer's font, the texture font and, when the
  // context they were built in is current, the display lists.
  ~QFont() override;
  const char* ClassName() const override { return "QFont"; }
  void DbgPrint() const override;

  // Builds the font: a texture font loads (false when it cannot); a system
  // font rasterises its glyphs for the window set with SetWindow (false
  // only without such a window; a family that cannot be opened is
  // reported and the default font stands in).
  bool Create();
  bool IsCreated() const { return created; }

  int GetHeight() const;
  float GetHeightF() const;
  // Rows from the top of the text to its baseline.
  int GetAscent() const;
  int GetDescent() const;
  // The first of the font's display lists (0 before it is created, or
  // when they cannot be reserved, which is reported). They are reserved
  // and compiled on the first call, in the context the font was built in:
  // a font only drawn through the canvas never pays for them.
  unsigned int GetListBase();

  void SetType(int t) { type = t; }
  int GetType() const { return type; }
  void SetArabic(bool on) { type = on ? TYPE_ARABIC : TYPE_DEFAULT; }
  void SetComplete(bool on) { type = on ? TYPE_COMPLETE : TYPE_DEFAULT; }
  void SetCurrencyList(bool on) { type = on ? TYPE_CURRENCY : TYPE_DEFAULT; }

  void SetResX(int r);
  void SetResY(int r);
  int GetResX() const { return resX; }
  int GetResY() const { return resY; }

  // Only texture fonts scale; a system font warns (and answers 1.0).
  void SetScale(float x, float y);
  float GetScaleX() const;
  float GetScaleY() const;

  // Width of one character in pixels: the pen's advance A + B + C (the ABC
  // widths of the fonts layer), so measured text ends where drawn text
  // ends. Codes below 256 are Windows-1252.
  float GetCharWidth(int code);
  // Width of a text: the sum of its characters' widths (all for len -1,
  // else the first len, never past the terminator), plus the magnitude of
  // the last one's width when that is negative. 0 for an empty text.
  float GetWidth(const char* text, int len = -1);
  float GetWidth(const uint16_t* text, int len = -1);
  float GetWidth(const qstring& text, int len = -1);

  const char* GetFamily() const { return family; }
  int GetSize() const { return height; }
  bool IsFixedWidth() const { return fixedWidth; }
  void SetFixedWidth(bool on) { fixedWidth = on; }
  int GetWeightIndex() const { return weightIndex; }
  // The weight asked of the system: 0 (default), 400, 500 or 700.
  int GetWeight() const;
  int GetFlags() const { return flags; }
  int GetCreateFlags() const { return createFlags; }
  const QTextMetrics& GetTextMetrics() const { return metrics; }
  bool IsTexFont() const { return height == 0; }
  DTexFont* GetTexFont() const { return texFont; }
  platform::Font* GetSystemFont() const { return osFont; }

  // Draws the characters of a system font at the current raster position,
  // as calling the display lists list base + code would (the canvas's
  // text). The glyphs of the font's own lists are drawn from
  // the font's copy of their bitmaps, which OpenGL draws several times
  // faster than it plays bitmap lists back; a code past the font's lists
  // calls that list.
  void DrawLists(const uint8_t* text, int len);
  void DrawLists(const uint16_t* text, int len);
  // Draws through the texture font (the canvas's text with such a font).
  void PaintTexFont(const QColor& colour, const char* text, int x, int y, int len);
  void PaintTexFont(const QColor& colour, const uint16_t* text, int x, int y, int len);

  // The OS window whose context receives the display lists of system fonts
  // (the shell's, set by the application frame); null at start.
  static void SetWindow(QXWindow* window);
  static QXWindow* GetWindow();
  // The graphics library registers its texture fonts here (null removes).
  static void SetTexFontHooks(const QTexFontHooks* hooks);
  static const QTexFontHooks* GetTexFontHooks();

  // The bitmaps of the lists (see DrawLists); the font's own.
  struct Glyphs;

 private:
  bool CreateSystemFont();
  template <class T>
  void DrawCodes(const T* text, int len);

  int32_t flags;
  DTexFont* texFont;       // owned, or null
  platform::Font* osFont;  // owned, or null
  QTextMetrics metrics;
  char* family;    // qstrdup copy
  int32_t height;  // 0: texture font
  bool fixedWidth;
  int32_t weightIndex;
  int32_t createFlags;
  int32_t resX, resY;
  unsigned int listBase;
  int32_t listCount;  // lists reserved (0: none)
  int32_t type;
  QGLContext* listContext;  // context the lists were built in
  bool created;
  bool listsTried;  // GetListBase reserved and compiled the lists (or failed to)
  std::unique_ptr<Glyphs> glyphs;
};

// Each character as four lower-case hexadecimal digits ("%04x"); a text of
// dstSize / 4 characters or more is cut to dstSize / 4 - 1 of them (with a
// warning). The result is terminated.
void QFontASCII2QC(const char* text, char* dst, int dstSize);
// Groups of four hexadecimal digits to 16-bit values, at most dstSize / 2
// - 1 of them, then a terminating 0. dstSize is in bytes.
void QFontQC2Unicode(const char* text, uint16_t* dst, int dstSize);
// A new 16-bit text with one code per byte; free it with qfree.
uint16_t* QFontWiden(const char* text);
// Copies a terminated 16-bit text; returns the position after the
// terminator in src.
const uint16_t* QFontWideCopy(const uint16_t* src, uint16_t* dst);
