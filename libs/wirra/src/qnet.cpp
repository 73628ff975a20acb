#include <wirra/qnet.h>

#include <enet/enet.h>
#include <netinet/in.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <platform/net_udp.h>
#include <platform/os_clock.h>
#include <tessel/qdebug.h>
#include <tessel/qos.h>
#include <wirra/qnaddress.h>
#include <wirra/qnmaclist.h>

#include "qnprivate.h"

namespace {

bool initialized = false;
QNAddress* localAddress = nullptr;
QNMACList* macList = nullptr;
// The network clock: milliseconds of the monotonic clock since start-up plus
// the adjustments made through qnAdjustTime. Read from any thread.
std::atomic<uint64_t> clockStartMs{0};
std::atomic<int32_t> clockAdjustMs{0};
std::atomic<bool> clockRunning{false};
thread_local int lastError = 0;

}  // namespace

bool qnInit() {
  if (initialized) return false;
  initialized = true;
  // QExit stops the layer on the way out; once per process is enough, as
  // qnExit does nothing while the layer is down.
  static const bool exitHooked = QAddExitHook(qnExit);
  if (!exitHooked) qwarn("qnInit: can't register the network shut-down with QExit");
  // The old local address stays allocated until it is replaced here.
  delete localAddress;
  localAddress = new QNAddress();
  macList = new QNMACList();

  // The POSIX socket interface needs no start-up call. The host's address
  // comes from the one lookup the whole tree shares (127.0.0.1 on a host
  // without a network address).
  uint32_t ip;
  platform::LocalIPv4(&ip);
  localAddress->Set(QNAddress::FAMILY_INET, ip, 0);
  localAddress->SetHostText(platform::LocalHostName().c_str());

  clockStartMs = platform::MonotonicMs();
  clockAdjustMs = 0;
  clockRunning = true;

  if (enet_initialize() != 0) qerr("qnInit: can't initialize enet");
  return true;
}

void qnExit() {
  if (!initialized) return;
  delete macList;
  macList = nullptr;
  clockRunning = false;
  initialized = false;
  enet_deinitialize();
}

bool qnIsInitialized() {
  return initialized;
}

int32_t qnGetTime() {
  if (!clockRunning) return 0;
  return int32_t(uint32_t(platform::MonotonicMs() - clockStartMs.load()) + uint32_t(clockAdjustMs.load()));
}

void qnAdjustTime(int32_t deltaMs) {
  clockAdjustMs += deltaMs;
}

QNAddress* qnGetLocalAddress() {
  return localAddress;
}

QNMACList* qnGetMACList() {
  return macList;
}

int qnGetLastError() {
  return lastError;
}

void qnSetLastError(int err) {
  lastError = err;
}

int qnMapErrno(int e) {
  switch (e) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINPROGRESS:
      return QN_ERR_WOULDBLOCK;
    case EHOSTUNREACH:
      return QN_ERR_HOSTUNREACH;
    case EBADF:
      return 10009;
    case EACCES:
      return 10013;
    case EINVAL:
      return 10022;
    case EMSGSIZE:
      return 10040;
    case EADDRINUSE:
      return 10048;
    case EADDRNOTAVAIL:
      return 10049;
    case ENETUNREACH:
      return 10051;
    case ECONNRESET:
      return 10054;
    case ENOTCONN:
      return 10057;
    case ETIMEDOUT:
      return 10060;
    case ECONNREFUSED:
      return 10061;
    default:
      return e;
  }
}

void qnSetLastErrorFromErrno() {
  lastError = qnMapErrno(errno);
}

namespace {

void Report(bool mayBeSilent, const char* fmt, va_list ap) {
  char buf[1024];
  std::vsnprintf(buf, sizeof(buf), fmt, ap);
  int err = lastError;
  if (mayBeSilent && (err == QN_ERR_WOULDBLOCK || err == QN_ERR_HOSTUNREACH)) return;
  qwarn("[QN] %s (%d)", buf, err);
}

}  // namespace

void qnReportError(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Report(true, fmt, ap);
  va_end(ap);
}

void qnReportMessageError(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Report(false, fmt, ap);
  va_end(ap);
}

void qnToSockaddr(const QNAddrRecord& rec, sockaddr_in* sa) {
  std::memset(sa, 0, sizeof(*sa));
  sa->sin_family = AF_INET;
  sa->sin_port = rec.port;
  sa->sin_addr.s_addr = rec.ip;
}

void qnFromSockaddr(const sockaddr_in& sa, QNAddrRecord* rec) {
  std::memset(rec, 0, sizeof(*rec));
  rec->family = QNAddress::FAMILY_INET;
  rec->port = sa.sin_port;
  rec->ip = sa.sin_addr.s_addr;
}
