/*
 * Keeps a list of owned items and shows some rows of it, starting at item top. Adding or removing
 * items ends in Refresh, which goes through SetRows and UpdateScrollBar to fit the scroll bar, its
 * range and top to the item count. Input arrives in EvProcess: scroll bar events set top, presses
 * select through ItemAt and Select, and motion moves the hover mark. Select reports a new
 * selection by a CLICK event whose win is the list. Painting works row by row, so a hover change
 * redraws just the rows involved.
 */
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qdebug.h>
#include <tessel/qdirectory.h>
#include <tessel/qevent.h>
#include <tessel/qfont.h>
#include <tessel/qlistbox.h>
#include <tessel/qprop.h>
#include <tessel/qscrollbar.h>

#include <algorithm>
#include <cstring>

namespace {
constexpr int kScrollBarWidth = 17;

bool IsDefaultColour(const QColor& c) {
  // White stands for the default, so an item set to white gets the stock selection and hover
  // colours too.
  return c.GetRGBA() == QColor(255, 255, 255, 255).GetRGBA();
}
}  // namespace

QListBox::QListBox(QWindow* parent_, const QRect& r, int flags_)
    : QWindow(parent_, r.x, r.y, r.wid, r.hgt),
      scrollBar(nullptr),
      listFlags(flags_),
      top(0),
      rows(0),
      scrollBarShown(false),
      font(app ? app->GetFont() : nullptr) {
  const int fh = font ? font->GetHeight() : 0;
  // The 8 is twice the margin of 4 that painting starts from: a height of 108 with a 20 pixel font
  // gives 5 rows. Refresh raises a result under 1 to 1.
  rows = fh > 0 ? (r.hgt - 8) / fh : 0;
  Create();
  scrollBar = new QScrollBar(this, QRect(r.wid - 19, 2, kScrollBarWidth, r.hgt - 4), QScrollBar::VERTICAL);
  scrollBar->SetCompoundOwner(this);
  Refresh();
}

QListBox::~QListBox() {
  for (QListBoxItem* i : items) delete i;
  items.clear();
  delete scrollBar;
}

int QListBox::ItemHeight() const {
  const int fh = font ? font->GetHeight() : 0;
  // At least 1, so SetRows has a usable height without a font. GetItemSize reports 0 in that case,
  // which ItemAt takes as no row to hit.
  return fh > 0 ? fh : 1;
}

int QListBox::ScrollBarWidth() const {
  return scrollBar && scrollBar->IsVisible() ? scrollBar->GetWidth() : 0;
}

void QListBox::GetItemSize(int* width, int* height) {
  if (width) *width = rect.wid - ScrollBarWidth() - 8;
  if (height) *height = font ? font->GetHeight() : 0;
}

// --- Items ---------------------------------------------------------------------

QListBoxItem* QListBox::GetItem(int index) const {
  return index >= 0 && index < int(items.size()) ? items[size_t(index)] : nullptr;
}

bool QListBox::AddItem(const char* text) {
  QListBoxItem* i = new QListBoxItem;
  i->text = text ? text : "";
  items.push_back(i);
  Refresh();
  return true;
}

// On success the list owns the item and deletes it later. On a false return nothing was taken and
// the item stays the caller's. A pos equal to the item count appends.
bool QListBox::InsertItem(QListBoxItem* item, int pos) {
  if (!item || pos < 0 || pos > int(items.size())) return false;
  items.insert(items.begin() + pos, item);
  Refresh();
  Invalidate();
  return true;
}

bool QListBox::MoveItem(int from, int to) {
  if (!GetItem(from) || !GetItem(to)) return false;
  // RemoveItem deletes the original, so a copy is made first. The target index counts in the list
  // as it is after the removal: with A, B, C, moving 0 to 2 gives B, C, A.
  QListBoxItem* copy = new QListBoxItem(*items[size_t(from)]);
  RemoveItem(from);
  if (!InsertItem(copy, to)) {
    delete copy;
    return false;
  }
  return true;
}

void QListBox::RemoveItem(int index) {
  if (!GetItem(index)) return;
  delete items[size_t(index)];
  items.erase(items.begin() + index);
  Refresh();
}

void QListBox::Empty(bool resetScroll) {
  for (QListBoxItem* i : items) delete i;
  items.clear();
  if (resetScroll) {
    top = 0;
    QProp* p = scrollBar->GetProp();
    p->SetRange(0, 0);
    p->SetKnobSize(0, 0);
    p->SetValue(0);
  }
  Refresh();
}

void QListBox::Sort() {
  // Byte order, case-sensitive; equal texts keep their order. The texts
  // are looked up once, not at every comparison.
  struct Key {
    const unsigned char* text;
    QListBoxItem* item;
  };
  std::vector<Key> keys;
  keys.reserve(items.size());
  for (QListBoxItem* i : items)
    keys.push_back(Key{reinterpret_cast<const unsigned char*>(i->text.cstr()), i});
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    const unsigned char *p = a.text, *q = b.text;
    while (*p && *p == *q) p++, q++;
    return *p < *q;
  });
  // Only the pointers change places, so a selection follows its item to the new row.
  for (size_t k = 0; k < keys.size(); k++) items[k] = keys[k].item;
  Invalidate();
}

// Returns false when the folder is null or can't be opened; the old entries are gone in that case
// too.
bool QListBox::ReadDirectory(const char* folder) {
  // The old records are taken again for the new entries (as fresh records),
  // then the rest go: the list is emptied all the same.
  std::vector<QListBoxItem*> spare;
  spare.swap(items);
  Empty();
  QDirectory dir;
  const bool opened = folder && dir.Open(folder);
  if (opened) {
    char name[QDirectory::MAX_NAME + 1];
    // Added without a refresh each: one refresh when all are in.
    while (dir.ReadFile(name, sizeof name)) {
      if (name[0] == '.' && name[1] == 0) continue;
      QListBoxItem* i;
      if (spare.empty()) {
        i = new QListBoxItem;
      } else {
        i = spare.back();
        spare.pop_back();
        // A reused record must look newly made, or it would carry the selection, value and colour
        // of an old entry over to the new one.
        i->flags = 0;
        i->value = -1;
        i->colour = QColor(255, 255, 255, 255);
      }
      i->text = name;
      items.push_back(i);
    }
  }
  for (QListBoxItem* i : spare) delete i;
  Sort();
  Refresh();
  return opened;
}

const char* QListBox::GetItemText(int index) const {
  const QListBoxItem* i = GetItem(index);
  return i ? i->text.cstr() : "";
}

void QListBox::SetItemText(int index, const char* text) {
  if (QListBoxItem* i = GetItem(index)) {
    i->text = text ? text : "";
    Invalidate();
  }
}

int QListBox::GetItemValue(int index) const {
  const QListBoxItem* i = GetItem(index);
  return i ? i->value : 0;
}

void QListBox::SetItemValue(int index, int value) {
  if (QListBoxItem* i = GetItem(index)) i->value = value;
}

QColor QListBox::GetItemColor(int index) const {
  const QListBoxItem* i = GetItem(index);
  return i ? i->colour : QColor(255, 255, 255, 255);
}

void QListBox::SetItemColor(int index, const QColor& c) {
  if (QListBoxItem* i = GetItem(index)) {
    i->colour = c;
    Invalidate();
  }
}

bool QListBox::IsItemVisible(int index) const {
  return GetItem(index) && index >= top && index < top + rows;
}

// --- Selection -----------------------------------------------------------------

void QListBox::Post() {
  QEvent e;
  e.type = QEvent::CLICK;
  e.win = this;
  SendEvent(&e);
}

bool QListBox::Select(int index) {
  if (listFlags & NO_SELECT) return false;
  QListBoxItem* item = GetItem(index);
  if (!item) {
    qwarn("QListBox:Select(%d) out of range 0..%d", index, int(items.size()) - 1);
    return false;
  }
  // Already selected counts as success, without a CLICK or a repaint.
  if (item->flags & QListBoxItem::SELECTED) return true;
  if (!(listFlags & MULTIPLE))
    for (QListBoxItem* i : items) i->flags &= ~QListBoxItem::SELECTED;
  item->flags |= QListBoxItem::SELECTED;
  // The flags are final before the event goes out, so a handler that calls GetSelection sees the
  // new choice.
  Post();
  Invalidate();
  return true;
}

bool QListBox::SelectByText(const char* text) {
  for (size_t i = 0; i < items.size(); i++) {
    if (items[i]->text == (text ? text : "")) {
      // The result tells that a match was found, even if Select refuses it under NO_SELECT. With
      // equal texts the first one is taken.
      Select(int(i));
      return true;
    }
  }
  return false;
}

bool QListBox::SelectByValue(int value) {
  const int i = FindItemByValue(value);
  if (i < 0) return false;
  Select(i);
  return true;
}

int QListBox::FindItemByValue(int value) const {
  for (size_t i = 0; i < items.size(); i++)
    if (items[i]->value == value) return int(i);
  return -1;
}

void QListBox::DeselectAll() {
  for (QListBoxItem* i : items) i->flags &= ~QListBoxItem::SELECTED;
  Invalidate();
}

int QListBox::GetSelection() const {
  for (size_t i = 0; i < items.size(); i++)
    if (items[i]->flags & QListBoxItem::SELECTED) return int(i);
  return -1;
}

bool QListBox::IsSelected(int index) const {
  const QListBoxItem* i = GetItem(index);
  return i && (i->flags & QListBoxItem::SELECTED);
}

// --- Rows and the scroll bar ---------------------------------------------------

void QListBox::SetRows(int n, bool update) {
  // An AUTOSIZE list without items thus still has one row.
  if (n < 1) n = 1;
  const int ih = ItemHeight();
  QRect old;
  scrollBar->GetRelRect(&old);
  // A new bar n rows high in the old one's place (the same one when its
  // height already fits), hidden until the update shows it.
  if (old.hgt != n * ih) {
    QScrollBar* sb = new QScrollBar(this, QRect(old.x, old.y, old.wid, n * ih), QScrollBar::VERTICAL);
    sb->SetCompoundOwner(this);
    delete scrollBar;
    scrollBar = sb;
  }
  scrollBar->Hide();
  scrollBarShown = false;
  rows = n;
  SetSize(rect.wid, n * ih + 5);
  if (update) UpdateScrollBar();
}

void QListBox::Refresh() {
  SetRows(listFlags & AUTOSIZE ? int(items.size()) : rows, true);
}

void QListBox::UpdateScrollBar() {
  const int count = int(items.size());
  QProp* p = scrollBar->GetProp();
  // With 10 items and 4 rows the range is 0 to 6, 6 being the highest top that still fills the
  // rows, and the knob stands for 4 in 10. When there are fewer items than rows the maximum passed
  // is negative, and QProp raises it to 0.
  p->SetRange(0, count - rows);
  p->SetKnobSize(rows, count);
  if (count > rows) {
    // Items may have gone while the list was scrolled to its end: with 4 rows and 8 items left, a
    // top of 6 becomes 4.
    if (top > count - rows) top = count - rows;
    p->SetValue(top);
    scrollBar->Show();
    scrollBarShown = true;
  } else {
    // Everything fits: from the first item.
    if (top != 0) Invalidate();
    top = 0;
    scrollBar->Hide();
    scrollBarShown = false;
  }
}

void QListBox::SetTop(int t) {
  // The inner max keeps the upper bound from falling below 0 when the items fit, as std::clamp
  // needs ordered bounds. QProp::SetValue posts no event, so this doesn't come back through
  // EvProcess.
  top = std::clamp(t, 0, std::max(int(items.size()) - rows, 0));
  if (scrollBarShown) scrollBar->GetProp()->SetValue(top);
  Invalidate();
}

void QListBox::Hide() {
  QWindow::Hide();
  scrollBar->Hide();
}

void QListBox::Show() {
  QWindow::Show();
  // Showing the list must not bring back a bar that UpdateScrollBar hid because everything fits.
  if (scrollBarShown) scrollBar->Show();
}

// --- Painting --------------------------------------------------------------------

QColor QListBox::ItemBackground(int index) const {
  const QListBoxItem* i = GetItem(index);
  if (!i) return QColor(255, 255, 255, 255);
  const bool sel = (i->flags & QListBoxItem::SELECTED) != 0, hover = (i->flags & QListBoxItem::HOVER) != 0;
  const QColor& c = i->colour;
  if (IsDefaultColour(c)) {
    if (sel && hover) return QColor(58, 128, 186, 255);
    if (sel) return QColor(0, 0, 128, 255);
    if (hover) return QColor(229, 239, 247, 255);
    return QColor(255, 255, 255, 255);
  }
  // An item's own colour is shaded: (200, 100, 50) becomes (100, 50, 25) when selected and (255,
  // 200, 100) under the pointer. Selection is tested first and wins over hover.
  if (sel) return QColor(c.GetR() / 2, c.GetG() / 2, c.GetB() / 2, 255);
  // Brighter under the pointer, as bright as a channel goes.
  if (hover)
    return QColor(std::min(2 * c.GetR(), 255), std::min(2 * c.GetG(), 255), std::min(2 * c.GetB(), 255), 255);
  return c;
}

int QListBox::FittingChars(int index) {
  const QListBoxItem* i = GetItem(index);
  if (!i || !font) return 0;
  const int len = i->text.Length();
  const int a = rect.wid - ScrollBarWidth() - 1;
  const float tw = font->GetWidth(i->text);
  if (tw <= float(a) || tw <= 0) return len;
  // First guess by proportion: 20 characters, 160 wide in all, give 12 for 100 pixels. The loop
  // then corrects for uneven letter widths, downwards only, and stops at 1 even if that one is too
  // wide.
  int n = int(float(len) * float(a) / tw);
  while (n >= 2 && font->GetWidth(i->text.cstr(), n) > float(a)) n--;
  return n;
}

void QListBox::PaintItem(int index) {
  if (!GetItem(index) || !cv) return;
  int w = 0, h = 0;
  GetItemSize(&w, &h);
  // Rows count from top: with top 5 and a height of 16, item 7 is drawn at y = 36. ItemAt uses the
  // same sum, and the two must stay alike or presses would hit the wrong row.
  const int y = 4 + (index - top) * h;
  cv->SetColor(ItemBackground(index));
  cv->Rectfill(4, y, w, h);
  if (!font) return;
  const int n = FittingChars(index);
  if (n <= 0) return;
  cv->SetFont(font);
  cv->SetColor((items[size_t(index)]->flags & QListBoxItem::SELECTED) ? QCanvas::PX_WHITE
                                                                      : QCanvas::PX_BLACK);
  cv->Text(items[size_t(index)]->text.cstr(), 4, y, n);
}

void QListBox::Paint(QRect*) {
  if (!IsVisible() || !cv) return;
  const int w = rect.wid, h = rect.hgt, s = ScrollBarWidth(), r = ItemHeight();
  cv->OutlinePressed(0, 0, w, h);
  cv->SetColor(QCanvas::PX_WHITE);
  // Rows paint their own background, so the full white fill is needed only when the items don't
  // reach the last row. The strips below cover the edges around them.
  if (int(items.size()) < top + rows) cv->Rectfill(2, 2, w - s - 4, h - 4);
  cv->Rectfill(2, 2, w - s - 4, 2);
  cv->Rectfill(2, 2, 2, h - 4);
  cv->Rectfill(w - s - 4, 2, 2, h - 4);
  cv->Rectfill(2, h - r - 2, w - s - 4, r);
  for (int i = top; i < top + rows && i < int(items.size()); i++) PaintItem(i);
}

// --- Events ----------------------------------------------------------------------

int QListBox::ItemAt(int x, int y) {
  int w = 0, h = 0;
  GetItemSize(&w, &h);
  if (h <= 0) return -1;
  for (int i = top; i < top + rows && i < int(items.size()); i++) {
    const int iy = 4 + (i - top) * h;
    if (x >= 4 && x < 4 + w && y >= iy && y < iy + h) return i;
  }
  return -1;
}

bool QListBox::EvProcess(QEvent* e) {
  switch (e->type) {
    case QEvent::CHANGE:
    case QEvent::CLICK:
      if (e->win != scrollBar) return QWindow::EvProcess(e);
      top = std::clamp(scrollBar->GetProp()->GetValue(), 0, std::max(int(items.size()) - rows, 0));
      Invalidate();
      return true;
    case QEvent::BUTTONPRESS:
    case QEvent::MOTIONNOTIFY: {
      // Positions of events that come up from a part are the part's.
      int x = e->x, y = e->y;
      if (e->win && e->win != this) {
        x += e->win->GetX() - GetX();
        y += e->win->GetY() - GetY();
      }
      const int at = ItemAt(x, y);
      if (e->type == QEvent::BUTTONPRESS) {
        if (at >= 0) {
          // Select does nothing for an item that is already selected, so the flag is dropped first
          // and a repeated press sends CLICK again.
          items[size_t(at)]->flags &= ~QListBoxItem::SELECTED;
          Select(at);
        }
        return false;
      }
      if (listFlags & NO_HOVER) return false;
      int was = -1;
      for (int i = top; i < top + rows && i < int(items.size()); i++) {
        if (items[size_t(i)]->flags & QListBoxItem::HOVER) was = i;
        items[size_t(i)]->flags &= ~QListBoxItem::HOVER;
      }
      if (at >= 0) items[size_t(at)]->flags |= QListBoxItem::HOVER;
      if (at != was && IsVisible()) {
        if (was >= 0) PaintItem(was);
        if (at >= 0) PaintItem(at);
      }
      return false;
    }
    case QEvent::LEAVE:
      // The pointer left the list: no item is under it.
      if (e->win == this) {
        // Goes through the whole list, not just the visible rows, because a marked item may have
        // been scrolled out of view.
        for (int i = 0; i < int(items.size()); i++) {
          if (!(items[size_t(i)]->flags & QListBoxItem::HOVER)) continue;
          items[size_t(i)]->flags &= ~QListBoxItem::HOVER;
          if (IsVisible() && IsItemVisible(i)) PaintItem(i);
        }
      }
      return QWindow::EvProcess(e);
    default:
      return QWindow::EvProcess(e);
  }
}
