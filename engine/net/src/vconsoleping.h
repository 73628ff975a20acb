// VConsolePing: the console's ping/info port, served by a thread of its own
// so that it answers while the main thread is busy. Each query ("ping",
// "info") from an allowed sender is answered to the sender's own address
// and port. The thread shares only a locked queue of debug lines with the
// main thread, which reports them (TakeReports); the allow-list is copied
// at construction and never changes.
#pragma once

#include <tessel/qstring.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class QNSocket;
class QThread;

class VConsolePing {
 public:
  static constexpr int MAX_ALLOW = 16;
  static constexpr int IDLE_MS = 100;  // sleep while no datagram waits
  static constexpr int MAX_REPORTS = 64;
  static constexpr int READ_BUFFER = 65536;  // any datagram, read whole

  // Takes over the open, non-blocking socket.
  VConsolePing(QNSocket* socket, const uint32_t* allow, int allowCount);
  // Stops and joins the thread, then closes the socket.
  ~VConsolePing();
  VConsolePing(const VConsolePing&) = delete;
  VConsolePing& operator=(const VConsolePing&) = delete;

  bool Start();
  int GetPort() const;
  // Loopback (127.0.0.0/8) or one of the listed addresses (network order).
  static bool IsAllowedIP(uint32_t ipNetworkOrder, const uint32_t* allow, int allowCount);
  // Moves the thread's debug lines since the last call into out.
  void TakeReports(std::vector<std::string>* out);
  // Queries answered so far.
  int GetAnswered() const { return answered.load(); }

 private:
  static void Proc(void* self);
  void Run();
  void Report(const char* text);

  QNSocket* socket;
  QThread* thread = nullptr;
  uint32_t allow[MAX_ALLOW] = {};
  int allowCount = 0;
  std::mutex mutex;
  std::vector<std::string> reports;
  int dropped = 0;
  std::atomic<int> answered{0};
};
