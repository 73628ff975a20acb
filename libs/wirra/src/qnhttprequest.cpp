#include <wirra/qnhttprequest.h>

#include <curl/curl.h>

#include <cstdio>
#include <mutex>

#include <tessel/qdebug.h>
#include <tessel/qsema.h>
#include <tessel/qthread.h>

namespace {

// Called by libcurl during a transfer, also while it waits for the server:
// a non-zero answer aborts the transfer, which is how the destructor stops a
// worker that is in the middle of one.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<std::atomic<bool>*>(user)->load() ? 1 : 0;
}

std::once_flag curlGlobal;

}  // namespace

size_t QNHTTPRequest::WriteData(char* ptr, size_t size, size_t count, void* self) {
  QNHTTPRequest* r = static_cast<QNHTTPRequest*>(self);
  const size_t n = size * count;
  // A body beyond the limit stops the transfer (a short answer makes
  // libcurl abort it): a server cannot make the program hold more.
  if (n > size_t(r->maxBody) - r->response.GetLength()) {
    r->bodyTooLong = true;
    return 0;
  }
  // A body that cannot be buffered is cut short silently; the transfer
  // itself still completes.
  r->response.Append(ptr, long(n));
  return n;
}

QNHTTPRequest::QNHTTPRequest()
    : curl(nullptr),
      responseCode(CODE_OK),
      done(1),
      wake(nullptr),
      worker(nullptr),
      headers(nullptr),
      completion(nullptr),
      observer(nullptr),
      stopping(false),
      maxBody(MAX_BODY),
      bodyTooLong(false) {
  // The global set-up is not thread-safe; do it once before any handle.
  std::call_once(curlGlobal, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* h = curl_easy_init();
  curl = h;
  if (!h) return;
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteData);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &stopping);
  // No signals from a worker thread (name look-ups with time-outs).
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // This is an HTTP request: other schemes (file:, ftp:, ...) in a
  // configured URL are refused rather than followed.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // https: the server's certificate and name are checked (libcurl's
  // defaults, set here so that no build can differ).
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
}

QNHTTPRequest::~QNHTTPRequest() {
  if (worker) {
    // The worker sees the flag within one wake-up interval; a transfer in
    // progress is aborted by the progress callback.
    stopping = true;
    worker->RequestStop();
    wake->v();  // an idle worker looks at the flag at once
    worker->Join();
    delete worker;
    worker = nullptr;
  }
  delete wake;
  if (headers) curl_slist_free_all(headers);
  if (curl) curl_easy_cleanup(static_cast<CURL*>(curl));
}

bool QNHTTPRequest::IsDone() const {
  return curl && responseCode.load() != CODE_PENDING && done.load() == 1;
}

bool QNHTTPRequest::Request(const char* url_, const char* postFields_, bool synchronous) {
  if (!curl || !IsDone()) return false;
  url = url_ ? url_ : "";
  postFields = postFields_ ? postFields_ : "";
  responseCode = CODE_PENDING;
  done = 0;
  if (synchronous) {
    Transfer();
    return responseCode.load() == CODE_OK;
  }
  if (!worker) {
    wake = new QSema(1, 0);
    worker = new QThread(WorkerLoop, this);
    if (!worker->Create()) {
      qerr("QNHTTPRequest:Request(); can't start the worker thread");
      delete worker;
      worker = nullptr;
      delete wake;
      wake = nullptr;
      responseCode = 0;
      done = 1;
      return false;
    }
  }
  wake->v();
  return true;
}

void QNHTTPRequest::WorkerLoop(void* self) {
  QNHTTPRequest* r = static_cast<QNHTTPRequest*>(self);
  while (!r->stopping.load()) {
    if (r->wake->Wait(WAKE_INTERVAL_MS) == 1 && !r->stopping.load()) r->Transfer();
  }
}

void QNHTTPRequest::Transfer() {
  // Every transfer runs on a fresh copy of the configured handle: a handle
  // used before keeps state of its last answer, and libcurl's header
  // store then takes a folded first header line of the next answer as the
  // continuation of a header it has already freed.
  CURL* h = curl_easy_duphandle(static_cast<CURL*>(curl));
  response.Clear();
  if (!h) {
    qerr("QNHTTPRequest: can't set up a transfer to '%s'", url.cstr());
    responseCode = 0;
    if (observer) observer->TransferDone(this);
    if (completion) completion->v();
    done = 1;
    return;
  }
  // Always hand the current list (or none): a list freed by ClearHeaders
  // must never stay behind in the handle.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_URL, url.cstr());
  if (postFields.IsNotEmpty()) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, long(postFields.Length()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, postFields.cstr());
  } else {
    // Back to GET: otherwise the handle would send the previous body again.
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  // An announced length beyond the limit is refused before the body comes.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBody));
  bodyTooLong = false;
  long code = 0;
  const CURLcode result = curl_easy_perform(h);
  if (result == CURLE_OK) curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
  curl_easy_cleanup(h);
  if (bodyTooLong || result == CURLE_FILESIZE_EXCEEDED) {
    qwarn("QNHTTPRequest: the answer from '%s' is longer than %d bytes; not kept", url.cstr(), maxBody);
    response.Clear();
  }
  responseCode = int(code);
  if (observer) observer->TransferDone(this);
  if (completion) completion->v();
  done = 1;
}

bool QNHTTPRequest::SetMaxBodySize(int bytes) {
  if (bytes < 1 || bytes > MAX_BODY || !IsDone()) return false;
  maxBody = bytes;
  return true;
}

bool QNHTTPRequest::SetTimeout(int ms) {
  if (!curl || ms < 0 || !IsDone()) return false;
  CURL* h = static_cast<CURL*>(curl);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(ms));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(ms));
  return true;
}

bool QNHTTPRequest::SetCredentials(const char* user, const char* password) {
  if (!curl || !IsDone()) return false;
  CURL* h = static_cast<CURL*>(curl);
  const bool none = !user || !*user;
  curl_easy_setopt(h, CURLOPT_USERNAME, none ? nullptr : user);
  curl_easy_setopt(h, CURLOPT_PASSWORD, none ? nullptr : (password ? password : ""));
  return true;
}

bool QNHTTPRequest::AddHeader(const char* line) {
  if (!line || !IsDone()) return false;
  curl_slist* l = curl_slist_append(headers, line);
  if (!l) return false;
  headers = l;
  return true;
}

bool QNHTTPRequest::ClearHeaders() {
  if (!IsDone() && curl) return false;
  if (curl) curl_easy_setopt(static_cast<CURL*>(curl), CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  if (headers) curl_slist_free_all(headers);
  headers = nullptr;
  return true;
}

const char* QNHTTPRequest::GetData() const {
  if (!curl) return nullptr;
  if (responseCode.load() != CODE_OK || done.load() != 1) return "";
  return response.GetData();
}

int QNHTTPRequest::GetLength() const {
  if (!curl || responseCode.load() != CODE_OK || done.load() != 1) return 0;
  return int(response.GetLength());
}

void QNHTTPRequest::GetResponse(qstring& out) const {
  if (!curl) {
    out = "";
    return;
  }
  out = GetData();
}

bool QNHTTPRequest::SaveResponse(const char* path) const {
  if (!curl || !path || GetLength() <= 0) return false;
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  size_t n = size_t(GetLength());
  bool ok = std::fwrite(response.GetData(), 1, n, f) == n;
  ok = std::fclose(f) == 0 && ok;
  return ok;
}
