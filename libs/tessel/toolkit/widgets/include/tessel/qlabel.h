// QLabel: a static text, or a picture read from a file, that posts a click
// event (type 100, window = the label) when any button is pressed on it.
//
// A text label takes the size of its text (the widest line by the font
// height times the number of lines); an image label takes the size of its
// picture, or 10 x 10 pixels of a blank picture when the file does not read.
//
// Input:
//
//   event              | effect
//   -------------------+------------------------------------
//   press, any button  | posts CLICK, handled
//   anything else      | QWindow's handling
//
// Main thread only.
#pragma once

#include <tessel/qrect.h>
#include <tessel/qwindow.h>

#include <cstdint>

class QBitMap;
class QColor;
class QFont;
class QImage;

class QLabel : public QWindow {
 public:
  enum Flags : int32_t { IMAGE = 1 };  // construction flags: the text names an image file
  enum Style : int32_t { BOLD = 1 };
  static constexpr int BLANK_SIZE = 10;

  QLabel(QWindow* parent, const QRect& r, const char* text, int flags = 0);
  ~QLabel() override;
  const char* ClassName() const override { return "QLabel"; }

  // Null clears the text. The label becomes as wide as the text and one
  // font height high.
  void SetText(const char* text);
  const char* GetText() const { return text ? text : ""; }
  void SetFont(QFont* f);
  QFont* GetFont() const { return font; }
  void SetStyle(int s) { style = s; }
  int GetStyle() const { return style; }
  void SetTextColor(const QColor& c);
  // The picture shown (image labels), null for a text label.
  QBitMap* GetBitMap() const { return bitmap; }

  void Paint(QRect* r = nullptr) override;
  bool EvButtonPress(int button, int x, int y) override;

 private:
  // Width of the widest line of the text in the font.
  int TextWidth() const;

  QColor* textColor;
  char* text;       // owned copy, or null
  QBitMap* bitmap;  // shown picture: the image or the blank one
  QImage* image;    // owned, image labels only
  QBitMap* blank;   // owned, when the image did not read
  QFont* font;      // not owned
  int32_t style;
};
