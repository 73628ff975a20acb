#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qcanvas.h>
#include <tessel/qevent.h>
#include <tessel/qfont.h>
#include <tessel/qlabel.h>
#include <tessel/qlanguage.h>
#include <tessel/qshell.h>
#include <tessel/qstate.h>
#include <tessel/qstatemanager.h>
#include <tessel/qtextdialog.h>
#include <tessel/qtitlebar.h>
#include <tessel/qwindowmanager.h>

#include <platform/window_msgbox.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {
constexpr int kKeyEnter = 13, kKeyEnter2 = 300, kKeyEsc = 27;
constexpr const char* kStateName = "textDlg";

// The innermost dialog whose loop runs: its procedure answers.
QTextDialog* g_running = nullptr;

const char* LangText(const char* key, const char* def) {
  QLanguage* l = app ? app->GetLanguage() : nullptr;
  return l ? l->GetString(key, def) : def;
}

// The message's place: the label at (10, 48) with 10 pixels to the right
// edge, and 8 pixels above the buttons, whose row takes the bottom 40.
constexpr int kLabelX = 10, kLabelY = 48, kAboveButtons = 8, kButtonRow = 40;
}  // namespace

namespace {
// Where a line too wide for the dialog breaks: after the last space, path
// separator, comma or semicolon that leaves a first part that fits, else
// after the last character that fits (a long word or a path without
// separators). At least one character goes on each line.
size_t BreakAt(QFont* f, const std::string& line, float maxW) {
  size_t fits = 0;
  while (fits < line.size() && f->GetWidth(line.c_str(), int(fits + 1)) <= maxW) fits++;
  if (fits >= line.size()) return line.size();
  if (fits == 0) return 1;
  // A space at the break itself goes with the break.
  if (line[fits] == ' ') return fits;
  for (size_t i = fits; i > 0; i--) {
    const char c = line[i - 1];
    if (c == ' ' || c == '/' || c == '\\' || c == ',' || c == ';') return i;
  }
  return fits;
}
}  // namespace

QTextDialog::Layout QTextDialog::LayOut(const QWindow* parent, const QRect& r, const char* text) {
  Layout out{r, text ? text : ""};
  QFont* f = app ? app->GetFont() : nullptr;
  const int lineHeight = f ? f->GetHeight() : 0;
  if (lineHeight <= 0) return out;
  // What the dialog may grow to: its parent when that is the shell. A
  // rectangle larger than the shell is made to fit it (the dialog and its
  // text would run out of the window).
  int maxW = 1 << 20, maxH = 1 << 20;
  if (parent && !parent->GetParent() && parent->GetWidth() > 0 && parent->GetHeight() > 0) {
    maxW = parent->GetWidth();
    maxH = parent->GetHeight();
  }
  const float maxTextW = float(std::max(maxW - 2 * kLabelX, 1));
  // The lines of the text, each one too wide for the window wrapped.
  std::vector<std::string> lines;
  bool wrapped = false;
  {
    std::vector<std::string> given(1);
    for (char c : out.shown) {
      if (c == '\n')
        given.emplace_back();
      else
        given.back() += c;
    }
    for (std::string& l : given) {
      // Past the lines the canvas draws the rest is cut anyway.
      while (lines.size() <= size_t(QCanvas::TEXTML_MAX_LINES) &&
             f->GetWidth(l.c_str(), int(l.size())) > maxTextW) {
        const size_t at = BreakAt(f, l, maxTextW);
        lines.push_back(l.substr(0, at));
        // The space the line broke at is not carried to the next line.
        l.erase(0, at < l.size() && l[at] == ' ' ? at + 1 : at);
        wrapped = true;
      }
      lines.push_back(l);
    }
  }
  // A line end at the very end draws no line; the label still gives it a
  // row of its height.
  const bool endsInBreak = lines.size() > 1 && lines.back().empty();
  if (endsInBreak) lines.pop_back();
  const int rows = (maxH - kLabelY - kAboveButtons - kButtonRow) / lineHeight - (endsInBreak ? 1 : 0);
  const size_t room = size_t(std::clamp(rows, 1, int(QCanvas::TEXTML_MAX_LINES)));
  const std::string more = "...";
  bool cut = false;
  if (lines.size() > room) {
    // Too many lines for the window: the first ones and a mark that more
    // follow.
    lines.resize(room);
    lines.back() = more;
    cut = true;
  }
  for (std::string& l : lines) {
    // Only a window narrower than "..." itself leaves a line too wide.
    if (f->GetWidth(l.c_str(), int(l.size())) <= maxTextW) continue;
    while (!l.empty() && f->GetWidth((l + more).c_str()) > maxTextW) l.pop_back();
    l += more;
    cut = true;
  }
  // The canvas draws a label's text of fewer than TEXTML_MAX_CHARS only.
  auto length = [&] {
    size_t n = lines.size() - 1 + (endsInBreak && !cut ? 1 : 0);
    for (const std::string& l : lines) n += l.size();
    return n;
  };
  while (length() >= size_t(QCanvas::TEXTML_MAX_CHARS)) {
    cut = true;
    if (lines.size() > 1) {
      lines.pop_back();
      lines.back() = more;
    } else {
      lines[0].resize(size_t(QCanvas::TEXTML_MAX_CHARS) - more.size() - 1);
      lines[0] += more;
    }
  }
  if (cut || wrapped) {
    out.shown.clear();
    for (size_t i = 0; i < lines.size(); i++) out.shown += (i ? "\n" : "") + lines[i];
    if (endsInBreak && !cut) out.shown += '\n';
  }
  float widest = 0;
  for (const std::string& l : lines)
    if (!l.empty()) widest = std::max(widest, f->GetWidth(l.c_str(), int(l.size())));
  const int shownRows = int(lines.size()) + (endsInBreak && !cut ? 1 : 0);
  const int needW = kLabelX + int(std::ceil(widest)) + kLabelX;
  const int needH = kLabelY + shownRows * lineHeight + kAboveButtons + kButtonRow;
  out.rect.wid = std::min(std::max(r.wid, needW), maxW);
  out.rect.hgt = std::min(std::max(r.hgt, needH), maxH);
  return out;
}

QTextDialog::QTextDialog(QWindow* parent, const QRect& r, const char* title, const char* text_, int flags_)
    : QDialog(parent, LayOut(parent, r, text_).rect, title, MOVABLE | MODAL),
      okButton(nullptr),
      cancelButton(nullptr),
      label(nullptr),
      textFlags(flags_),
      result(-1),
      text(text_ ? text_ : ""),
      stateName{} {
  // The size the message needed (the place may have moved to fit the
  // window).
  const Layout layout = LayOut(parent, r, text_);
  const int w = layout.rect.wid, h = layout.rect.hgt;
  const QRect okRect = (flags_ & OK_ONLY) ? QRect(w / 2 - 50, h - 40, 100, 35) : QRect(12, h - 40, 100, 35);
  okButton = new QButton(this, okRect, LangText("misc.ok", "OK"));
  okButton->SetShortcut(kKeyEnter);
  if (!(flags_ & OK_ONLY)) {
    cancelButton = new QButton(this, QRect(w - 110, h - 40, 100, 35), LangText("misc.cancel", "Cancel"));
    cancelButton->SetShortcut(kKeyEsc);
  }
  label = new QLabel(this, QRect(kLabelX, kLabelY, 0, 0), layout.shown.c_str());
}

QTextDialog::~QTextDialog() {
  delete okButton;
  delete cancelButton;
  delete label;
}

void QTextDialog::SetButtonTexts(const char* ok, const char* cancel) {
  if (ok) okButton->SetText(ok);
  if (cancelButton && cancel) cancelButton->SetText(cancel);
}

bool QTextDialog::EventProc(QEvent* e) {
  QTextDialog* d = g_running;
  if (!d || !e) return false;
  switch (e->type) {
    case QEvent::CLICK:
      if (e->win && e->win == d->okButton) d->result = RESULT_OK;
      if (e->win && e->win == d->cancelButton) d->result = RESULT_CANCEL;
      break;
    case QEvent::KEYPRESS:
      if (e->n == kKeyEnter || e->n == kKeyEnter2) d->result = RESULT_OK;
      if (e->n == kKeyEsc && !d->cancelButton) d->result = RESULT_OK;
      break;
    case QEvent::CLOSE:
      d->result = RESULT_CANCEL;
      break;
  }
  return false;
}

int QTextDialog::Execute() {
  QDialogRequest q;
  q.kind = QDialogRequest::MESSAGE;
  q.title = titleBar ? titleBar->GetTitle() : "";
  q.text = text.cstr();
  q.flags = textFlags;
  int answer = 0;
  if (Answer(&q, &answer)) {
    result = answer == RESULT_OK ? RESULT_OK : RESULT_CANCEL;
    return result;
  }
  if (!app) return result = RESULT_CANCEL;

  QTextDialog* outer = g_running;
  g_running = this;
  QStateManager* sm = app->GetStateManager();
  QState* state = nullptr;
  QState* before = nullptr;
  QApp::EventProc oldProc = nullptr;
  if (sm) {
    // One name per open dialog: a dialog opened inside another must not
    // take the outer one's name (names are unique among states).
    std::snprintf(stateName, sizeof stateName, "%s", kStateName);
    for (int i = 2; sm->FindState(stateName); i++)
      std::snprintf(stateName, sizeof stateName, "%s%d", kStateName, i);
    before = sm->GetCurrentState();
    state = new QState(stateName, EventProc);
    sm->GotoState(state, true);
  } else {
    oldProc = app->GetEventProc();
    app->SetEventProc(EventProc);
  }
  if (QWindowManager* wm = app->GetWindowManager()) wm->SetFocus(okButton);
  result = -1;
  while (result == -1) app->Step();
  if (sm) {
    sm->GotoState(before, true);
    delete state;
  } else {
    app->SetEventProc(oldProc);
  }
  g_running = outer;
  return result;
}

int QMessageDlg(const char* title, const char* text, int flags, const QRect* r) {
  QWindow* shell = app ? app->GetShell() : nullptr;
  const QRect rect = r ? *r : QRect(100, 150, 300, 140);
  if (!shell) {
    // No window to show it in: ask through the answer procedure, else the
    // system's box.
    QDialogRequest q;
    q.kind = QDialogRequest::MESSAGE;
    q.title = title ? title : "";
    q.text = text ? text : "";
    q.flags = flags;
    int answer = 0;
    if (QDialog::Answer(&q, &answer)) return answer == QTextDialog::RESULT_OK ? 1 : 2;
    return QMessageBoxWin32(title, text, flags) ? 2 : 1;
  }
  QTextDialog* d = new QTextDialog(shell, rect, title, text, flags);
  const int result = d->Execute();
  delete d;
  return result;
}

bool QMessageBoxWin32(const char* caption, const char* text, int flags) {
  QDialogRequest q;
  q.kind = QDialogRequest::MESSAGE;
  q.title = caption ? caption : "";
  q.text = text ? text : "";
  q.flags = flags & 1;
  int answer = 0;
  if (QDialog::Answer(&q, &answer)) return answer != QTextDialog::RESULT_OK;
  return !platform::MessageBoxShow(caption, text,
                                   (flags & 1) ? platform::MESSAGEBOX_OK : platform::MESSAGEBOX_OKCANCEL);
}
