/*
 * Holds the common half of a motion platform link: it opens UDP sockets from settings, filters
 * datagrams by sender and steps timed command sequences. OpenLink() must succeed before traffic
 * flows; until then reads return 0 and sends do nothing. RunPhase() sets a command through virtual
 * hooks, WaitUntil() repeats callback, receive, test, send and sleep, and ReportPhase() turns the
 * final state into messages and a result.
 */
#include <engine/input/qmotionclock.h>
#include <engine/input/qmotionplatform.h>
#include <tessel/qcomm.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qthread.h>
#include <wirra/qnaddress.h>
#include <wirra/qnsocket.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// Datagrams read in one call at most: a flood cannot hold the caller.
constexpr int kMaxReads = 256;

}  // namespace

QMotionPlatform::QMotionPlatform()
    : clock(QMotionClock::Real()),
      ownComm(std::make_unique<QComm>(QComm::NONE)),
      platform(std::make_unique<QNAddress>()),
      source(std::make_unique<QNAddress>()) {
  comm = ownComm.get();
}

QMotionPlatform::~QMotionPlatform() = default;

void QMotionPlatform::SetComm(QComm* c) {
  comm = c ? c : ownComm.get();
}

void QMotionPlatform::SetClock(QMotionClock* c) {
  clock = c ? c : QMotionClock::Real();
}

// Text past 511 characters is cut. The finished text goes through "%s" so a percent sign in it is
// not read as a format again.
void QMotionPlatform::Say(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  comm->Printf("%s", buf);
}

void QMotionPlatform::Warn(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  qwarn("%s", buf);
  comm->Printf("%s\n", buf);
}

// Each failure resets the sockets opened so far, which leaves ReadFromPlatform() and
// SendToPlatform() as no-ops.
bool QMotionPlatform::OpenLink(const QInfo* info, const char* path, const char* label,
                               const char* enableLabel) {
  auto key = [path](const char* name) { return std::string(path) + "." + name; };
  info->GetString(key("host").c_str(), hostName, "");
  port = info->GetInt(key("port").c_str(), 0);
  readPort = info->GetInt(key("port_read").c_str(), 0);
  const char* name = hostName.cstr() ? hostName.cstr() : "";
  qinfo("%s attempt connection to %s:%d", label, name, port);
  sendSocket = std::make_unique<QNSocket>();
  // Shared with other sockets of the port: a platform on this machine (or a
  // stand-in for one) may listen at the port on its own address.
  if (port < 1 || port > 65535 || !sendSocket->Open(port, QNSocket::UDP, QNSocket::FLAG_REUSEADDR)) {
    qwarn("%s:Enable(); can't open socket at port %d", enableLabel, port);
    sendSocket.reset();
    return false;
  }
  // ReadFromPlatform() reads until nothing is left, so a blocking socket would stall the passes of
  // WaitUntil().
  sendSocket->SetNonBlocking(true);
  if (!platform->GetByName(name)) {
    qwarn("%s:Enable(); can't find platform host '%s'", enableLabel, name);
    sendSocket.reset();
    return false;
  }
  platform->SetPort(port);
  multicast = platform->IsMulticast();
  if (multicast) {
    sendSocket->JoinMulticast(name);
    sendSocket->SetMulticastLoop(false);
  }
  qstring from;
  info->GetString(key("platform_source").c_str(), from, "");
  // Multicast replies come from a host's own address, not the group's, so checking the sender
  // needs this optional setting.
  if (from.cstr() && *from.cstr()) source->GetByName(from.cstr());
  if (readPort != 0) {
    qinfo("%s responses at %s:%d", label, name, readPort);
    readSocket = std::make_unique<QNSocket>();
    if (readPort < 1 || readPort > 65535 ||
        !readSocket->Open(readPort, QNSocket::UDP, QNSocket::FLAG_REUSEADDR)) {
      qwarn("%s:Enable(); can't open read socket at port %d", enableLabel, readPort);
      readSocket.reset();
      sendSocket.reset();
      return false;
    }
    readSocket->SetNonBlocking(true);
  }
  return true;
}

// Returns the first datagram from the expected sender, or 0 when none is waiting, a read fails or
// kMaxReads foreign ones were skipped. Only the IP is compared, not the port.
int QMotionPlatform::ReadFromPlatform(uint8_t* buf, int size) {
  QNSocket* from = readSocket ? readSocket.get() : sendSocket.get();
  if (!from) return 0;
  const QNAddress& expected = multicast ? *source : *platform;
  // Multicast without a resolved platform_source has nothing to compare with, so any sender is
  // accepted.
  const bool check = !multicast || expected.GetIP() != 0;
  for (int i = 0; i < kMaxReads; i++) {
    QNAddress sender;
    const int n = from->Read(buf, size, &sender);
    if (n <= 0) return 0;
    if (!check || sender.GetIP() == expected.GetIP()) return n;
    qdbg("QMotionPlatform: datagram from %s ignored (not the platform)\n", sender.ToString());
  }
  return 0;
}

void QMotionPlatform::SendToPlatform(const std::vector<uint8_t>& bytes) {
  if (sendSocket && !bytes.empty()) sendSocket->Write(bytes.data(), int(bytes.size()), platform.get());
}

// The condition is tested after receiving and before the time limit, so an answer that arrives in
// the last pass still counts, and ms = 0 still makes one check. Sending on each further pass keeps
// packets flowing during the wait.
bool QMotionPlatform::WaitUntil(int ms, const std::function<bool()>& done) {
  const int start = clock->NowMs();
  for (;;) {
    PassCallback();
    PassReceive();
    if (done()) return true;
    if (clock->NowMs() - start >= ms) return false;
    if (QThread::CurrentStopRequested()) {
      qwarn("QMotionPlatform: sequence stopped (its thread was asked to stop)");
      return false;
    }
    PassSend();
    clock->Sleep(PassSleepMs());
  }
}

QMotionPlatform::PhaseResult QMotionPlatform::RunPhase(const Phase& p) {
  if (p.announce) Say("%s", p.announce);
  SetCommand(p.command);
  if (p.zeroMotion) ZeroMotion();
  PassSend();
  PhaseResult result = PHASE_MISSED;
  // The return value is dropped: a timeout or stop request leaves PHASE_MISSED, and ReportPhase()
  // then decides from the current state.
  WaitUntil(PHASE_WAIT_MS, [&] {
    const int s = CurrentState();
    if (p.emergencyText && EmergencyPressed()) {
      result = PHASE_EMERGENCY;
      return true;
    }
    if (s == p.interruptState) {
      result = PHASE_INTERRUPTED;
      return true;
    }
    return s == p.waitFor[0] || s == p.waitFor[1];
  });
  if (result == PHASE_EMERGENCY) {
    Warn("%s", p.emergencyText);
    return result;
  }
  if (result == PHASE_INTERRUPTED) return result;
  return ReportPhase(p) ? PHASE_REACHED : PHASE_MISSED;
}

bool QMotionPlatform::ReportPhase(const Phase& p) {
  const int s = CurrentState();
  // -99 in reached[0] marks the list as unset, so the awaited states count as success. Separate
  // lists let a wait end early on a state that is still a failure.
  const int* ok = p.reached[0] != -99 ? p.reached : p.waitFor;
  if (s == ok[0] || s == ok[1]) {
    if (p.okText) Say("%s", p.okText);
    return true;
  }
  const std::string name = StateName(s);
  char line[512];
  std::snprintf(line, sizeof line, p.failWarning, name.c_str(), s);
  if (p.failChannel) {
    qwarn("%s", line);
    Say(p.failChannel, name.c_str(), s);
  } else {
    Warn("%s", line);
  }
  return false;
}
