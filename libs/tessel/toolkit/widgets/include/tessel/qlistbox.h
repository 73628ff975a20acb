// QListBox: a list of text items in a sunken frame, one font height a row,
// with a vertical scroll bar shown only while the items do not fit, single
// or multiple selection, a hover highlight that follows the pointer,
// per-item colours and values, sorting and filling from a folder listing.
// It posts a CLICK (window = the list) whenever an item becomes selected.
//
// Input:
//
//   event                            | effect
//   ---------------------------------+-------------------------------------------------------------
//   press (any button) on an item    | the item's selected flag is cleared, then Select(item): a
//                                    | CLICK, also for an item that was selected; not handled
//   motion (unless NO_HOVER)         | the item under the pointer gets the hover flag, the others
//                                    | lose it; the two that changed repaint; not handled
//   leave                            | no item keeps the hover flag; QWindow's handling
//   CLICK or CHANGE of its scroll bar| top = the slider's value, repaint; handled
//   anything else                    | QWindow's handling
//
// Select(i): with NO_SELECT nothing happens; out of range is reported; an
// already selected item stays as it is (no CLICK); otherwise, without
// MULTIPLE every other item is deselected first, then the item is selected
// and a CLICK posted.
//
// Main thread only.
#pragma once

#include <tessel/qcolor.h>
#include <tessel/qrect.h>
#include <tessel/qstring.h>
#include <tessel/qwindow.h>

#include <cstdint>
#include <vector>

class QFont;
class QScrollBar;

// One item of a list box.
struct QListBoxItem {
  enum Flags : int32_t { SELECTED = 1, HOVER = 2 };
  qstring text;
  int32_t flags = 0;
  int32_t value = -1;  // free for the application
  QColor colour = QColor(255, 255, 255, 255);
};

class QListBox : public QWindow {
 public:
  enum ListFlags : int32_t {
    MULTIPLE = 0x01,   // multiple selection
    AUTOSIZE = 0x04,   // as many rows as items
    NO_SELECT = 0x08,  // selection is refused
    NO_HOVER = 0x10,
  };

  QListBox(QWindow* parent, const QRect& r, int flags = 0);
  ~QListBox() override;
  const char* ClassName() const override { return "QListBox"; }

  // Appends an item; always true.
  bool AddItem(const char* text);
  // Inserts the record (the list owns it from then on) at 0..count; false
  // (the record stays the caller's) otherwise.
  bool InsertItem(QListBoxItem* item, int pos);
  // Both must be items; false otherwise.
  bool MoveItem(int from, int to);
  // Out of range does nothing.
  void RemoveItem(int index);
  // Deletes every item; resetScroll also sets top and the scroll bar to 0.
  void Empty(bool resetScroll = true);
  // By text, byte order (case-sensitive); items of equal text keep their
  // order.
  void Sort();
  // Empties the list and fills it with the folder's entries but "." (".."
  // included), sorted. False (an empty list) when the folder cannot be read.
  bool ReadDirectory(const char* folder);

  // True when the item is selected afterwards.
  bool Select(int index);
  bool SelectByText(const char* text);
  bool SelectByValue(int value);
  int FindItemByValue(int value) const;
  void DeselectAll();
  // The first selected item, -1 if none.
  int GetSelection() const;
  bool IsSelected(int index) const;

  int GetItemCount() const { return int(items.size()); }
  // Null out of range.
  QListBoxItem* GetItem(int index) const;
  const char* GetItemText(int index) const;
  void SetItemText(int index, const char* text);
  int GetItemValue(int index) const;
  void SetItemValue(int index, int value);
  QColor GetItemColor(int index) const;
  void SetItemColor(int index, const QColor& c);
  bool IsItemVisible(int index) const;

  // n rows (at least 1): a new scroll bar n rows high, the list resized to
  // n rows; update: the scroll bar's range, knob and visibility follow the
  // items.
  void SetRows(int n, bool update = true);
  // SetRows with the item count (AUTOSIZE) or the visible rows.
  void Refresh();
  int GetRows() const { return rows; }
  int GetTop() const { return top; }
  void SetTop(int t);
  int GetListFlags() const { return listFlags; }
  QScrollBar* GetScrollBar() const { return scrollBar; }
  bool IsScrollBarShown() const { return scrollBarShown; }
  QFont* GetFont() const { return font; }

  // Size of one item's rectangle.
  virtual void GetItemSize(int* width, int* height);
  virtual void PaintItem(int index);
  // The background an item is drawn on (the list's colours, a coloured
  // item halved when selected and doubled, up to 255, under the pointer).
  QColor ItemBackground(int index) const;
  // How many characters of the item's text fit the list (the rest is cut).
  int FittingChars(int index);

  void Paint(QRect* r = nullptr) override;
  bool EvProcess(QEvent* e) override;
  void Hide() override;
  void Show() override;

 private:
  int ItemHeight() const;
  int ScrollBarWidth() const;
  // The visible item at a point of the list, -1 if none.
  int ItemAt(int x, int y);
  void UpdateScrollBar();
  void Post();

  QScrollBar* scrollBar;  // owned
  int32_t listFlags;
  int32_t top;
  int32_t rows;
  bool scrollBarShown;
  std::vector<QListBoxItem*> items;  // owned
  QFont* font;                       // not owned
};
