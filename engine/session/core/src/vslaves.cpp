/*
 * Sends text commands over UDP to the slave machines named in the settings: a directory and a
 * command line at start, two kill commands at stop. Both walks count up from slave 1 and end at
 * the first number without a host, so a gap hides the slaves after it. The result counts datagrams
 * that were written whole, which says nothing about their arrival.
 */
#include <engine/session/vslaves.h>

#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qstring.h>
#include <wirra/qnaddress.h>
#include <wirra/qnsocket.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kDefaultDir = "c:\\sims\\vorta";
constexpr const char* kDefaultProgram = "vorta.exe";
constexpr const char* kDefaultDashboard = "dashboard.exe";

// Shared by the whole process; null means that QSleep does the waiting.
VSlaves::SleepProc g_sleep = nullptr;

void Pause() {
  if (g_sleep)
    g_sleep(VSlaves::PAUSE_MS);
  else
    QSleep(VSlaves::PAUSE_MS);
}

qstring Key(const char* name, int n) {
  char key[32];
  // For example, "slave" and 3 give "slaves.slave3".
  std::snprintf(key, sizeof(key), "slaves.%s%d", name, n);
  return key;
}

qstring Setting(const QInfo* info, const char* key, const char* def = "") {
  qstring value;
  info->GetString(key, value, def);
  return value;
}

// One datagram of text; counted when it left.
int Send(QNSocket& sock, const QNAddress& to, const qstring& text) {
  const int n = int(std::strlen(text.cstr() ? text.cstr() : ""));
  const int sent = sock.Write(text.cstr(), n, &to);
  Pause();
  return sent == n ? 1 : 0;
}

// The slave's host resolved for the port; false (reported) when it does not
// resolve, so no command meant for it goes to another address.
bool Address(QNAddress* addr, const qstring& host, int port, int n) {
  addr->Set(QNAddress::FAMILY_INET, 0, port);
  if (addr->GetByName(host.cstr())) {
    addr->SetPort(port);
    return true;
  }
  qwarn("VManager:StartSlaves(); can't resolve host '%s' of slave %d; skipped", host.cstr(), n);
  return false;
}

}  // namespace

void VSlaves::SetSleep(SleepProc sleep) {
  g_sleep = sleep;
}

int VSlaves::Start(const QInfo* info) {
  if (!info) return 0;
  const int port = info->GetInt("slaves.port", DEFAULT_PORT);
  qinfo("VMgr:StartSlaves() port=%d\n", port);
  QNSocket sock;
  // A failed open does not end the start: the loop still resolves and logs the slaves, but the
  // IsOpen() checks hold back the datagrams and the result is 0.
  if (!sock.Open(port, QNSocket::UDP, QNSocket::FLAG_NOBIND))
    qerr("VManager:StartSlaves(); can't open socket; spawner running on port %d?", port);
  const qstring defaultDir = Setting(info, "slaves.default_dir", kDefaultDir);
  int sent = 0;
  for (int n = 1; n <= MAX_SLAVES; n++) {
    const qstring host = Setting(info, Key("slave", n).cstr());
    if (host.IsEmpty()) break;
    qstring dir = Setting(info, Key("dir", n).cstr());
    if (dir.IsEmpty()) dir = defaultDir;
    QNAddress addr;
    // An unresolved host skips this slave alone, while an empty one above ends the walk.
    if (!Address(&addr, host, port, n)) continue;
    qstring chdir("chdir ");
    chdir += dir;
    // The directory goes out ahead of the command that is to run in it.
    if (sock.IsOpen()) sent += Send(sock, addr, chdir);
    qstring run("run ");
    run += Setting(info, Key("cmd", n).cstr());
    qinfo("Slave %s (%s): run '%s' in %s", host.cstr(), addr.ToString(), run.cstr(), dir.cstr());
    if (sock.IsOpen()) sent += Send(sock, addr, run);
  }
  sock.Close();
  return sent;
}

int VSlaves::Stop(const QInfo* info) {
  // A missing slaves.auto_start counts as 0, so without that setting no slave is told to kill
  // anything.
  if (!info || info->GetInt("slaves.auto_start", 0) == 0) return 0;
  const int port = info->GetInt("slaves.port", DEFAULT_PORT);
  QNSocket sock;
  if (!sock.Open(port, QNSocket::UDP, QNSocket::FLAG_NOBIND)) {
    qerr("VManager:StartSlaves(); can't open socket");
    return 0;
  }
  qstring killProgram("kill "), killDashboard("kill ");
  killProgram += Setting(info, "slaves.program", kDefaultProgram);
  killDashboard += Setting(info, "slaves.dashboard", kDefaultDashboard);
  int sent = 0;
  for (int n = 1; n <= MAX_SLAVES; n++) {
    const qstring host = Setting(info, Key("slave", n).cstr());
    if (host.IsEmpty()) break;
    QNAddress addr;
    if (!Address(&addr, host, port, n)) continue;
    sent += Send(sock, addr, killProgram);
    sent += Send(sock, addr, killDashboard);
  }
  sock.Close();
  return sent;
}
