// QByteBuffer: a growing byte buffer that always keeps a zero byte after its
// content, so the content can be read as text.
#pragma once

#include <cstddef>

class QByteBuffer {
 public:
  QByteBuffer();
  ~QByteBuffer();
  QByteBuffer(const QByteBuffer&) = delete;
  QByteBuffer& operator=(const QByteBuffer&) = delete;

  // Grows the block to max(n, capacity x growth) bytes when it is smaller
  // than n; false when the allocation fails (the content is kept).
  bool Reserve(size_t n);
  // Appends n bytes and a zero byte after them; n <= 0 does nothing.
  bool Append(const void* bytes, long n);
  // Length 0 and a zero first byte; the block is kept.
  void Clear();

  const char* GetData() const { return data ? data : ""; }
  size_t GetLength() const { return length; }
  size_t GetCapacity() const { return capacity; }

 private:
  char* data;
  size_t length;
  size_t capacity;
  size_t growth;
};
