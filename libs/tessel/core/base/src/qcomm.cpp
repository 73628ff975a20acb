/*
 * Formats messages and sends them to the console or a callback. Printf, Warn and Error differ only
 * in their prefix; they share Out, which builds the line in a buffer of LINE_SIZE, cuts longer
 * text, adds a line end if wanted and passes it to OutLine.
 */
#include <tessel/qcomm.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

QComm::QComm(int t) : type(t), flags(ENABLED | (t == CONSOLE ? ADD_LINE_END : 0)) {}

QComm::QComm(Callback cb) : type(CALLBACK), flags(ENABLED), callback(cb) {}

QComm::~QComm() = default;

int QComm::OutLine(const char* text) {
  switch (type) {
    case CONSOLE: {
      const int n = std::printf("%s", text ? text : "");
      std::fflush(stdout);
      return n;
    }
    case CALLBACK:
      return callback ? callback(text ? text : "") : 0;
    default:
      return 0;
  }
}

bool QComm::GetLine(char* /*out*/) {
  return false;
}

void QComm::SetNone() {
  type = NONE;
  flags |= ENABLED;
  callback = nullptr;
}

int QComm::Out(const char* prefix, const char* fmt, va_list args) {
  // A muted channel returns 1 without formatting anything.
  if (!IsEnabled() || type == NONE) return 1;
  char buf[LINE_SIZE];
  int len = std::snprintf(buf, sizeof(buf), "%s", prefix);
  if (len < 0) len = 0;
  std::vsnprintf(buf + len, sizeof(buf) - size_t(len), fmt, args);
  if (AddsLineEnd()) QAddLineEnd(buf, sizeof(buf));
  return OutLine(buf);
}

int QComm::Printf(const char* fmt, ...) {
  va_list a;
  va_start(a, fmt);
  const int r = Out("", fmt, a);
  va_end(a);
  return r;
}

int QComm::Warn(const char* fmt, ...) {
  va_list a;
  va_start(a, fmt);
  const int r = Out("WARN: ", fmt, a);
  va_end(a);
  return r;
}

int QComm::Error(const char* fmt, ...) {
  va_list a;
  va_start(a, fmt);
  const int r = Out("ERR: ", fmt, a);
  va_end(a);
  return r;
}

void QAddLineEnd(char* text, int size) {
  if (!text) return;
  const size_t n = std::strlen(text);
  if (n == 0 || text[n - 1] == '\n') return;
  // The line end and the terminator both need room. In a buffer of 8, six characters still fit,
  // while with seven the last one is overwritten and the terminator stays in place.
  if (int(n) + 2 > size) {
    // No room: the last character gives way to the line end.
    if (size >= 2) text[size - 2] = '\n';
    return;
  }
  text[n] = '\n';
  text[n + 1] = 0;
}
