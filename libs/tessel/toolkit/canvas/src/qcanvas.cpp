/*
 * Draws shapes, text and bitmaps for a drawable through OpenGL, with some calls passed to gc in X
 * mode. Callers count y from the top; the drawing methods add the canvas offset and turn y over
 * with GetHeight(), since GL counts from the bottom. Colour, blend mode and clip rectangle are
 * only stored when set, and reach GL when something is drawn. Bitmaps pass through DrawPixels,
 * which clips them and then copies them into a target bitmap, queues them or draws them at once;
 * queued ones appear when the queue is full or FlushBlits runs.
 */
#include <tessel/qbitmap.h>
#include <tessel/qblitqueue.h>
#include <tessel/qcanvas.h>
#include <tessel/qdebug.h>
#include <tessel/qdrawable.h>
#include <tessel/qfont.h>
#include <tessel/qgc.h>
#include <tessel/qglcontext.h>
#include <tessel/qopengl.h>
#include <tessel/qstring.h>

#include <cstdint>
#include <cstring>

#include "blockclip.h"

namespace {
void DeleteCanvas(QCanvas* c) {
  delete c;
}

// A float corner to an integer: values outside the 32-bit range (and NaN)
// become the lowest integer, as the processor's conversion gives them.
int ToInt(float v) {
  // Written as a negated range test because NaN fails both comparisons and so lands here too;
  // int() on such values is undefined in C++. The upper bound is exclusive since 2147483648 itself
  // does not fit in an int.
  if (!(v >= -2147483648.0f && v < 2147483648.0f)) return INT32_MIN;
  return int(v);
}

// Moves the raster position to window position (x, y), also outside the
// window: from the origin (always valid under the 2-D projection) by a
// bitmap of no pixels.
void RasterTo(int x, int y) {
  if (x >= 0 && y >= 0) {
    glRasterPos2i(x, y);
  } else {
    // A raster position outside the view volume becomes invalid and GL ignores the drawing that
    // follows it, but the move made by glBitmap is not tested. For (-5, 20) the position starts at
    // (0, 0) and is then shifted by -5 and 20.
    glRasterPos2i(0, 0);
    glBitmap(0, 0, 0.0f, 0.0f, float(x), float(y), nullptr);
  }
}

void SetGLColor(const QColor& c) {
  glColor4ub(GLubyte(c.GetR()), GLubyte(c.GetG()), GLubyte(c.GetB()), GLubyte(c.GetA()));
}
}  // namespace

QCanvas::QCanvas(QDrawable* drawable_)
    : drawable(drawable_),
      mode(1),
      flags(0),
      font(nullptr),
      offsetX(0),
      offsetY(0),
      clip(),
      glContext(nullptr),
      gc(nullptr),
      target(nullptr),
      blitQueue(nullptr),
      color(new QColor(255, 255, 255, 255)),
      blendColor(0, 0, 0, 255),
      blendMode(BLEND_OFF),
      textStyle(0) {
  // Drawables delete their canvas through this; any canvas that exists has
  // passed here.
  QDrawable::SetCanvasDeleter(DeleteCanvas);
  color->SetName("cv.Color");
}

// Shares the other canvas's drawable, context and font, and copies its colour, text style and
// mode. Offset, clip, blending, flags, gc and blit queue start at their defaults. A null argument
// gives a canvas without a drawable, whose size is 0 by 0.
QCanvas::QCanvas(const QCanvas* other) : QCanvas(other ? other->drawable : nullptr) {
  if (!other) return;
  glContext = other->glContext;
  font = other->font;
  color->Set(*other->color);
  textStyle = other->textStyle;
  mode = other->mode;
  if (glContext) glContext->SetDrawBuffer(mode == 0 ? GL_FRONT : GL_BACK);
}

// Deletes only what the canvas allocates itself. The font, context, drawable and target bitmap are
// borrowed pointers and have to stay valid while the canvas uses them.
QCanvas::~QCanvas() {
  delete blitQueue;
  delete color;
  delete gc;
}

int QCanvas::GetWidth() const {
  return drawable ? drawable->GetWidth() : 0;
}
int QCanvas::GetHeight() const {
  return drawable ? drawable->GetHeight() : 0;
}

QFont* QCanvas::SetFont(QFont* f) {
  font = f;
  if (gc) gc->SetFont(f);
  return f;
}

// ClipRect compares this rectangle with positions that already include the offset, so a later
// change of offset does not move it. It has no effect until the CLIP flag is set.
void QCanvas::SetClipRect(int x, int y, int w, int h) {
  clip = QRect(x, y, w, h);
}

// A null colour keeps the blend colour set earlier. GL itself is not touched until ApplyBlendMode
// runs for the next drawing.
void QCanvas::SetBlendMode(int m, const QColor* colour) {
  blendMode = m;
  if (colour) blendColor.Set(*colour);
}

void QCanvas::SetBlendColor(const QColor& colour) {
  blendColor.Set(colour);
}

void QCanvas::UseX() {
  if (!gc) {
    gc = new QGC;
    gc->SetFont(font);
  }
  // Keeps only USEBM from the old flags: clipping, blit queueing and the 3D flag are dropped and
  // must be set again after this call. DrawIntoBitmap does the same but keeps USEX.
  flags = USEX | (flags & USEBM);
}

void QCanvas::DrawIntoBitmap(QBitMap* bm) {
  target = bm;
  flags = USEBM | (flags & USEX);
}

void QCanvas::Select() {
  if (IsX() || !glContext) return;
  glContext->Select();
}

void QCanvas::SetMode(int m) {
  mode = m;
  Select();
  if (glContext) glContext->SetDrawBuffer(m == 0 ? GL_FRONT : GL_BACK);
}

void QCanvas::Set2D() {
  flags &= ~IS3D;
  Select();
  if (glContext) glContext->Set2D();
}

void QCanvas::Set3D() {
  flags |= IS3D;
  Select();
  if (glContext) glContext->SetPerspective(PERSPECTIVE_DISTANCE);
}

// Moves the origin from the top left corner to the centre and turns y upward. On a 640 by 480
// canvas (0, 0) becomes (-320, 240) and (320, 240) becomes (0, 0); Map3DTo2D is the exact inverse,
// also for odd sizes, because both use the same halved integers.
void QCanvas::Map2DTo3D(int* x, int* y) const {
  *x = *x - GetWidth() / 2;
  *y = GetHeight() / 2 - *y;
}

void QCanvas::Map3DTo2D(int* x, int* y) const {
  *x = *x + GetWidth() / 2;
  *y = GetHeight() / 2 - *y;
}

void QCanvas::SetColor(int r, int g, int b, int a) {
  color->SetRGBA(r, g, b, a);
}
void QCanvas::SetColor(const QColor& c) {
  color->Set(c);
}
const QColor& QCanvas::GetColor() const {
  return *color;
}

void QCanvas::SetColor(int index) {
  if (IsX()) {
    // Relies on UseX(), which creates gc together with the USEX flag. The index goes to gc alone,
    // so the canvas's own colour stays as it was.
    gc->SetColor(index);
    return;
  }
  switch (index) {
    case PX_WHITE:
      SetColor(255, 255, 255);
      break;
    case PX_BLACK:
      SetColor(0, 0, 0);
      break;
    case PX_LTGRAY:
      SetColor(224, 224, 224);
      break;
    case PX_FACE:
      SetColor(212, 208, 200);
      break;
    case PX_GRAY:
      SetColor(128, 128, 128);
      break;
    case PX_RED:
      SetColor(255, 0, 0);
      break;
    default:
      qwarn("QCanvas::SetColor(%d) unknown PX_xxx", index);
      SetColor(0, 255, 0);
      break;
  }
}

void QCanvas::ApplyColor() {
  SetGLColor(*color);
}

void QCanvas::ApplyBlendMode() {
  switch (blendMode) {
    case BLEND_ALPHA:
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case BLEND_CONSTANT:
      glEnable(GL_BLEND);
      // The entry point can be null; blending then works with whatever constant colour GL
      // currently holds.
      if (qglBlendColor)
        qglBlendColor(blendColor.GetR() / 255.0f, blendColor.GetG() / 255.0f, blendColor.GetB() / 255.0f,
                      blendColor.GetA() / 255.0f);
      glBlendFunc(GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR);
      break;
    case BLEND_PREMULTIPLIED:
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case BLEND_SATURATE:
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA_SATURATE, GL_ONE);
      break;
    // BLEND_OFF and unknown modes end up here. Blending has to be disabled explicitly, since GL
    // keeps the state of the previous drawing.
    default:
      glDisable(GL_BLEND);
      break;
  }
}

// Cuts the rectangle in place and tells whether anything is left. With clip (10, 10, 100, 50), the
// rectangle (0, 20, 50, 100) has its far corner at (50, 120), cut to (50, 60), and becomes (10,
// 20, 40, 40). On false the arguments may already have been changed, with a width or height of
// zero or less. Without the CLIP flag only emptiness is tested.
bool QCanvas::ClipRect(int& x, int& y, int& w, int& h) const {
  if (flags & CLIP) {
    int x2 = x + w, y2 = y + h;
    if (x < clip.x) x = clip.x;
    if (y < clip.y) y = clip.y;
    if (x2 > clip.x + clip.wid) x2 = clip.x + clip.wid;
    if (y2 > clip.y + clip.hgt) y2 = clip.y + clip.hgt;
    w = x2 - x;
    h = y2 - y;
  }
  return w > 0 && h > 0;
}

void QCanvas::Clear() {
  Select();
  if (glContext)
    glContext->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  else
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void QCanvas::ClearRect(int x, int y, int w, int h) {
  // glScissor rejects negative sizes and would leave the previous box in force, so the clear would
  // hit the wrong area.
  if (w <= 0 || h <= 0) return;
  Select();
  // The scissor box is given by its lower left corner: with a height of 480, y = 10 and h = 20 it
  // starts at 450. The clip rectangle is not consulted.
  glScissor(x + offsetX, GetHeight() - (y + offsetY) - h, w, h);
  glEnable(GL_SCISSOR_TEST);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
}

// The stipple is GL state and applies to all later lines in this context until LineStippleOff is
// called.
void QCanvas::SetLineStipple(unsigned short pattern, int factor) {
  Select();
  glLineStipple(factor, pattern);
  glEnable(GL_LINE_STIPPLE);
}

void QCanvas::LineStippleOff() {
  Select();
  glDisable(GL_LINE_STIPPLE);
}

void QCanvas::Fill() {
  qmsg("QCanvas::Fill nyi\n");
}
void QCanvas::Shade() {
  qwarn("QCanvas::Shade obsolete call");
}

// Lines and points go through pixel centres, so that they cover exactly
// the pixels of their integer positions.
void QCanvas::Line(int x1, int y1, int x2, int y2) {
  Line(x1, y1, x2, y2, nullptr, nullptr);
}

void QCanvas::Line(int x1, int y1, int x2, int y2, const QColor* c1, const QColor* c2) {
  if (IsX()) {
    qerr("Canvas:Line not supported for X");
    return;
  }
  Select();
  ApplyColor();
  ApplyBlendMode();
  int h = GetHeight();
  glBegin(GL_LINES);
  SetGLColor(c1 ? *c1 : *color);
  // With a height of 480, y = 0 gives 479.5, the centre of the top pixel row.
  glVertex2f(float(x1 + offsetX) + 0.5f, float(h - (y1 + offsetY) - 1) + 0.5f);
  SetGLColor(c2 ? *c2 : *color);
  glVertex2f(float(x2 + offsetX) + 0.5f, float(h - (y2 + offsetY) - 1) + 0.5f);
  glEnd();
}

void QCanvas::Plot(int x, int y, int size) {
  Select();
  ApplyColor();
  ApplyBlendMode();
  glPointSize(float(size));
  glBegin(GL_POINTS);
  glVertex2f(float(x + offsetX) + 0.5f, float(GetHeight() - (y + offsetY) - 1) + 0.5f);
  glEnd();
}

// A missing corner colour means black here, unlike in Line, where it means the canvas colour. In X
// mode the three colours are ignored and gc draws with its own.
void QCanvas::Triangle(int x1, int y1, int x2, int y2, int x3, int y3, const QColor* c1, const QColor* c2,
                       const QColor* c3) {
  if (IsX()) {
    gc->Triangle(x1, y1, x2, y2, x3, y3);
    return;
  }
  Select();
  ApplyColor();
  ApplyBlendMode();
  const QColor black(0, 0, 0, 255);
  int h = GetHeight();
  glBegin(GL_TRIANGLES);
  SetGLColor(c1 ? *c1 : black);
  glVertex2i(x1 + offsetX, h - (y1 + offsetY));
  SetGLColor(c2 ? *c2 : black);
  glVertex2i(x2 + offsetX, h - (y2 + offsetY));
  SetGLColor(c3 ? *c3 : black);
  glVertex2i(x3 + offsetX, h - (y3 + offsetY));
  glEnd();
}

// Corners are cut toward zero, so 10.7 becomes 10 and -0.5 becomes 0. The clip rectangle is not
// applied.
void QCanvas::Quad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
  Select();
  ApplyColor();
  ApplyBlendMode();
  int h = GetHeight();
  int xs[4] = {ToInt(x1), ToInt(x2), ToInt(x3), ToInt(x4)};
  int ys[4] = {ToInt(y1), ToInt(y2), ToInt(y3), ToInt(y4)};
  // Turning y over reverses the winding; the corner order undoes that.
  static const int kDown[4] = {0, 3, 2, 1}, kUp[4] = {0, 1, 2, 3};
  const int* order = IsYUp() ? kUp : kDown;
  glBegin(GL_QUADS);
  for (int i = 0; i < 4; i++) {
    int k = order[i];
    glVertex2i(xs[k] + offsetX, h - (ys[k] + offsetY));
  }
  glEnd();
}

void QCanvas::RectfillGradient(int x, int y, int w, int h, const QColor& tl, const QColor& tr,
                               const QColor& br, const QColor& bl) {
  // Switches the canvas to 2D and leaves it there, so 3D drawing after a fill has to call Set3D
  // again. This holds for Rectfill and the frames built from it too.
  Set2D();
  x += offsetX;
  y += offsetY;
  if (!ClipRect(x, y, w, h)) return;
  int H = GetHeight();
  // Cuts the part below the canvas: with H = 480, y = 470 and h = 20 becomes 10. A rectangle
  // starting below the canvas gets a negative height, which the next test catches.
  if (!IsYUp() && y + h > H) h = H - y;
  if (w <= 0 || h <= 0) return;
  ApplyColor();
  ApplyBlendMode();
  // Corners on pixel edges: the quad covers exactly the pixels inside.
  glBegin(GL_QUADS);
  // Top left, bottom left, bottom right, top right is counter-clockwise once y points up, which GL
  // treats as a front face by default.
  SetGLColor(tl);
  glVertex2i(x, H - y);
  SetGLColor(bl);
  glVertex2i(x, H - y - h);
  SetGLColor(br);
  glVertex2i(x + w, H - y - h);
  SetGLColor(tr);
  glVertex2i(x + w, H - y);
  glEnd();
}

void QCanvas::Rectfill(int x, int y, int w, int h) {
  RectfillGradient(x, y, w, h, *color, *color, *color, *color);
}

void QCanvas::Rectangle(int x, int y, int w, int h) {
  Rectfill(x, y, 1, h);
  Rectfill(x, y, w, 1);
  // The two columns already cover the bottom corners, so this strip leaves them out: for w = 10 it
  // spans x + 1 to x + 8. At w = 2 or less it is empty and RectfillGradient drops it.
  Rectfill(x + 1, y + h - 1, w - 2, 1);
  Rectfill(x + w - 1, y, 1, h);
}

void QCanvas::RectangleLines(int x, int y, int w, int h) {
  // A line leaves out its last pixel. Every line runs rightward or downward
  // to one past the frame: rasterisers agree on that, whichever way they
  // treat a line's ends.
  Line(x, y, x + w, y);
  Line(x + w - 1, y, x + w - 1, y + h);
  Line(x, y + h - 1, x + w, y + h - 1);
  Line(x, y, x, y + h);
}

// Leaves the canvas colour at this grey afterwards; Separator, Outline and OutlinePressed also
// replace the current colour without restoring it.
void QCanvas::DottedRect(int x, int y, int w, int h) {
  SetColor(128, 128, 128);
  SetLineStipple(0xAAAA, 1);
  RectangleLines(x, y, w, h);
  LineStippleOff();
}

void QCanvas::Separator(int x, int y, int w) {
  SetColor(255, 255, 255);
  Rectfill(x, y, w, 2);
  SetColor(0, 0, 0);
  Rectfill(x, y + 2, w, 2);
}

// Builds the frame from outside inward: a dark ring without its corner pixels, a lighter ring one
// pixel in, then a two-pixel highlight along the top and left. For a 20 by 20 frame the top
// highlight covers x + 2 to x + 17 on rows y + 2 and y + 3, and the left one continues down to row
// y + 16.
void QCanvas::Outline(int x, int y, int w, int h) {
  if (IsX()) qwarn("QCanvas:Outline not support for ISX");
  SetColor(70, 70, 70);
  Rectfill(x + 1, y, w - 2, 1);
  Rectfill(x, y + 1, 1, h - 2);
  Rectfill(x + w - 1, y + 1, 1, h - 2);
  Rectfill(x + 1, y + h - 1, w - 2, 1);
  SetColor(164, 164, 164);
  Rectangle(x + 1, y + 1, w - 2, h - 2);
  SetColor(252, 252, 252);
  Rectfill(x + 2, y + 2, w - 4, 2);
  Rectfill(x + 2, y + 3, 2, h - 6);
}

void QCanvas::OutlinePressed(int x, int y, int w, int h) {
  SetColor(70, 70, 70);
  Rectfill(x, y, w - 1, 1);
  Rectfill(x, y + 1, 1, h - 2);
  Rectfill(x + w - 1, y + 1, 1, h - 2);
  Rectfill(x, y + h - 1, w - 1, 1);
  SetColor(164, 164, 164);
  Rectangle(x + 1, y + 1, w - 2, h - 2);
  SetColor(124, 124, 124);
  Rectfill(x + 2, y + 2, w - 4, 2);
  Rectfill(x + 2, y + 3, 2, h - 6);
}

void QCanvas::Text(const char* text, int x, int y, int len) {
  if (!font) {
    qerr("QCanvas:Text(); no font selected");
    return;
  }
  if (IsX()) {
    if (textStyle) qwarn("QCanvas:Text() doesn't support textstyles in X GC's");
    gc->Text(text, x, y, len);
    return;
  }
  // Any style suppresses the text altogether; it is not drawn plain instead.
  if (textStyle) {
    qerr("QCanvas:Text(); can't handle styles nyi/win32");
    return;
  }
  if (!text) return;
  // Never past the terminator, whatever length is given.
  size_t n = len < 0 ? std::strlen(text) : strnlen(text, size_t(len));
  if (n == 0) return;
  Select();
  ApplyColor();
  ApplyBlendMode();
  // y is the top of the text, while fonts draw from the baseline. With a height of 480, y = 10 and
  // an ascent of 12, the baseline lies at 458.
  int gx = x + offsetX, gy = GetHeight() - (y + offsetY + font->GetAscent());
  if (font->IsTexFont()) {
    font->PaintTexFont(*color, text, gx, gy, int(n));
    return;
  }
  // GL latches the current colour when the raster position is set, so ApplyColor has to come
  // before this.
  RasterTo(gx, gy);
  // Read as unsigned so that characters above 127 select codes 128 to 255 and not negative ones.
  font->DrawLists(reinterpret_cast<const uint8_t*>(text), int(n));
}

void QCanvas::Text(const uint16_t* text, int x, int y, int len) {
  if (!font || !text) return;
  if (textStyle) {
    qerr("QCanvas:Text(); can't handle styles nyi/win32");
    return;
  }
  int n = 0;
  while (text[n] && (len < 0 || n < len)) n++;
  if (n == 0) return;
  Select();
  ApplyColor();
  ApplyBlendMode();
  int gx = x + offsetX, gy = GetHeight() - (y + offsetY + font->GetAscent());
  if (font->IsTexFont()) {
    font->PaintTexFont(*color, text, gx, gy, n);
    return;
  }
  RasterTo(gx, gy);
  font->DrawLists(text, n);
}

void QCanvas::Text(const qstring& text, int x, int y, int len) {
  if (text.IsWide()) {
    const uint16_t* w = text.wstr();
    static const uint16_t kEmpty[1] = {0};
    Text(w ? w : kEmpty, x, y, len);
  } else {
    Text(text.cstr(), x, y, len);
  }
}

// Splits a local copy of the text, because newlines are overwritten with terminators. Empty lines
// keep their row: "a\n\nb" takes three. The rectangle only positions the text; lines larger than
// it are not cut.
void QCanvas::TextML(const char* text, const QRect& r, int mlFlags) {
  if (!font) {
    qerr("QCanvas:Text(); no font selected");
    return;
  }
  if (!text) return;
  size_t len = strnlen(text, TEXTML_MAX_CHARS);
  // Text that would leave no room for the terminator is refused whole, not shortened.
  if (len >= size_t(TEXTML_MAX_CHARS)) {
    qwarn("QCanvas::TextML(); text>temp buffer");
    return;
  }
  char buf[TEXTML_MAX_CHARS];
  std::memcpy(buf, text, len);
  buf[len] = 0;
  const char* lines[TEXTML_MAX_LINES];
  int n = 0;
  bool warned = false;
  char* p = buf;
  while (*p) {
    char* nl = std::strchr(p, '\n');
    if (nl) *nl = 0;
    if (n < TEXTML_MAX_LINES) {
      lines[n++] = p;
    } else {
      if (!warned) qwarn("QCanvas::TextML() max #lines reached (%d)", TEXTML_MAX_LINES);
      warned = true;
      // Surplus lines overwrite the last slot in turn, so the final row shows the last line of the
      // text and those between are lost.
      lines[TEXTML_MAX_LINES - 1] = p;
    }
    if (!nl) break;
    p = nl + 1;  // a newline at the very end starts no further line
  }
  int lh = font->GetHeight();
  // Three lines of height 20 in a rectangle 100 high start 20 below its top. If the lines need
  // more than the rectangle has, the difference is negative and they start above it.
  int top = (mlFlags & TEXT_CENTERY) ? r.y + (r.hgt - n * lh) / 2 : r.y;
  for (int i = 0; i < n; i++) {
    int x = r.x;
    if (mlFlags & TEXT_CENTERX) x = r.x + int((float(r.wid) - font->GetWidth(lines[i])) / 2.0f);
    Text(lines[i], x, top + i * lh);
  }
}

void QCanvas::Blit(QBitMap* bm, int sx, int sy, int w, int h, int dx, int dy, bool blend) {
  if (IsX()) {
    qerr("QCanvas::Blit not implemented for USEX");
    return;
  }
  if (!IsBitMap()) {
    Select();
    // DrawPixels sets up blending only when its blend argument is true; otherwise it draws with
    // the state established here.
    ApplyBlendMode();
  }
  DrawPixels(bm, sx, sy, w, h, dx, dy, blend);
}

// Takes source and destination rows counted from the bottom, already clipped. The row length is
// the full bitmap width, so GL steps over the parts of each row outside the wanted rectangle.
// Alignment 1 matters for 24-bit bitmaps: rows 3 pixels wide take 9 bytes, where GL's default of 4
// would expect 12.
void QCanvas::GLPixels(QBitMap* bm, int sx, int srow, int w, int h, int dx, int drow) {
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, bm->GetWidth());
  glPixelStorei(GL_UNPACK_SKIP_ROWS, srow);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, sx);
  RasterTo(dx, drow);
  // Drawn pixels carry a depth as well; masking it keeps the depth buffer unchanged. Depth writes
  // are on afterwards, whatever they were before.
  glDepthMask(GL_FALSE);
  glDrawPixels(w, h, bm->GetDepth() == 32 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, bm->GetBuffer());
  glDepthMask(GL_TRUE);
  glPopClientAttrib();
}

void QCanvas::DrawPixels(QBitMap* bm, int sx, int sy, int w, int h, int dx, int dy, bool blend) {
  if (IsX()) {
    qerr("QCanvas::DrawPixels() not implemented for USEX");
    return;
  }
  if (!bm) return;
  flags &= ~IS3D;
  if (glContext) {
    Select();
    glContext->Set2D();
  }
  int bw = bm->GetWidth(), bh = bm->GetHeight();
  // -1 asks for the full bitmap size. It is resolved before any clipping, which needs real sizes.
  if (w == -1) w = bw;
  if (h == -1) h = bh;
  if (sx == -1) sx = 0;
  if (sy == -1) sy = 0;
  dx += offsetX;
  dy += offsetY;
  if (flags & CLIP) {
    int cx = dx, cy = dy;
    if (!ClipRect(dx, dy, w, h)) return;
    // The source follows the part cut off at the left and top: if the clip moves dx from 0 to 10,
    // sx moves from 5 to 15.
    sx += dx - cx;
    sy += dy - cy;
  }
  // Never outside the source bitmap (sy counts from its top).
  blockclip::Start(sx, dx, w);
  blockclip::Start(sy, dy, h);
  blockclip::End(sx, w, bw);
  blockclip::End(sy, h, bh);
  if (w <= 0 || h <= 0 || !bm->GetBuffer()) return;
  // Bitmap rows are stored bottom first. For bh = 100, sy = 10 and h = 20 the block starts at row
  // 70. This must follow the clipping, since it uses the final sy and h.
  int srow = bh - h - sy;

  if (flags & USEBM) {
    // Into the target bitmap, cut to it.
    if (!target || !target->GetBuffer()) return;
    if (bm->GetDepth() != 32 || target->GetDepth() != 32) {
      qerr("QCanvas::DrawPixels(); only 32-bit bitmaps can be drawn into a bitmap");
      return;
    }
    int tw = target->GetWidth(), th = target->GetHeight();
    // The target is bottom first too, so both blocks run upward together and rows copy in order.
    // Pixels are replaced including their alpha; neither blend nor blendMode matters here.
    int drow = th - dy - h;
    blockclip::Start(dx, sx, w);
    blockclip::Start(drow, srow, h);
    blockclip::End(dx, w, tw);
    blockclip::End(drow, h, th);
    if (w <= 0 || h <= 0) return;
    for (int r = 0; r < h; r++)
      std::memcpy(target->GetAddress(dx, drow + r), bm->GetAddress(sx, srow + r), size_t(w) * 4);
    return;
  }

  int drow = GetHeight() - dy - h;
  if (flags & BLITQUEUE) {
    if (!blitQueue) blitQueue = new QBlitQueue(this);
    // The entry holds clipped, bottom-up coordinates, so later changes of offset or clip do not
    // affect it. It keeps only the bitmap's pointer: the bitmap must live until the flush, and its
    // pixels are read then. Blending follows blendMode, not the blend argument.
    blitQueue->Add(bm, sx, srow, w, h, dx, drow, blendMode != BLEND_OFF ? QBlitQueue::BLEND : 0);
    return;
  }
  if (blend) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  GLPixels(bm, sx, srow, w, h, dx, drow);
}

void QCanvas::FlushBlits() {
  if (blitQueue) blitQueue->Flush();
}

// Called back by QBlitQueue::Flush, which empties the queue afterwards. Blending entries use
// source alpha, whatever blend mode was set when they were queued.
void QCanvas::DrawBlitQueue(QBlitQueue* queue) {
  if (!queue || queue->GetCount() == 0) return;
  Select();
  if (glContext) glContext->Set2D();
  // Matches the initial value of blending below, so GL is switched only where neighbouring entries
  // differ.
  glDisable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  bool blending = false;
  for (int i = 0; i < queue->GetCount(); i++) {
    const QBlitQueue::Entry* e = queue->GetEntry(i);
    if (e->flags & QBlitQueue::SKIP) continue;
    bool want = (e->flags & QBlitQueue::BLEND) != 0;
    if (want != blending) {
      if (want)
        glEnable(GL_BLEND);
      else
        glDisable(GL_BLEND);
      blending = want;
    }
    GLPixels(e->bm, e->sx, e->sy, e->wid, e->hgt, e->dx, e->dy);
  }
}

void QCanvas::ReadPixels(QBitMap* bm, int x, int y, int w, int h, int bx, int by) {
  if (!bm || !bm->GetBuffer()) return;
  if (bm->GetDepth() != 32) {
    qerr("QCanvas::ReadPixels(); needs a 32-bit bitmap");
    return;
  }
  flags &= ~IS3D;
  Select();
  if (glContext) glContext->Set2D();
  int bw = bm->GetWidth(), bh = bm->GetHeight();
  if (w == -1) w = bw;
  if (h == -1) h = bh;
  int gx = x + offsetX, gy = GetHeight() - (y + offsetY) - h;
  // The offset shifts the place in the bitmap as well as the place on screen. The row is counted
  // from the bottom: bh = 100, h = 20, by = 10 and no offset give row 70.
  int col = bx + offsetX, row = bh - h - by - offsetY;
  // Only what falls inside the bitmap is read.
  blockclip::Start(col, gx, w);
  blockclip::Start(row, gy, h);
  blockclip::End(col, w, bw);
  blockclip::End(row, h, bh);
  if (w <= 0 || h <= 0) return;
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, bw);
  glPixelStorei(GL_PACK_SKIP_ROWS, row);
  glPixelStorei(GL_PACK_SKIP_PIXELS, col);
  glReadPixels(gx, gy, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bm->GetBuffer());
  glPopClientAttrib();
}

void QCanvas::CopyArea(int x, int y, int w, int h, int dx, int dy) {
  if (w <= 0 || h <= 0) return;
  Select();
  int H = GetHeight();
  glDisable(GL_DITHER);
  // With blending off the copied pixels replace the destination; it stays off afterwards.
  glDisable(GL_BLEND);
  RasterTo(dx + offsetX, H - (dy + offsetY) - h);
  glCopyPixels(x + offsetX, H - (y + offsetY) - h, w, h, GL_COLOR);
  glEnable(GL_DITHER);
}

// Changes only the alpha byte of 32-bit pixels, leaving the colours alone. The rectangle is
// shifted by the offset and cut to the bitmap, and alpha keeps its low 8 bits, so 256 is stored as
// 0.
void QCanvas::SetAlphaRect(int alpha, int x, int y, int w, int h, QBitMap* bm) {
  if (!bm || !bm->GetBuffer() || bm->GetDepth() != 32) return;
  int bw = bm->GetWidth(), bh = bm->GetHeight();
  int x0 = x + offsetX, y0 = y + offsetY, x1 = x0 + w, y1 = y0 + h;
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > bw) x1 = bw;
  if (y1 > bh) y1 = bh;
  for (int row = y0; row < y1; row++) {
    // Rows are counted from the top but stored bottom first: in a bitmap 100 high, row 0 is at
    // storage row 99.
    uint8_t* p = bm->GetAddress(x0, bh - 1 - row);
    for (int col = x0; col < x1; col++, p += 4) p[3] = uint8_t(alpha);
  }
}
