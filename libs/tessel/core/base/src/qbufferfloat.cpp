/*
 * Collects floats in an array sized once at construction; when it is full or could not be
 * allocated, Add warns and drops the value.
 */
#include <tessel/qbufferfloat.h>

#include <tessel/qalloc.h>
#include <tessel/qdebug.h>

QBufferFloat::QBufferFloat(int size) : n(size < 0 ? 0 : size) {
  values = static_cast<float*>(qcalloc(long(sizeof(float)) * (n > 0 ? n : 1)));
  if (!values) n = 0;
}

QBufferFloat::~QBufferFloat() {
  qfree(values);
}

void QBufferFloat::Add(float value) {
  if (count >= n) {
    qwarn("QBufferFloat:Add(); buffer is full!");
    return;
  }
  values[count++] = value;
}
