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

QTextDialog::Layout QTextDialog::LayOut(const QWindow* parent, const QRect& r, const char* text) {
  Layout out{r, text ? text : ""};
  QFont* f = app ? app->GetFont() : nullptr;
  const int lineHeight = f ? f->GetHeight() : 0;
  if (lineHeight <= 0) return out;
  // What the dialog may grow to: its parent when that is the shell (a
  // larger rectangle given by the caller is kept).
  int maxW = 1 << 20, maxH = 1 << 20;
  if (parent && !parent->GetParent()) {
    maxW = std::max(r.wid, parent->GetWidth());
    maxH = std::max(r.hgt, parent->GetHeight());
  }
  std::vector<std::string> lines(1);
  for (char c : out.shown) {
    if (c == '\n')
      lines.emplace_back();
    else
      lines.back() += c;
  }
  // A line end at the very end draws no line; the label still gives it a
  // row of its height.
  const bool endsInBreak = lines.size() > 1 && lines.back().empty();
  if (endsInBreak) lines.pop_back();
  const int rows = (maxH - kLabelY - kAboveButtons - kButtonRow) / lineHeight - (endsInBreak ? 1 : 0);
  const size_t room = size_t(std::clamp(rows, 1, int(QCanvas::TEXTML_MAX_LINES)));
  const float maxTextW = float(maxW - 2 * kLabelX);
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
  if (cut) {
    out.shown.clear();
    for (size_t i = 0; i < lines.size(); i++) out.shown += (i ? "\n" : "") + lines[i];
  }
  float widest = 0;
  for (const std::string& l : lines)
    if (!l.empty()) widest = std::max(widest, f->GetWidth(l.c_str(), int(l.size())));
  const int shownRows = int(lines.size()) + (endsInBreak && !cut ? 1 : 0);
  const int needW = kLabelX + int(std::ceil(widest)) + kLabelX;
  const int needH = kLabelY + shownRows * lineHeight + kAboveButtons + kButtonRow;
  out.rect.wid = std::max(r.wid, std::min(needW, maxW));
  out.rect.hgt = std::max(r.hgt, std::min(needH, maxH));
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
