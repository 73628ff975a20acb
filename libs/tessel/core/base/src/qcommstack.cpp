/*
 * Stores text lines and hands them back oldest first, so it works as a queue. OutLine keeps its
 * own copy of each line, up to MAX_LINES; GetLine copies the oldest out, frees it and moves the
 * rest down.
 */
#include <tessel/qcommstack.h>

#include <cstring>

#include <tessel/qalloc.h>
#include <tessel/qdebug.h>

QCommStack::QCommStack() : QComm(NONE) {}

QCommStack::~QCommStack() {
  for (int i = 0; i < count; ++i) qfree(lines[i]);
}

int QCommStack::OutLine(const char* text) {
  if (count >= MAX_LINES) {
    qwarn("QCommStack:OutLine(%s) failed; too many messsages (max=%d)", text ? text : "", int(MAX_LINES));
    return 0;
  }
  char* copy = qstrdup(text ? text : "");
  if (!copy) return 0;
  lines[count++] = copy;
  return 1;
}

// A line longer than size - 1 is cut, and the rest is lost because the line is removed anyway.
// With a null out the line is simply dropped.
bool QCommStack::GetLine(char* out, int size) {
  if (count == 0) return false;
  char* first = lines[0];
  if (out && size > 0) {
    const size_t n = strnlen(first, size_t(size - 1));
    std::memcpy(out, first, n);
    out[n] = 0;
  }
  qfree(first);
  std::memmove(lines, lines + 1, sizeof(lines[0]) * size_t(count - 1));
  lines[--count] = nullptr;
  return true;
}

bool QCommStack::GetLine(char* out) {
  if (count == 0) return false;
  // The caller promises room for the line.
  return GetLine(out, out ? int(std::strlen(lines[0]) + 1) : 0);
}
