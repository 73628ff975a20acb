// QScrollBar: a slider (QProp, posting a CLICK on every drag motion)
// between two arrow buttons: "$UP" above and "$DOWN" below for a vertical
// bar (16 pixels high), "$LEFT" and "$RIGHT" for a horizontal one (17
// pixels wide). The three are its children and draw themselves.
//
// It turns its parts' events into its own (window = the scroll bar), which
// travel on to its parent (the edit field or list box that owns it):
//
//   event from            | type              | effect
//   ----------------------+-------------------+-------------------------------------------
//   first arrow button    | CLICK, DOUBLECLICK| slider value - 1, posts CLICK; handled
//   second arrow button   | CLICK, DOUBLECLICK| slider value + 1, posts CLICK; handled
//   the slider            | CLICK, CHANGE     | posts the same type and n; handled
//   the bar itself        | CHANGE            | to the compound owner (value changes do not
//                         |                   | travel up the parent chain)
//   anything else         |                   | not handled
//
// Main thread only.
#pragma once

#include <tessel/qrect.h>
#include <tessel/qwindow.h>

#include <cstdint>

class QButton;
class QProp;

class QScrollBar : public QWindow {
 public:
  enum Type : int32_t { HORIZONTAL = 0, VERTICAL = 1 };
  // Height of the vertical bar's buttons, width of the horizontal bar's.
  static constexpr int BUTTON_HEIGHT = 16, BUTTON_WIDTH = 17;

  // type: VERTICAL, anything else is horizontal.
  QScrollBar(QWindow* parent, const QRect& r, int type = VERTICAL);
  ~QScrollBar() override;
  const char* ClassName() const override { return "QScrollBar"; }

  int GetType() const { return type; }
  QProp* GetProp() const { return prop; }
  QButton* GetFirstButton() const { return first; }
  QButton* GetSecondButton() const { return second; }
  // Moves the bar with its parts to (x, y) in the parent.
  void MoveTo(int x, int y);

  void Hide() override;
  void Show() override;
  bool EvProcess(QEvent* e) override;

 private:
  void Post(int eventType, int n);

  int32_t type;
  QButton* first;   // owned
  QButton* second;  // owned
  QProp* prop;      // owned
};
