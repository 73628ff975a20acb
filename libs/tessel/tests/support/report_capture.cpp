/*
 * Swaps in four report hooks for the lifetime of a ReportCapture and files each text in a list per
 * kind. Lists and saved hooks are shared by all instances, as a hook receives only the text. Only
 * one capture may live at a time: a second would empty the lists and save these hooks as the old
 * ones.
 */
#include "support/report_capture.h"

#include <tessel/qdebug.h>

namespace {
std::vector<std::string> g_err, g_warn, g_dbg, g_msg;
QReportHook g_oldErr, g_oldWarn, g_oldDbg, g_oldMsg;
void OnErr(const char* t) { g_err.emplace_back(t); }
void OnWarn(const char* t) { g_warn.emplace_back(t); }
void OnDbg(const char* t) { g_dbg.emplace_back(t); }
void OnMsg(const char* t) { g_msg.emplace_back(t); }
}  // namespace

ReportCapture::ReportCapture() {
  Clear();
  g_oldErr = qerr_sethook(OnErr);
  g_oldWarn = qwarn_sethook(OnWarn);
  g_oldDbg = qdbg_sethook(OnDbg);
  g_oldMsg = qmsg_sethook(OnMsg);
}

ReportCapture::~ReportCapture() {
  qerr_sethook(g_oldErr);
  qwarn_sethook(g_oldWarn);
  qdbg_sethook(g_oldDbg);
  qmsg_sethook(g_oldMsg);
}

// The reference is to the live list: later reports show up in it and Clear empties it.
const std::vector<std::string>& ReportCapture::Errors() const { return g_err; }
const std::vector<std::string>& ReportCapture::Warnings() const { return g_warn; }
const std::vector<std::string>& ReportCapture::Debug() const { return g_dbg; }
const std::vector<std::string>& ReportCapture::Messages() const { return g_msg; }

bool ReportCapture::Reported(const std::string& text) const {
  for (const auto* v : {&g_err, &g_warn})
    for (const std::string& s : *v)
      if (s.find(text) != std::string::npos) return true;
  return false;
}

void ReportCapture::Clear() {
  g_err.clear();
  g_warn.clear();
  g_dbg.clear();
  g_msg.clear();
}
