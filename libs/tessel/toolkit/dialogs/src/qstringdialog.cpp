/*
 * Asks for a string and writes it to the caller's buffer only on OK. Execute first offers the
 * question to the answer procedure; if that gives no answer, it installs EventProc and steps the
 * application until a button click sets result. QStringDlg creates, runs and deletes the dialog,
 * or relies on the answer procedure alone when there is no shell.
 */
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qedit.h>
#include <tessel/qevent.h>
#include <tessel/qfont.h>
#include <tessel/qlabel.h>
#include <tessel/qlanguage.h>
#include <tessel/qshell.h>
#include <tessel/qstringdialog.h>
#include <tessel/qtitlebar.h>
#include <tessel/qwindowmanager.h>

#include <cstring>

namespace {
constexpr int kKeyEnter = 13, kKeyEsc = 27;
constexpr int kMultiLine = 0x85;  // multi-line, more lines than visible, scroll bar

// EventProc is static and finds its dialog here. Execute saves the outer pointer and puts it back,
// so a dialog opened inside another can run its own loop.
QStringDialog* g_running = nullptr;

const char* LangText(const char* key, const char* def) {
  QLanguage* l = app ? app->GetLanguage() : nullptr;
  return l ? l->GetString(key, def) : def;
}

int FontHeight(QFont* f) {
  return f ? f->GetHeight() : 0;
}
}  // namespace

QStringDialog::QStringDialog(QWindow* parent, const QRect& r, const char* title, const char* promptText,
                             char* buffer_, int bufferSize_, int lines_)
    : QDialog(parent, r, title, MOVABLE | MODAL),
      okButton(nullptr),
      cancelButton(nullptr),
      buffer(buffer_),
      bufferSize(bufferSize_),
      prompt(nullptr),
      edit(nullptr),
      lines(lines_ < 1 ? 1 : lines_),
      result(-1) {
  const int w = r.wid, h = r.hgt;
  okButton = new QButton(this, QRect(10, h - 50, 100, 40), LangText("misc.ok", "OK"));
  // Several lines keep Enter for the line break.
  okButton->SetShortcut(lines > 1 ? KEY_ALT_O : kKeyEnter);
  cancelButton = new QButton(this, QRect(w - 110, h - 50, 100, 40), LangText("misc.cancel", "Cancel"));
  cancelButton->SetShortcut(kKeyEsc);
  prompt = new QLabel(this, QRect(10, 38, 0, 0), promptText ? promptText : "");
  const int fh = FontHeight(app ? app->GetFont() : nullptr);
  // With a font height of 16 and 3 lines the field is 16 * 3 + 8 = 56 high. Its limit is MAX_TEXT,
  // not bufferSize, so the text can be longer than the buffer; TakeText cuts it.
  edit = new QEdit(this, QRect(10, 64, w - 20, fh * lines + 8), MAX_TEXT, buffer, lines > 1 ? kMultiLine : 0);
}

QStringDialog::~QStringDialog() {
  delete okButton;
  delete cancelButton;
  delete prompt;
  delete edit;
}

void QStringDialog::TakeText() {
  if (!buffer || bufferSize <= 0) return;
  const char* t = edit->GetText();
  size_t n = std::strlen(t);
  // One byte is kept for the terminator: with bufferSize 8, a text of 10 bytes is cut to 7 and
  // buffer[7] becomes 0.
  if (n > size_t(bufferSize - 1)) n = size_t(bufferSize - 1);
  std::memcpy(buffer, t, n);
  buffer[n] = 0;
}

bool QStringDialog::EventProc(QEvent* e) {
  QStringDialog* d = g_running;
  if (!d || !e || e->type != QEvent::CLICK || !e->win) return false;
  if (e->win == d->okButton) {
    d->TakeText();
    d->result = RESULT_OK;
  } else if (e->win == d->cancelButton) {
    d->result = RESULT_CANCEL;
  }
  return false;
}

int QStringDialog::Execute() {
  QDialogRequest q;
  q.kind = QDialogRequest::STRING;
  q.title = titleBar ? titleBar->GetTitle() : "";
  q.text = prompt->GetText();
  q.flags = lines;
  q.answer = edit->GetText();
  int answer = 0;
  if (Answer(&q, &answer)) {
    result = answer == RESULT_OK ? RESULT_OK : RESULT_CANCEL;
    if (result == RESULT_OK) {
      // The answer goes through the field so that TakeText applies the same size limit as for
      // typed text.
      edit->SetText(q.answer.cstr());
      TakeText();
    }
    return result;
  }
  if (!app) return result = RESULT_CANCEL;
  QStringDialog* outer = g_running;
  g_running = this;
  const QApp::EventProc oldProc = app->GetEventProc();
  app->SetEventProc(EventProc);
  if (lines == 1) edit->SelectAll();
  if (QWindowManager* wm = app->GetWindowManager()) wm->SetFocus(edit);
  // A result left from an earlier run would end the loop before its first step.
  result = -1;
  while (result == -1) app->Step();
  app->SetEventProc(oldProc);
  g_running = outer;
  return result;
}

int QStringDlg(const char* title, const char* prompt, char* buffer, int bufferSize, int lines,
               const QRect* r) {
  if (lines < 1) lines = 1;
  QWindow* shell = app ? app->GetShell() : nullptr;
  if (!shell) {
    // No window to ask in: only the answer procedure can answer.
    QDialogRequest q;
    q.kind = QDialogRequest::STRING;
    q.title = title ? title : "";
    q.text = prompt ? prompt : "";
    q.flags = lines;
    q.answer = buffer ? buffer : "";
    int answer = 0;
    // A question left unanswered counts as cancelled, and the buffer keeps its content.
    if (!QDialog::Answer(&q, &answer) || answer != QStringDialog::RESULT_OK)
      return QStringDialog::RESULT_CANCEL;
    if (buffer && bufferSize > 0) {
      size_t n = std::strlen(q.answer.cstr());
      if (n > size_t(bufferSize - 1)) n = size_t(bufferSize - 1);
      std::memcpy(buffer, q.answer.cstr(), n);
      buffer[n] = 0;
    }
    return QStringDialog::RESULT_OK;
  }
  // The default height grows with the lines: a font height of 16 and 3 lines give 16 * 3 + 160 =
  // 208.
  const QRect rect = r ? *r : QRect(100, 150, 300, FontHeight(app->GetFont()) * lines + 160);
  QStringDialog* d = new QStringDialog(shell, rect, title, prompt, buffer, bufferSize, lines);
  if (lines > 1 && app->GetFixedFont()) d->GetEdit()->SetFont(app->GetFixedFont());
  const int result = d->Execute();
  delete d;
  return result;
}
