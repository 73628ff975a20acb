/*
 * Builds Wake-on-LAN packets and sends them by UDP, either as a broadcast or to one set host. The
 * list functions go through several machines with a pause after each; the one taking IP addresses
 * first finds each MAC in a QInfo. The target host and port are shared by the whole process and
 * have no lock.
 */
#include <wirra/qnwake.h>

#include <cstring>
#include <string>

#include <platform/os_clock.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <wirra/qnsocket.h>

namespace {

const char kBroadcast[] = "255.255.255.255";
std::string g_wakeHost = kBroadcast;
int g_wakePort = QN_WOL_DEFAULT_PORT;

}  // namespace

void qnBuildMagicPacket(const QNMAC& mac, uint8_t out[QN_WOL_PACKET_SIZE]) {
  std::memset(out, 0xFF, 6);
  // Six 0xFF bytes and sixteen copies of the six-byte MAC fill 6 + 16 * 6 = 102 bytes.
  for (int i = 0; i < 16; i++) std::memcpy(out + 6 + i * 6, mac.b, 6);
}

// A null host restores the broadcast default and ignores the port passed with it.
void qnSetWakeTarget(const char* host, int port) {
  g_wakeHost = host ? host : kBroadcast;
  g_wakePort = host ? port : QN_WOL_DEFAULT_PORT;
}

const char* qnGetWakeHost() {
  // The pointer is good only until the next qnSetWakeTarget.
  return g_wakeHost.c_str();
}

int qnGetWakePort() {
  return g_wakePort;
}

bool qnWakeOnLan(const QNMAC& mac, int port) {
  bool broadcast = g_wakeHost == kBroadcast;
  QNSocket* s = new QNSocket();
  bool ok = s->Open(port, QNSocket::UDP, QNSocket::FLAG_NOBIND, nullptr);
  if (!ok) {
    qwarn("Can't open socket");
    delete s;
    return false;
  }
  QNAddress dest;
  if (broadcast) {
    // In this mode Write replaces dest with the broadcast address and the port given to Open, so
    // no lookup is needed.
    s->SetBroadcast(true);
  } else if (!dest.GetByName(g_wakeHost.c_str())) {
    delete s;
    return false;
  }
  dest.SetPort(port);
  uint8_t packet[QN_WOL_PACKET_SIZE];
  qnBuildMagicPacket(mac, packet);
  for (int i = 0; i < QN_WOL_REPEAT; i++) {
    // One failed write makes the result false, but the remaining repeats are still sent.
    if (s->Write(packet, QN_WOL_PACKET_SIZE, &dest) != QN_WOL_PACKET_SIZE) ok = false;
  }
  s->Close();
  delete s;
  return ok;
}

void qnWakeUp(const QNMAC* macs, int count, int pauseMs) {
  qinfo("qnWakeUp(count=%d) by MAC", count);
  for (int i = 0; i < count && macs; i++) {
    char text[QNMAC::TEXT_LEN + 1];
    qinfo("Wake-on-LAN %s\n", macs[i].ToString(text, sizeof(text)));
    qnWakeOnLan(macs[i], g_wakePort);
    platform::SleepMs(pauseMs);
  }
}

int qnWakeUp(const char* const* ips, int count, QInfo* info, const char* prefix, int pauseMs) {
  if (!ips || !info || !prefix) return 0;
  QNMAC macs[QN_WOL_MAX_IPS];
  int n = 0;
  for (int i = 0; i < count; i++) {
    if (!ips[i]) continue;
    std::string ip = ips[i];
    for (char& c : ip) {
      if (c == '.') c = '_';
    }
    std::string key = std::string(prefix) + ".ip" + ip;
    qstring value;
    info->GetString(key.c_str(), value);
    if (value.IsEmpty()) {
      qwarn("qnWakeUp; no map from IP '%s' to MAC (%s)", ip.c_str(), key.c_str());
      continue;
    }
    if (n == QN_WOL_MAX_IPS) {
      qwarn("qnWakeUp(ip); too many IP addresses in list; max=%d, %d provided", QN_WOL_MAX_IPS, count);
      break;
    }
    // Only the 17 characters of the MAC are read, and only when the value
    // has them; a short or malformed value is reported and skipped.
    if (!macs[n].Parse(value.cstr(), false)) {
      qwarn("qnWakeUp; bad MAC '%s' for IP '%s' (%s)", value.cstr(), ip.c_str(), key.c_str());
      continue;
    }
    // Advances only after a good parse, so the next address reuses a refused slot.
    n++;
  }
  // The result counts the MACs found, whether or not their packets went out.
  qnWakeUp(macs, n, pauseMs);
  return n;
}
