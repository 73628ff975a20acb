/*
 * Holds the amount control that a filter's Do reads, and supplies the shared per-cent table and
 * some in-place pixel operations. A change of the amount travels from the control through
 * ForwardAmount to Notify and the user's callback; no pixel changes until Do is called. The hooks
 * are shared by all filters and read at construction and destruction, so a filter built before
 * they are set is not handed to the add hook.
 */
#include <tessel/qfilter.h>

#include <cstring>

#include <tessel/qbitmap.h>
#include <tessel/qbytewriter.h>
#include <tessel/qcolor.h>
#include <tessel/qcontrol.h>
#include <tessel/qdebug.h>

namespace {

QFilter::AmountHook g_addAmount = nullptr;
QFilter::AmountHook g_removeAmount = nullptr;

// The amount control's change callback: forwards to the filter's own.
void ForwardAmount(QControl*, void* filter, int) {
  static_cast<QFilter*>(filter)->Notify();
}

void PutColor(uint8_t* p, const QColor& color) {
  QByteWriter::U32BE(p, color.GetRGBA());  // R, G, B, A
}

}  // namespace

void QFilter::SetAmountHooks(AmountHook add, AmountHook remove) {
  g_addAmount = add;
  g_removeAmount = remove;
}

QFilter::QFilter() : reserved(nullptr), callback(nullptr), userData(nullptr), amount(new QControl(0)) {
  amount->SetCallback(ForwardAmount, this);
  if (g_addAmount) g_addAmount(amount);
}

QFilter::~QFilter() {
  // The control goes with its filter: taken from the manager first, then
  // deleted, so no later frame step calls into this object.
  amount->SetCallback(nullptr, nullptr);
  // Runs even if no add hook was set at construction, so the remove hook can receive a control it
  // was never given.
  if (g_removeAmount) g_removeAmount(amount);
  delete amount;
  amount = nullptr;
}

const char* QFilter::ClassName() const {
  return "QFilter";
}

void QFilter::Do(QBitMap*) {
  qerr("QFilter::Do abstract call");
}

void QFilter::SetCallback(Callback cb, void* user) {
  callback = cb;
  userData = user;
}

void QFilter::Notify() {
  if (callback) callback(this, userData);
}

// Integer division drops fractions: for v = 100, an amount of 50 gives 100 + 7750 / 100 = 177 and
// -50 gives 50. The clamp keeps every result within 0..255.
bool QFilter::PercentTable(int a, bool inverse, uint8_t table[256]) {
  if (a > 100) a = 100;
  if (a < -100) a = -100;
  if (inverse) a = -a;
  if (a == 0) return false;
  for (int v = 0; v < 256; v++)
    table[v] = static_cast<uint8_t>(a > 0 ? v + a * (255 - v) / 100 : v * (100 + a) / 100);
  return true;
}

void QFilter::GrayFromAlpha(QBitMap* bm) {
  if (!bm || !bm->GetBuffer() || bm->GetDepth() != 32) return;
  uint8_t* p = bm->GetBuffer();
  for (int n = bm->GetWidth() * bm->GetHeight(); n > 0; n--, p += 4) p[0] = p[1] = p[2] = p[3];
}

void QFilter::Outline(QBitMap* bm, const QColor& color) {
  if (!bm || !bm->GetBuffer() || bm->GetDepth() != 32) return;
  // Neighbours are tested in the untouched copy, so freshly painted pixels do not spread the
  // outline further.
  QBitMap* copy = bm->Clone(true);
  const int w = bm->GetWidth(), h = bm->GetHeight();
  static const int kDx[4] = {-1, 1, 0, 0}, kDy[4] = {0, 0, -1, 1};
  for (int pass = 0; pass < 4; pass++) {
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        const int nx = x + kDx[pass], ny = y + kDy[pass];
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
        uint8_t* p = bm->GetAddress(x, y);
        if (p[0] || p[1] || p[2] || p[3]) continue;
        if (copy->GetAddress(nx, ny)[0]) PutColor(p, color);
      }
    }
  }
  delete copy;
}

void QFilter::Shadow(QBitMap* bm, int dx, int dy, const QColor& color) {
  if (!bm || !bm->GetBuffer() || bm->GetDepth() != 32 || dx < 0 || dy < 0) return;
  const int w = bm->GetWidth(), h = bm->GetHeight();
  // Rows are painted in ascending order and the source row is always a later one, so it is read
  // before being painted and needs no copy.
  for (int y = 0; y <= h - dy - 2; y++) {
    for (int x = w - 1; x >= dx; x--) {
      uint8_t* p = bm->GetAddress(x, y);
      if (p[0] != 255 && bm->GetAddress(x - dx, y + dy + 1)[0] == 255) PutColor(p, color);
    }
  }
}
