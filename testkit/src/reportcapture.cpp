/*
 * Routes the four kinds of report into lists owned by the living captures. The hooks are plain
 * functions with no object argument, so they find their captures through one global list, guarded
 * by the same mutex as the collected texts. A report is copied into each capture on that list.
 * Construction registers the capture and installs the hooks; destruction undoes both, or passes
 * the saved hooks inward when captures die out of order.
 */
#include <testkit/reportcapture.h>

#include <algorithm>
#include <mutex>

#include <tessel/qdebug.h>

// The reporters' hooks reach the living captures through this.
struct ReportCaptureAccess {
  static std::vector<std::string>& Errors(ReportCapture* c) { return c->err; }
  static std::vector<std::string>& Warnings(ReportCapture* c) { return c->warn; }
  static std::vector<std::string>& Debug(ReportCapture* c) { return c->dbg; }
  static std::vector<std::string>& Messages(ReportCapture* c) { return c->msg; }
};

namespace {

std::mutex g_lock;
// The living captures, outermost first; every one collects each report.
std::vector<ReportCapture*> g_active;

// Which picks the list at compile time, so one body serves all four hooks. A null text is stored
// as an empty string and still counts as a report.
template <std::vector<std::string>& (*Which)(ReportCapture*)>
void Add(const char* text) {
  std::lock_guard<std::mutex> g(g_lock);
  for (ReportCapture* c : g_active) Which(c).emplace_back(text ? text : "");
}
void OnErr(const char* t) {
  Add<ReportCaptureAccess::Errors>(t);
}
void OnWarn(const char* t) {
  Add<ReportCaptureAccess::Warnings>(t);
}
void OnDbg(const char* t) {
  Add<ReportCaptureAccess::Debug>(t);
}
void OnMsg(const char* t) {
  Add<ReportCaptureAccess::Messages>(t);
}

// Counts texts, not occurrences: a text holding the part twice adds one, and an empty part matches
// every text.
int CountIn(const std::vector<std::string>& v, const std::string& part) {
  int n = 0;
  for (const std::string& s : v)
    if (s.find(part) != std::string::npos) ++n;
  return n;
}

}  // namespace

ReportCapture::ReportCapture() {
  {
    std::lock_guard<std::mutex> g(g_lock);
    g_active.push_back(this);
  }
  // The capture is already registered here, so the first report through a new hook reaches it. In
  // a nested capture the saved hooks are these same functions.
  oldErr = qerr_sethook(OnErr);
  oldWarn = qwarn_sethook(OnWarn);
  oldDbg = qdbg_sethook(OnDbg);
  oldMsg = qmsg_sethook(OnMsg);
}

ReportCapture::~ReportCapture() {
  std::unique_lock<std::mutex> g(g_lock);
  auto at = std::find(g_active.begin(), g_active.end(), this);
  if (at != g_active.end() && at + 1 != g_active.end()) {
    // Dying before a capture made inside it: that one puts back the hooks
    // from before this one when it dies.
    ReportCapture* inner = *(at + 1);
    inner->oldErr = oldErr;
    inner->oldWarn = oldWarn;
    inner->oldDbg = oldDbg;
    inner->oldMsg = oldMsg;
    g_active.erase(at);
    // The hooks stay installed, because the captures still listed collect through them.
    return;
  }
  if (at != g_active.end()) g_active.erase(at);
  g.unlock();
  qerr_sethook(oldErr);
  qwarn_sethook(oldWarn);
  qdbg_sethook(oldDbg);
  qmsg_sethook(oldMsg);
}

const std::vector<std::string>& ReportCapture::Errors() const {
  return err;
}
const std::vector<std::string>& ReportCapture::Warnings() const {
  return warn;
}
const std::vector<std::string>& ReportCapture::Debug() const {
  return dbg;
}
const std::vector<std::string>& ReportCapture::Messages() const {
  return msg;
}

// Takes no lock itself: Count locks g_lock, and a std::mutex must not be locked twice by one
// thread.
bool ReportCapture::Reported(const std::string& part) const {
  return Count(part) > 0;
}

bool ReportCapture::Warned(const std::string& part) const {
  std::lock_guard<std::mutex> g(g_lock);
  return CountIn(warn, part) > 0;
}

bool ReportCapture::Erred(const std::string& part) const {
  std::lock_guard<std::mutex> g(g_lock);
  return CountIn(err, part) > 0;
}

int ReportCapture::Count(const std::string& part) const {
  std::lock_guard<std::mutex> g(g_lock);
  return CountIn(warn, part) + CountIn(err, part);
}

int ReportCapture::Total() const {
  std::lock_guard<std::mutex> g(g_lock);
  return int(warn.size() + err.size());
}

std::string ReportCapture::All() const {
  std::lock_guard<std::mutex> g(g_lock);
  std::string s;
  for (const auto* v : {&err, &warn})
    for (const std::string& t : *v) {
      s += t;
      // Texts already ending in a newline get no second one.
      if (s.empty() || s.back() != '\n') s += '\n';
    }
  return s;
}

void ReportCapture::Clear() {
  std::lock_guard<std::mutex> g(g_lock);
  err.clear();
  warn.clear();
  dbg.clear();
  msg.clear();
}
