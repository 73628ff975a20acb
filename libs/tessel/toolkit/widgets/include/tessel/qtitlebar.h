// QTitleBar: the gradient strip with a title at the top of a dialog's frame:
// at (2, 2) in its parent, as wide as the parent minus 4 and as high as the
// font plus 4. Dark blue (10,36,106) along the top to light blue
// (126,172,220) along the bottom, the title in white. It takes no input of
// its own (no close button).
//
// Main thread only.
#pragma once

#include <tessel/qwindow.h>

class QFont;

class QTitleBar : public QWindow {
 public:
  // font null: the application's default font. The title also names the
  // window (QObject::GetName).
  QTitleBar(QWindow* parent, const char* title, QFont* font = nullptr);
  ~QTitleBar() override;
  const char* ClassName() const override { return "QTitleBar"; }

  void SetTitle(const char* title);
  const char* GetTitle() const { return title ? title : ""; }
  QFont* GetFont() const { return font; }

  void Paint(QRect* r = nullptr) override;

 private:
  QFont* font;  // not owned
  char* title;  // owned copy, or null
};
