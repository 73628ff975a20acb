// HTTP GET and POST, synchronous and on the worker thread, against a small
// HTTP server on 127.0.0.1 (a free port) that this test runs itself.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <tessel/qsema.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <wirra/qnhttprequest.h>

namespace {

using Clock = std::chrono::steady_clock;

// headers holds the whole head as received, request line included, so a test looks for a complete
// "Name: value" text in it with find().
struct SeenRequest {
  std::string method, path, body, headers;
};

// Serves one connection at a time on 127.0.0.1. Paths:
//   /hello  200 "hello world"        /missing  404 "not here"
//   /echo   200 with the body sent   /slow     answers only when released
//                                              (or after 10 s)
//   /bytes/<n>, /bytes/<n>/close   200 with n bytes, announced by their
//                                  length or ended by closing
//   /folded  an answer whose first header line is a folded continuation
class TinyHttpServer {
 public:
  TinyHttpServer() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = 0;  // a free port
    // On failure the object stays without a port and without a thread. Tests can see this as port
    // == 0, and the destructor copes through joinable().
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 || ::listen(fd, 8) != 0) return;
    socklen_t len = sizeof(sa);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    // getsockname() has filled in the port the kernel chose for port 0. It is in network byte
    // order, so it is converted before Url() prints it.
    port = ntohs(sa.sin_port);
    // Started here and not in an initializer: stop, lock and seen are declared after thread, and
    // Run() needs them constructed.
    thread = std::thread([this] { Run(); });
  }
  // stop ends the accept loop and release frees a handler that still waits in /slow; without the
  // second, the join could take up to 10 s. The socket is closed after the join because Run()
  // polls it until then.
  ~TinyHttpServer() {
    stop = true;
    release = true;
    if (thread.joinable()) thread.join();
    ::close(fd);
  }

  std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  // Gives a copy made under the lock, so the caller can look through it while the serving thread
  // appends.
  std::vector<SeenRequest> Seen() {
    std::lock_guard<std::mutex> g(lock);
    return seen;
  }
  // With no request yet, the result has empty fields, because back() on an empty vector is
  // undefined.
  SeenRequest Last() {
    std::lock_guard<std::mutex> g(lock);
    return seen.empty() ? SeenRequest{} : seen.back();
  }

  // Set before the thread starts and left alone afterwards, so it is read without the lock.
  int port = 0;
  // Set by a test to let /slow answer. The server does not clear it again, so later /slow requests
  // are answered at once.
  std::atomic<bool> release{false};
  // Counts /slow connections that ended on the client's side before an answer was sent.
  std::atomic<int> slowAborted{0};

 private:
  void Run() {
    // Bounded: the loop ends with the server object (each poll waits 50 ms).
    while (!stop) {
      pollfd p{fd, POLLIN, 0};
      // A timeout and a poll error both lead back to the check of stop, so an idle server ends
      // within about 50 ms.
      if (::poll(&p, 1, 50) <= 0) continue;
      int c = ::accept(fd, nullptr, nullptr);
      if (c < 0) continue;
      // Runs on the accepting thread: while /slow holds one connection, the next one waits in the
      // listen queue.
      Serve(c);
      ::close(c);
    }
  }

  // Reads until the headers and the announced body are in, at most 5 s.
  bool ReadRequest(int c, SeenRequest* out) {
    std::string data;
    auto deadline = Clock::now() + std::chrono::seconds(5);
    // npos means that the blank line after the headers has not come yet. want stays 0 without a
    // Content-Length, so a GET is complete as soon as its headers are.
    size_t headerEnd = std::string::npos;
    size_t want = 0;
    while (Clock::now() < deadline) {
      // The 4 is the blank line "\r\n\r\n" itself. With a head of 100 bytes and a Content-Length
      // of 15, reading ends once 100 + 4 + 15 = 119 bytes are in.
      if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + want) break;
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      ssize_t n = ::recv(c, buf, sizeof(buf), 0);
      // The client closed or the connection failed before the request was complete; Serve() then
      // neither records nor answers it.
      if (n <= 0) return false;
      data.append(buf, size_t(n));
      // Searches all of data and not just the new piece, since the four bytes may be split over
      // two recv() calls.
      if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
        std::string head = data.substr(0, headerEnd);
        size_t cl = head.find("Content-Length: ");
        // 16 is the length of "Content-Length: ". stoul() stops at the line end behind the digits.
        if (cl != std::string::npos) want = std::stoul(head.substr(cl + 16));
      }
    }
    // Only missing headers count as failure here. If the deadline passes during the body, the
    // request is handed on with the part that arrived.
    if (headerEnd == std::string::npos) return false;
    std::string head = data.substr(0, headerEnd);
    // For "GET /hello HTTP/1.1" the spaces are at 3 and 10, so the method is the first 3
    // characters and the path the 6 from index 4.
    size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
    out->method = head.substr(0, sp1);
    out->path = head.substr(sp1 + 1, sp2 - sp1 - 1);
    out->headers = head;
    out->body = data.substr(headerEnd + 4, want);
    return true;
  }

  void Serve(int c) {
    SeenRequest r;
    if (!ReadRequest(c, &r)) return;
    {
      // Recorded before the answer is made, so a test can see a /slow request while it is still
      // held. The lock ends with this block; kept longer, it would block Seen() for the whole
      // wait.
      std::lock_guard<std::mutex> g(lock);
      seen.push_back(r);
    }
    if (r.path == "/folded") {
      // The first header line continues a header that is not there.
      const std::string raw =
          "HTTP/1.1 200 OK\r\n X-Folded: on\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
      ::send(c, raw.data(), raw.size(), MSG_NOSIGNAL);
      return;
    }
    int code = 200;
    std::string body;
    bool announce = true;
    // rfind() with position 0 can match only at the start, which makes it a prefix test.
    if (r.path.rfind("/bytes/", 0) == 0) {
      // 7 is the length of "/bytes/". For "/bytes/1000/close" stoul() reads "1000/close" and stops
      // at the slash, giving 1000.
      body.assign(std::stoul(r.path.substr(7)), 'b');
      announce = r.path.find("/close") == std::string::npos;
    } else if (r.path == "/hello") {
      body = "hello world";
    } else if (r.path == "/echo") {
      // The method goes in front of the body, so one comparison such as "POST:k=v" checks both.
      body = r.method + ":" + r.body;
    } else if (r.path == "/slow") {
      auto deadline = Clock::now() + std::chrono::seconds(10);
      while (!release && Clock::now() < deadline) {
        // The client going away shows as a readable socket with no data.
        pollfd p{c, POLLIN, 0};
        // The wait of up to 20 ms also paces the loop, and bounds how late release is noticed.
        if (::poll(&p, 1, 20) > 0) {
          char b;
          // MSG_PEEK leaves the byte in the socket. 0 means closed and a negative value an error
          // such as a reset; both count as the client having gone.
          if (::recv(c, &b, 1, MSG_PEEK) <= 0) {
            slowAborted++;
            return;
          }
        }
      }
      body = "finally";
    } else {
      code = 404;
      body = "not here";
    }
    // Without a Content-Length the body ends where the connection does, when Run() closes it after
    // this method returns. MSG_NOSIGNAL on the send turns a vanished client into an error, where
    // SIGPIPE would end the test process.
    std::string resp = "HTTP/1.1 " + std::to_string(code) + (code == 200 ? " OK" : " Not Found") +
                       (announce ? "\r\nContent-Length: " + std::to_string(body.size()) : "") +
                       "\r\nConnection: close\r\nContent-Type: text/plain\r\n\r\n" + body;
    ::send(c, resp.data(), resp.size(), MSG_NOSIGNAL);
  }

  int fd = -1;
  std::thread thread;
  std::atomic<bool> stop{false};
  // Guards seen, which the serving thread fills and the tests copy.
  std::mutex lock;
  std::vector<SeenRequest> seen;
};

// Polls IsDone for at most 10 s (loopback answers in ms; the bound is for a
// loaded machine).
bool WaitDone(QNHTTPRequest& r) {
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!r.IsDone() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Asked once more after the loop, so a transfer that ends right at the deadline still counts.
  return r.IsDone();
}

// Notes the number of calls, the last code and the calling thread. The counters are atomic because
// the call may come from the worker.
class Recorder : public QNHTTPObserver {
 public:
  void TransferDone(QNHTTPRequest* r) override {
    calls++;
    lastCode = r->GetResponseCode();
    thread = std::this_thread::get_id();
  }
  std::atomic<int> calls{0};
  std::atomic<int> lastCode{0};
  // Not atomic: the test reads it after IsDone() and the completion semaphore have both told of
  // the end.
  std::thread::id thread;
};

TEST(QNHTTPRequest, NewRequestIsIdleWithCode200AndAnEmptyBody) {
  QNHTTPRequest r;
  ASSERT_TRUE(r.HasHandle());
  EXPECT_EQ(r.GetResponseCode(), 200);
  EXPECT_TRUE(r.IsDone());
  EXPECT_STREQ(r.GetData(), "");
  EXPECT_EQ(r.GetLength(), 0);
}

TEST(QNHTTPRequest, SynchronousGetAndPostReachTheServerAndKeepTheBody) {
  TinyHttpServer server;
  ASSERT_NE(server.port, 0);
  QNHTTPRequest r;
  // An empty or null second argument makes a GET and a non-empty one a POST. With true as the
  // third, the call returns after the transfer, with its result.
  EXPECT_TRUE(r.Request(server.Url("/hello").c_str(), "", true));
  EXPECT_EQ(r.GetResponseCode(), 200);
  EXPECT_STREQ(r.GetData(), "hello world");
  EXPECT_EQ(r.GetLength(), 11);
  qstring text;
  r.GetResponse(text);
  EXPECT_STREQ(text.cstr(), "hello world");
  EXPECT_EQ(server.Last().method, "GET");

  EXPECT_TRUE(r.Request(server.Url("/echo").c_str(), "lap=1&time=83.2", true));
  EXPECT_STREQ(r.GetData(), "POST:lap=1&time=83.2");
  EXPECT_EQ(server.Last().method, "POST");

  // A GET after a POST must not send the old body again.
  EXPECT_TRUE(r.Request(server.Url("/echo").c_str(), nullptr, true));
  EXPECT_STREQ(r.GetData(), "GET:");
  EXPECT_EQ(server.Last().method, "GET");
  EXPECT_EQ(server.Last().body, "");
}

TEST(QNHTTPRequest, NotFoundReturnsFalseKeepsTheCodeAndHidesTheBody) {
  TinyHttpServer server;
  QNHTTPRequest r;
  EXPECT_FALSE(r.Request(server.Url("/missing").c_str(), "", true));
  EXPECT_EQ(r.GetResponseCode(), 404);
  // The server did send the 8 bytes "not here", so a length of 0 shows that the body of a failed
  // answer is withheld.
  EXPECT_EQ(r.GetLength(), 0);
  EXPECT_STREQ(r.GetData(), "");
  testkit::TempDir dir;
  EXPECT_FALSE(r.SaveResponse(dir.file("x.txt").c_str()));
}

TEST(QNHTTPRequest, NoServerGivesCodeZero) {
  // A port nobody listens on: bind one, note it, close it.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // With the port left at 0, bind() picks a free one; once the socket is closed, connecting to
  // that port is refused.
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
  socklen_t len = sizeof(sa);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  ::close(fd);
  QNHTTPRequest r;
  std::string url = "http://127.0.0.1:" + std::to_string(ntohs(sa.sin_port)) + "/";
  EXPECT_FALSE(r.Request(url.c_str(), "", true));
  // 0 stands for no HTTP answer at all, unlike the 404 of a server that answered and the 200 of an
  // unused request.
  EXPECT_EQ(r.GetResponseCode(), 0);
  EXPECT_TRUE(r.IsDone());
}

TEST(QNHTTPRequest, OnlyHttpUrlsAreFetched) {
  testkit::TempDir dir;
  std::string path = dir.file("secret.txt");
  testkit::WriteFile(path, "local file");
  QNHTTPRequest r;
  // The file exists and has text in it, so an empty body means the scheme was refused and not that
  // the file was missing.
  EXPECT_FALSE(r.Request(("file://" + path).c_str(), "", true));
  EXPECT_STREQ(r.GetData(), "");
}

TEST(QNHTTPRequest, HeadersGoOutUntilClearedAndAreNotReusedAfterwards) {
  TinyHttpServer server;
  QNHTTPRequest r;
  EXPECT_TRUE(r.AddHeader("X-Vorta-Test: one"));
  EXPECT_TRUE(r.AddHeader("X-Vorta-Second: two"));
  EXPECT_TRUE(r.Request(server.Url("/hello").c_str(), "", true));
  EXPECT_NE(server.Last().headers.find("X-Vorta-Test: one"), std::string::npos);
  EXPECT_NE(server.Last().headers.find("X-Vorta-Second: two"), std::string::npos);
  EXPECT_TRUE(r.ClearHeaders());
  // The handle must not keep the freed list.
  EXPECT_TRUE(r.Request(server.Url("/hello").c_str(), "", true));
  // The common prefix covers both earlier headers with one search.
  EXPECT_EQ(server.Last().headers.find("X-Vorta"), std::string::npos);
  EXPECT_TRUE(r.AddHeader("X-Vorta-Third: three"));
  EXPECT_TRUE(r.Request(server.Url("/hello").c_str(), "", true));
  EXPECT_NE(server.Last().headers.find("X-Vorta-Third: three"), std::string::npos);
  EXPECT_EQ(server.Last().headers.find("X-Vorta-Test"), std::string::npos);
}

TEST(QNHTTPRequest, AsynchronousRequestRunsOnTheWorkerAndRefusesASecondWhilePending) {
  TinyHttpServer server;
  QNHTTPRequest r;
  Recorder rec;
  QSema completion(1, 0);
  r.SetObserver(&rec);
  r.SetCompletionSema(&completion);

  // Holding /slow back keeps the request pending for as long as the checks below need, without
  // relying on timing.
  EXPECT_TRUE(r.Request(server.Url("/slow").c_str(), "", false));
  EXPECT_FALSE(r.IsDone());
  EXPECT_EQ(r.GetResponseCode(), QNHTTPRequest::CODE_PENDING);
  // While the worker has the transfer, a second request of either kind and a header change are
  // refused, and the pending code stays as it is.
  EXPECT_FALSE(r.Request(server.Url("/hello").c_str(), "", false));
  EXPECT_FALSE(r.Request(server.Url("/hello").c_str(), "", true));
  EXPECT_FALSE(r.AddHeader("X-Late: 1"));
  EXPECT_EQ(r.GetResponseCode(), QNHTTPRequest::CODE_PENDING);
  server.release = true;
  ASSERT_TRUE(WaitDone(r));
  EXPECT_EQ(completion.Wait(2000), 1);
  EXPECT_EQ(r.GetResponseCode(), 200);
  EXPECT_STREQ(r.GetData(), "finally");
  // One call only: the refused requests did not notify the observer.
  EXPECT_EQ(rec.calls, 1);
  EXPECT_NE(rec.thread, std::this_thread::get_id()) << "ran on the worker";

  // The worker stays for further asynchronous requests ...
  EXPECT_TRUE(r.Request(server.Url("/echo").c_str(), "k=v", false));
  ASSERT_TRUE(WaitDone(r));
  EXPECT_EQ(completion.Wait(2000), 1);
  EXPECT_STREQ(r.GetData(), "POST:k=v");
  // ... and a synchronous one still runs on the calling thread.
  EXPECT_TRUE(r.Request(server.Url("/hello").c_str(), "", true));
  // The synchronous request notifies the observer and the semaphore as well, but from the calling
  // thread.
  EXPECT_EQ(rec.calls, 3);
  EXPECT_EQ(rec.thread, std::this_thread::get_id());
  EXPECT_EQ(completion.Wait(2000), 1);
  // /slow, /echo and /hello: the two refused requests did not reach the server.
  EXPECT_EQ(server.Seen().size(), 3u);
}

TEST(QNHTTPRequest, DestroyingARequestMidTransferStopsTheWorkerCooperatively) {
  TinyHttpServer server;
  auto* r = new QNHTTPRequest();
  ASSERT_TRUE(r->Request(server.Url("/slow").c_str(), "", false));
  // Wait (bounded) until the server holds the connection.
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (server.Seen().empty() && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The delete has to hit a running transfer; before the server has the request, it might only
  // cancel one that had not started.
  ASSERT_EQ(server.Seen().size(), 1u);
  auto t0 = Clock::now();
  delete r;  // must abort the transfer and join, not wait for the 10 s answer
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  // The bound lies below the server's 10 s, so waiting for the answer would fail, while a loaded
  // machine still has room.
  EXPECT_LT(took, 8000) << "the server would answer only after 10 s";
  // The server notices the closed connection in its own polling, possibly after delete has
  // returned, hence a second bounded wait.
  deadline = Clock::now() + std::chrono::seconds(10);
  while (server.slowAborted == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(server.slowAborted, 1) << "the connection was closed by the client";
}

TEST(QNHTTPRequest, SaveResponseWritesTheBodyOfAnOkAnswer) {
  TinyHttpServer server;
  testkit::TempDir dir;
  QNHTTPRequest r;
  ASSERT_TRUE(r.Request(server.Url("/hello").c_str(), "", true));
  std::string path = dir.file("body.txt");
  EXPECT_TRUE(r.SaveResponse(path.c_str()));
  EXPECT_EQ(testkit::ReadFile(path), "hello world");
  EXPECT_FALSE(r.SaveResponse(dir.file("no/such/folder/x").c_str()));
}

}  // namespace

TEST(QNHTTPRequest, BodiesLongerThanTheLimitAreNotKept) {
  TinyHttpServer server;
  ASSERT_NE(server.port, 0);
  // With a limit of 1000, exactly 1000 bytes are kept and 1001 are not. The /close paths announce
  // no length, so there the excess shows only as the data comes in.
  const struct {
    const char* path;
    bool kept;
  } cases[] = {
      {"/bytes/1000", true},        {"/bytes/1000/close", true},    {"/bytes/1001", false},
      {"/bytes/1001/close", false}, {"/bytes/300000/close", false},
  };
  QNHTTPRequest r;
  EXPECT_FALSE(r.SetMaxBodySize(0));
  EXPECT_FALSE(r.SetMaxBodySize(QNHTTPRequest::MAX_BODY + 1));
  ASSERT_TRUE(r.SetMaxBodySize(1000));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // A new capture for each case, so that a report from an earlier one cannot satisfy the check.
    ReportCapture reports;
    EXPECT_EQ(r.Request(server.Url(c.path).c_str(), "", true), c.kept);
    EXPECT_EQ(r.GetLength(), c.kept ? 1000 : 0);
    // A body over the limit makes the request fail with code 0, although the server answered 200.
    EXPECT_EQ(r.GetResponseCode(), c.kept ? 200 : 0);
    EXPECT_EQ(reports.Reported("is longer than 1000 bytes; not kept"), !c.kept) << reports.All();
  }
}

// An answer is read the same whatever the request object answered before:
// a folded first header line after an earlier answer (which libcurl once
// joined to a header of that answer, already freed) fares as on a new one.
TEST(QNHTTPRequest, AnAnswerIsReadAsOnAFreshRequestAfterEarlierOnes) {
  TinyHttpServer server;
  ASSERT_NE(server.port, 0);
  ReportCapture reports;
  QNHTTPRequest fresh;
  // The test does not fix whether a folded first line is accepted; the outcome on a new object is
  // the yardstick for the used one.
  const bool freshOk = fresh.Request(server.Url("/folded").c_str(), "", true);
  const int freshCode = fresh.GetResponseCode();
  QNHTTPRequest used;
  ASSERT_TRUE(used.Request(server.Url("/hello").c_str(), "", true));
  EXPECT_EQ(used.Request(server.Url("/folded").c_str(), "", true), freshOk);
  EXPECT_EQ(used.GetResponseCode(), freshCode);
  qstring text;
  // Whichever way the folded answer went, the object must still be able to fetch normally.
  ASSERT_TRUE(used.Request(server.Url("/hello").c_str(), "", true));
  used.GetResponse(text);
  EXPECT_STREQ(text.cstr(), "hello world");
}

namespace {

TEST(QNHTTPRequest, TimeLimitEndsATransferTheServerHoldsBack) {
  TinyHttpServer server;
  QNHTTPRequest r;
  ASSERT_TRUE(r.SetTimeout(300));
  auto start = Clock::now();
  ReportCapture reports;
  EXPECT_FALSE(r.Request(server.Url("/slow").c_str(), "", true));
  EXPECT_EQ(r.GetResponseCode(), 0);
  // Between the 300 ms limit and the server's 10 s hold, so it tells the two apart even on a slow
  // machine.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  server.release = true;
}

TEST(QNHTTPRequest, CredentialsTravelAsAuthenticationNotInTheAddress) {
  TinyHttpServer server;
  QNHTTPRequest r;
  ASSERT_TRUE(r.SetCredentials("user", "s3cret"));
  EXPECT_TRUE(r.Request(server.Url("/hello").c_str(), "", true));
  SeenRequest seen = server.Last();
  EXPECT_EQ(seen.path, "/hello");
  // "user:s3cret" in base64.
  EXPECT_NE(seen.headers.find("Authorization: Basic dXNlcjpzM2NyZXQ="), std::string::npos);
  // Null for both takes the credentials away again; the next request on the same object carries no
  // Authorization header.
  ASSERT_TRUE(r.SetCredentials(nullptr, nullptr));
  EXPECT_TRUE(r.Request(server.Url("/hello").c_str(), "", true));
  EXPECT_EQ(server.Last().headers.find("Authorization"), std::string::npos);
}

}  // namespace
