/*
 * Shows numbers as one colon-separated text, such as "12:30", in an edit with an up and a down
 * button at its right. Field 0 is the rightmost number. The values live in fields: UpdateText
 * rebuilds the text from them, and ParseText reads them back after a key release in the edit.
 * Changed values go through Normalize, which holds them between min and max and, with CARRY, moves
 * one unit into the field to the left. EvProcess turns the input of the three child windows into
 * these changes and hands it on as the spinner's own event.
 */
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qedit.h>
#include <tessel/qevent.h>
#include <tessel/qspinner.h>
#include <tessel/qstring.h>
#include <tessel/qwindowmanager.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
constexpr int kEditLength = 80;
constexpr int kEditFlags = 0x1700;  // overwrite that keeps "." and ":", no selection
constexpr int kKeyEnter = 13;

// Digits after the point of "%f" of the step, trailing zeros dropped.
int Decimals(float step) {
  char s[128];
  std::snprintf(s, sizeof s, "%f", double(step));
  const char* dot = std::strchr(s, '.');
  if (!dot) return 0;
  // "%f" writes six decimals, so a step of 0.25 gives "0.250000": d starts at 6 and drops to 2,
  // where dot[2] is the '5'. A whole step ends at 0.
  int d = int(std::strlen(dot + 1));
  while (d > 0 && dot[d] == '0') d--;
  return d;
}

// "%f" cut to d decimals (the point goes too at 0).
std::string Written(float v, int d) {
  char s[128];
  std::snprintf(s, sizeof s, "%f", double(v));
  std::string out = s;
  const size_t dot = out.find('.');
  if (dot == std::string::npos) return out;
  // The digits are cut, not rounded: 1.96 with d = 1 gives "1.9".
  out.resize(d > 0 ? dot + 1 + size_t(d) : dot);
  return out;
}
}  // namespace

QSpinner::QSpinner(QWindow* parent, const QRect& r)
    : QWindow(parent, r.x, r.y, r.wid, r.hgt), up(nullptr), down(nullptr), edit(nullptr) {
  Create();
  edit = new QEdit(this, QRect(0, 0, r.wid - BUTTON_WIDTH, r.hgt), kEditLength, nullptr, kEditFlags);
  // The buttons share the height the edit reports, which need not be r.hgt, so the edit has to be
  // created first.
  const int half = edit->GetHeight() / 2;
  up = new QButton(this, QRect(r.wid - BUTTON_WIDTH, 0, BUTTON_WIDTH, half), "$UP");
  down = new QButton(this, QRect(r.wid - BUTTON_WIDTH, half, BUTTON_WIDTH, half), "$DOWN");
  up->ClearTabOrder();
  down->ClearTabOrder();
  edit->SetCompoundOwner(this);
  up->SetCompoundOwner(this);
  down->SetCompoundOwner(this);
  UpdateText();
}

QSpinner::~QSpinner() {
  delete up;
  delete down;
  delete edit;
}

void QSpinner::SetValue(int i, float value) {
  if (i < 0 || i >= MAX_FIELDS) return;
  fields[i].value = value;
  Normalize(i);
  UpdateText();
}

void QSpinner::SetMax(int i, float max) {
  if (i < 0 || i >= MAX_FIELDS) return;
  fields[i].max = max;
  Normalize(i);
}

void QSpinner::SetStep(int i, float step) {
  if (i < 0 || i >= MAX_FIELDS) return;
  fields[i].step = step;
  // Without CLICK_STEP the buttons move by the same amount as the step. With it, clickStep is left
  // to SetClickStep, which in turn does nothing while the flag is off.
  if (!(spinFlags & CLICK_STEP)) fields[i].clickStep = step;
}

void QSpinner::SetClickStep(int i, float step) {
  if (i < 0 || i >= MAX_FIELDS) return;
  if (spinFlags & CLICK_STEP) fields[i].clickStep = step;
}

float QSpinner::GetStep(int i) const {
  return i >= 0 && i < MAX_FIELDS ? fields[i].step : 0;
}

// Used by Normalize for a carry or a borrow. The two call each other, one field further left each
// time, until a value is in range or the index reaches MAX_FIELDS. The text is left to the caller.
void QSpinner::StepField(int i, float delta) {
  // A carry past the last field is lost.
  if (i < 0 || i >= MAX_FIELDS) return;
  fields[i].value += delta;
  Normalize(i);
}

// Brings field i into range, or the shown fields from right to left when i is -1. The upper limit
// is exclusive. With CARRY, min 0, max 60 and step 1, a value of 60 becomes 0 and adds 1 to the
// field on the left, while -1 becomes 59 and takes 1 from it. Without CARRY the same values stop
// at 59 and 0.
void QSpinner::Normalize(int i) {
  if (i == -1) {
    for (int j = 0; j < fieldCount && j < MAX_FIELDS; j++) Normalize(j);
    return;
  }
  if (i < 0 || i >= MAX_FIELDS) return;
  Field& f = fields[i];
  if (f.value < min) {
    if (spinFlags & CARRY) {
      f.value = f.max - f.step;
      StepField(i + 1, -1);
    } else {
      f.value = min;
    }
  } else if (f.value >= f.max) {
    if (spinFlags & CARRY) {
      f.value = min;
      StepField(i + 1, 1);
    } else {
      f.value = f.max - f.step;
    }
  }
}

qstring QSpinner::FormatText() const {
  std::string text;
  const int n = fieldCount < 1 ? 1 : fieldCount > MAX_FIELDS ? MAX_FIELDS : fieldCount;
  for (int i = n - 1; i >= 0; i--) {
    const Field& f = fields[i];
    const int d = Decimals(f.step);
    std::string v = Written(f.value, d);
    if (spinFlags & PAD) {
      // The width comes from max - 1, the largest whole value below the limit: for max 60 and step
      // 1 that is "59", so 7 becomes "07". With step 0.5 it is "59.0", and 7.5 becomes "07.5".
      const size_t width = Written(std::fabs(f.max - 1), d).size();
      if (v.size() < width) v.insert(0, width - v.size(), '0');
    }
    text += v;
    if (i > 0) text += ':';
  }
  return qstring(text.c_str());
}

void QSpinner::UpdateText() {
  if (edit) edit->SetText(FormatText().cstr());
}

// Counts the colons from the cursor to the end, which is the field's index because field 0 is
// rightmost. In "12:30" columns 0 to 2 give 1 and columns 3 to 5 give 0.
int QSpinner::GetCursorField() const {
  if (!edit) return 0;
  const char* t = edit->GetText();
  const int len = int(std::strlen(t));
  int col = edit->GetCursorColumn();
  if (col < 0) col = 0;
  int colons = 0;
  for (int k = col; k < len; k++) colons += t[k] == ':';
  return colons;
}

// Moves the cursor no further than needed: left until at least i colons follow, then right until
// no more than i do. In "12:34:56" field 1 is reached from the end at column 5, just before the
// second colon. A cursor already in field i stays.
void QSpinner::SetCursorField(int i) {
  if (!edit || i < 0 || i >= fieldCount) return;
  const char* t = edit->GetText();
  const int len = int(std::strlen(t));
  auto fieldAt = [&](int col) {
    int colons = 0;
    for (int k = col; k < len; k++) colons += t[k] == ':';
    return colons;
  };
  int col = edit->GetCursorColumn();
  if (col > len) col = len;
  while (col > 0 && fieldAt(col) < i) col--;
  while (col < len && fieldAt(col) > i) col++;
  edit->Goto(col);
}

void QSpinner::Up(int i, int count) {
  if (i < 0 || i >= MAX_FIELDS) return;
  // The sign of count is dropped, so the direction comes from the method called and not from its
  // argument.
  fields[i].value += float(std::abs(count)) * fields[i].clickStep;
  Normalize(i);
  UpdateText();
}

void QSpinner::Down(int i, int count) {
  if (i < 0 || i >= MAX_FIELDS) return;
  fields[i].value -= float(std::abs(count)) * fields[i].clickStep;
  Normalize(i);
  UpdateText();
}

// Reads the text from left to right, highest field first. The order matters with CARRY: for "1:75"
// and a max of 60, field 1 is already 1 when field 0 overflows, so the carry makes it 2 and is not
// overwritten.
void QSpinner::ParseText() {
  const char* p = edit->GetText();
  for (int i = fieldCount - 1; i >= 0; i--) {
    if (i >= MAX_FIELDS) continue;
    const char* colon = std::strchr(p, ':');
    const std::string part = colon ? std::string(p, size_t(colon - p)) : std::string(p);
    fields[i].value = float(std::atof(part.c_str()));
    Normalize(i);
    // Once the colons run out, p rests on the terminating zero and the remaining fields read as 0:
    // with two fields, "5" sets field 1 to 5 and field 0 to 0.
    p = colon ? colon + 1 : p + std::strlen(p);
  }
  UpdateText();
}

bool QSpinner::EvProcess(QEvent* e) {
  const bool fromChild = e->win && (e->win == up || e->win == down || e->win == edit);
  if (!fromChild) return QWindow::EvProcess(e);
  if (e->win == up || e->win == down) {
    const bool isUp = e->win == up;
    int count = 0;
    if (e->type == QEvent::CLICK) {
      count = 1;
    } else if (e->type == QEvent::DOUBLECLICK) {
      // A double click steps twice and is turned into a CLICK, so the parent has one event type to
      // handle.
      count = 2;
      e->type = QEvent::CLICK;
    }
    if (count) {
      // The buttons act on the field that holds the edit's cursor.
      const int f = GetCursorField();
      if (isUp)
        Up(f, count);
      else
        Down(f, count);
    }
  } else if (e->type == QEvent::KEYRELEASE) {
    const bool enter = e->n == kKeyEnter;
    ParseText();
    if (enter && app && app->GetWindowManager()) app->GetWindowManager()->FocusNext();
    e->type = QEvent::CLICK;
  }
  // Passed on as the spinner's own: its parent sees a click of the spinner.
  e->win = this;
  return QWindow::EvProcess(e);
}

void QSpinner::Hide() {
  QWindow::Hide();
  if (edit) edit->Hide();
  if (up) up->Hide();
  if (down) down->Hide();
}

void QSpinner::Show() {
  QWindow::Show();
  if (edit) edit->Show();
  if (up) up->Show();
  if (down) down->Show();
}

void QSpinner::Paint(QRect*) {
  if (edit) edit->Paint(nullptr);
  if (up) up->Paint(nullptr);
  if (down) down->Paint(nullptr);
}
