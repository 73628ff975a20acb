// QStringDialog: asks for a text of one or more lines and writes it into
// the caller's buffer. QStringDlg builds, runs and deletes one in a single
// call; it is how the programs ask for names (a track, a car, a file).
//
// Execute runs it modally: its procedure takes the place of the program's
// event procedure, a one-line field selects its whole text, the field gets
// the focus and the frame steps until a result is set. The procedure sees
// only events that no window handled and never handles them:
//
//   event             | effect
//   ------------------+------------------------------------------------------
//   CLICK of "OK"     | the field's text into the buffer (at most its size - 1
//                     | characters and a 0); result 1
//   CLICK of "Cancel" | result 0 (the buffer stays as it was)
//   CLOSE             | nothing: the dialog stays until a button is clicked
//
// "OK" answers Enter for one line and Alt+O for several (Enter then breaks
// the line); "Cancel" answers Esc.
//
// Main thread only.
#pragma once

#include <tessel/qdialog.h>

#include <cstdint>

class QButton;
class QEdit;
class QLabel;

class QStringDialog : public QDialog {
 public:
  enum Result { RESULT_CANCEL = 0, RESULT_OK = 1 };
  static constexpr int MAX_TEXT = 100000;  // the field's buffer (99,999 characters)
  static constexpr int KEY_ALT_O = 0x8004F;

  // A movable, modal dialog; w, h the rectangle's size: "OK" at (10, h - 50)
  // and "Cancel" at (w - 110, h - 50), 100 by 40; the prompt at (10, 38);
  // the field at (10, 64), w - 20 wide and the font height times lines plus
  // 8 high, holding the buffer's text (multi-line with a scroll bar for more
  // than one line). bufferSize: the bytes the answer may take, 0 included.
  QStringDialog(QWindow* parent, const QRect& r, const char* title, const char* prompt, char* buffer,
                int bufferSize, int lines = 1);
  ~QStringDialog() override;

  // 1 for OK, 0 for Cancel.
  int Execute() override;

  QButton* GetOKButton() const { return okButton; }
  QButton* GetCancelButton() const { return cancelButton; }
  QLabel* GetPrompt() const { return prompt; }
  QEdit* GetEdit() const { return edit; }
  int GetResult() const { return result; }

 private:
  static bool EventProc(QEvent* e);
  // The field's text into the caller's buffer.
  void TakeText();

  QButton* okButton;      // owned
  QButton* cancelButton;  // owned
  char* buffer;           // the caller's
  int32_t bufferSize;
  QLabel* prompt;  // owned
  QEdit* edit;     // owned
  int32_t lines;
  int32_t result;
};

// Builds a QStringDialog on the shell, runs it and deletes it; 1 for OK
// (the buffer holds the text, at most bufferSize - 1 characters), 0 for
// Cancel. r null: (100, 150), 300 wide and the font height times lines plus
// 160 high. Several lines use the application's fixed-width font.
int QStringDlg(const char* title, const char* prompt, char* buffer, int bufferSize, int lines = 1,
               const QRect* r = nullptr);
