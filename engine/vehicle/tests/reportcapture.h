// Collects the texts of qwarn and qerr while alive, so tests can check what a
// load reported (and keep the test output quiet).
#pragma once

#include <string>
#include <vector>

#include <tessel/qdebug.h>

class ReportCapture {
 public:
  ReportCapture() {
    Current() = this;
    oldWarn_ = qwarn_sethook(&ReportCapture::OnWarn);
    oldErr_ = qerr_sethook(&ReportCapture::OnErr);
  }
  ~ReportCapture() {
    qwarn_sethook(oldWarn_);
    qerr_sethook(oldErr_);
    Current() = nullptr;
  }
  ReportCapture(const ReportCapture&) = delete;
  ReportCapture& operator=(const ReportCapture&) = delete;

  std::vector<std::string> warnings;
  std::vector<std::string> errors;

  // True when some warning contains the text.
  bool Warned(const std::string& part) const {
    for (const std::string& w : warnings)
      if (w.find(part) != std::string::npos) return true;
    return false;
  }
  bool Erred(const std::string& part) const {
    for (const std::string& e : errors)
      if (e.find(part) != std::string::npos) return true;
    return false;
  }

 private:
  static ReportCapture*& Current() {
    static ReportCapture* current = nullptr;
    return current;
  }
  static void OnWarn(const char* text) {
    if (Current()) Current()->warnings.emplace_back(text ? text : "");
  }
  static void OnErr(const char* text) {
    if (Current()) Current()->errors.emplace_back(text ? text : "");
  }

  decltype(qwarn_sethook(nullptr)) oldWarn_;
  decltype(qerr_sethook(nullptr)) oldErr_;
};
