// QEdit: the text editor widget: a fixed-size buffer of Windows-1252 text
// shown as one line or as up to 100 visible rows, with a keyboard cursor, a
// selection (Shift with the arrow keys, or dragging), the clipboard, a
// sticky cursor column, word and code-line jumps, an overwrite mode with
// protected separators, a password mode and an optional vertical scroll bar.
//
// The edit works in its buffer directly: every key inserts or deletes bytes
// in place. Positions are byte offsets into the buffer; the cursor is kept
// as a column in a visible row, the view as the offset of the first visible
// character (top). After a key only the rows that changed are drawn.
//
// Input (keys only while the edit has the focus; otherwise, and for Shift,
// Ctrl and Alt alone, QWindow's keys apply: Tab and Shift+Tab move the
// focus):
//
//   event                              | effect
//   -----------------------------------+------------------------------------------------------------
//   Left, Right, Up, Down, Home, End,  | without Shift: clear the selection, move; with Shift: anchor
//   PageUp, PageDown (not single-line) | a selection at the cursor if none, move, extend it
//   Ctrl+Left / Ctrl+Right             | to the start of the previous / next word
//   Ctrl+Up / Ctrl+Down                | to column 0 of the previous / next code line
//   Ctrl+Home / Ctrl+End               | start of the text / last row of the text, column 0
//   Enter (13 or 300), multi-line      | inserts a line break
//   Enter, single-line                 | posts CLICK (n = key) once per key press; handled only with
//                                      | ENTER_HANDLED
//   Backspace / Delete                 | delete the selection, else the character left of / under
//                                      | the cursor
//   Ctrl+C / Ctrl+X                    | copy / cut the selection (not in a password edit)
//   Ctrl+V                             | delete the selection, insert the clipboard (4,095 at most)
//   a printable character              | delete the selection, overwrite or insert, cursor right
//   press button 1                     | focus, cursor to the point, clear the selection, capture,
//                                      | start dragging; not handled
//   motion while dragging              | anchor a selection if none, extend it to the point, cursor
//                                      | there; handled
//   release                            | stop dragging, uncapture; not handled
//   focus in                           | has focus; a single-line edit selects its whole text; handled
//   focus out                          | no focus, no selection; not handled
//   CLICK or CHANGE of its scroll bar  | as focus in, then the view to the slider's line; handled
//
// A key that is handled redraws the changed rows and is consumed; with a
// scroll bar its slider then shows the top line.
//
// Main thread only.
#pragma once

#include <tessel/qrect.h>
#include <tessel/qwindow.h>

#include <cstdint>

class QColor;
class QFont;
class QScrollBar;

class QEdit : public QWindow {
 public:
  // Construction flags.
  enum EditFlags : int32_t {
    MULTILINE = 0x0001,
    SCROLLS = 0x0004,        // more lines than visible rows allowed (the view scrolls)
    ENTER_HANDLED = 0x0008,  // single-line: Enter is consumed after its CLICK
    READONLY = 0x0010,       // no insertion or deletion, no cursor
    READONLY_MARK = 0x0020,  // kept and answered by IsReadOnly only
    PASSWORD = 0x0040,
    SCROLLBAR = 0x0080,  // multi-line: a vertical scroll bar, the edit 17 pixels narrower
    OVERWRITE = 0x0100,
    KEEP_DOT = 0x0200,    // overwrite never replaces "." and a typed "." never overwrites
    KEEP_COLON = 0x0400,  // the same for ":"
    KEEP_DASH = 0x0800,   // the same for "-"
    NO_SELECTION = 0x1000,
  };
  // State flags.
  enum StateFlags : int32_t { MODIFIED = 0x01, DRAGGING = 0x08 };
  static constexpr int MAX_ROWS = 100;
  // Longest text Find looks for (characters, exclusive).
  static constexpr int MAX_FIND = 80;
  // Longest text a paste inserts.
  static constexpr int MAX_PASTE = 4095;
  // Characters of a row shown, and display columns.
  static constexpr int MAX_ROW_CHARS = 255, MAX_COLUMNS = 248;
  // Find flags.
  enum FindFlags { FIND_MATCH_CASE = 1, FIND_BACKWARD = 4 };

  // maxLength: the buffer's size including the terminating 0 (at least 1).
  // text may be null.
  QEdit(QWindow* parent, const QRect& r, int maxLength, const char* text = nullptr, int flags = 0);
  ~QEdit() override;
  const char* ClassName() const override { return "QEdit"; }

  // Copies at most the buffer size - 1 characters (null gives "").
  void SetText(const char* text);
  const char* GetText() const { return text; }
  // The text's value as an integer expression.
  int GetInt() const;
  int GetMaxLength() const { return size; }
  void SetFont(QFont* f);
  QFont* GetFont() const { return font; }
  void SetTextColor(const QColor& c);
  bool IsMultiLine() const { return (eflags & MULTILINE) != 0; }
  // The READONLY_MARK flag: what the edit's owner declared. Whether the
  // user can change the text is READONLY (IsLocked).
  bool IsReadOnly() const { return (eflags & READONLY_MARK) != 0; }
  bool IsLocked() const { return (eflags & READONLY) != 0; }
  void SetEnterHandled() { eflags |= ENTER_HANDLED; }
  // From now on the text cannot be changed by the user and shows no cursor;
  // the edit also answers IsReadOnly.
  void SetReadOnly() { eflags |= READONLY | READONLY_MARK; }
  int GetEditFlags() const { return eflags; }
  void SetModified() { sflags |= MODIFIED; }
  void ClearModified() { sflags &= ~MODIFIED; }
  bool IsModified() const { return (sflags & MODIFIED) != 0; }
  bool HasEditFocus() const { return hasFocus != 0; }
  int GetVisibleRows() const { return rows; }
  QScrollBar* GetScrollBar() const { return scrollBar; }

  // The whole text (or no selection with NO_SELECTION); cursor to its end.
  void SelectAll();
  // Selection as offsets [start, end); false without one.
  bool GetSelection(int* start, int* end) const;
  // Moves the cursor to a buffer offset, scrolling it into view.
  void Goto(int pos);
  // flags: FIND_BACKWARD searches towards the start. Case is ignored.
  bool Find(const char* text, int flags = 0);
  int GetCursorColumn() const { return cx; }
  int GetCursorRow() const { return cy; }
  // Line breaks before the cursor, before the top.
  int GetCursorLine() const;
  int GetTopLine() const;
  // The cursor's offset in the buffer.
  int GetCursorPos() const;
  int GetTop() const { return top; }
  void ScrollToLine(int n);

  // Draws the rows that changed and the cursor.
  virtual void PaintChanged();
  // The buffer position under a window point: column and visible row.
  virtual void PointToPosition(int x, int y, int* col, int* row);

  void Paint(QRect* r = nullptr) override;
  bool EvProcess(QEvent* e) override;

 private:
  int Length() const;
  int LineEnd(int p) const;       // offset of the line break or 0 ending p's line
  int LineLength(int row) const;  // characters of a visible row
  int RowCount() const;           // visible rows that hold a line
  int LinesFrom(int p) const;     // lines from p to the end (1 + line breaks)
  void Layout();
  void AllDirty();
  void FixCursor();  // cursor onto a row with text, column inside its line
  bool ScrollDown();
  bool ScrollUp();
  bool Right();
  bool Left();
  bool Down();
  bool Up();
  void Home();
  void End();
  int CharAtCursor() const;
  bool IsCodeLine(int row) const;
  bool Navigate(int key, bool ctrl);
  bool HandleKey(const QEvent* e);
  // Inserting and deleting at the cursor.
  bool InsertChar(int c);
  void DeleteChars(int n);
  void TypeChar(int c);
  // Selection.
  bool HasSelection() const { return selStart >= 0; }
  void Anchor();
  void Extend(int pos);
  void ClearSelection();
  void DeleteSelection();
  void Copy();
  void Paste();
  // Display text of a row (tabs expanded, password stars), and the width
  // of its first n characters.
  void DisplayRow(int row, char* out, int outSize, int* map) const;
  int RowWidth(int row, int chars) const;
  void PaintRow(int row);
  void PaintCursor();
  void UpdateScrollBar();
  void SyncScrollBar();
  void FocusIn();

  int32_t hasFocus;
  int32_t eflags;
  int32_t sflags;
  char* text;  // owned, size bytes, zero-filled
  int32_t size;
  QScrollBar* scrollBar;  // owned, or null
  QFont* font;            // not owned
  QColor* textColor;
  int32_t lineStart[MAX_ROWS];
  int32_t top;
  int32_t rows;
  uint8_t dirty[MAX_ROWS];
  int32_t cx, cy, wantCol;
  int32_t selStart, selEnd;  // -1 without a selection
  int8_t selDir;             // 0 none, 1 forward, -1 backward
  char* copyBuf;             // owned, grows to the largest copy
  int32_t copySize;
  // The frame's serial of the key press whose Enter was posted: the window
  // manager offers an unhandled key to the focus window and again to the
  // target window, and one Enter posts one CLICK.
  uint32_t enterSerial;
};
