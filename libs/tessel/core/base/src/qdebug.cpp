// Message reporting and the program log. See qdebug.h.
#include <tessel/qdebug.h>
#include <tessel/qdebuglevel.h>

#include <platform/net_udp.h>
#include <platform/os_clock.h>
#include <platform/os_path.h>
#include <platform/os_process.h>
#include <tessel/qinfo.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

const char kLogName[] = "QLOG.txt";
const char kLogOldName[] = "QLOG_OLD.txt";
const char kLogLastName[] = "QLOG_LAST.txt";
const char kStartLine[] = "--- application start ---";
constexpr int kPathRoom = 1024;

int g_logMask = QLOGMASK_DEFAULT;
// Reports may come from several threads (no lock is taken); the start flag
// and the echo's busy flag are atomic so that exactly one start line is
// written and a datagram is never sent twice at once.
std::atomic<bool> g_started{false};

QReportHook g_msgHook = nullptr;
QReportHook g_errHook = nullptr;
QReportHook g_warnHook = nullptr;
QReportHook g_dbgHook = nullptr;

// The debug level (qdbg_setlevel).
std::atomic<int> g_debugLevel{0};

// Debug echo. "Unset" becomes "off" at the first echo attempt without a
// socket; qdbg_setup switches it on.
enum EchoState { ECHO_UNSET, ECHO_ON, ECHO_OFF };
EchoState g_echoState = ECHO_UNSET;
platform::UdpSender* g_echo = nullptr;
std::atomic<bool> g_echoBusy{false};

FILE* g_lastLog = nullptr;
bool g_lastWritten = false;

FILE* g_traceFile = nullptr;
int g_traceFlags = 0xFFF;
int g_traceLevel = 3;
int g_traceDepth = 0;
int g_tracePid = 0;

const char* DefaultAppName() {
  return nullptr;
}
void DefaultMsgBox(const char* caption, const char* text) {
  // No display here: the box answers at once; the text is already on the
  // console unless it was suppressed, so only the caption line is added.
  std::fprintf(stderr, "[%s] %s", caption, text);
  size_t n = std::strlen(text);
  if (n == 0 || text[n - 1] != '\n') std::fputc('\n', stderr);
}
void DefaultExit(int code) {
  std::exit(code);
}
// Windows-made names (backslashes, any letter case) resolve even in a
// program that never installs the OS hooks.
void DefaultPath(const char* name, char* out, int outSize) {
  if (!out || outSize <= 0) return;
  std::snprintf(out, size_t(outSize), "%s", name ? platform::ResolvePath(name).c_str() : "");
}

QAppNameHook g_appNameHook = DefaultAppName;
QMsgBoxHook g_msgBoxHook = DefaultMsgBox;
QStackHook g_stackHook = nullptr;
QExitHook g_exitHook = DefaultExit;
QPathHook g_pathHook = DefaultPath;

const char* AppName() {
  const char* n = g_appNameHook ? g_appNameHook() : nullptr;
  return n ? n : "noqapp";
}

const char* LevelName(int mask) {
  if (mask & QLOG_ERR) return "ERR";
  if (mask & QLOG_WARN) return "WARN";
  if (mask & QLOG_CRIT) return "CRIT";
  if (mask & QLOG_NOTE) return "NOTE";
  if (mask & QLOG_INFO) return "INFO";
  if (mask & QLOG_FATAL) return "FATAL";
  if (mask & QLOG_INFO_LAST) return "INFO";
  return "?";
}

// Bounded formatting; the text is cut to the buffer when longer.
void Format(char* buf, size_t room, const char* fmt, va_list ap) {
  int n = std::vsnprintf(buf, room, fmt ? fmt : "", ap);
  if (n < 0) buf[0] = 0;
}

// Adds '\n' when the text is not empty and has none (cutting the last
// character when the buffer is full).
void EnsureLineEnd(char* buf, size_t room) {
  size_t n = std::strlen(buf);
  if (n == 0 || buf[n - 1] == '\n') return;
  if (n + 1 >= room) n = room - 2;
  buf[n] = '\n';
  buf[n + 1] = 0;
}

void Echo(const char* text) {
  if (g_echoState == ECHO_OFF) return;
  if (!g_echo || !g_echo->IsOpen()) {
    g_echoState = ECHO_OFF;
    return;
  }
  // A report raised while sending (by the socket layer) is not echoed.
  if (g_echoBusy.exchange(true)) return;
  g_echo->Send(text, std::strlen(text));
  g_echoBusy = false;
}

void TraceWrite(int mask, const char* text) {
  if (!g_traceFile) return;
  if ((g_traceFlags & mask) != mask) return;
  char prefix[128];
  size_t n = 0;
  prefix[0] = 0;
  if (g_traceFlags & 0x80) n += platform::LocalTimeText(prefix + n, sizeof(prefix) - n, "%d-%m-%y ");
  if (g_traceFlags & 0x100) n += platform::LocalTimeText(prefix + n, sizeof(prefix) - n, "%H:%M:%S ");
  if (g_traceFlags & 0x200)
    n += size_t(std::snprintf(prefix + n, sizeof(prefix) - n, "%6d ", platform::CurrentProcessId()));
  int depth = g_traceDepth < 12 ? g_traceDepth : 12;
  for (int i = 0; i < depth && n + 3 < sizeof(prefix); i++) {
    prefix[n++] = '|';
    prefix[n++] = ' ';
    prefix[n] = 0;
  }
  size_t len = std::strlen(text);
  while (len > 0 && (text[len - 1] == '\n' || text[len - 1] == '\r')) len--;
  std::fprintf(g_traceFile, "%s%.*s\n", prefix, int(len), text);
  std::fflush(g_traceFile);
}

FILE* OpenResolved(const char* name, const char* mode) {
  char path[kPathRoom];
  qResolvePathHook(name, path, sizeof(path));
  return std::fopen(path, mode);
}

void Resolve(const char* name, char* out) {
  qResolvePathHook(name, out, kPathRoom);
}

void LogText(int mask, const char* msg);

void VLog(int mask, const char* fmt, va_list ap) {
  static thread_local char buf[QDBG_MSG_SIZE];
  Format(buf, sizeof(buf), fmt, ap);
  LogText(mask, buf);
}

void LogText(int mask, const char* text) {
  if (!g_started.exchange(true)) {
    LogText((mask & (QLOG_NOUDP | QLOG_NOCONSOLE | QLOG_RESERVED | QLOG_INFO_LAST)) | QLOG_INFO, kStartLine);
  }
  char msg[QDBG_MSG_SIZE];
  std::snprintf(msg, sizeof(msg), "%s", text);
  EnsureLineEnd(msg, sizeof(msg));
  const char* level = LevelName(mask);

  if (!(mask & QLOG_NOCONSOLE)) std::fputs(msg, stderr);
  if ((mask & QLOG_MSGBOX) && g_msgBoxHook)
    g_msgBoxHook((mask & QLOG_FATAL) ? "Fatal error - program will exit" : "Error", msg);
  if (!(mask & QLOG_NOUDP)) {
    char echo[QDBG_MSG_SIZE + 16];
    std::snprintf(echo, sizeof(echo), "%s: %s", level, msg);
    Echo(echo);
  }

  FILE* f = OpenResolved(kLogName, "ab");
  if (!f) {
    std::fprintf(stderr, "** [%s/%d] Can't open log file (QLOG)\n", AppName(), platform::CurrentProcessId());
    return;
  }
  long len = 0;
  if (std::fseek(f, 0, SEEK_END) == 0) len = std::ftell(f);
  if (len > QLOG_MAX_SIZE) {
    std::fclose(f);
    qlog_rotate();
    f = OpenResolved(kLogName, "ab");
    if (!f) {
      std::fprintf(stderr, "** [%s/%d] Can't open log file (QLOG)\n", AppName(),
                   platform::CurrentProcessId());
      return;
    }
  }
  char when[81];
  platform::LocalTimeText(when, sizeof(when), "%a %b %d %H:%M:%S");
  // One write per line so that lines from other threads or processes do not
  // mix inside a line.
  char line[QDBG_MSG_SIZE + 256];
  int n = std::snprintf(line, sizeof(line), "%s (%-4s): [%s/%d] %s", when, level, AppName(),
                        platform::CurrentProcessId(), msg);
  if (n > int(sizeof(line)) - 1) n = int(sizeof(line)) - 1;
  if (n > 0) std::fwrite(line, 1, size_t(n), f);
  std::fclose(f);

  if ((mask & (QLOG_ERR | QLOG_WARN | QLOG_CRIT | QLOG_FATAL | QLOG_INFO_LAST)) && g_lastLog) {
    if (!g_lastWritten) {
      g_lastWritten = true;
      LogText(QLOG_INFO_LAST, kStartLine);
    }
    if (g_lastLog) {
      std::fprintf(g_lastLog, "%s (%s): %s", when, level, msg);
      std::fflush(g_lastLog);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Reporters

void qlog(int mask, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  VLog(mask, fmt, ap);
  va_end(ap);
}

namespace {

// qerr, qwarn, qdbg and qmsg share one path. The finished text goes to the
// reporter's hook when one is set, and nowhere else; otherwise to the
// console, to QLOG.txt when the log mask has the reporter's bit (the bare
// message: no error prefix, and qlog adds the line end), as a UDP echo and
// into the trace file, as the reporter's row says.
struct Reporter {
  QReportHook* hook;
  const char* prefix;  // before the message on the console and for the hook
  bool lineEnd;        // a line end is added when the message has none
  int logBit;          // log-mask bit that lets it into QLOG.txt; 0: never
  int level;           // qlog mask of that log line
  bool echo;           // sent as a UDP echo datagram
  int traceBit;        // trace mask; 0: not traced
  bool startLine;      // logs the start line itself, since it never logs
};

const Reporter kErr = {&g_errHook, "** Error: ", true, QLOGMASK_ERR, QLOG_ERR | QLOG_NOCONSOLE,
                       false,      0x20,         false};
const Reporter kWarn = {&g_warnHook, "", true, QLOGMASK_WARN, QLOG_WARN | QLOG_NOCONSOLE, false, 0x10, false};
const Reporter kDbg = {&g_dbgHook, "", false, 0, 0, true, 0x40, true};
const Reporter kMsg = {&g_msgHook, "", false, QLOGMASK_MSG, QLOG_INFO | QLOG_NOCONSOLE, true, 0, false};

// Sends the finished text (prefix, message, line end) where the reporter's
// row says; msg is the bare message for QLOG.txt.
void Deliver(const Reporter& r, const char* text, const char* msg) {
  if (*r.hook) {
    (*r.hook)(text);
    return;
  }
  // Debug prints never reach QLOG.txt, yet the log still shows that the run
  // started.
  if (r.startLine && !g_started.exchange(true)) qlog(QLOG_INFO, "%s", kStartLine);
  std::fputs(text, stderr);
  if (g_logMask & r.logBit) qlog(r.level, "%s", msg);
  if (r.echo) Echo(text);
  if (r.traceBit) TraceWrite(r.traceBit, text);
}

void Report(const Reporter& r, const char* msg) {
  // One buffer holds prefix and message.
  char text[QDBG_MSG_SIZE];
  std::snprintf(text, sizeof(text), "%s%s", r.prefix, msg);
  if (r.lineEnd) EnsureLineEnd(text, sizeof(text));
  Deliver(r, text, msg);
}

void VReport(const Reporter& r, const char* fmt, va_list ap) {
  // The message is formatted once, straight after the prefix, so that the
  // text is ready without a second copy. A message cut short by the prefix's
  // room, or a text that still needs its line end (the bare message must not
  // get one), takes the general way.
  va_list again;
  va_copy(again, ap);
  char text[QDBG_MSG_SIZE];
  const size_t prefixLength = std::strlen(r.prefix);
  std::memcpy(text, r.prefix, prefixLength);
  char* msg = text + prefixLength;
  const size_t room = sizeof(text) - prefixLength;
  const int n = std::vsnprintf(msg, room, fmt ? fmt : "", ap);
  if (n >= 0 && size_t(n) >= room) {
    char whole[QDBG_MSG_SIZE];
    Format(whole, sizeof(whole), fmt, again);
    Report(r, whole);
  } else if (r.lineEnd && n > 0 && msg[n - 1] != '\n') {
    Report(r, msg);
  } else {
    if (n < 0) *msg = 0;  // a format the library refused: an empty message
    Deliver(r, text, msg);
  }
  va_end(again);
}

}  // namespace

void qerr(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  VReport(kErr, fmt, ap);
  va_end(ap);
}

void qwarn(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  VReport(kWarn, fmt, ap);
  va_end(ap);
}

void qdbg(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  VReport(kDbg, fmt, ap);
  va_end(ap);
}

void qmsg(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  VReport(kMsg, fmt, ap);
  va_end(ap);
}

void qmsg_text(const char* text) {
  Report(kMsg, text ? text : "");
}

void qinfo_text(const char* text) {
  if (g_logMask & QLOGMASK_INFO) qlog(QLOG_INFO, "%s", text ? text : "");
}

void qinfo(const char* fmt, ...) {
  if (!(g_logMask & QLOGMASK_INFO)) return;
  va_list ap;
  va_start(ap, fmt);
  VLog(QLOG_INFO, fmt, ap);
  va_end(ap);
}

namespace {
[[noreturn]] void EndProcess() {
  if (g_exitHook) g_exitHook(QFATAL_EXIT_CODE);
  std::exit(QFATAL_EXIT_CODE);
}
void WriteStack() {
  if (g_stackHook) g_stackHook();
}
}  // namespace

void qfatal_text(const char* text) {
  qlog(QLOG_FATAL | QLOG_MSGBOX, "%s", text ? text : "");
  WriteStack();
  EndProcess();
}

void qfatal(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  VLog(QLOG_FATAL | QLOG_MSGBOX, fmt, ap);
  va_end(ap);
  WriteStack();
  EndProcess();
}

void qfatal_noexit(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  VLog(QLOG_FATAL | QLOG_MSGBOX, fmt, ap);
  va_end(ap);
}

void QCrash() {
  WriteStack();
  EndProcess();
}

void QCrash(const char* text) {
  qerr("Crash: %s", text ? text : "");
  QCrash();
}

// ---------------------------------------------------------------------------
// Set-up, last-log file, rotation

void qdbg_setup(QInfo* info) {
  if (!info) return;
  qdbg_setlevel(info->GetInt("dev.debug", 0));
  qstring v;
  info->GetString("dev.udp_out", v, "");
  if (v.IsNotEmpty()) {
    char host[256];
    int port = 0;
    if (!QParseHostPort(v.cstr(), host, sizeof(host), &port)) {
      qwarn("qdbg_setup: need host:port in dev_udpout (now '%s')", v.cstr());
      return;
    }
    if (!g_echo) g_echo = new platform::UdpSender;
    if (!g_echo->Open(host, port)) {
      qwarn("qdbg_setup: can't open %s:%d", host, port);
      return;
    }
    g_echoState = ECHO_ON;
  }
  int last = info->GetInt("dev.log_last", 0);
  if (last == 0) last = info->GetInt("dev.strict", 0);
  if (last && !g_lastLog) {
    g_lastLog = OpenResolved(kLogLastName, "wb");
    g_lastWritten = false;
  }
}

void qdbg_setlevel(int level) {
  g_debugLevel = level;
}

int qdbg_getlevel() {
  return g_debugLevel;
}

bool QParseHostPort(const char* text, char* host, size_t hostSize, int* port) {
  const char* colon = text ? std::strchr(text, ':') : nullptr;
  if (!colon) return false;
  if (host && hostSize > 0) {
    const size_t n = std::min(size_t(colon - text), hostSize - 1);
    std::memcpy(host, text, n);
    host[n] = 0;
  }
  // A number that does not fit a port (also one too long for an int) is no
  // port at all.
  char* end = nullptr;
  errno = 0;
  const long p = std::strtol(colon + 1, &end, 10);
  if (port) *port = end != colon + 1 && errno == 0 && p >= 1 && p <= 65535 ? int(p) : 0;
  return true;
}

bool QLogLastOpen(const char* fileName) {
  if (g_lastLog) return true;
  if (!fileName) return false;
  g_lastLog = OpenResolved(fileName, "wb");
  g_lastWritten = false;
  return g_lastLog != nullptr;
}

bool QLogLastWritten() {
  return g_lastWritten;
}
bool QLogLastIsOpen() {
  return g_lastLog != nullptr;
}

void QLogLastClose() {
  if (g_lastLog) std::fclose(g_lastLog);
  g_lastLog = nullptr;
}

void qlog_rotate() {
  char log[kPathRoom], old[kPathRoom];
  Resolve(kLogName, log);
  Resolve(kLogOldName, old);
  std::remove(old);
  std::rename(log, old);
  std::remove(log);
  FILE* f = std::fopen(log, "ab");
  if (f) std::fclose(f);
}

int qlog_setmask(int mask) {
  return std::exchange(g_logMask, mask);
}

int qlog_getmask() {
  return g_logMask;
}

QReportHook qmsg_sethook(QReportHook h) {
  return std::exchange(g_msgHook, h);
}
QReportHook qerr_sethook(QReportHook h) {
  return std::exchange(g_errHook, h);
}
QReportHook qwarn_sethook(QReportHook h) {
  return std::exchange(g_warnHook, h);
}
QReportHook qdbg_sethook(QReportHook h) {
  return std::exchange(g_dbgHook, h);
}

void qdbg_noudp() {
  g_echoState = ECHO_OFF;
}

void qdbg_close() {
  delete g_echo;
  g_echo = nullptr;
  g_echoState = ECHO_OFF;
}

void qlog_resetstate() {
  g_logMask = QLOGMASK_DEFAULT;
  g_started = false;
  g_msgHook = g_errHook = g_warnHook = g_dbgHook = nullptr;
  qdbg_close();
  g_echoState = ECHO_UNSET;
  g_echoBusy = false;
  QLogLastClose();
  g_lastWritten = false;
  qtrace_open(nullptr);
  g_traceFlags = 0xFFF;
  g_traceLevel = 3;
  g_debugLevel = 0;
}

// ---------------------------------------------------------------------------
// Assertions and the log of the last run

void QPrintSourceLine(const char* fileName, int line) {
  if (!fileName || line <= 0) return;
  FILE* f = std::fopen(fileName, "rb");
  if (!f) return;
  char buf[255];
  bool got = false;
  for (int i = 0; i < line; i++) {
    if (!std::fgets(buf, sizeof(buf), f)) {
      got = false;
      break;
    }
    got = true;
  }
  std::fclose(f);
  if (got) qdbg("%s> %s", "", buf);
}

void QPrintAssertion(const char* fileName, int line) {
  qerr("Assertion failed in '%s', line %d", fileName ? fileName : "?", line);
  QPrintSourceLine(fileName, line);
}

FILE* QLogOpenLastRun() {
  FILE* f = OpenResolved(kLogName, "rb");
  if (!f) return nullptr;
  char buf[QDBG_MSG_SIZE + 256];
  long at = 0, lineStart = 0;
  while (std::fgets(buf, sizeof(buf), f)) {
    if (std::strstr(buf, kStartLine)) at = lineStart;
    lineStart = std::ftell(f);
  }
  std::fseek(f, at, SEEK_SET);
  return f;
}

// ---------------------------------------------------------------------------
// Trace file

void qtrace_open(const char* fileName) {
  if (g_traceFile) std::fclose(g_traceFile);
  g_traceFile = nullptr;
  g_traceDepth = 0;
  if (!fileName) return;
  g_traceFile = std::fopen(fileName, "wb");
  g_tracePid = platform::CurrentProcessId();
}

void qtrace_setflags(int f) {
  g_traceFlags = f;
}
void qtrace_orflags(int f) {
  g_traceFlags |= f;
}
void qtrace_clearflags(int f) {
  g_traceFlags &= ~f;
}
int qtrace_getflags() {
  return g_traceFlags;
}
void qtrace_setlevel(int l) {
  g_traceLevel = l;
}
int qtrace_getlevel() {
  return g_traceLevel;
}

namespace {
void VTrace(const char* fmt, va_list ap) {
  char msg[QDBG_MSG_SIZE];
  Format(msg, sizeof(msg), fmt, ap);
  TraceWrite(0, msg);
}
}  // namespace

void qtrace(const char* fmt, ...) {
  if (!g_traceFile) return;
  va_list ap;
  va_start(ap, fmt);
  VTrace(fmt, ap);
  va_end(ap);
}

void qtrace_level(int level, const char* fmt, ...) {
  if (!g_traceFile || g_traceLevel < level) return;
  va_list ap;
  va_start(ap, fmt);
  VTrace(fmt, ap);
  va_end(ap);
}

namespace {
void TraceEnterLeave(char dir, const char* cls, const char* method, const void* obj) {
  char msg[1024];
  if (obj == reinterpret_cast<const void*>(1))
    std::snprintf(msg, sizeof(msg), "%c%s::%s", dir, cls ? cls : "", method ? method : "");
  else
    std::snprintf(msg, sizeof(msg), "%c%s::%s (this=0x%" PRIxPTR ")", dir, cls ? cls : "",
                  method ? method : "", reinterpret_cast<uintptr_t>(obj));
  TraceWrite(0, msg);
}
}  // namespace

void qtrace_enter(const char* cls, const char* method, const void* obj) {
  if (!g_traceFile) return;
  TraceEnterLeave('>', cls, method, obj);
  if (platform::CurrentProcessId() == g_tracePid) g_traceDepth++;
}

void qtrace_leave(const char* cls, const char* method, const void* obj) {
  if (!g_traceFile) return;
  if (platform::CurrentProcessId() == g_tracePid && g_traceDepth > 0) g_traceDepth--;
  TraceEnterLeave('<', cls, method, obj);
}

// ---------------------------------------------------------------------------
// Hooks

// A null hook puts the default back.
QAppNameHook qlog_setappnamehook(QAppNameHook h) {
  return std::exchange(g_appNameHook, h ? h : DefaultAppName);
}
QMsgBoxHook qlog_setmsgboxhook(QMsgBoxHook h) {
  return std::exchange(g_msgBoxHook, h ? h : DefaultMsgBox);
}
QStackHook qlog_setstackhook(QStackHook h) {
  return std::exchange(g_stackHook, h);
}
QExitHook qlog_setexithook(QExitHook h) {
  return std::exchange(g_exitHook, h ? h : DefaultExit);
}
QPathHook qlog_setpathhook(QPathHook h) {
  return std::exchange(g_pathHook, h ? h : DefaultPath);
}

void qResolvePathHook(const char* name, char* out, int outSize) {
  if (!out || outSize <= 0) return;
  g_pathHook(name ? name : "", out, outSize);
  out[outSize - 1] = 0;
}
