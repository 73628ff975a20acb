/*
 * Collects integers in an array of fixed size; once it is full, or if its allocation failed, Add
 * warns and drops the value.
 */
#include <tessel/qbufferint.h>

#include <tessel/qalloc.h>
#include <tessel/qdebug.h>

QBufferInt::QBufferInt(int size) : n(size < 0 ? 0 : size) {
  values = static_cast<int*>(qcalloc(long(sizeof(int)) * (n > 0 ? n : 1)));
  if (!values) n = 0;
}

QBufferInt::~QBufferInt() {
  qfree(values);
}

void QBufferInt::Add(int value) {
  if (count >= n) {
    qwarn("QBufferInt:Add(); buffer is full!");
    return;
  }
  values[count++] = value;
}
