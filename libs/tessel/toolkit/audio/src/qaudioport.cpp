/*
 * Holds at most one zero-filled buffer per port; every new request, even for size 0, first frees
 * the old one.
 */
#include <tessel/qaudioport.h>

#include <tessel/qalloc.h>

QAudioPort::QAudioPort() : open(false), buffer(nullptr), bufferSize(0) {}

QAudioPort::~QAudioPort() {
  open = false;
  FreeBuffer();
}

void* QAudioPort::AllocBuffer(int size) {
  FreeBuffer();
  if (size <= 0) return nullptr;
  buffer = qcalloc(size);
  if (buffer) bufferSize = size;
  return buffer;
}

void QAudioPort::FreeBuffer() {
  if (buffer) qfree(buffer);
  buffer = nullptr;
  bufferSize = 0;
}
