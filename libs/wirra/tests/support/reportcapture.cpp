/*
 * Sends reported warnings and errors to the active capture's lines. Hook gets only the text, so it
 * finds its target through a shared pointer; one mutex guards that pointer and the methods' access
 * to lines.
 */
#include "support/reportcapture.h"

#include <mutex>

#include <tessel/qdebug.h>

namespace {

std::mutex lock;
ReportCapture* active = nullptr;

void Hook(const char* text) {
  std::lock_guard<std::mutex> g(lock);
  // Null text becomes an empty line, so Count still includes it.
  if (active) active->lines.push_back(text ? text : "");
}

}  // namespace

ReportCapture::ReportCapture() {
  std::lock_guard<std::mutex> g(lock);
  active = this;
  qwarn_sethook(Hook);
  qerr_sethook(Hook);
}

// Captures must not overlap: destroying either one unhooks both.
ReportCapture::~ReportCapture() {
  std::lock_guard<std::mutex> g(lock);
  qwarn_sethook(nullptr);
  qerr_sethook(nullptr);
  active = nullptr;
}

bool ReportCapture::Has(const std::string& text) const {
  std::lock_guard<std::mutex> g(lock);
  for (const auto& l : lines) {
    if (l.find(text) != std::string::npos) return true;
  }
  return false;
}

int ReportCapture::Count() const {
  std::lock_guard<std::mutex> g(lock);
  return int(lines.size());
}

void ReportCapture::Clear() {
  std::lock_guard<std::mutex> g(lock);
  lines.clear();
}

std::string ReportCapture::All() const {
  std::lock_guard<std::mutex> g(lock);
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}
