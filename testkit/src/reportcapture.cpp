#include <testkit/reportcapture.h>

#include <mutex>

#include <tessel/qdebug.h>

namespace {

std::mutex g_lock;
std::vector<std::string> g_err, g_warn, g_dbg, g_msg;
QReportHook g_oldErr, g_oldWarn, g_oldDbg, g_oldMsg;

void Add(std::vector<std::string>& to, const char* text) {
  std::lock_guard<std::mutex> g(g_lock);
  to.emplace_back(text ? text : "");
}
void OnErr(const char* t) {
  Add(g_err, t);
}
void OnWarn(const char* t) {
  Add(g_warn, t);
}
void OnDbg(const char* t) {
  Add(g_dbg, t);
}
void OnMsg(const char* t) {
  Add(g_msg, t);
}

int CountIn(const std::vector<std::string>& v, const std::string& part) {
  int n = 0;
  for (const std::string& s : v)
    if (s.find(part) != std::string::npos) ++n;
  return n;
}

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

const std::vector<std::string>& ReportCapture::Errors() const {
  return g_err;
}
const std::vector<std::string>& ReportCapture::Warnings() const {
  return g_warn;
}
const std::vector<std::string>& ReportCapture::Debug() const {
  return g_dbg;
}
const std::vector<std::string>& ReportCapture::Messages() const {
  return g_msg;
}

bool ReportCapture::Reported(const std::string& part) const {
  return Count(part) > 0;
}

bool ReportCapture::Warned(const std::string& part) const {
  std::lock_guard<std::mutex> g(g_lock);
  return CountIn(g_warn, part) > 0;
}

bool ReportCapture::Erred(const std::string& part) const {
  std::lock_guard<std::mutex> g(g_lock);
  return CountIn(g_err, part) > 0;
}

int ReportCapture::Count(const std::string& part) const {
  std::lock_guard<std::mutex> g(g_lock);
  return CountIn(g_warn, part) + CountIn(g_err, part);
}

int ReportCapture::Total() const {
  std::lock_guard<std::mutex> g(g_lock);
  return int(g_warn.size() + g_err.size());
}

std::string ReportCapture::All() const {
  std::lock_guard<std::mutex> g(g_lock);
  std::string s;
  for (const auto* v : {&g_err, &g_warn})
    for (const std::string& t : *v) {
      s += t;
      if (s.empty() || s.back() != '\n') s += '\n';
    }
  return s;
}

void ReportCapture::Clear() {
  std::lock_guard<std::mutex> g(g_lock);
  g_err.clear();
  g_warn.clear();
  g_dbg.clear();
  g_msg.clear();
}
