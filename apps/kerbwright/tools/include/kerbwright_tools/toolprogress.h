// The progress dialog of the editor's long tools, as the tools see it: the
// frame shows a real dialog (at 100, 100, 400 by 150 pixels), tests record
// the calls or cancel at a chosen poll.
//
// Main thread only.
#pragma once

class ToolProgress {
 public:
  virtual ~ToolProgress() = default;
  virtual void Open(const char* title, const char* text) = 0;
  virtual void SetText(const char* text) = 0;
  virtual void SetProgress(int done, int total) = 0;
  // Repaints the dialog; true when the user asked to cancel.
  virtual bool Poll() = 0;
  virtual void Close() = 0;
};

// Shows nothing and never cancels.
class NullToolProgress : public ToolProgress {
 public:
  void Open(const char*, const char*) override {}
  void SetText(const char*) override {}
  void SetProgress(int, int) override {}
  bool Poll() override { return false; }
  void Close() override {}
};
