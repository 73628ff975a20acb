#include <tessel/qcrashhandler.h>

#include <cstdio>
#include <cstring>

#include <platform/os_crash.h>

#include <tessel/qdebug.h>
#include <tessel/qos.h>

namespace {

constexpr size_t kReportChars = 100000;
char g_report[kReportChars + 1];  // the faulting thread owns it while reporting

// Runs on the faulting thread, on the alternate signal stack.
void Report(const platform::CrashInfo& info) {
  // Addresses have 64 bits here; the eight-digit form grows as needed.
  int n = std::snprintf(
      g_report, sizeof(g_report),
      "Exception 0x%8.8X, flags %d, Address 0x%8.8llX\n(this dialog text is stored in QLOG.txt)\n\n",
      unsigned(info.code), int(info.flags), (unsigned long long)info.address);
  size_t len = n > 0 ? size_t(n) : 0;
  if (len < kReportChars) {
    n = std::snprintf(g_report + len, sizeof(g_report) - len,
                      "Signal %s (%d), data address 0x%llX\nCall stack:\n", info.signal_name, info.signal,
                      (unsigned long long)info.data_address);
    if (n > 0) len += size_t(n);
  }
  if (len < kReportChars) {
    // Cut at a line end so the report never ends in half a line.
    size_t room = kReportChars - len;
    size_t take = std::strlen(info.stack);
    if (take > room) {
      take = room;
      while (take > 0 && info.stack[take - 1] != '\n') --take;
    }
    std::memcpy(g_report + len, info.stack, take);
    len += take;
  }
  if (len > kReportChars) len = kReportChars;
  g_report[len] = 0;
  // FATAL with the message box: the same text lands in QLOG.txt. One qlog
  // message holds QDBG_MSG_SIZE bytes, so a long stack follows in parts of
  // whole lines at FATAL without a second box.
  const size_t room = QDBG_MSG_SIZE - 256;
  size_t from = 0;
  int mask = QLOG_FATAL | QLOG_MSGBOX;
  while (from < len) {
    size_t to = len < from + room ? len : from + room;
    if (to < len)
      for (size_t k = to; k > from; --k)
        if (g_report[k - 1] == '\n') {
          to = k;
          break;
        }
    qlog(mask, "%.*s", int(to - from), g_report + from);
    mask = QLOG_FATAL;
    from = to;
  }
}

}  // namespace

void QInstallCrashHandler() {
  QInstallOSHooks();
  if (platform::CrashHandlerInstalled()) return;
  if (!platform::InstallCrashHandler(&Report, QCRASH_EXIT_CODE))
    qwarn("QInstallCrashHandler(); can't set signal handlers");
}

std::string QGetCallStack(int skip) {
  return platform::CallStackText(skip + 1, kReportChars);
}
