// Test helper: while alive, collects what qerr, qwarn, qdbg and qmsg report
// instead of printing and logging it.
#pragma once

#include <string>
#include <vector>

class ReportCapture {
 public:
  ReportCapture();
  ~ReportCapture();
  ReportCapture(const ReportCapture&) = delete;
  ReportCapture& operator=(const ReportCapture&) = delete;

  const std::vector<std::string>& Errors() const;
  const std::vector<std::string>& Warnings() const;
  const std::vector<std::string>& Debug() const;
  const std::vector<std::string>& Messages() const;
  // True when some warning or error contains the text.
  bool Reported(const std::string& text) const;
  void Clear();
};
