// While alive, collects what qerr, qwarn, qdbg and qmsg report instead of
// printing and logging it, so a test can check that a failure was reported
// (and that nothing else was). Reports may come from other threads.
//
// Captures nest: one made while another lives collects the reports of its
// own lifetime (and so does every capture around it, which keeps what it
// had), and when it dies the hooks go back to those of the capture around
// it; the last one to die puts back the hooks that were there before any.
// Nested captures die in the reverse order of their making.
#pragma once

#include <string>
#include <vector>

class ReportCapture {
 public:
  ReportCapture();
  ~ReportCapture();
  ReportCapture(const ReportCapture&) = delete;
  ReportCapture& operator=(const ReportCapture&) = delete;

  // The texts collected so far, in order. Read these only while no other
  // thread can report; the text queries below are safe at any time.
  const std::vector<std::string>& Errors() const;
  const std::vector<std::string>& Warnings() const;
  const std::vector<std::string>& Debug() const;
  const std::vector<std::string>& Messages() const;

  // True when some warning or error contains the text.
  bool Reported(const std::string& part) const;
  bool Warned(const std::string& part) const;
  bool Erred(const std::string& part) const;
  // Warnings and errors that contain the text; all of them.
  int Count(const std::string& part) const;
  int Total() const;
  // Every warning and error, one per line, for failure messages.
  std::string All() const;
  void Clear();

 private:
  friend struct ReportCaptureAccess;
  using Hook = void (*)(const char* text);
  // The hooks that were installed when this capture was made.
  Hook oldErr = nullptr, oldWarn = nullptr, oldDbg = nullptr, oldMsg = nullptr;
  std::vector<std::string> err, warn, dbg, msg;
};
