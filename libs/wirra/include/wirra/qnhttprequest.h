// QNHTTPRequest: one HTTP transfer at a time through libcurl, the response
// body kept in memory. A request runs synchronously on the caller's thread
// or on a worker thread of its own (started by the first asynchronous
// request, asleep on a semaphore between requests); the owner polls IsDone
// and reads the response only then.
#pragma once

#include <atomic>

#include <tessel/qstring.h>
#include <wirra/qbytebuffer.h>

class QSema;
class QThread;
struct curl_slist;
class QNHTTPRequest;

// Receives the request after every transfer (on the thread that ran it).
class QNHTTPObserver {
 public:
  virtual ~QNHTTPObserver() = default;
  virtual void TransferDone(QNHTTPRequest* request) = 0;
};

class QNHTTPRequest {
 public:
  static constexpr int CODE_OK = 200;
  static constexpr int CODE_PENDING = 9999;
  // The idle worker looks at its stop flag this often (ms).
  static constexpr int WAKE_INTERVAL_MS = 100;
  // Longest response body kept (bytes): a longer one stops the transfer,
  // which then fails (code 0) with a report.
  static constexpr int MAX_BODY = 16 << 20;

  QNHTTPRequest();
  // Stops a running worker cooperatively (the transfer in progress is
  // aborted) and waits for it to end.
  ~QNHTTPRequest();
  QNHTTPRequest(const QNHTTPRequest&) = delete;
  QNHTTPRequest& operator=(const QNHTTPRequest&) = delete;

  // A GET when postFields is null or empty, else a POST of those fields.
  // Synchronous: returns whether the response code is 200. Asynchronous:
  // true once the worker has been woken. Refused (false) without a handle
  // or while a request is pending.
  bool Request(const char* url, const char* postFields, bool synchronous);
  bool IsDone() const;
  // Header lines go out with every following request; both are refused
  // while a request is pending (the worker reads the list).
  bool AddHeader(const char* line);
  bool ClearHeaders();

  // Body accessors answer only for a 200 response: the bytes (always
  // zero-terminated), else the empty text / 0.
  const char* GetData() const;
  int GetLength() const;
  void GetResponse(qstring& out) const;
  bool SaveResponse(const char* path) const;
  int GetResponseCode() const { return responseCode.load(); }
  bool HasHandle() const { return curl != nullptr; }
  // The body limit of the following requests (1..MAX_BODY); refused while
  // a request is pending.
  bool SetMaxBodySize(int bytes);

  // Time limit of each following transfer, connection included (ms; 0
  // for none, the default); refused while a request is pending.
  bool SetTimeout(int ms);
  // User name and password of the following transfers, sent as the
  // transfer's authentication and never as part of the address (so they do
  // not appear where addresses are reported); null or empty clears them.
  // Refused while a request is pending. Certificates of https servers are
  // always checked.
  bool SetCredentials(const char* user, const char* password);

  // Released after every transfer (not owned; null for none).
  void SetCompletionSema(QSema* s) { completion = s; }
  void SetObserver(QNHTTPObserver* o) { observer = o; }

 private:
  static void WorkerLoop(void* self);
  static size_t WriteData(char* ptr, size_t size, size_t count, void* self);
  void Transfer();

  qstring url;
  qstring postFields;
  void* curl;  // the libcurl easy handle
  std::atomic<int> responseCode;
  std::atomic<int> done;
  QSema* wake;
  QByteBuffer response;
  QThread* worker;
  curl_slist* headers;
  QSema* completion;
  QNHTTPObserver* observer;
  std::atomic<bool> stopping;
  int maxBody;
  bool bodyTooLong;  // set by the transfer that stopped at maxBody
};
