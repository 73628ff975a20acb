// VListServerNotice: tells the internet list server that a public session
// (multiplayer.internet.public) has another car: an HTTP GET of
// "<scheme>://<list server>/notify?port=<game port>&cars=<cars>", sent on
// the request's worker thread so the race frame never waits for it, with a
// time limit (multiplayer.internet.timeout, 3000 ms). One notice at a time:
// while one is on its way the next is refused.
//
// The list server's setting may carry "user:password@": the credentials
// are taken out of the address, never reported, and sent only over https
// (multiplayer.internet.use_https), whose certificate is checked; over
// plain HTTP such a notice is refused. "0.0.0.0" (the default) names no
// server.
//
// Main thread only.
#pragma once

#include <tessel/qstring.h>

#include <memory>

class QInfo;
class QNHTTPRequest;

class VListServerNotice {
 public:
  static constexpr int DEFAULT_TIMEOUT_MS = 3000;

  VListServerNotice();
  ~VListServerNotice();
  VListServerNotice(const VListServerNotice&) = delete;
  VListServerNotice& operator=(const VListServerNotice&) = delete;

  void LoadSettings(const QInfo* info);
  // Hands the notice to the worker; false (reported) when it cannot go.
  bool Notify(const char* listServer, int gamePort, int cars);
  // The last notice has an answer (or none was sent).
  bool IsDone() const;
  // The last notice's HTTP code (200 accepted; 0 failed).
  int GetResult() const;
  // The address of the last notice, without credentials.
  const char* GetLastAddress() const { return lastAddress.cstr() ? lastAddress.cstr() : ""; }

 private:
  std::unique_ptr<QNHTTPRequest> request;
  bool useHttps = false;
  int timeoutMs = DEFAULT_TIMEOUT_MS;
  bool sent = false;
  qstring lastAddress;
};
