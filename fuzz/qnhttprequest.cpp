// Fuzz target: HTTP responses. A loopback server answers every connection
// with the input's bytes (after the first) as its whole response, then
// closes; a QNHTTPRequest fetches from it synchronously, as the statistics
// client does. The first byte picks GET or POST (bit 0) and a small body
// limit (bit 1). Whatever the answer, the kept body stays within the limit
// and is zero-terminated.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <wirra/qnhttprequest.h>

#include "fuzz_support.h"

namespace {

class CannedServer {
 public:
  CannedServer() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(sa);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
      return;
    port = ntohs(sa.sin_port);
    thread = std::thread([this] { Run(); });
  }

  void SetAnswer(const uint8_t* data, size_t size) {
    std::lock_guard<std::mutex> g(lock);
    answer.assign(reinterpret_cast<const char*>(data), size);
  }

  int port = 0;

 private:
  void Run() {
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const int c = ::accept(fd, nullptr, nullptr);
      if (c < 0) continue;
      // The request's head (and a short POST body) first, at most 1 s.
      std::string req;
      char buf[2048];
      for (int waited = 0; req.find("\r\n\r\n") == std::string::npos && waited < 1000; waited += 10) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 10) <= 0) continue;
        const ssize_t n = ::recv(c, buf, sizeof(buf), 0);
        if (n <= 0) break;
        req.append(buf, size_t(n));
      }
      std::string out;
      {
        std::lock_guard<std::mutex> g(lock);
        out = answer;
      }
      ::send(c, out.data(), out.size(), MSG_NOSIGNAL);
      ::shutdown(c, SHUT_WR);
      ::close(c);
    }
  }

  int fd = -1;
  std::thread thread;
  std::mutex lock;
  std::string answer;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 1 || size > 1 << 16) return 0;
  static CannedServer* server = new CannedServer();
  static QNHTTPRequest* request = new QNHTTPRequest();
  if (!server->port || !request->HasHandle()) return 0;
  server->SetAnswer(data + 1, size - 1);
  const int limit = (data[0] & 2) ? 64 : QNHTTPRequest::MAX_BODY;
  request->SetMaxBodySize(limit);
  static const std::string url = "http://127.0.0.1:" + std::to_string(server->port) + "/stats";
  request->Request(url.c_str(), (data[0] & 1) ? "a=1&b=2" : "", true);
  const int n = request->GetLength();
  const char* body = request->GetData();
  if (n < 0 || n > limit || !body || body[n] != 0) std::abort();
  qstring text;
  request->GetResponse(text);
  return 0;
}
