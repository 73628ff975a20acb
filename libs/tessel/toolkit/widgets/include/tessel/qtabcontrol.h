// QTabControl: a row of tab buttons above a page area. Each tab owns a list
// of page windows (the program's, only shown and hidden here); selecting a
// tab shows its pages, hides those of the tab before and calls the change
// procedure. Tabs can flash (blue and plain in turn, 250 ms each) until
// they are selected.
//
// Layout, after every change of tabs, size or current tab (w, h the
// control's size, t the tab height, f the tab width):
//   page area      (0, t - 1), w by h - t
//   tab i          x = sum of the widths before it (from the right edge
//                  leftward with FROM_RIGHT); f wide, or w / n when
//                  FIT_WIDTH and n tabs of f would not fit
//   current tab    y = -3, t + 3 high, face filled down over its bottom
//                  edge so that it joins the page area
//   other tabs     y = 0, t high
//
// A click of a tab button selects the tab and is passed on as a click of
// the control.
//
// Main thread only.
#pragma once

#include <tessel/qrect.h>
#include <tessel/qtimer.h>
#include <tessel/qwindow.h>

#include <cstdint>
#include <vector>

class QButton;
class QGroup;

class QTabControl : public QWindow {
 public:
  enum ControlFlags : int32_t {
    USABLE = 0x1,      // made with a parent and a rectangle: tabs can be added
    FIT_WIDTH = 0x2,   // tabs shrink to fit the width
    FROM_RIGHT = 0x4,  // tabs run from the right edge leftward
    MULTI_LINE = 0x8,  // tab texts are multi-line
  };
  static constexpr int MAX_TABS = 500;
  static constexpr int BLINK_PERIOD = 500;  // ms, half of it blue
  // Called after the current tab changed (old index -1 for the first).
  typedef void (*ChangeProc)(int oldIndex, int newIndex, QTabControl* control);

  struct TabDesc {
    const char* text = nullptr;
    int tag = 0;  // the tab button's user value
    int id = -1;
    int position = -1;  // -1 appends
  };

  QTabControl(QWindow* parent, const QRect& r);
  ~QTabControl() override;
  const char* ClassName() const override { return "QTabControl"; }

  // False when 500 tabs exist, the control is not usable or the position
  // lies outside 0..count.
  bool AddTab(const TabDesc& d);
  bool RemoveTab(int index);
  // Moves a tab's record; pages are neither shown nor hidden.
  bool MoveTab(int from, int to);
  // A negative index counts as 0; past the last tab nothing happens. The
  // index selected (the last index when past it).
  int SelectTab(int index);
  int GetCurrentTab() const { return current; }
  int GetTabCount() const { return count; }
  // The window is shown while the tab is current, hidden otherwise.
  void AddPage(int tab, QWindow* w);
  int GetPageCount(int tab) const;
  void FlashTab(int index);
  bool IsFlashing(int index) const;
  // 0 keeps a value.
  void SetTabSize(int width, int height);
  int GetTabWidth() const { return tabWidth; }
  int GetTabHeight() const { return tabHeight; }

  int FindTab(int id) const;
  int GetTabId(int index) const;
  void SetTabId(int index, int id);
  int FindTabByTag(int tag) const;
  int GetTabTag(int index) const;
  void SetTabTag(int index, int tag);
  QButton* GetTabButton(int index) const;
  const char* GetTabText(int index) const;
  void SetTabText(int index, const char* text);
  // (0, tab height, page area size); zeros without a page area.
  QRect GetPageRect() const;
  QGroup* GetPageArea() const { return pageArea; }
  void SetChangeProc(ChangeProc p) { changeProc = p; }
  int GetControlFlags() const { return controlFlags; }
  void SetControlFlags(int f) { controlFlags |= f; }
  void ClearControlFlags(int f) { controlFlags &= ~f; }

  void Paint(QRect* r = nullptr) override;
  bool EvProcess(QEvent* e) override;
  void Hide() override;
  void Show() override;

  // Makes a tab's button; kinds of tab control may draw theirs otherwise.
  virtual QButton* CreateTabButton(const QRect& r, const char* text);

 private:
  struct Tab {
    QButton* button = nullptr;  // owned
    int32_t id = -1;
    uint8_t flashing = 0;
    std::vector<QWindow*> pages;  // not owned
  };
  bool Valid(int index) const { return index >= 0 && index < count; }
  void ShowPages(int index, bool show);
  void Layout();

  int32_t current;
  int32_t controlFlags;
  int32_t count;
  QTimer* blinkTimer;  // owned, made on the first flash
  ChangeProc changeProc;
  std::vector<Tab> tabs;  // MAX_TABS records
  QGroup* pageArea;       // owned
  int32_t tabWidth, tabHeight;
  QRect own;  // the control's rectangle at (0, 0)
};
