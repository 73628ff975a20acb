// QCanvas: the 2-D drawing surface of a drawable (an OS window, a soft
// window or a bitmap). Coordinates are pixels with the origin at the
// drawable's top-left corner and y growing downward; the canvas converts to
// OpenGL's bottom-up rows itself. A position (x, y) is first moved by the
// origin offset (a soft window's place in its OS window); the clip
// rectangle is in those moved coordinates.
//
// It keeps a current colour, a font (not owned), a clip rectangle, a blend
// mode and the choice of front or back buffer, and draws rectangles, lines,
// points, triangles, quadrilaterals, text, bevels and bitmap blits (direct,
// queued or into a target bitmap), and reads pixels back.
//
// Main thread only.
#pragma once

#include <tessel/qcolor.h>
#include <tessel/qobject.h>
#include <tessel/qrect.h>

#include <cstdint>

class QBitMap;
class QBlitQueue;
class QDrawable;
class QFont;
class QGC;
class QGLContext;
class qstring;

class QCanvas : public QObject {
 public:
  enum Flags {
    CLIP = 4,       // cut drawing to the clip rectangle
    BLITQUEUE = 8,  // queue blits until FlushBlits
    USEX = 0x10,    // draw through the X-style graphics context (draws nothing here)
    USEBM = 0x20,   // blits go into the target bitmap
    IS3D = 0x40,    // the three-dimensional projection is active
    YUP = 0x80,     // y grows upward
  };
  enum BlendMode {
    BLEND_OFF = 0,
    BLEND_ALPHA = 1,
    BLEND_CONSTANT = 2,
    BLEND_PREMULTIPLIED = 3,
    BLEND_SATURATE = 4
  };
  // Palette of SetColor(index).
  enum Palette { PX_WHITE = 0, PX_BLACK = 1, PX_LTGRAY = 2, PX_FACE = 3, PX_GRAY = 4, PX_RED = 5 };
  // TextML flags.
  enum { TEXT_CENTERX = 1, TEXT_CENTERY = 2 };
  // Limits of TextML: shorter texts, at most this many lines.
  static constexpr int TEXTML_MAX_CHARS = 1024;
  static constexpr int TEXTML_MAX_LINES = 29;
  // Distance of the eye in Set3D: at depth 0 one unit is one pixel.
  static constexpr float PERSPECTIVE_DISTANCE = 1000.0f;

  // A canvas on a drawable; its OpenGL context is set with SetGLContext.
  explicit QCanvas(QDrawable* drawable = nullptr);
  // Same drawable, context, font, colour, text style and buffer mode as the
  // other canvas, with no flags, offset or clip; selects the buffer mode's
  // draw buffer.
  explicit QCanvas(const QCanvas* other);
  ~QCanvas() override;
  const char* ClassName() const override { return "QCanvas"; }

  // The drawable's size (0 without one).
  virtual int GetWidth() const;
  virtual int GetHeight() const;
  virtual void Line(int x1, int y1, int x2, int y2);
  // One point of size pixels.
  virtual void Plot(int x, int y, int size = 1);
  // 8-bit (Windows-1252) text with its top-left corner at (x, y); len -1
  // draws the whole text.
  virtual void Text(const char* text, int x, int y, int len = -1);

  QDrawable* GetDrawable() const { return drawable; }
  QFont* SetFont(QFont* font);
  QFont* GetFont() const { return font; }
  void SetFlags(int f) { flags |= f; }
  void ClearFlags(int f) { flags &= ~f; }
  bool TestFlags(int f) const { return (flags & f) != 0; }
  int GetFlags() const { return flags; }
  void SetOffset(int x, int y) {
    offsetX = x;
    offsetY = y;
  }
  int GetOffsetX() const { return offsetX; }
  int GetOffsetY() const { return offsetY; }
  void SetClipRect(int x, int y, int w, int h);
  void SetClipRect(const QRect& r) { SetClipRect(r.x, r.y, r.wid, r.hgt); }
  void GetClipRect(QRect* r) const { *r = clip; }
  void SetGLContext(QGLContext* ctx) { glContext = ctx; }
  QGLContext* GetGLContext() const { return glContext; }
  void SetTextStyle(int style) { textStyle = style; }
  int GetTextStyle() const { return textStyle; }
  // colour null keeps the blend colour.
  void SetBlendMode(int mode, const QColor* colour = nullptr);
  int GetBlendMode() const { return blendMode; }
  void SetBlendColor(const QColor& colour);
  const QColor& GetBlendColor() const { return blendColor; }
  void SetBlending(bool on) { SetBlendMode(on ? BLEND_ALPHA : BLEND_OFF); }
  void UseX();
  void UseGL() { flags &= ~(USEX | USEBM); }
  // Blits go into bm (not owned) instead of OpenGL.
  void DrawIntoBitmap(QBitMap* bm);
  QBitMap* GetTargetBitmap() const { return target; }
  QGC* GetGC() const { return gc; }
  QBlitQueue* GetBlitQueue() const { return blitQueue; }
  bool IsX() const { return (flags & USEX) != 0; }
  bool IsGL() const { return (flags & (USEX | USEBM)) == 0; }
  bool IsBitMap() const { return (flags & USEBM) != 0; }
  bool Is2D() const { return (flags & IS3D) == 0; }
  bool Is3D() const { return (flags & IS3D) != 0; }
  bool IsYUp() const { return (flags & YUP) != 0; }
  int GetMode() const { return mode; }

  // Makes the OpenGL context current (unless drawing through the X-style
  // context).
  void Select();
  // 0 front buffer, 1 back buffer.
  void SetMode(int mode);
  void Set2D();
  void Set3D();
  void Map2DTo3D(int* x, int* y) const;
  void Map3DTo2D(int* x, int* y) const;

  void SetColor(int r, int g, int b, int a = 255);
  void SetColor(const QColor& c);
  void SetColor(int paletteIndex);
  const QColor& GetColor() const;

  void Clear();
  void ClearRect(int x, int y, int w, int h);
  void ClearRect(const QRect& r) { ClearRect(r.x, r.y, r.wid, r.hgt); }
  void SetLineStipple(unsigned short pattern, int factor);
  void LineStippleOff();
  void Fill();
  void Shade();

  // c1 and c2 (or null for the current colour) colour the two ends.
  void Line(int x1, int y1, int x2, int y2, const QColor* c1, const QColor* c2);
  // A null corner colour is opaque black.
  void Triangle(int x1, int y1, int x2, int y2, int x3, int y3, const QColor* c1, const QColor* c2,
                const QColor* c3);
  // Four corners, turned to integers (a value outside the 32-bit range
  // becomes the lowest integer).
  void Quad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);
  // Colours of the top-left, top-right, bottom-right and bottom-left corners.
  void RectfillGradient(int x, int y, int w, int h, const QColor& tl, const QColor& tr, const QColor& br,
                        const QColor& bl);
  void RectfillGradient(const QRect& r, const QColor& tl, const QColor& tr, const QColor& br,
                        const QColor& bl) {
    RectfillGradient(r.x, r.y, r.wid, r.hgt, tl, tr, br, bl);
  }
  // Exactly the pixels x..x + w - 1, y..y + h - 1.
  void Rectfill(int x, int y, int w, int h);
  void Rectfill(const QRect& r) { Rectfill(r.x, r.y, r.wid, r.hgt); }
  void Rectangle(int x, int y, int w, int h);
  void Rectangle(const QRect& r) { Rectangle(r.x, r.y, r.wid, r.hgt); }
  void RectangleLines(int x, int y, int w, int h);
  void DottedRect(int x, int y, int w, int h);
  void Separator(int x, int y, int w);
  // The raised and the pressed bevel of the toolkit's look.
  void Outline(int x, int y, int w, int h);
  void Outline(const QRect& r) { Outline(r.x, r.y, r.wid, r.hgt); }
  void OutlinePressed(int x, int y, int w, int h);
  void OutlinePressed(const QRect& r) { OutlinePressed(r.x, r.y, r.wid, r.hgt); }

  void Text(const uint16_t* text, int x, int y, int len = -1);
  void Text(const qstring& text, int x, int y, int len = -1);
  // Text split at newlines (at most 29 lines, shorter than 1,024
  // characters) in a rectangle; TEXT_CENTERX centres each line,
  // TEXT_CENTERY the block.
  void TextML(const char* text, const QRect& r, int flags = 0);

  // Pixels of bm: (sx, sy) counts from the bitmap's top, (dx, dy) is the
  // destination. -1 for w or h means the bitmap's, -1 for sx or sy 0. The
  // block is cut to the bitmap, to the clip rectangle (with CLIP) and, into
  // a target bitmap, to that bitmap.
  void Blit(QBitMap* bm, int sx = -1, int sy = -1, int w = -1, int h = -1, int dx = 0, int dy = 0,
            bool blend = false);
  void DrawPixels(QBitMap* bm, int sx, int sy, int w, int h, int dx, int dy, bool blend = false);
  // Draws the queued blits and empties the queue.
  void FlushBlits();
  // Reads the canvas rectangle into a 32-bit bitmap at (bx, by) (from the
  // bitmap's top); the part that falls outside the bitmap is not read.
  void ReadPixels(QBitMap* bm, int x, int y, int w, int h, int bx = 0, int by = 0);
  void CopyArea(int x, int y, int w, int h, int dx, int dy);
  // Sets the alpha of the rectangle's pixels in a 32-bit bitmap of the
  // drawable's size (cut to the bitmap).
  void SetAlphaRect(int alpha, int x, int y, int w, int h, QBitMap* bm);

  // Draws the entries of a queue in one pass (the queue's Flush).
  void DrawBlitQueue(QBlitQueue* queue);

 private:
  void ApplyColor();
  void ApplyBlendMode();
  // Cuts (x, y, w, h) to the clip rectangle when clipping; false when
  // nothing is left.
  bool ClipRect(int& x, int& y, int& w, int& h) const;
  void GLPixels(QBitMap* bm, int sx, int srow, int w, int h, int dx, int drow);

  QDrawable* drawable;
  int32_t mode;
  int32_t flags;
  QFont* font;
  int32_t offsetX, offsetY;
  QRect clip;
  QGLContext* glContext;
  QGC* gc;
  QBitMap* target;
  QBlitQueue* blitQueue;
  QColor* color;
  QColor blendColor;
  int32_t blendMode;
  int32_t textStyle;
};
