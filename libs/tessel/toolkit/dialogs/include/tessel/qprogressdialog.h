// QProgressDialog: a message, a progress bar and usually a "Cancel" button
// while a long job runs on the main thread. The job makes the dialog, calls
// Create, then per step SetProgress / SetText as wanted and Poll, stopping
// when Poll answers false, and deletes the dialog. The dialog is modal:
// during the job only it reacts to input.
//
//   event                       | effect
//   ----------------------------+---------------------------------------
//   CLICK of "Cancel"           | cancelled; handled
//   key Esc (27)                | cancelled; handled
//   anything else               | the dialog's dragging (QDialog)
//
// Main thread only.
#pragma once

#include <tessel/qdialog.h>

#include <cstdint>

class QButton;
class QLabel;
class QProgress;

class QProgressDialog : public QDialog {
 public:
  enum ProgressFlags : int32_t {
    NO_CANCEL = 1,  // given by the caller
    CANCELLED = 2,  // set by the dialog
  };

  // A movable, modal dialog; w, h the rectangle's size: unless NO_CANCEL, a
  // "Cancel" button at (w/2 - 50, h - 50), 100 by 40, shortcut Esc passed on;
  // the text as a label at (10, 38); a bar without text at (10, 68),
  // w - 20 by 25.
  QProgressDialog(QWindow* parent, const QRect& r, const char* title, const char* text, int flags = 0);
  ~QProgressDialog() override;

  // The keyboard focus to "Cancel" (to the dialog itself without one, so
  // that Esc still reaches it), then the waiting events are processed.
  bool Create() override;
  // The bar, repainted.
  void SetProgress(int current, int total);
  // The bar's text.
  void SetText(const char* text);
  // Processes the waiting events; true while not cancelled (false for good
  // once cancelled).
  bool Poll();
  bool IsCancelled() const { return (progressFlags & CANCELLED) != 0; }

  bool EvProcess(QEvent* e) override;

  QButton* GetCancelButton() const { return cancelButton; }
  QLabel* GetLabel() const { return label; }
  QProgress* GetBar() const { return bar; }

 private:
  int32_t progressFlags;
  QButton* cancelButton;  // owned, or null
  QLabel* label;          // owned
  QProgress* bar;         // owned
};
