// ErrorGate: which error reports the viewer puts in front of the user as a
// modal "Error" dialog. Every report is logged by the caller whatever the
// gate decides; the gate only keeps the dialogs sensible:
//
//   - one dialog at a time: a report that arrives while a dialog is open
//     (the dialog's own loop keeps painting, so a report from painting or
//     from inside the dialog would open dialog after dialog inside each
//     other) is not shown;
//   - a text already shown is not shown again until the user does
//     something new (a report raised by every frame would otherwise come
//     back as soon as its dialog closed): NewAction forgets the shown
//     texts, and so does the start of each batch, so opening the same
//     damaged car again shows its reports again;
//   - between BeginBatch and EndBatch (loading a car) the reports are
//     gathered and shown together in one dialog at the end: the first
//     BATCH_LINES different ones, then how many more there were (a tyre
//     file that two wheels share says the same thing twice: it is shown
//     once and the repeat counts among the more).
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

class ErrorGate {
 public:
  typedef void (*ShowProc)(const char* text);
  static constexpr int BATCH_LINES = 8;
  // Shown texts remembered; past this the oldest are forgotten.
  static constexpr int REMEMBERED = 64;

  explicit ErrorGate(ShowProc show) : show(show) {}

  // One report (as the reporter's hook got it). True when it was shown or
  // gathered for the batch's dialog.
  bool Report(const char* text);
  // Forgets the texts already shown (a click or a load: what the user does
  // next may meet the same fault again and must hear of it).
  void NewAction() { shown.clear(); }
  // The outermost batch starts a new action.
  void BeginBatch() {
    if (batchDepth++ == 0) NewAction();
  }
  // Shows what the batch gathered when the outermost batch ends.
  void EndBatch();
  bool IsShowing() const { return showing; }
  // Forgets what was shown and gathered (a new start of the viewer).
  void Reset();

 private:
  bool Show(const std::string& text);

  ShowProc show;
  bool showing = false;
  int batchDepth = 0;
  std::vector<std::string> batch;
  int batchMore = 0;
  std::vector<std::string> shown;
};
