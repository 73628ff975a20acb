// Collects the warnings and errors reported while it lives, so tests can
// check that a failure was reported (and that nothing else was).
#pragma once

#include <string>
#include <vector>

class ReportCapture {
 public:
  ReportCapture();
  ~ReportCapture();
  ReportCapture(const ReportCapture&) = delete;
  ReportCapture& operator=(const ReportCapture&) = delete;

  // True when some warning or error contains the text.
  bool Has(const std::string& text) const;
  int Count() const;
  void Clear();
  std::string All() const;

  std::vector<std::string> lines;
};
