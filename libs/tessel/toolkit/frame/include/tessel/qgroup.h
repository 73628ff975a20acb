// QGroup: a titled raised frame drawn round other widgets (the tab
// control's page area, the back-buffer canvas window's frame). With a title
// the frame's top edge runs through the middle of the title, which sits on
// a patch of the window background at x 10. It takes no input.
//
// Main thread only.
#pragma once

#include <tessel/qrect.h>
#include <tessel/qstring.h>
#include <tessel/qwindow.h>

#include <cstdint>

class QColor;
class QFont;

class QGroup : public QWindow {
 public:
  QGroup(QWindow* parent, const QRect& r, const char* title = nullptr);
  QGroup(QWindow* parent, const QRect& r, const qstring& title);
  ~QGroup() override;
  const char* ClassName() const override { return "QGroup"; }

  void SetTitle(const char* title);
  const char* GetTitle() const { return title.cstr(); }
  void SetTextColor(const QColor& c);
  void SetFont(QFont* f) { font = f; }

  void Paint(QRect* r = nullptr) override;

 private:
  void Init(const char* title);

  QColor* textColor;
  qstring title;
  QFont* font;   // not owned
  int32_t fill;  // kept as 1; nothing reads it
};
