// QTextDialog: the message dialog: a text with "OK" and, unless asked for
// "OK" alone, "Cancel". Execute runs it modally and answers 1 for OK and 2
// for Cancel or close.
//
// The modal loop: with a state recorder the dialog's procedure becomes a
// recorder state ("textDlg"; a dialog opened inside another one gets the
// next free name, "textDlg2" and on) that is made current without being
// recorded; otherwise it takes the place of the program's event procedure.
// The "OK" button gets the focus and the frame steps until a result is set;
// then the state or procedure before is put back. The procedure sees only
// events that no window handled and never handles them:
//
//   event                               | result
//   ------------------------------------+------------------------------
//   CLICK of "OK" / "Cancel"            | 1 / 2
//   key Enter (13 or 300)               | 1
//   key Esc (27), no "Cancel" button    | 1
//   CLOSE                               | 2
//
// (Enter and Esc normally arrive as clicks through the buttons' shortcuts.)
//
// Main thread only.
#pragma once

#include <tessel/qdialog.h>

#include <string>

#include <cstdint>

class QButton;
class QLabel;
class QState;

class QTextDialog : public QDialog {
 public:
  enum TextFlags : int32_t { OK_ONLY = 1 };
  enum Result { RESULT_OK = 1, RESULT_CANCEL = 2 };

  // A movable, modal dialog; w, h the rectangle's size: "OK" at
  // (w/2 - 50, h - 40) alone or (12, h - 40), 100 by 35, shortcut Enter;
  // "Cancel" at (w - 110, h - 40), shortcut Esc; the text as a label at
  // (10, 48). Button texts from the language table ("misc.ok",
  // "misc.cancel"). A text that needs more room than the rectangle gives
  // makes the dialog wider and higher (LayOut), so that it never runs
  // under the buttons or out of the window.
  QTextDialog(QWindow* parent, const QRect& r, const char* title, const char* text, int flags = 0);
  ~QTextDialog() override;

  // Replaces the button texts (the Cancel text only when there is a
  // "Cancel" button and a text is given).
  void SetButtonTexts(const char* ok, const char* cancel = nullptr);
  int Execute() override;

  QButton* GetOKButton() const { return okButton; }
  QButton* GetCancelButton() const { return cancelButton; }
  QLabel* GetLabel() const { return label; }
  int GetResult() const { return result; }

  // The rectangle and the label's text of a message: r grown until the
  // text, in the application's font, fits above the buttons; on the shell
  // it is never larger than the shell, even when r is. A line wider than
  // the shell allows is wrapped, after a space, a path separator, a comma
  // or a semicolon where one is near enough, else where the width ends.
  // What still does not fit (lines below the window, text past what the
  // canvas draws at once) is cut, with "..." where it was cut.
  struct Layout {
    QRect rect;
    std::string shown;
  };
  static Layout LayOut(const QWindow* parent, const QRect& r, const char* text);

 private:
  static bool EventProc(QEvent* e);

  QButton* okButton;      // owned
  QButton* cancelButton;  // owned, or null
  QLabel* label;          // owned
  int32_t textFlags;
  int32_t result;
  qstring text;
  char stateName[32];
};

// Builds a QTextDialog on the shell, runs it and deletes it: 1 for OK, 2
// for Cancel or close. r null: (100, 150), 300 by 140. flags 1: "OK" alone.
// Without a shell the question goes to the system's message box.
int QMessageDlg(const char* title, const char* text, int flags = 0, const QRect* r = nullptr);

// The system's message box (no owner window): "OK" alone with flags bit 0,
// else "OK" and "Cancel". True when the answer was not OK. Without a
// display the text goes to standard error and the box answers OK.
bool QMessageBoxWin32(const char* caption, const char* text, int flags = 0);
