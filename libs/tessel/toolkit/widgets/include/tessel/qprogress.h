// QProgress: a sunken bar that fills from the left with white as a count
// moves towards its total, with an optional text over it (the progress
// dialog's bar). It takes no input.
//
// Main thread only.
#pragma once

#include <tessel/qrect.h>
#include <tessel/qwindow.h>

#include <cstdint>

class QColor;
class QFont;
class qstring;

class QProgress : public QWindow {
 public:
  // A count above this is divided by 10 (and the total with it) until it
  // fits.
  static constexpr int MAX_COUNT = 1000;

  QProgress(QWindow* parent, const QRect& r, const char* text = nullptr);
  ~QProgress() override;
  const char* ClassName() const override { return "QProgress"; }

  // Null gives the empty text.
  void SetText(const char* text);
  const char* GetText() const;
  void SetTextColor(const QColor& c);
  // 0 centres the text, 1 and 2 align it left (centred vertically).
  void SetAlignment(int a) { alignment = a; }
  // Stores both, then divides both by 10 while the count is above 1000.
  void SetProgress(int current, int total, bool repaint = true);
  int GetCurrent() const { return current; }
  int GetTotal() const { return total; }
  // Width of the white bar for the window's width.
  int GetBarLength() const;

  void Paint(QRect* r = nullptr) override;

 private:
  QColor* colors[3];  // two shades kept as given, and the text colour
  qstring* text;      // owned, or null
  QFont* font;        // not owned
  int32_t alignment;
  int32_t current, total;
};
