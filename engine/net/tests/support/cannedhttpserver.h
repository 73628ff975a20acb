// CannedHttpServer: an HTTP server on 127.0.0.1 (a free TCP port) for the
// network tests: each request target is answered with the reply of the
// first matching prefix; every target and head is kept.
#pragma once

#include <testkit/loopbacktcp.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Answers each request target with the reply of the first matching prefix
// of it (path and query), 404 for none; "silent" replies never.
class CannedHttpServer {
 public:
  CannedHttpServer() {
    fd = testkit::ListenLoopbackTcp(16, &port);
    if (fd < 0) return;
    thread = std::thread([this] { Run(); });
  }
  ~CannedHttpServer() {
    stop = true;
    if (thread.joinable()) thread.join();
    ::close(fd);
  }
  void Reply(const std::string& prefix, const std::string& body, int code = 200) {
    std::lock_guard<std::mutex> g(lock);
    replies.push_back({prefix, body, code});
  }
  std::vector<std::string> Targets() {
    std::lock_guard<std::mutex> g(lock);
    return targets;
  }
  std::vector<std::string> Heads() {
    std::lock_guard<std::mutex> g(lock);
    return heads;
  }
  // Every reply waits this long first (a slow server).
  void SetDelay(int ms) { delayMs = ms; }
  void Clear() {
    std::lock_guard<std::mutex> g(lock);
    targets.clear();
    heads.clear();
  }
  int port = 0;

 private:
  struct Canned {
    std::string prefix, body;
    int code;
  };
  void Run() {
    while (!stop) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int c = ::accept(fd, nullptr, nullptr);
      if (c < 0) continue;
      Serve(c);
      ::close(c);
    }
  }
  void Serve(int c) {
    std::string data;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (data.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline &&
           !stop) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buf[4096];
      ssize_t n = ::recv(c, buf, sizeof(buf), 0);
      if (n <= 0) return;
      data.append(buf, size_t(n));
    }
    size_t sp1 = data.find(' '), sp2 = data.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) return;
    std::string target = data.substr(sp1 + 1, sp2 - sp1 - 1);
    Canned answer{"", "not here", 404};
    {
      std::lock_guard<std::mutex> g(lock);
      targets.push_back(target);
      heads.push_back(data);
      for (const Canned& r : replies)
        if (target.rfind(r.prefix, 0) == 0) {
          answer = r;
          break;
        }
    }
    if (answer.body == "silent") {
      // Holds the connection until the client gives up and closes it.
      while (!stop) {
        pollfd p{c, POLLIN, 0};
        char b;
        if (::poll(&p, 1, 20) > 0 && ::recv(c, &b, 1, MSG_PEEK) <= 0) return;
      }
      return;
    }
    if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
    std::string resp = "HTTP/1.1 " + std::to_string(answer.code) +
                       " X\r\nContent-Length: " + std::to_string(answer.body.size()) +
                       "\r\nConnection: close\r\n\r\n" + answer.body;
    ::send(c, resp.data(), resp.size(), MSG_NOSIGNAL);
  }
  int fd = -1;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::atomic<int> delayMs{0};
  std::mutex lock;
  std::vector<Canned> replies;
  std::vector<std::string> targets, heads;
};
