// QFilter: changes the colours or transparency of a whole 32-bit QBitMap by
// an amount that is itself an animated value (a QControl owned by the
// filter). A caller fades, darkens or greys a picture over time by giving the
// amount key frames, stepping it once per frame and applying the filter.
//
// Ownership: the filter creates its amount control and deletes it with
// itself, so no control can call back into a destroyed filter. When the
// application frame's effects manager steps the control, the manager must be
// told to drop it before the filter goes (see RegisterAmount).
#pragma once

#include <cstdint>

#include <tessel/qobject.h>

class QBitMap;
class QColor;
class QControl;

class QFilter : public QObject {
 public:
  typedef void (*Callback)(QFilter* filter, void* userData);
  // Hooks through which an effects manager steps the amount controls; set by
  // the application frame once it has a manager. Without them the caller
  // steps GetAmount() itself.
  typedef void (*AmountHook)(QControl* amount);
  static void SetAmountHooks(AmountHook add, AmountHook remove);

  QFilter();
  ~QFilter() override;

  const char* ClassName() const override;
  // Applies the filter with the amount's current value; the base reports.
  virtual void Do(QBitMap* bm);

  void SetCallback(Callback cb, void* userData);
  // Calls the callback with the user data when one is set.
  void Notify();
  QControl* GetAmount() const { return amount; }

  // Whole-picture operations kept with the filters; they take no amount.
  // Every pixel with alpha a != 0 becomes (a, a, a, a), every other (0, 0, 0, 0).
  static void GrayFromAlpha(QBitMap* bm);
  // Empty pixels (all four bytes 0) next to a pixel whose R is non-zero take
  // the colour (stored as R, G, B, A like every pixel).
  static void Outline(QBitMap* bm, const QColor& color);
  // Pixels whose R is not 255 take the colour where the pixel dx columns to
  // the left and dy + 1 raw rows up has R 255; dx, dy >= 0.
  static void Shadow(QBitMap* bm, int dx, int dy, const QColor& color);

 protected:
  // The per-cent table of brightness and fade: the amount clamped to
  // -100..100 (negated first when 'inverse'); a > 0 moves each value a per
  // cent of the way to 255, a < 0 |a| per cent of the way to 0. False (no
  // table) for an amount of 0, which changes nothing.
  static bool PercentTable(int amount, bool inverse, uint8_t table[256]);

  void* reserved;
  Callback callback;
  void* userData;
  QControl* amount;
};
