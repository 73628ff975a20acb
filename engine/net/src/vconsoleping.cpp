#include "vconsoleping.h"

#include <engine/net/vconsole.h>

#include <tessel/qos.h>
#include <tessel/qthread.h>
#include <wirra/qnaddress.h>
#include <wirra/qnet.h>
#include <wirra/qnsocket.h>

#include <cstdio>
#include <cstring>

VConsolePing::VConsolePing(QNSocket* socket_, const uint32_t* allow_, int allowCount_) : socket(socket_) {
  for (int i = 0; i < allowCount_ && i < MAX_ALLOW; i++) allow[allowCount++] = allow_[i];
}

VConsolePing::~VConsolePing() {
  // The record's destructor asks the thread to stop and joins it; the
  // thread wakes at least every IDLE_MS.
  delete thread;
  delete socket;
}

bool VConsolePing::Start() {
  if (thread || !socket) return false;
  thread = new QThread(Proc, this);
  return thread->Create();
}

int VConsolePing::GetPort() const {
  return socket ? socket->GetPort() : 0;
}

bool VConsolePing::IsAllowedIP(uint32_t ip, const uint32_t* list, int n) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&ip);
  if (b[0] == 127) return true;  // the address is in network order: its first byte leads
  for (int i = 0; i < n; i++)
    if (list[i] == ip) return true;
  return false;
}

void VConsolePing::TakeReports(std::vector<std::string>* out) {
  std::lock_guard<std::mutex> lock(mutex);
  for (std::string& r : reports) out->push_back(std::move(r));
  reports.clear();
  if (dropped) {
    char buf[80];
    std::snprintf(buf, sizeof(buf), "VConsole:ProcSocketMT(): %d reports dropped\n", dropped);
    out->push_back(buf);
    dropped = 0;
  }
}

void VConsolePing::Report(const char* text) {
  std::lock_guard<std::mutex> lock(mutex);
  if (int(reports.size()) >= MAX_REPORTS) {
    dropped++;
    return;
  }
  reports.push_back(text);
}

void VConsolePing::Proc(void* self) {
  static_cast<VConsolePing*>(self)->Run();
}

void VConsolePing::Run() {
  Report("ProcSocketMT\n");
  // Room for any datagram (64 KB), so that a long one is read whole and
  // refused here; the socket is quiet, so nothing of this thread reaches
  // the shared report path: every line goes through the locked queue.
  std::vector<char> buf(size_t(READ_BUFFER) + 1);
  socket->SetQuiet(true);
  QNAddress sender;
  qstring reply;
  char line[VConsole::MAX_COMMAND + 128];
  while (!QThread::CurrentStopRequested()) {
    const int n = socket->Read(buf.data(), READ_BUFFER, &sender);
    if (n < 0) {
      std::snprintf(line, sizeof(line), "VConsole:ProcSocketMT(): read failed (error %d)\n",
                    qnGetLastError());
      Report(line);
    }
    if (n <= 0) {
      QSleep(IDLE_MS);
      continue;
    }
    if (n > VConsole::MAX_COMMAND) {
      std::snprintf(line, sizeof(line), "VConsole:ProcSocketMT(): %d bytes are no query\n", n);
      Report(line);
      continue;
    }
    buf[size_t(n)] = 0;
    if (!IsAllowedIP(sender.GetIP(), allow, allowCount)) {
      char who[24];
      const uint8_t* b = reinterpret_cast<const uint8_t*>(&sender.GetRecord().ip);
      std::snprintf(who, sizeof(who), "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
      std::snprintf(line, sizeof(line), "VConsole:ProcSocketMT(): query from %s refused\n", who);
      Report(line);
      continue;
    }
    std::snprintf(line, sizeof(line), "VConsole:ProcSocketMT(): in %d bytes (%s)\n", n, buf.data());
    Report(line);
    if (VConsole::AnswerQuery(buf.data(), &reply)) {
      if (socket->Write(reply.cstr(), int(std::strlen(reply.cstr())), &sender) < 0) {
        std::snprintf(line, sizeof(line), "VConsole:ProcSocketMT(): reply failed (error %d)\n",
                      qnGetLastError());
        Report(line);
      } else {
        answered++;
      }
    }
  }
}
