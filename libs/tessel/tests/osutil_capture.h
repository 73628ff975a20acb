// Counting helpers over the shared ReportCapture of the tests.
#pragma once

#include <string>
#include <vector>

#include "support/report_capture.h"

// A report that holds the part twice counts once, and an empty part matches every report. Debug
// texts and messages are left out.
inline size_t CountReports(const ReportCapture& cap, const std::string& part) {
  size_t n = 0;
  for (const auto* list : {&cap.Warnings(), &cap.Errors()})
    for (const std::string& t : *list)
      if (t.find(part) != std::string::npos) ++n;
  return n;
}

inline size_t ReportTotal(const ReportCapture& cap) {
  return cap.Warnings().size() + cap.Errors().size();
}
