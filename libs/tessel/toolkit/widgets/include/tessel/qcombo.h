// QCombo: a read-only text field with a "$DOWN" button that opens a pop-up
// list of choices. The combo owns the three windows (compound owner).
//
// Opening the pop-up (a click of "$DOWN"): the list goes directly below the
// field; while it reaches below the shell's bottom it goes above the field
// when there is room there, else it loses a row (down to 1 row). Then it is
// shown and raised with the field, the button and its scroll bar, and a
// nested loop steps the frame with the pop-up's filter in the place of the
// program's event procedure. The filter sees only the events that no
// window handled and swallows all of them:
//
//   event                                      | effect
//   -------------------------------------------+---------------------------------------
//   FOCUSOUT of a pop-up window                | ends the pop-up
//   CLICK of the list                          | the selected item's text into the field,
//                                              | a CLICK posted for the field; ends it
//   CLICK of "$DOWN"                           | ends the pop-up
//   press on any other window (or on none)     | ends the pop-up
//   anything else                              | swallowed
//
// (The pop-up's windows: the list, its scroll bar and that bar's parts, the
// field, the button and the combo.) When the loop ends the list hides and
// the click of "$DOWN" goes on as a click of the combo.
//
// Main thread only.
#pragma once

#include <tessel/qrect.h>
#include <tessel/qwindow.h>

#include <cstdint>

class QButton;
class QEdit;
class QListBox;

class QCombo : public QWindow {
 public:
  enum ComboFlags : int32_t { AUTOSIZE = 2 };  // the list sizes itself to its items
  static constexpr int BUTTON_WIDTH = 20;
  static constexpr int LIST_HEIGHT = 200;

  // The field (read-only, Enter handled) at (0, 0), the rectangle's width
  // minus 20 wide; "$DOWN" beside it, as high as the field, without shadow
  // and outside the Tab order; the list below, as wide as both and 200
  // high, hidden.
  QCombo(QWindow* parent, const QRect& r, int maxLength, int flags = 0);
  ~QCombo() override;
  const char* ClassName() const override { return "QCombo"; }

  void Add(const char* text);
  // Empties the list and the field.
  void Empty();
  void Sort();
  // 0 <= index < item count: selects the item and copies its text into the
  // field.
  virtual void Select(int index);
  // The first item with the value or text; false when there is none.
  bool SelectByValue(int value);
  bool SelectByText(const char* text);
  // -1 when none is selected.
  int GetSelection() const;
  const char* GetText() const;
  void SetText(const char* text);
  // The list's visible rows.
  void SetRows(int n);
  bool IsPopupOpen() const { return popupOpen; }

  QEdit* GetEdit() const { return edit; }
  QButton* GetButton() const { return button; }
  QListBox* GetList() const { return list; }

  void Hide() override;
  void Show() override;
  bool EvProcess(QEvent* e) override;

 private:
  // Places, shows and raises the list and runs the pop-up's loop.
  void RunPopup();
  // The pop-up's filter of the one open combo.
  static bool PopupFilter(QEvent* e);
  bool IsPopupWindow(const QWindow* w) const;
  void CopySelection();

  QEdit* edit;      // owned
  QButton* button;  // owned
  QListBox* list;   // owned
  bool popupOpen;
  bool popupDone;
};
