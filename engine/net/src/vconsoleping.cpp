#include "vconsoleping.h"

#include <engine/net/vconsole.h>

#include <tessel/qos.h>
#include <tessel/qthread.h>
#include <wirra/qnaddress.h>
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
  // Room for any datagram the socket layer takes, so that a long one is
  // discarded here and not reported by the socket layer from this thread.
  static constexpr int kBuffer = 4096;
  char buf[kBuffer + 1];
  QNAddress sender;
  qstring reply;
  while (!QThread::CurrentStopRequested()) {
    const int n = socket->Read(buf, kBuffer, &sender);
    if (n <= 0) {
      QSleep(IDLE_MS);
      continue;
    }
    char line[kBuffer + 96];
    if (n > VConsole::MAX_COMMAND) {
      std::snprintf(line, sizeof(line), "VConsole:ProcSocketMT(): %d bytes are no query\n", n);
      Report(line);
      continue;
    }
    buf[n] = 0;
    // ToString's buffer belongs to this thread.
    if (!IsAllowedIP(sender.GetIP(), allow, allowCount)) {
      std::snprintf(line, sizeof(line), "VConsole:ProcSocketMT(): query from %s refused\n",
                    sender.ToString());
      Report(line);
      continue;
    }
    std::snprintf(line, sizeof(line), "VConsole:ProcSocketMT(): in %d bytes (%s)\n", n, buf);
    Report(line);
    if (VConsole::AnswerQuery(buf, &reply)) {
      socket->Write(reply.cstr(), int(std::strlen(reply.cstr())), &sender);
      answered++;
    }
  }
}
