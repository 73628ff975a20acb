/*
 * Starts and stops the network layer and holds what its users share: the clock, the local address,
 * the MAC list and the last error. qnInit must run before the clock or the list is there, and
 * after qnExit it can run again. A failing call leaves an error number, set directly or mapped
 * from errno, and the report functions print that number with the caller's text. The two sockaddr
 * functions convert between the layer's address record and the system's.
 */
#include <wirra/qnet.h>

#include <enet/enet.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <platform/net_udp.h>
#include <tessel/qdebug.h>
#include <tessel/qos.h>
#include <tessel/qtimer.h>
#include <wirra/qnaddress.h>
#include <wirra/qnmaclist.h>

#include "qnprivate.h"

namespace {

bool g_initialized = false;
QNMACList* g_macList = nullptr;
// Each thread has its own number, so a failure must be read or reported on the thread where it
// happened.
thread_local int t_lastError = 0;

}  // namespace

QTimer* qnClock = nullptr;
QNAddress* qnLocalAddress = nullptr;

bool qnInit() {
  // False means that the layer was already up, not that starting it failed.
  if (g_initialized) return false;
  g_initialized = true;
  // QExit stops the layer on the way out; once per process is enough, as
  // qnExit does nothing while the layer is down.
  static const bool exitHooked = QAddExitHook(qnExit);
  if (!exitHooked) qwarn("qnInit: can't register the network shut-down with QExit");
  // The old local address stays allocated until it is replaced here.
  delete qnLocalAddress;
  qnLocalAddress = new QNAddress();
  g_macList = new QNMACList();

  // The POSIX socket interface needs no start-up call. The host's address
  // comes from the one lookup the whole tree shares (127.0.0.1 on a host
  // without a network address).
  uint32_t ip;
  platform::LocalIPv4(&ip);
  qnLocalAddress->Set(QNAddress::FAMILY_INET, ip, 0);
  qnLocalAddress->SetHostText(platform::LocalHostName().c_str());

  qnClock = new QTimer();
  qnClock->Restart();

  if (enet_initialize() != 0) qerr("qnInit: can't initialize enet");
  return true;
}

// Leaves qnLocalAddress alone, so a pointer from qnGetLocalAddress outlives the shut-down;
// pointers to the clock and the MAC list do not.
void qnExit() {
  if (!g_initialized) return;
  delete g_macList;
  g_macList = nullptr;
  delete qnClock;
  // With the pointer null, qnGetTime answers 0 and qnAdjustTime does nothing until the next
  // qnInit.
  qnClock = nullptr;
  g_initialized = false;
  enet_deinitialize();
}

bool qnIsInitialized() {
  return g_initialized;
}

int32_t qnGetTime() {
  return qnClock ? qnClock->GetMilliSeconds() : 0;
}

void qnAdjustTime(int32_t deltaMs) {
  if (qnClock) qnClock->AdjustMilliSeconds(deltaMs);
}

QNAddress* qnGetLocalAddress() {
  return qnLocalAddress;
}

QNMACList* qnGetMACList() {
  return g_macList;
}

int qnGetLastError() {
  return t_lastError;
}

void qnSetLastError(int err) {
  t_lastError = err;
}

int qnMapErrno(int e) {
  switch (e) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Compiled only where the two values differ, since a duplicate case label is an error.
    case EWOULDBLOCK:
#endif
    case EINPROGRESS:
      // A connect still in progress counts as would-block too, so qnReportError stays silent about
      // it.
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
      // Other values pass through unchanged; qnErrorText then has no words for them and the report
      // shows the bare number.
      return e;
  }
}

const char* qnErrorText(int err) {
  switch (err) {
    case 10009:
      return "no such socket";
    case 10013:
      return "permission denied";
    case 10022:
      return "invalid argument";
    case 10040:
      return "the message is too long";
    case QN_ERR_ADDRINUSE:
      return "the port is taken (another program, perhaps another race host, holds it)";
    case 10049:
      return "the address is not one of this machine's";
    case 10051:
      return "the network is unreachable";
    case 10054:
      return "the other side reset the connection";
    case 10057:
      return "not connected";
    case 10060:
      return "timed out";
    case 10061:
      return "the other side refused the connection";
    default:
      return nullptr;
  }
}

void qnSetLastErrorFromErrno() {
  // Call this right after the failing call, as another library call in between may change errno.
  t_lastError = qnMapErrno(errno);
}

namespace {

// Prints the calling thread's last error after the text, which is cut at 1023 characters. "Send
// failed" with error 10057 gives "[QN] Send failed (10057): not connected". With mayBeSilent
// false, would-block and host-unreachable are printed as well.
void Report(bool mayBeSilent, const char* fmt, va_list ap) {
  char buf[1024];
  std::vsnprintf(buf, sizeof(buf), fmt, ap);
  int err = t_lastError;
  if (mayBeSilent && (err == QN_ERR_WOULDBLOCK || err == QN_ERR_HOSTUNREACH)) return;
  const char* words = qnErrorText(err);
  qwarn("[QN] %s (%d)%s%s", buf, err, words ? ": " : "", words ? words : "");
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
  // Port and address are in network order on both sides, so they are copied without swapping.
  sa->sin_port = rec.port;
  sa->sin_addr.s_addr = rec.ip;
}

void qnFromSockaddr(const sockaddr_in& sa, QNAddrRecord* rec) {
  std::memset(rec, 0, sizeof(*rec));
  rec->family = QNAddress::FAMILY_INET;
  rec->port = sa.sin_port;
  rec->ip = sa.sin_addr.s_addr;
}
