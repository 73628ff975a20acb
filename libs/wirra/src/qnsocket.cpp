/*
 * Wraps one IPv4 descriptor that serves as a UDP socket, a connected TCP client or a TCP listener.
 * Open or Listen creates the descriptor, Write and Read move the data, and Accept turns a waiting
 * connection into a new socket object. A handle of -1 means closed; the methods that need a
 * descriptor test for that first and fail without a system call. Failures are mostly passed on as
 * return values, with the error number kept through qnSetLastErrorFromErrno for the reporter. The
 * flags and the two stored addresses, set up by Open, later decide where a UDP Write goes.
 */
#include <wirra/qnsocket.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <tessel/qdebug.h>
#include <wirra/qnet.h>
#include <wirra/qnmessage.h>

#include "qnprivate.h"

QNSocket::QNSocket() : handle(-1), flags(0), type(UDP), port(0) {
  peerText[0] = 0;
  std::memset(&listenRec, 0, sizeof(listenRec));
  // Starts the network layer on demand, so a socket can be created before anything else has called
  // qnInit.
  if (!qnIsInitialized()) qnInit();
}

QNSocket::~QNSocket() {
  if (handle >= 0) ::close(handle);
  handle = -1;
}

// A null text counts as empty, and a text longer than the field is cut by snprintf, which still
// terminates it.
void QNSocket::SetPeerText(const char* text) {
  std::snprintf(peerText, sizeof(peerText), "%s", text ? text : "");
}

bool QNSocket::Open(int port_, int type_, int flags_, const char* host) {
  // Flags are added to those already held, so an option from an earlier Open on this object still
  // applies to the next one.
  flags |= flags_;
  port = port_;
  type = type_;
  if (type != TCP && type != UDP) {
    qnReportError("QNSocket:Open(); unknown type %d", type);
    return false;
  }
  // Reopening drops the earlier descriptor first; overwriting the handle would leak it.
  if (handle >= 0) Close();
  handle = ::socket(AF_INET, type == UDP ? SOCK_DGRAM : SOCK_STREAM, 0);
  if (handle < 0) {
    qnSetLastErrorFromErrno();
    handle = -1;
    qnReportError("QNSocket:Open(); can't create socket");
    return false;
  }
  ::fcntl(handle, F_SETFD, FD_CLOEXEC);

  if (type == UDP) {
    // Has to come before Bind: SO_REUSEADDR affects the address check that bind itself makes.
    if ((flags & FLAG_REUSEADDR) && SetReuseAddr(true) < 0) {
      Close();
      return false;
    }
    // The port stored here serves twice: for the Bind below, and as the destination port when
    // Write broadcasts through localAddr.
    localAddr.Set(QNAddress::FAMILY_INET, INADDR_ANY, port);
    // An IP of zero in remoteAddr tells Write that there is no default destination.
    remoteAddr.Set(QNAddress::FAMILY_INET, INADDR_ANY, port);
    if (host && *host) {
      // A sender: the destination must be known, or every later write would
      // go nowhere while Open claimed success.
      if (!remoteAddr.GetByName(host)) {
        qwarn("QNSocket:Open(); destination host '%s' unknown", host);
        Close();
        return false;
      }
    } else if (!(flags & FLAG_NOBIND)) {
      // Only a socket without a destination host is bound to the port. A sender is left unbound
      // and gets a free local port from the system with its first datagram.
      if (Bind(localAddr.GetRecord()) < 0) {
        Close();
        return false;
      }
    }
    if ((flags & FLAG_BROADCAST) && SetBroadcast(true) < 0) {
      Close();
      return false;
    }
    return true;
  }

  // TCP: connect to the first address of the host.
  QNAddress dest;
  dest.Set(QNAddress::FAMILY_INET, INADDR_LOOPBACK, port);
  // TCP needs a host to connect to, so an empty one fails here; accepting connections is Listen's
  // job.
  if (!host || !*host || !dest.GetByName(host)) {
    qwarn("QClientSocket::Open(); host '%s' unknown", host ? host : "");
    Close();
    return false;
  }
  // The port is set after the lookup, so it holds whatever the lookup did to the record.
  dest.SetPort(port);
  sockaddr_in sa;
  qnToSockaddr(dest.GetRecord(), &sa);
  if (::connect(handle, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
    // The error is saved before Close, whose own system call could change errno.
    qnSetLastErrorFromErrno();
    qwarn("QSocket::Open(); can't connect to '%s'", host);
    Close();
    return false;
  }
  // Stored only once the connection stands, so a failed attempt never replaces the previous remote
  // address.
  remoteAddr.Copy(dest);
  return true;
}

// Closing a closed socket is harmless and gives 0. The handle is reset even when close reports an
// error, because the number may already belong to another descriptor and must not be closed again.
int QNSocket::Close() {
  if (handle < 0) return 0;
  int r = ::close(handle);
  handle = -1;
  return r;
}

int QNSocket::Bind(const QNAddrRecord& rec) {
  if (handle < 0) return -1;
  sockaddr_in sa;
  qnToSockaddr(rec, &sa);
  int r = ::bind(handle, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
  if (r != 0) {
    qnSetLastErrorFromErrno();
    QNAddress a;
    // This address exists only to turn the record into text for the report.
    a.GetRecord() = rec;
    qnReportError("QNSocket:Bind(); can't bind to address %s", a.ToString());
  }
  return r;
}

// Binds to the port on every local interface. The port and localAddr members keep their values, so
// a broadcast Write still uses the port given to Open.
int QNSocket::BindAny(int port_) {
  if (handle < 0) return -1;
  QNAddress a;
  a.Set(QNAddress::FAMILY_INET, INADDR_ANY, port_);
  sockaddr_in sa;
  qnToSockaddr(a.GetRecord(), &sa);
  int r = ::bind(handle, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
  if (r != 0) {
    qnSetLastErrorFromErrno();
    qnReportError("QNSocket:BindAny(); can't bind to port %d", port_);
  }
  return r;
}

int QNSocket::SetReuseAddr(bool on) {
  if (handle < 0) return -1;
  int v = on ? 1 : 0;
  int r = ::setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &v, sizeof(v));
  if (r != 0) {
    qnSetLastErrorFromErrno();
    qnReportError("QNSocket:SetReuseAddr(); can't set");
  }
  return r;
}

int QNSocket::SetNonBlocking(bool on) {
  if (handle < 0) return -1;
  int fl = ::fcntl(handle, F_GETFL, 0);
  // The current flags are read first and only O_NONBLOCK is changed, so other status flags
  // survive. A failed read takes the same error path as a failed write.
  int r = fl < 0 ? -1 : ::fcntl(handle, F_SETFL, on ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK));
  if (r < 0) {
    qnSetLastErrorFromErrno();
    qnReportError("QNSocket:SetNonBlocking(); can't set");
    return r;
  }
  return 0;
}

int QNSocket::SetNoDelay(bool) {
  if (handle < 0) return -1;
  qerr("QNSocket:SetNoDelay(); nyi");
  return 0;
}

// FLAG_BROADCAST follows the request because Write chooses its destination by that flag, without
// asking the system.
int QNSocket::SetBroadcast(bool on) {
  if (handle < 0) {
    qnReportError("QNSocket:SetBroad(); socket is not yet open");
    return -1;
  }
  // The socket interface here wants an int (a one-byte value is refused).
  int v = on ? 1 : 0;
  int r = ::setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &v, sizeof(v));
  if (r != 0) {
    qnSetLastErrorFromErrno();
    qnReportError("QNSocket:SetBroadcast(); can't set");
  }
  if (on)
    flags |= FLAG_BROADCAST;
  else
    flags &= ~FLAG_BROADCAST;
  return r;
}

int QNSocket::GetPendingBytes() {
  if (handle < 0) return -1;
  int n = 0;
  // On Linux, FIONREAD on a UDP socket gives the size of the next datagram, not the sum of all
  // that wait.
  if (::ioctl(handle, FIONREAD, &n) != 0) {
    qnSetLastErrorFromErrno();
    return -1;
  }
  return n;
}

bool QNSocket::JoinMulticast(const char* group) {
  if (handle < 0 || !group) return false;
  ip_mreq m;
  std::memset(&m, 0, sizeof(m));
  // Only dotted text is accepted; a host name is not looked up and gives false.
  if (inet_pton(AF_INET, group, &m.imr_multiaddr) != 1) return false;
  m.imr_interface.s_addr = htonl(INADDR_ANY);
  return ::setsockopt(handle, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof(m)) == 0;
}

int QNSocket::SetMulticastTTL(int ttl) {
  if (handle < 0) return -1;
  unsigned char v = static_cast<unsigned char>(ttl);
  return ::setsockopt(handle, IPPROTO_IP, IP_MULTICAST_TTL, &v, sizeof(v));
}

int QNSocket::SetMulticastLoop(bool on) {
  if (handle < 0) return -1;
  unsigned char v = on ? 1 : 0;
  return ::setsockopt(handle, IPPROTO_IP, IP_MULTICAST_LOOP, &v, sizeof(v));
}

// Returns the number of bytes sent or -1. A length of zero is not filtered out: on UDP it sends an
// empty datagram.
int QNSocket::Write(const void* bytes, int len, const QNAddress* dest) {
  if (len < 0) return 0;
  if (handle < 0) {
    qnSetLastError(10038);  // not a socket
    if (!quiet) qnReportError("QNSocket:Write(); failed (%s)", dest ? dest->ToString() : "<no_addr>");
    return -1;
  }
  ssize_t r;
  if (type == UDP) {
    const QNAddress* to = dest;
    if (flags & FLAG_BROADCAST) {
      localAddr.SetIP(htonl(INADDR_BROADCAST));
      to = &localAddr;
    } else if (!to && remoteAddr.GetIP() != 0) {
      to = &remoteAddr;
    }
    if (to) {
      sockaddr_in sa;
      qnToSockaddr(to->GetRecord(), &sa);
      r = ::sendto(handle, bytes, size_t(len), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    } else {
      // Reached when there is no destination at all. Open never connects a UDP socket, so the
      // system refuses the send and the failure is reported below.
      r = ::send(handle, bytes, size_t(len), MSG_NOSIGNAL);
    }
  } else {
    // Without MSG_NOSIGNAL, writing to a TCP connection the peer has closed would raise SIGPIPE,
    // which ends the process by default.
    r = ::send(handle, bytes, size_t(len), MSG_NOSIGNAL);
  }
  if (r < 0) {
    qnSetLastErrorFromErrno();
    if (!quiet) qnReportError("QNSocket:Write(); failed (%s)", dest ? dest->ToString() : "<no_addr>");
    return int(r);
  }
  return int(r);
}

// Sends the same bytes n times and returns the result of the last write only; with n of zero or
// less nothing is sent and the result is 0.
int QNSocket::WriteRepeated(const void* bytes, int len, const QNAddress* dest, int n) {
  int r = 0;
  for (int i = 0; i < n; i++) r = Write(bytes, len, dest);
  return r;
}

int QNSocket::Read(void* buffer, int size, QNAddress* sender) {
  if (handle < 0 || !buffer || size <= 0) return -1;
  if (size > MAX_READ) size = MAX_READ;
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof(sa));
  iovec iov;
  iov.iov_base = buffer;
  iov.iov_len = size_t(size);
  msghdr mh;
  std::memset(&mh, 0, sizeof(mh));
  mh.msg_name = &sa;
  mh.msg_namelen = sizeof(sa);
  mh.msg_iov = &iov;
  mh.msg_iovlen = 1;
  // recvmsg is used because it hands back msg_flags, the place where a cut datagram shows up.
  ssize_t r = ::recvmsg(handle, &mh, 0);
  if (r < 0) {
    qnSetLastErrorFromErrno();
    // Nothing waiting on a non-blocking socket gives 0, the same value as an empty datagram or a
    // TCP connection closed by the peer.
    if (qnGetLastError() == QN_ERR_WOULDBLOCK) return 0;
    if (!quiet) qnReportError("QNSocket:Read(); failed");
    return -1;
  }
  // TCP is left out because bytes that don't fit stay queued there for the next Read.
  if (type == UDP && (mh.msg_flags & MSG_TRUNC)) {
    // A datagram longer than the buffer: the rest is gone, so the whole
    // datagram is refused rather than handed on cut short.
    qnSetLastError(10040);
    if (!quiet) qnReportError("QNSocket:Read(); datagram too long (buffer %d)", size);
    return -1;
  }
  if (sender && type == UDP) qnFromSockaddr(sa, &sender->GetRecord());
  return int(r);
}

int QNSocket::ReadMessage(QNMessage* msg) {
  if (!msg) return -1;
  int n = Read(msg->GetDataWritable(), QNMessage::MAX_LEN, msg->GetAddress());
  // The length changes only when data arrived. After 0 or -1 the message still has its old length,
  // so callers must look at the result first.
  if (n > 0) msg->SetLength(n);
  return n;
}

bool QNSocket::GetLocalAddress(QNAddress* out) {
  if (!out) return false;
  out->Set(QNAddress::FAMILY_INET, INADDR_ANY, 0);
  out->SetHostText("");
  sockaddr_in sa;
  socklen_t len = sizeof(sa);
  if (handle < 0 || ::getsockname(handle, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    // With no open handle no system call was made, so errno means nothing and the last error stays
    // as it was.
    if (handle >= 0) qnSetLastErrorFromErrno();
    qnReportError("QNSocket::GetLocalAddress(); getsockname() failed");
    return false;
  }
  qnFromSockaddr(sa, &out->GetRecord());
  return true;
}

// The quiet parameter hides the member of the same name here and silences only the bind failure.
bool QNSocket::Listen(int port_, int backlog, bool quiet, const char* bindHost) {
  if (handle >= 0) Close();
  type = TCP;
  port = port_;
  handle = ::socket(AF_INET, SOCK_STREAM, 0);
  if (handle < 0) {
    handle = -1;
    qerr("QNSocket:Listen(); can't create (inet/stream) socket\n");
    return false;
  }
  ::fcntl(handle, F_SETFD, FD_CLOEXEC);
  QNAddress a;
  a.Set(QNAddress::FAMILY_INET, INADDR_ANY, port_);
  if (bindHost && !a.GetByName(bindHost)) {
    Close();
    return false;
  }
  // Holds the bound address until the first Accept, which overwrites it with the peer's address.
  listenRec = a.GetRecord();
  sockaddr_in sa;
  qnToSockaddr(listenRec, &sa);
  if (::bind(handle, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
    // Copied at once, since a later library call may change errno before the text is made.
    int e = errno;
    if (!quiet) qwarn("QNSocket:Listen(): bind failed; %s", std::strerror(e));
    Close();
    return false;
  }
  if (::listen(handle, backlog) != 0) {
    qwarn("QNSocket:Listen(): listen() failed");
    Close();
    return false;
  }
  return true;
}

// Waits at most timeoutUs microseconds and returns a new socket that the caller must delete, or
// null. With zero or less there is no poll, so a blocking listener waits in accept itself.
QNSocket* QNSocket::Accept(int timeoutUs) {
  if (handle < 0) return nullptr;
  if (timeoutUs > 0) {
    // poll rather than select: a descriptor number above FD_SETSIZE would
    // write outside select's fixed set. Whole ms, rounded up so that a short
    // time-out still waits.
    pollfd p;
    p.fd = handle;
    p.events = POLLIN;
    p.revents = 0;
    // 1 becomes 1 ms and 1500 becomes 2 ms. The sum is made in 64 bits because adding 999 to a
    // value near the int limit would overflow.
    int ms = int((int64_t(timeoutUs) + 999) / 1000);
    int r;
    do {
      // A signal restarts the wait with the full time, so interruptions can stretch the total.
      r = ::poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    if (r <= 0) return nullptr;
  }
  sockaddr_in sa;
  socklen_t len = sizeof(sa);
  int h = ::accept(handle, reinterpret_cast<sockaddr*>(&sa), &len);
  if (h < 0) {
    qnSetLastErrorFromErrno();
    qwarn("QNSocket::Accept() failed to accept");
    return nullptr;
  }
  ::fcntl(h, F_SETFD, FD_CLOEXEC);
  qnFromSockaddr(sa, &listenRec);
  // Host order puts the first octet in the top byte: 0xC0A80025 gives 192, 168, 0 and 37.
  uint32_t ip = ntohl(sa.sin_addr.s_addr);
  char text[PEER_TEXT + 1];
  std::snprintf(text, sizeof(text), "%d.%d.%d.%d", int(ip >> 24), int((ip >> 16) & 0xFF),
                int((ip >> 8) & 0xFF), int(ip & 0xFF));
  SetPeerText(text);
  QNSocket* s = new QNSocket();
  // From here the new object owns the descriptor and closes it in its destructor.
  s->handle = h;
  s->type = TCP;
  s->port = port;
  s->SetPeerText(peerText);
  s->remoteAddr.GetRecord() = listenRec;
  peerText[0] = 0;
  return s;
}
