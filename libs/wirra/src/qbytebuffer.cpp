/*
 * A growable byte store: Append asks Reserve for room, copies the bytes in and keeps a zero byte
 * after them that length does not count.
 */
#include <wirra/qbytebuffer.h>

#include <cstdint>
#include <cstring>

#include <tessel/qalloc.h>

QByteBuffer::QByteBuffer() : data(nullptr), length(0), capacity(0), growth(2) {}

QByteBuffer::~QByteBuffer() {
  if (data) qfree(data);
}

bool QByteBuffer::Reserve(size_t n) {
  if (capacity >= n) return true;
  // With growth at 2, capacity 64 and n 65 give 128, while n 300 gives 300. The division keeps the
  // multiplication from overflowing.
  size_t grown = capacity > SIZE_MAX / growth ? SIZE_MAX : capacity * growth;
  size_t want = n > grown ? n : grown;
  char* block = static_cast<char*>(qmalloc(want));
  if (!block) return false;
  if (data) {
    std::memcpy(block, data, length + 1 <= capacity ? length + 1 : length);
    qfree(data);
  }
  data = block;
  capacity = want;
  return true;
}

bool QByteBuffer::Append(const void* bytes, long n) {
  if (n <= 0) return true;
  if (!bytes) return false;
  size_t un = size_t(n);
  if (un > SIZE_MAX - length - 1) return false;
  if (!Reserve(length + un + 1)) return false;
  std::memcpy(data + length, bytes, un);
  length += un;
  data[length] = 0;
  return true;
}

void QByteBuffer::Clear() {
  length = 0;
  if (data) data[0] = 0;
}
