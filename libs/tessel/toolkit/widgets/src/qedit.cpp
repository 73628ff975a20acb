/*
 * Edits text held in one zero-terminated buffer of fixed size. The view starts at position top,
 * and Layout derives from it the start of each visible row; the cursor is a row and column in that
 * view, so Layout has to run after a change of text or top before a position is computed. The
 * selection is a pair of positions in the whole text, -1 when there is none. Keys pass from
 * EvProcess to HandleKey, then to Navigate or the editing methods. These mark rows in dirty, and
 * PaintChanged redraws just those, while Paint draws the whole field.
 */
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qcolor.h>
#include <tessel/qdebug.h>
#include <tessel/qedit.h>
#include <tessel/qeval.h>
#include <tessel/qevent.h>
#include <tessel/qfont.h>
#include <tessel/qprop.h>
#include <tessel/qscrollbar.h>
#include <tessel/qwindowmanager.h>
#include <tessel/qwndproc.h>

#include <platform/window_clipboard.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace {
enum Keys {
  kBackspace = 8,
  kTab = 9,
  kEnter = 13,
  kShift = 16,
  kCtrl = 17,
  kAlt = 18,
  kPageUp = 33,
  kPageDown = 34,
  kEnd = 35,
  kHome = 36,
  kLeft = 37,
  kUp = 38,
  kRight = 39,
  kDown = 40,
  kDelete = 46,
  kEnterAlt = 300,
};
constexpr int kMods = QK_SHIFT | QK_CTRL | QK_ALT;
// The column End asks vertical moves to keep.
constexpr int kEndColumn = 99;
constexpr int kScrollBarWidth = 17;

QWindowManager* WM() {
  return app ? app->GetWindowManager() : nullptr;
}

// The range 64 to 90 takes in '@' along with the capitals, so Ctrl+Left and Ctrl+Right treat '@'
// as part of a word.
bool IsWordChar(int c) {
  return (c >= '0' && c <= '9') || (c >= 64 && c <= 90) || c == '_' || (c >= 'a' && c <= 'z');
}
}  // namespace

QEdit::QEdit(QWindow* parent_, const QRect& r, int maxLength, const char* text_, int flags_)
    : QWindow(parent_, r.x, r.y, r.wid, r.hgt),
      hasFocus(0),
      eflags(flags_),
      sflags(0),
      text(nullptr),
      size(std::max(maxLength, 1)),
      scrollBar(nullptr),
      font(app ? app->GetFont() : nullptr),
      textColor(new QColor(0, 0, 0, 255)),
      lineStart{},
      top(0),
      rows(1),
      dirty{},
      cx(0),
      cy(0),
      wantCol(0),
      selStart(-1),
      selEnd(-1),
      selDir(0),
      copyBuf(nullptr),
      copySize(0),
      enterSerial(0) {
  // The size includes the terminator: a maxLength of 10 holds 9 characters. The buffer starts
  // zeroed and the copy stops one short of its end, so it stays terminated even when text_ is cut.
  text = new char[size_t(size)]();
  if (text_) std::strncpy(text, text_, size_t(size - 1));
  const int fh = font ? font->GetHeight() : 0;
  if (!IsMultiLine())
    SetSize(r.wid, fh + 8);
  else if (eflags & SCROLLBAR)
    SetSize(r.wid - kScrollBarWidth, r.hgt);
  Create();
  // SetFont computes the row count from the window's height, so it comes after SetSize.
  SetFont(font);
  SetTabOrder(-2);
  SetEventMask(0);
  if (IsMultiLine() && (eflags & SCROLLBAR)) {
    scrollBar = new QScrollBar(this, QRect(r.wid - 19, 0, kScrollBarWidth, r.hgt - 4), QScrollBar::VERTICAL);
    scrollBar->SetCompoundOwner(this);
    UpdateScrollBar();
  }
}

QEdit::~QEdit() {
  if (QWindowManager* wm = WM())
    if (wm->GetCapture() == this) wm->SetCapture(nullptr);
  delete scrollBar;
  delete[] text;
  delete textColor;
  delete[] copyBuf;
}

// --- Text and layout ---------------------------------------------------------

int QEdit::Length() const {
  return int(strnlen(text, size_t(size)));
}

int QEdit::LineEnd(int p) const {
  while (text[p] && text[p] != '\n') p++;
  return p;
}

int QEdit::LineLength(int row) const {
  return LineEnd(lineStart[row]) - lineStart[row];
}

// Counts the line at p itself and one more for each line break, so "ab\n" has two lines, the
// second empty.
int QEdit::LinesFrom(int p) const {
  int n = 1;
  for (; text[p]; p++) n += text[p] == '\n';
  return n;
}

// Rows past the end of the text all get the position of the terminator. With "a\nb" and four rows
// the starts are 0, 2, 3, 3; RowCount then tells that only the first two rows exist.
void QEdit::Layout() {
  int p = top;
  for (int i = 0; i < rows; i++) {
    lineStart[i] = p;
    if (text[p]) {
      p = LineEnd(p);
      if (text[p] == '\n') p++;
    }
  }
}

int QEdit::RowCount() const {
  int n = 1;
  while (n < rows && text[LineEnd(lineStart[n - 1])] == '\n') n++;
  return n;
}

void QEdit::AllDirty() {
  std::memset(dirty, 1, sizeof dirty);
}

// The row is settled before the column, whose limit is the length of that row. wantCol is left
// alone, so that a vertical move can remember a column the current line is too short for.
void QEdit::FixCursor() {
  Layout();
  const int rc = RowCount();
  if (cy >= rc) cy = rc - 1;
  if (cy < 0) cy = 0;
  cx = std::clamp(cx, 0, LineLength(cy));
}

int QEdit::GetCursorPos() const {
  return lineStart[cy] + cx;
}

int QEdit::CharAtCursor() const {
  return static_cast<unsigned char>(text[GetCursorPos()]);
}

int QEdit::GetCursorLine() const {
  const int pos = GetCursorPos();
  return int(std::count(text, text + pos, '\n'));
}

int QEdit::GetTopLine() const {
  return int(std::count(text, text + top, '\n'));
}

// Replaces the text even when the edit is locked, and does not set MODIFIED. A text longer than
// size - 1 is cut.
void QEdit::SetText(const char* t) {
  std::memset(text, 0, size_t(size));
  if (t) std::strncpy(text, t, size_t(size - 1));
  // Cursor, view and selection stay, kept inside the new text.
  const int len = Length();
  // top has to be the start of a line, so after the cut to the new length it is walked back to
  // one.
  top = std::min(top, len);
  while (top > 0 && text[top - 1] != '\n') top--;
  if (selEnd > len) {
    selStart = selEnd = -1;
    selDir = 0;
  }
  FixCursor();
  UpdateScrollBar();
  AllDirty();
  Invalidate();
}

int QEdit::GetInt() const {
  return Eval(text);
}

void QEdit::SetFont(QFont* f) {
  font = f;
  const int fh = font ? font->GetHeight() : 0;
  // The 8 are the 4 pixels above and below the rows: a height of 100 with a font of 16 gives 92 /
  // 16 = 5 rows. There is at least one row, even without a font.
  rows = fh > 0 ? std::clamp((rect.hgt - 8) / fh, 1, MAX_ROWS) : 1;
  AllDirty();
  FixCursor();
}

void QEdit::SetTextColor(const QColor& c) {
  textColor->Set(c);
  Invalidate();
}

// --- Cursor moves ------------------------------------------------------------

bool QEdit::ScrollDown() {
  const int e = LineEnd(top);
  if (text[e] != '\n') return false;
  top = e + 1;
  AllDirty();
  Layout();
  return true;
}

bool QEdit::ScrollUp() {
  if (top == 0) return false;
  // top - 1 is the line break that ends the previous line; the walk goes back from there to that
  // line's start.
  int p = top - 1;
  while (p > 0 && text[p - 1] != '\n') p--;
  top = p;
  AllDirty();
  Layout();
  return true;
}

// Returns false only when the cursor cannot move, at the end of the text. The word loops in
// Navigate depend on that to stop.
bool QEdit::Right() {
  Layout();
  const int pos = GetCursorPos();
  if (!text[pos]) return false;
  if (text[pos] != '\n') {
    cx++;
    wantCol = cx;
    return true;
  }
  // On the bottom row the view scrolls and cy stays, since the next line has moved into that row.
  if (cy == rows - 1) {
    if (!ScrollDown()) return false;
  } else {
    cy++;
  }
  cx = wantCol = 0;
  FixCursor();
  return true;
}

bool QEdit::Left() {
  Layout();
  if (cx == 0) {
    // When the view scrolls up, row 0 becomes the previous line, so cy stays 0 and the cursor goes
    // to that line's end.
    if (cy == 0) {
      if (!ScrollUp()) return false;
    } else {
      cy--;
    }
    cx = LineLength(cy);
  } else {
    cx--;
  }
  wantCol = cx;
  return true;
}

bool QEdit::Down() {
  Layout();
  if (text[LineEnd(lineStart[cy])] != '\n') return false;
  if (cy == rows - 1) {
    if (!ScrollDown()) return false;
  } else {
    cy++;
  }
  // wantCol carries the column across short lines. From column 12 onto a line of 5 characters,
  // FixCursor puts cx at 5 while wantCol stays 12; the next move tries 12 again. After End it is
  // 99, so the cursor sticks to the line ends.
  if (cx < wantCol)
    cx = wantCol;
  else
    wantCol = cx;
  FixCursor();
  return true;
}

bool QEdit::Up() {
  Layout();
  if (cy == 0) {
    if (!ScrollUp()) return false;
  } else {
    cy--;
  }
  if (cx < wantCol)
    cx = wantCol;
  else
    wantCol = cx;
  FixCursor();
  return true;
}

void QEdit::Home() {
  cx = wantCol = 0;
}

void QEdit::End() {
  Layout();
  cx = LineLength(cy);
  wantCol = kEndColumn;
}

// Moves the cursor to a position in the whole text, scrolling as far as needed. A position past
// the end is taken as the end.
void QEdit::Goto(int pos) {
  if (pos < 0) {
    qerr("QEdit:Goto() internal error; p<text");
    return;
  }
  pos = std::min(pos, Length());
  if (!IsMultiLine()) {
    // One row: the view starts at the position's line (the start of the
    // text unless a line break was set into it).
    if (pos < top || (LineEnd(top) < pos)) {
      top = pos;
      while (top > 0 && text[top - 1] != '\n') top--;
      AllDirty();
    }
    Layout();
    cy = 0;
    cx = wantCol = pos - lineStart[0];
    FixCursor();
    return;
  }
  while (pos < top && ScrollUp()) {
  }
  Layout();
  for (;;) {
    bool found = false;
    // The position lies in the row before the first one that starts beyond it. With "ab\ncd\nef",
    // two rows, top 0 and pos 7, the starts 0 and 3 do not settle it, so the view scrolls; with
    // starts 3 and 6 no further line is left, and the last row is taken with column 7 - 6 = 1.
    for (int i = 1; i < rows; i++) {
      if (pos < lineStart[i]) {
        cy = i - 1;
        cx = pos - lineStart[i - 1];
        found = true;
        break;
      }
    }
    if (found) break;
    if (LinesFrom(top) > rows && ScrollDown()) continue;
    cy = RowCount() - 1;
    cx = pos - lineStart[cy];
    break;
  }
  cx = std::clamp(cx, 0, LineLength(cy));
  wantCol = cx;
}

// n counts from 0. The cursor keeps its row on the screen where it can, so it moves to another
// line of the text.
void QEdit::ScrollToLine(int n) {
  int p = 0;
  for (int i = 0; i < n; i++) {
    const int e = LineEnd(p);
    if (!text[e]) {
      p = e;
      break;
    }
    p = e + 1;
  }
  top = p;
  AllDirty();
  FixCursor();
}

// Searches without regard to case and without wrapping round, and moves the cursor to the match
// without selecting it.
bool QEdit::Find(const char* what, int flags) {
  const int n = what ? int(std::strlen(what)) : 0;
  if (n >= MAX_FIND) {
    qwarn("QEdit:Find(); find string too big");
    return false;
  }
  if (n == 0) return false;
  if (flags & FIND_MATCH_CASE) {
    qwarn("QEdit: Find case dependent NYI");
    return false;
  }
  auto matches = [&](int at) {
    for (int k = 0; k < n; k++)
      if (std::toupper(static_cast<unsigned char>(text[at + k])) !=
          std::toupper(static_cast<unsigned char>(what[k])))
        return false;
    return true;
  };
  Layout();
  const int pos = GetCursorPos(), len = Length();
  int found = -1;
  if (flags & FIND_BACKWARD) {
    // Starting at len - n at most keeps the comparison inside the text.
    for (int i = std::min(pos - 1, len - n); i >= 0 && found < 0; i--)
      if (matches(i)) found = i;
  } else {
    // The search starts one past the cursor, so repeating it moves on to the next match: in
    // "abcabc" with the cursor at 0, "abc" is found at 3.
    for (int i = pos < len ? pos + 1 : pos; i + n <= len && found < 0; i++)
      if (matches(i)) found = i;
  }
  if (found < 0) return false;
  Goto(found);
  Layout();
  AllDirty();
  PaintChanged();
  return true;
}

// Tells whether Ctrl+Up and Ctrl+Down may stop at a row. Only the start of the line is looked at,
// so a line indented with spaces is passed over whatever follows.
bool QEdit::IsCodeLine(int row) const {
  const char* s = text + lineStart[row];
  switch (s[0]) {
    case '\n':
    case ' ':
    case '#':
    case '*':
    case '/':
    case '{':
    case '}':
      return false;
  }
  return std::strncmp(s, "qdbg", 4) != 0 && std::strncmp(s, "DEBUG_", 6) != 0;
}

bool QEdit::Navigate(int key, bool ctrl) {
  switch (key) {
    case kEnd:
      if (ctrl) {
        while (ScrollDown()) {
        }
        for (int i = 0; i < rows - 1; i++) ScrollUp();
        cy = rows - 1;
        cx = 0;
      } else {
        End();
      }
      break;
    case kHome:
      if (ctrl) {
        if (top != 0) AllDirty();
        top = 0;
        cy = 0;
        cx = wantCol = 0;
      } else {
        Home();
      }
      break;
    case kUp:
    case kDown:
      if (ctrl) {
        do {
          // A failed move means the start or end of the text and ends the search for a code line.
          if (!(key == kDown ? Down() : Up())) break;
        } while (!IsCodeLine(cy));
        if (IsCodeLine(cy)) cx = wantCol = 0;
      } else if (key == kDown) {
        Down();
      } else {
        Up();
      }
      break;
    case kLeft:
      if (ctrl) {
        Left();
        // Skips the separators to the left, then runs back through the word until one step before
        // it, and returns by one. In "foo bar" from the end, the loop stops on the space at 3 and
        // Right gives 4. A word at the start of the text ends the loop by a failed Left, so no
        // step back is due.
        while (!IsWordChar(CharAtCursor()) && Left()) {
        }
        if (Left()) {
          while (IsWordChar(CharAtCursor()) && Left()) {
          }
          if (!IsWordChar(CharAtCursor())) Right();
        }
      } else {
        Left();
      }
      break;
    case kRight:
      if (ctrl) {
        // Leaves the current word, then skips separators up to the next one: in "foo bar" from 0
        // the cursor reaches the space at 3 and then goes to 4.
        while (IsWordChar(CharAtCursor()) && Right()) {
        }
        Right();
        while (!IsWordChar(CharAtCursor()) && Right()) {
        }
      } else {
        Right();
      }
      break;
    case kPageDown:
      // The first press only takes the cursor to the bottom row. Further ones move rows - 2 lines,
      // so two lines of the old view remain visible.
      if (cy == rows - 1) {
        for (int i = 0; i < rows - 2; i++) Down();
      } else {
        cy = rows - 1;
      }
      break;
    case kPageUp:
      if (cy == 0) {
        for (int i = 0; i < rows - 2; i++) Up();
      } else {
        cy = 0;
      }
      break;
    default:
      return false;
  }
  FixCursor();
  return true;
}

// --- Editing -----------------------------------------------------------------

bool QEdit::InsertChar(int c) {
  if (IsLocked()) return false;
  // Without SCROLLS the text may not have more lines than the field has rows: with 3 rows a third
  // line break is refused.
  if (c == '\n' && !(eflags & SCROLLS) && LinesFrom(top) >= rows) return false;
  const int len = Length();
  // A full buffer drops the character and changes nothing.
  if (len >= size - 1) return false;
  Layout();
  const int pos = GetCursorPos();
  // The extra 1 moves the terminator along with the tail.
  std::memmove(text + pos + 1, text + pos, size_t(len - pos + 1));
  text[pos] = char(c);
  sflags |= MODIFIED;
  dirty[cy] = 1;
  Layout();
  // Steps over the new character; after a line break this goes to the next row, scrolling when the
  // cursor is on the last one.
  Right();
  return true;
}

void QEdit::DeleteChars(int n) {
  if (IsLocked() || n <= 0) return;
  Layout();
  const int pos = GetCursorPos(), len = Length();
  if (pos >= len) return;
  // Cut to the text that is left, so the length given to memmove cannot turn negative.
  n = std::min(n, len - pos);
  std::memmove(text + pos, text + pos + n, size_t(len - pos - n + 1));
  sflags |= MODIFIED;
  AllDirty();
  FixCursor();
}

void QEdit::TypeChar(int c) {
  if (HasSelection()) DeleteSelection();
  if ((eflags & OVERWRITE) && c != '\n') {
    const int under = CharAtCursor();
    // A line break is never overwritten; the protected separators neither
    // overwrite nor get overwritten.
    const bool keep = under == '\n' || ((eflags & KEEP_DOT) && (under == '.' || c == '.')) ||
                      ((eflags & KEEP_COLON) && (under == ':' || c == ':')) ||
                      ((eflags & KEEP_DASH) && (under == '-' || c == '-'));
    // Deleting first makes room, so a full field can still be overwritten. With KEEP_DOT, typing 7
    // on the dot of "12.5" inserts it and gives "127.5".
    if (!keep) DeleteChars(1);
  }
  InsertChar(c);
  if (c == '\n') {
    AllDirty();
    UpdateScrollBar();
  }
}

// --- Selection and clipboard -------------------------------------------------

bool QEdit::GetSelection(int* start, int* end) const {
  if (!HasSelection()) return false;
  if (start) *start = selStart;
  if (end) *end = selEnd;
  return true;
}

void QEdit::ClearSelection() {
  selStart = selEnd = -1;
  selDir = 0;
  AllDirty();
}

void QEdit::Anchor() {
  if (eflags & NO_SELECTION) {
    ClearSelection();
    return;
  }
  // An existing selection keeps its fixed end, so successive Shift moves extend the same one.
  if (HasSelection()) return;
  Layout();
  selStart = selEnd = GetCursorPos();
  selDir = 0;
}

// selDir tells which end moves: -1 the start, 1 the end; the other end is the anchor. From an
// anchor at 5, going to 8 gives 5..8; going on to 3 passes the anchor and gives 3..5, and going to
// 9 gives 5..9.
void QEdit::Extend(int p) {
  if (eflags & NO_SELECTION) {
    ClearSelection();
    return;
  }
  if (!HasSelection()) return;
  if (p < selStart) {
    if (selDir != -1) selEnd = selStart;
    selStart = p;
    selDir = -1;
  } else if (p > selEnd) {
    if (selDir == -1) selStart = selEnd;
    selEnd = p;
    selDir = 1;
  } else if (selDir == -1) {
    selStart = p;
  } else {
    selEnd = p;
  }
  AllDirty();
}

void QEdit::DeleteSelection() {
  if (!HasSelection()) return;
  // Both bounds are saved because ClearSelection resets them. In a locked edit the text stays;
  // only the selection goes and the cursor moves to its start.
  const int s = selStart, e = selEnd;
  ClearSelection();
  Goto(s);
  DeleteChars(e - s);
}

void QEdit::SelectAll() {
  if (eflags & NO_SELECTION) {
    ClearSelection();
  } else {
    selStart = 0;
    selEnd = Length();
    selDir = 1;
    AllDirty();
  }
  Goto(Length());
  Invalidate();
}

void QEdit::Copy() {
  // A password never leaves the field.
  if (eflags & PASSWORD) return;
  if (!HasSelection() || selEnd - selStart < 1) return;
  const int n = selEnd - selStart;
  // The buffer is kept between copies and only replaced when it is too small.
  if (copySize < n + 1) {
    delete[] copyBuf;
    copySize = n + 1;
    copyBuf = new char[size_t(copySize)];
  }
  std::memcpy(copyBuf, text + selStart, size_t(n));
  copyBuf[n] = 0;
  platform::ClipboardSetText(copyBuf);
}

void QEdit::Paste() {
  DeleteSelection();
  char buf[MAX_PASTE + 1];
  const int n = platform::ClipboardGetText(buf, sizeof buf);
  if (IsLocked() || n <= 0) return;
  // What typing the characters one by one would insert: carriage returns
  // go, a single-line edit takes the first line only, a line break that
  // would pass the rows is refused, and a full buffer drops the rest.
  Layout();
  int lines = LinesFrom(top);
  // Taken after the selection is gone, so its space is available: a size of 10 with 6 characters
  // left has room for 3.
  const int room = size - 1 - Length();
  std::string ins;
  for (int i = 0; i < n && int(ins.size()) < room; i++) {
    const char c = buf[i];
    if (c == '\r') continue;
    if (c == '\n') {
      if (!IsMultiLine()) break;
      if (!(eflags & SCROLLS) && lines >= rows) continue;
      lines++;
    }
    ins += c;
  }
  if (ins.empty()) return;
  const int pos = GetCursorPos(), len = Length(), k = int(ins.size());
  // The tail, including its terminator, moves up before the new text is copied into the gap.
  std::memmove(text + pos + k, text + pos, size_t(len - pos + 1));
  std::memcpy(text + pos, ins.data(), size_t(k));
  sflags |= MODIFIED;
  AllDirty();
  Layout();
  Goto(pos + k);
  UpdateScrollBar();
}

// --- Keys ----------------------------------------------------------------------

bool QEdit::HandleKey(const QEvent* ev) {
  // Returns true when the key was used up; on false, EvProcess passes it on to
  // QWindow::EvKeyPress.
  const int n = ev->n;
  const int key = n & 0xFFFF, mods = n & kMods;
  const bool shift = (mods & QK_SHIFT) != 0, ctrl = (mods & QK_CTRL) != 0;
  const bool multi = IsMultiLine();
  if (!multi && (key == kPageUp || key == kPageDown)) return false;
  if (key >= kPageUp && key <= kDown) {
    // The anchor has to be set before the cursor moves, as it marks where the selection begins.
    // Without Shift a move drops the selection.
    if (shift)
      Anchor();
    else if (HasSelection())
      ClearSelection();
    Navigate(key, ctrl);
    if (shift) {
      Layout();
      Extend(GetCursorPos());
      if (key == kPageUp || key == kPageDown) AllDirty();
    }
    return true;
  }
  if (key == kEnter || key == kEnterAlt) {
    if (multi) {
      TypeChar('\n');
      return true;
    }
    // Offered again as the target window after the focus pass: posted.
    const bool again = app && ev == app->GetCurrentEvent() && app->GetEventSerial() == enterSerial;
    // The event's serial is remembered after the first pass, so the same Enter offered a second
    // time does not send a second CLICK.
    if (!again) {
      QEvent e;
      e.type = QEvent::CLICK;
      e.n = n;
      e.win = this;
      SendEvent(&e);
      enterSerial = app && ev == app->GetCurrentEvent() ? app->GetEventSerial() : 0;
    }
    return (eflags & ENTER_HANDLED) != 0;
  }
  if (key == kTab) return false;
  if (mods == QK_CTRL && (key == 'X' || key == 'C' || key == 'V')) {
    if (key == 'V') {
      Paste();
    } else if (!(eflags & PASSWORD)) {
      Copy();
      if (key == 'X') DeleteSelection();
    }
    return true;
  }
  if (key == kBackspace) {
    // A selection is removed as a whole. Otherwise the cursor steps back and the character now
    // under it goes; at the start of the text Left fails and nothing is deleted.
    if (HasSelection())
      DeleteSelection();
    else if (Left())
      DeleteChars(1);
    AllDirty();
    return true;
  }
  if (key == kDelete) {
    if (HasSelection())
      DeleteSelection();
    else
      DeleteChars(1);
    AllDirty();
    return true;
  }
  const unsigned char c = QKeyToChar(n);
  if (c >= 32) {
    TypeChar(c);
    return true;
  }
  return false;
}

// --- Painting ------------------------------------------------------------------

void QEdit::DisplayRow(int row, char* out, int outSize, int* map) const {
  // Expands a row to what is drawn: tabs become spaces up to the next multiple of 8, and a
  // password shows as stars. map[k] gives the display column where character k starts: "a\tb"
  // yields 0, 1, 8, 9, the last being the end of the row. map needs MAX_ROW_CHARS + 1 entries.
  const int s = lineStart[row];
  const int chars = std::min(LineEnd(s) - s, MAX_ROW_CHARS);
  int col = 0;
  map[0] = 0;
  for (int k = 0; k < chars; k++) {
    const char c = text[s + k];
    if (c == '\t') {
      const int stop = (col / 8 + 1) * 8;
      while (col < stop && col < MAX_COLUMNS && col < outSize - 1) out[col++] = ' ';
    } else if (col < MAX_COLUMNS && col < outSize - 1) {
      out[col++] = (eflags & PASSWORD) ? '*' : c;
    }
    map[k + 1] = col;
  }
  for (int k = chars + 1; k <= MAX_ROW_CHARS; k++) map[k] = col;
  out[col] = 0;
}

int QEdit::RowWidth(int row, int chars) const {
  if (!font || chars <= 0) return 0;
  char disp[MAX_COLUMNS + 8];
  int map[MAX_ROW_CHARS + 1];
  // The width is measured on the expanded text, so tabs and password stars count as they are
  // drawn.
  DisplayRow(row, disp, sizeof disp, map);
  const int cols = map[std::min(chars, MAX_ROW_CHARS)];
  return cols > 0 ? int(font->GetWidth(disp, cols)) : 0;
}

void QEdit::PaintRow(int i) {
  const int w = rect.wid, f = font ? font->GetHeight() : 0;
  const int y = 4 + f * i;
  const bool exists = i < RowCount();
  if (HasSelection()) {
    cv->SetColor(QCanvas::PX_WHITE);
    cv->Rectfill(4, y, w - 8, f);
    const int rs = lineStart[i], re = LineEnd(rs);
    // A selection reaching past the row's line break is drawn to the right edge, and one starting
    // before the row begins at the left edge, so a selection over several lines appears as one
    // block.
    if (exists && selStart <= re && selEnd > rs) {
      const int x0 = selStart <= rs ? 4 : 4 + RowWidth(i, selStart - rs);
      const int x1 = selEnd > re ? w - 8 : 4 + RowWidth(i, selEnd - rs);
      if (x1 - x0 >= 1) {
        cv->SetColor(126, 172, 220, 255);
        cv->Rectfill(x0, y, x1 - x0, f);
      }
    }
  } else {
    cv->SetColor(IsEnabled() ? QCanvas::PX_WHITE : QCanvas::PX_FACE);
    cv->Rectfill(4, y, w - 8, f);
  }
  if (!exists || !font) return;
  char disp[MAX_COLUMNS + 8];
  int map[MAX_ROW_CHARS + 1];
  DisplayRow(i, disp, sizeof disp, map);
  if (!disp[0]) return;
  cv->SetFont(font);
  cv->SetColor(*textColor);
  cv->Text(disp, 4, y);
}

void QEdit::PaintCursor() {
  const int f = font ? font->GetHeight() : 0;
  cv->SetColor(255, 80, 80, 255);
  cv->Rectfill(4 + RowWidth(cy, cx), 4 + f * cy, 2, f);
}

void QEdit::PaintChanged() {
  if (!IsVisible() || !cv) {
    // Marks for a hidden field can be dropped, since Paint draws all rows regardless of them.
    std::memset(dirty, 0, sizeof dirty);
    return;
  }
  Layout();
  bool any = false;
  for (int i = 0; i < rows; i++) {
    if (!dirty[i]) continue;
    PaintRow(i);
    any = true;
  }
  std::memset(dirty, 0, sizeof dirty);
  // The cursor is drawn over its row, so it comes last, and only when some row was redrawn.
  if (any && hasFocus && IsEnabled() && !IsLocked()) PaintCursor();
}

void QEdit::Paint(QRect*) {
  if (!IsVisible() || !cv) return;
  const int w = rect.wid, h = rect.hgt, f = font ? font->GetHeight() : 0;
  Layout();
  cv->SetColor(255, 255, 255, 255);
  cv->Rectfill(2, 2, w - 4, 2);
  cv->Rectfill(2, 2, 2, h - 4);
  cv->Rectfill(w - 4, 2, 2, h - 4);
  // Clears the strip at the bottom that the whole rows may not fill; the rows are drawn over it
  // afterwards.
  cv->Rectfill(2, h - f - 1, w - 4, f);
  cv->OutlinePressed(0, 0, w, h);
  for (int i = 0; i < rows; i++) PaintRow(i);
  std::memset(dirty, 0, sizeof dirty);
  if (hasFocus && IsEnabled() && !IsLocked()) PaintCursor();
}

void QEdit::UpdateScrollBar() {
  if (!scrollBar) return;
  // Lines of the whole text: the slider's value is the top line.
  const int lines = LinesFrom(0);
  if (lines < rows) {
    scrollBar->Hide();
    return;
  }
  scrollBar->Show();
  scrollBar->GetProp()->SetRange(0, lines - rows);
  scrollBar->GetProp()->SetKnobSize(rows, lines);
}

void QEdit::SyncScrollBar() {
  if (!scrollBar) return;
  UpdateScrollBar();
  scrollBar->GetProp()->SetValue(GetTopLine());
}

// --- Events ----------------------------------------------------------------------

void QEdit::PointToPosition(int x, int y, int* col, int* row) {
  Layout();
  const int f = font && font->GetHeight() > 0 ? font->GetHeight() : 1;
  const int lines = LinesFrom(top);
  // A point above the field, as during a drag, counts as row 0.
  int r = std::max((y - 2) / f, 0);
  if (r >= lines) {
    // Below the text: its end.
    r = std::min(lines, rows) - 1;
    *row = r;
    *col = LineLength(r);
    return;
  }
  r = std::min(r, rows - 1);
  *row = r;
  const int len = LineLength(r);
  // Takes the last character edge at or before x - 2. With characters 8 wide and x = 20, the
  // widths 8 and 16 fit into 18 and 24 does not, so the column is 2.
  int c = 0;
  while (c < len && RowWidth(r, c + 1) <= x - 2) c++;
  *col = c;
}

void QEdit::FocusIn() {
  hasFocus = 1;
  Invalidate();
  if (IsMultiLine()) return;
  // A single-line edit selects its whole text; the cursor stays.
  if (eflags & NO_SELECTION) {
    ClearSelection();
  } else {
    selStart = 0;
    selEnd = Length();
    selDir = 1;
    AllDirty();
  }
  PaintChanged();
}

bool QEdit::EvProcess(QEvent* e) {
  switch (e->type) {
    case QEvent::KEYPRESS: {
      const int key = e->n & 0xFFFF;
      if (!hasFocus || key == kShift || key == kCtrl || key == kAlt)
        return QWindow::EvKeyPress(e->n, e->x, e->y);
      Layout();
      // The row is marked before the key is handled, to wipe the old cursor, and again afterwards
      // for the row the cursor has reached.
      dirty[cy] = 1;
      if (!HandleKey(e)) return QWindow::EvKeyPress(e->n, e->x, e->y);
      Layout();
      dirty[cy] = 1;
      PaintChanged();
      SyncScrollBar();
      return true;
    }
    case QEvent::BUTTONPRESS: {
      if (e->n != 1 || e->win != this) return QWindow::EvProcess(e);
      QWindowManager* wm = WM();
      // Focus comes before the cursor and selection are set: a single-line edit selects its whole
      // text in FocusIn, and the ClearSelection below has to have the last word.
      if (wm) wm->SetFocus(this);
      int col = 0, row = 0;
      PointToPosition(e->x, e->y, &col, &row);
      cy = row;
      cx = wantCol = col;
      ClearSelection();
      sflags |= DRAGGING;
      PaintChanged();
      if (wm) wm->SetCapture(this);
      return false;
    }
    case QEvent::MOTIONNOTIFY: {
      if (!(sflags & DRAGGING)) return QWindow::EvProcess(e);
      int col = 0, row = 0;
      PointToPosition(e->x, e->y, &col, &row);
      const int p = lineStart[row] + col;
      // The first motion anchors at the cursor, which the press has put under the pointer. Goto
      // may scroll, but the selection holds positions in the text and is not affected.
      if (!HasSelection()) Anchor();
      Extend(p);
      Goto(p);
      Invalidate();
      return true;
    }
    case QEvent::BUTTONRELEASE:
      sflags &= ~DRAGGING;
      if (QWindowManager* wm = WM())
        if (wm->GetCapture() == this) wm->SetCapture(nullptr);
      return false;
    case QEvent::FOCUSIN:
      FocusIn();
      return true;
    case QEvent::FOCUSOUT:
      hasFocus = 0;
      ClearSelection();
      Invalidate();
      return false;
    case QEvent::CLICK:
    case QEvent::CHANGE:
      // Only the scroll bar's events are used here; its value is the number of the line to put on
      // top.
      if (!scrollBar || e->win != scrollBar) return false;
      FocusIn();
      ScrollToLine(scrollBar->GetProp()->GetValue());
      PaintChanged();
      return true;
    case QEvent::EXPOSE:
      Paint(nullptr);
      if (scrollBar) scrollBar->EvProcess(e);
      return true;
    default:
      return QWindow::EvProcess(e);
  }
}
