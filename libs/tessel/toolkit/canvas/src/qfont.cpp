#include <tessel/qalloc.h>
#include <tessel/qcolor.h>
#include <tessel/qdebug.h>
#include <tessel/qeval.h>
#include <tessel/qfont.h>
#include <tessel/qglcontext.h>
#include <tessel/qstring.h>
#include <tessel/qxwindow.h>

#include <platform/fonts_cp1252.h>
#include <platform/fonts_face.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {
QXWindow* g_window = nullptr;
const QTexFontHooks* g_texHooks = nullptr;

// A run of character codes and the list it starts at (list base + offset).
struct ListRange {
  uint32_t first, last, offset;
};
// The list generators: how many lists each reserves and where its ranges go.
struct Generator {
  const char* name;  // origin of its warnings
  int lists;
  int rangeCount;
  ListRange ranges[3];
};
const Generator kDefaultList = {"QFUC_GenDefaultList", QFont::LISTS_DEFAULT, 1, {{0, 255, 0}}};
// The third range ends at list 1934: the generator reserves all of them.
const Generator kArabicList = {"QFUC_GenArabicList",
                               QFont::LISTS_ARABIC,
                               3,
                               {{0, 255, 0}, {0x0600, 0x06FE, 256}, {0xFE70, 0xFEFE, 1792}}};
const Generator kCompleteList = {"QFUC_GenCompleteList", QFont::LISTS_COMPLETE, 1, {{0, 65534, 0}}};
const Generator kCurrencyList = {"QFUC_GenCompleteList", QFont::LISTS_CURRENCY, 1, {{0x20AB, 0x20AC, 0}}};

// Codes below 256 are Windows-1252, the rest Unicode.
uint32_t CodePoint(uint32_t code) {
  return code < 256 ? platform::FontCp1252ToUnicode(uint8_t(code)) : code;
}

int WeightOf(int index) {
  switch (index) {
    case 1:
      return 500;
    case 2:
      return 700;
    case 3:
    case 4:
      return 400;
    default:
      return 0;
  }
}

// One list's glyph as the font keeps it for drawing.
struct ListGlyph {
  int32_t width, rows;
  float xorig, yorig, advance;
  int32_t bits;  // offset into the bit store, -1 for none
};
}  // namespace

// Glyph of each list (index: list - base), the distinct glyphs and their
// bits (rows bottom first, byte aligned).
struct QFont::Glyphs {
  std::vector<int32_t> ofList;  // index into glyphs, -1 for an empty list
  std::vector<ListGlyph> glyphs;
  std::vector<uint8_t> bits;
  // GetCharWidth of each 8-bit code, measured on first use (text widths
  // are asked for every frame).
  float width8[256];
  bool width8Known[256] = {};
};

namespace {
// Keeps a glyph whose bits (if it has any) were appended to the store at
// offset bitsAt.
int32_t Keep(QFont::Glyphs* store, const platform::FontGlyph& g, size_t bitsAt) {
  ListGlyph lg = {g.width, g.rows, float(-g.left), float(g.rows - g.top), g.advance, -1};
  if (g.width > 0 && g.rows > 0) lg.bits = int32_t(bitsAt);
  store->glyphs.push_back(lg);
  return int32_t(store->glyphs.size() - 1);
}

// Rasterises the glyph of every code of the generator's ranges into the
// store, the bits straight into its bit store. The font may be null
// (nothing could be opened): the glyphs are then empty.
void KeepGlyphs(platform::Font* f, const Generator& g, QFont::Glyphs* store) {
  store->ofList.assign(size_t(g.lists), -1);
  store->glyphs.reserve(size_t(g.lists < 4096 ? g.lists : 4096));
  store->bits.reserve(size_t(g.lists < 4096 ? g.lists : 4096) * 32);
  platform::FontGlyph glyph;
  int32_t missingIndex = -1;
  for (int r = 0; r < g.rangeCount; r++) {
    const ListRange& range = g.ranges[r];
    for (uint32_t code = range.first; code <= range.last; code++) {
      const uint32_t cp = CodePoint(code);
      const size_t bitsAt = store->bits.size();
      if (!f || !platform::FontRenderGlyphInto(f, cp, &glyph, &store->bits)) {
        store->bits.resize(bitsAt);
        glyph = platform::FontGlyph();
      }
      int32_t index;
      if (cp >= 0xA0 && glyph.missing) {
        // Every character the face lacks draws the same box: kept once.
        if (missingIndex < 0) {
          missingIndex = Keep(store, glyph, bitsAt);
        } else {
          store->bits.resize(bitsAt);
        }
        index = missingIndex;
      } else {
        index = Keep(store, glyph, bitsAt);
      }
      store->ofList[range.offset + (code - range.first)] = index;
    }
  }
}

// Compiles one bitmap list per kept glyph into the current context; lists
// outside the generator's ranges stay empty.
void CompileLists(unsigned int base, const QFont::Glyphs& store) {
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  for (size_t offset = 0; offset < store.ofList.size(); offset++) {
    const int32_t index = store.ofList[offset];
    if (index < 0) continue;
    const ListGlyph& lg = store.glyphs[size_t(index)];
    glNewList(base + unsigned(offset), GL_COMPILE);
    // A code with neither ink nor advance (the control codes) stays an
    // empty list: Mesa answers a bitmap of nothing inside a list with an
    // "out of memory" error.
    if (lg.bits >= 0 || lg.advance != 0)
      glBitmap(lg.width, lg.rows, lg.xorig, lg.yorig, lg.advance, 0.0f,
               lg.bits >= 0 ? &store.bits[size_t(lg.bits)] : nullptr);
    glEndList();
  }
  glPopClientAttrib();
}
}  // namespace

QFont::QFont(const char* family_, int height_, bool fixedWidth_, int weightIndex_, int flags_)
    : flags(0),
      texFont(nullptr),
      osFont(nullptr),
      family(qstrdup(family_ ? family_ : "")),
      height(height_),
      fixedWidth(fixedWidth_),
      weightIndex(weightIndex_),
      createFlags(flags_),
      resX(100),
      resY(100),
      listBase(0),
      listCount(0),
      type(TYPE_DEFAULT),
      listContext(nullptr),
      created(false),
      listsTried(false) {}

QFont::QFont(const char* texFontName) : QFont(texFontName, 0, true, 0, 0) {}

QFont::~QFont() {
  if (listCount > 0 && listContext && QGLContext::GetCurrent() == listContext)
    glDeleteLists(listBase, listCount);
  if (texFont && g_texHooks) g_texHooks->destroy(texFont);
  texFont = nullptr;
  platform::FontClose(osFont);
  osFont = nullptr;
  qfree(family);
}

void QFont::DbgPrint() const {
  qdbg("@%p %s (%s), family %s, size %d\n", (const void*)this, GetName(), ClassName(),
       family && *family ? family : "?", height);
}

void QFont::SetWindow(QXWindow* window) {
  g_window = window;
}
QXWindow* QFont::GetWindow() {
  return g_window;
}
void QFont::SetTexFontHooks(const QTexFontHooks* hooks) {
  g_texHooks = hooks;
}
const QTexFontHooks* QFont::GetTexFontHooks() {
  return g_texHooks;
}

int QFont::GetWeight() const {
  return WeightOf(weightIndex);
}

bool QFont::Create() {
  if (created) return true;
  if (height == 0) {
    if (!g_texHooks || !g_texHooks->load) {
      qerr("QFont:Create(); can't load texture font '%s': no texture fonts in this program", family);
      return false;
    }
    texFont = g_texHooks->load(family);
    if (!texFont) return false;
    if (g_texHooks->flags(texFont) & 4) flags |= FLAG_WIDE_TEXFONT;
    created = true;
    return true;
  }
  return created = CreateSystemFont();
}

bool QFont::CreateSystemFont() {
  const Generator* g = nullptr;
  switch (type) {
    case TYPE_DEFAULT:
      g = &kDefaultList;
      break;
    case TYPE_ARABIC:
      g = &kArabicList;
      break;
    case TYPE_COMPLETE:
      g = &kCompleteList;
      break;
    case TYPE_CURRENCY:
      g = &kCurrencyList;
      break;
    default:
      // Nothing is built and no other font's handle is taken over.
      qerr("QFont:Create(): unknown fontType (%d)", type);
      return false;
  }
  QGLContext* ctx = g_window ? g_window->GetGLContext() : nullptr;
  if (!ctx) {
    qerr("QFont:Create(); no OS window to build font %s/%d in", family, height);
    return false;
  }
  int err = 0;
  platform::Font* f = platform::FontOpen(family, height, GetWeight(), &err);
  if (!f) {
    qwarn("%s; can't create font %s/%d (Win error %d)", g->name, family, height, err);
    // The system's default font stands in.
    f = platform::FontOpen("", height, GetWeight(), nullptr);
  }
  glyphs = std::make_unique<Glyphs>();
  KeepGlyphs(f, *g, glyphs.get());
  osFont = f;
  listContext = ctx;
  metrics = QTextMetrics();
  if (f) {
    const platform::FontMetrics& m = platform::FontGetMetrics(f);
    metrics.height = m.height;
    metrics.ascent = m.ascent;
    metrics.descent = m.descent;
    metrics.internalLeading = m.internalLeading;
    metrics.externalLeading = m.externalLeading;
    metrics.aveCharWidth = m.avgCharWidth;
    metrics.maxCharWidth = m.maxCharWidth;
    metrics.weight = m.weight;
    metrics.fixedPitch = m.fixedPitch ? 1 : 0;
  }
  return true;
}

unsigned int QFont::GetListBase() {
  if (!listsTried && glyphs && listContext) {
    listsTried = true;
    // The lists belong to the context the font was built in; the caller's
    // context stays current afterwards.
    QGLContext* was = QGLContext::GetCurrent();
    listContext->Select();
    const int lists = int(glyphs->ofList.size());
    const unsigned int base = glGenLists(lists);
    if (base == 0) {
      qerr("QFont:GetListBase(); can't reserve %d display lists for font %s/%d", lists, family, height);
    } else {
      CompileLists(base, *glyphs);
      listBase = base;
      listCount = lists;
    }
    if (was && was != listContext) was->Select();
  }
  return listBase;
}

int QFont::GetHeight() const {
  return int(GetHeightF());
}

float QFont::GetHeightF() const {
  if (height == 0) return texFont && g_texHooks ? g_texHooks->height(texFont) : 0.0f;
  return float(metrics.height);
}

int QFont::GetAscent() const {
  if (height == 0) return texFont && g_texHooks ? int(g_texHooks->height(texFont)) : 0;
  return metrics.ascent;
}

int QFont::GetDescent() const {
  return metrics.descent;
}

// The creation marker these consult is never set, so the values are always
// stored (they are only kept, nothing reads them).
void QFont::SetResX(int r) {
  resX = r;
}
void QFont::SetResY(int r) {
  resY = r;
}

void QFont::SetScale(float x, float y) {
  if (height != 0) {
    qwarn("QFont:SetScale(); only useful for texture fonts");
    return;
  }
  if (texFont && g_texHooks) g_texHooks->setScale(texFont, x, y);
}

float QFont::GetScaleX() const {
  if (height != 0) {
    qwarn("QFont:GetScaleX(); only useful for texture fonts");
    return 1.0f;
  }
  return texFont && g_texHooks ? g_texHooks->scaleX(texFont) : 1.0f;
}

float QFont::GetScaleY() const {
  if (height != 0) {
    qwarn("QFont:GetScaleY(); only useful for texture fonts");
    return 1.0f;
  }
  return texFont && g_texHooks ? g_texHooks->scaleY(texFont) : 1.0f;
}

float QFont::GetCharWidth(int code) {
  if (height == 0) {
    if (!texFont || !g_texHooks) return 0.0f;
    char one[2] = {char(code), 0};
    return g_texHooks->width8(texFont, one, 1);
  }
  if (!osFont || code < 0) return 0.0f;
  platform::FontABC abc;
  platform::FontGetABC(osFont, CodePoint(uint32_t(code)), &abc);
  // The pen's advance, as the glyph is drawn. (The rule of the raster fonts
  // of old, A + B or C + B, drops one side bearing; a TrueType face has
  // both, so text measured that way ends inside the drawn text.)
  return abc.a + abc.b + abc.c;
}

float QFont::GetWidth(const char* text, int len) {
  if (!text || !*text || (len < 1 && len != -1)) return 0.0f;
  size_t n = len == -1 ? std::strlen(text) : strnlen(text, size_t(len));
  if (height == 0) return texFont && g_texHooks ? g_texHooks->width8(texFont, text, int(n)) : 0.0f;
  float sum = 0, last = 0;
  for (size_t i = 0; i < n; i++) {
    const unsigned char c = (unsigned char)text[i];
    if (glyphs) {
      if (!glyphs->width8Known[c]) {
        glyphs->width8[c] = GetCharWidth(c);
        glyphs->width8Known[c] = true;
      }
      last = glyphs->width8[c];
    } else {
      last = GetCharWidth(c);
    }
    sum += last;
  }
  if (last < 0) sum -= last;
  return sum;
}

float QFont::GetWidth(const uint16_t* text, int len) {
  if (!text || !*text || (len < 1 && len != -1)) return 0.0f;
  int n = 0;
  while (text[n] && (len == -1 || n < len)) n++;
  if (height == 0) return texFont && g_texHooks ? g_texHooks->width16(texFont, text, n) : 0.0f;
  float sum = 0, last = 0;
  for (int i = 0; i < n; i++) {
    last = GetCharWidth(text[i]);
    sum += last;
  }
  if (last < 0) sum -= last;
  return sum;
}

float QFont::GetWidth(const qstring& text, int len) {
  if (text.IsWide()) return GetWidth(text.wstr(), len);
  return GetWidth(text.cstr(), len);
}

template <class T>
void QFont::DrawCodes(const T* text, int len) {
  if (!glyphs || len <= 0) return;
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  const size_t lists = glyphs->ofList.size();
  for (int i = 0; i < len; i++) {
    size_t code = size_t(text[i]);
    int32_t index = code < lists ? glyphs->ofList[code] : -1;
    if (index < 0) {
      glCallList(listBase + unsigned(code));
      continue;
    }
    const ListGlyph& g = glyphs->glyphs[size_t(index)];
    if (g.bits < 0 && g.advance == 0) continue;  // nothing to draw, nowhere to move
    glBitmap(g.width, g.rows, g.xorig, g.yorig, g.advance, 0.0f,
             g.bits >= 0 ? &glyphs->bits[size_t(g.bits)] : nullptr);
  }
  glPopClientAttrib();
}

void QFont::DrawLists(const uint8_t* text, int len) {
  DrawCodes(text, len);
}
void QFont::DrawLists(const uint16_t* text, int len) {
  DrawCodes(text, len);
}

void QFont::PaintTexFont(const QColor& colour, const char* text, int x, int y, int len) {
  if (texFont && g_texHooks && g_texHooks->paint8) g_texHooks->paint8(texFont, colour, text, x, y, len);
}

void QFont::PaintTexFont(const QColor& colour, const uint16_t* text, int x, int y, int len) {
  if (texFont && g_texHooks && g_texHooks->paint16) g_texHooks->paint16(texFont, colour, text, x, y, len);
}

void QFontASCII2QC(const char* text, char* dst, int dstSize) {
  if (!dst || dstSize <= 0) return;
  if (!text) text = "";
  int n = int(std::strlen(text));
  if (n >= dstSize / 4) {
    qwarn("QFontASCII2QC(%s); destination (d) isn't big enough", text);
    n = dstSize / 4 - 1;
    if (n < 0) n = 0;
  }
  for (int i = 0; i < n; i++) std::snprintf(dst + 4 * i, 5, "%04x", (unsigned char)text[i]);
  dst[4 * n] = 0;
}

void QFontQC2Unicode(const char* text, uint16_t* dst, int dstSize) {
  if (!dst || dstSize < 2) return;
  int max = dstSize / 2 - 1;
  int n = 0;
  if (text) {
    size_t len = std::strlen(text);
    for (size_t i = 0; n < max && i + 4 <= len; i += 4) {
      char hex[7] = {'0', 'x', text[i], text[i + 1], text[i + 2], text[i + 3], 0};
      dst[n++] = uint16_t(Eval(hex));
    }
  }
  dst[n] = 0;
}

uint16_t* QFontWiden(const char* text) {
  if (!text) text = "";
  size_t n = std::strlen(text);
  uint16_t* w = (uint16_t*)qmalloc(long((n + 1) * sizeof(uint16_t)));
  if (!w) return nullptr;
  for (size_t i = 0; i < n; i++) w[i] = (unsigned char)text[i];
  w[n] = 0;
  return w;
}

const uint16_t* QFontWideCopy(const uint16_t* src, uint16_t* dst) {
  while ((*dst++ = *src++) != 0) {
  }
  return src;
}
