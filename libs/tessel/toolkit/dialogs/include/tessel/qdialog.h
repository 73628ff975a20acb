// QDialog: the base of every dialog of the toolkit: a window drawn as a
// raised panel with a title bar, that can be dragged by its body or title
// bar and can make itself the window manager's modal window (which holds
// back the input meant for windows outside the dialog). Dialogs are run
// modally by a nested loop: the dialog puts its own procedure in the place
// of the program's event procedure and steps the frame (QApp::Step) until
// that procedure records a result, so the program's idle procedure keeps
// painting meanwhile. A dialog is visible from its construction to its end
// (Hide and Show do nothing).
//
// Dragging (the dialog's EvProcess; positions are the pointer's in the
// shell, from the events):
//
//   event                               | idle                         | dragging
//   ------------------------------------+------------------------------+------------------------------
//   press of button 1 on the dialog or  | MOVABLE: remember the point, | -
//   its title bar                       | capture -> dragging; handled |
//   motion                              | not handled                  | move by the difference, move
//                                       |                              | procedure (dx, dy), the
//                                       |                              | children along; handled
//   release                             | not handled                  | capture back (none: released),
//                                       |                              | move procedure (0, 0), the
//                                       |                              | children along -> idle; handled
//   expose of a MODAL dialog            | modal window again; not      | not handled
//                                       | handled                      |
//   anything else                       | not handled                  | not handled
//
// The dialog kinds call this handler first from their own and stop when it
// consumed the event.
//
// Non-interactive mode: while an answer procedure is set (SetAnswerProc),
// every modal dialog of the toolkit (message, string, file) returns that
// procedure's answer at once instead of running its loop, and a progress
// dialog asks it on every poll whether to stop. QDialog::BatchAnswer is one
// such procedure: OK for messages, Cancel for string and file dialogs, go on
// for progress; it logs each question.
//
// Main thread only.
#pragma once

#include <tessel/qrect.h>
#include <tessel/qstring.h>
#include <tessel/qwindow.h>

#include <cstdint>

class QTitleBar;

// What a dialog asks in non-interactive mode.
struct QDialogRequest {
  enum Kind : int32_t { MESSAGE = 1, STRING = 2, FILE = 3, PROGRESS = 4 };
  int32_t kind = MESSAGE;
  const char* title = "";
  // The message, the prompt, the progress text, or the file dialog's folder.
  const char* text = "";
  // The dialog's own flags (message: 1 = "OK" alone; progress: 1 = no
  // "Cancel").
  int32_t flags = 0;
  // In: the string dialog's text, or the file dialog's file name. Out: the
  // string to answer with, or the full path of the chosen file.
  qstring answer;
};
// Returns the dialog's result: message 1 OK, 2 Cancel; string 1 OK, 0
// Cancel; file 0 chosen, 1 Cancel; progress non-zero stops the job.
typedef int (*QDialogAnswerProc)(QDialogRequest* r);

class QDialog : public QWindow {
 public:
  enum DialogFlags : int32_t { MOVABLE = 1, MODAL = 2 };

  // Creates its window as a dialog (its own dialog, so that its children
  // belong to it); a MODAL dialog becomes the modal window, remembering the
  // one before. Then the title bar, in the application's default font.
  // A dialog on a top-level window (the shell) is moved as far left and up
  // as it runs past the window's right or bottom edge (FitInside); its size
  // stays.
  QDialog(QWindow* parent, const QRect& r, const char* title, int dialogFlags);
  // Where a dialog of r's size lies inside the parent: r, moved left and up
  // by what runs past the parent's right and bottom edges, and never to a
  // negative position. A parent that has a parent itself keeps r.
  static QRect FitInside(const QWindow* parent, const QRect& r);
  // A MODAL dialog hands the modality back to the window it took it from.
  ~QDialog() override;
  const char* ClassName() const override { return "QDialog"; }

  // The modal loop of a dialog kind; the base returns 0 at once.
  virtual int Execute();

  void Hide() override {}
  void Show() override {}
  // The window's texture (cell form) when set, else the face colour; then
  // the raised outline. Children paint themselves.
  void Paint(QRect* r = nullptr) override;
  bool EvProcess(QEvent* e) override;

  // Told of every drag step, (dx, dy) in pixels, and once with (0, 0) when
  // the drag ends; user is handed back as given. Null for none.
  typedef void (*MoveProc)(int dx, int dy, QDialog* dialog, void* user);
  void SetMoveProc(MoveProc p, void* user = nullptr) {
    moveProc = p;
    moveUser = user;
  }
  MoveProc GetMoveProc() const { return moveProc; }

  QTitleBar* GetTitleBar() const { return titleBar; }
  int GetDialogFlags() const { return dialogFlags; }
  bool IsDragging() const { return dragging; }
  QWindow* GetPreviousModal() const { return prevModal; }

  // Non-interactive mode (null: interactive).
  static void SetAnswerProc(QDialogAnswerProc p);
  static QDialogAnswerProc GetAnswerProc();
  // Asks the answer procedure; false (and *result untouched) in
  // interactive mode.
  static bool Answer(QDialogRequest* r, int* result);
  static int BatchAnswer(QDialogRequest* r);

 protected:
  QTitleBar* titleBar;  // owned
  int32_t dragX, dragY;
  int32_t dialogFlags;
  QWindow* prevModal;
  bool dragging;
  QWindow* prevCapture;
  MoveProc moveProc;
  void* moveUser;
};
