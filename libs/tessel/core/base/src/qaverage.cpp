/*
 * Keeps the mean of the last n values in a ring, updating a running sum instead of adding up the
 * ring on each call.
 */
#include <tessel/qaverage.h>

#include <tessel/qalloc.h>
#include <tessel/qdebug.h>

QAverage::QAverage(int size) : n(size < 1 ? 1 : size), inverseN(1.0f / float(size < 1 ? 1 : size)) {
  ring = static_cast<float*>(qcalloc(long(sizeof(float)) * n));
  if (!ring) n = 0;  // out of memory: Add keeps no values
}

QAverage::~QAverage() {
  qfree(ring);
}

void QAverage::DbgPrint() const {
  qdbg("QAverage: n=%d count=%d mean=%f\n", n, count, double(mean));
}

float QAverage::Add(float x) {
  if (n == 0) return mean;
  if (count < n) {
    ring[pos] = x;
    count++;
    sum += x;
    mean = sum / float(count);
    pos = (pos + 1) % n;
  } else {
    // The ring is full, so pos holds the oldest value. With 1, 2, 3 held, adding 7 gives (6 - 1 +
    // 7) / 3 = 4.
    sum -= ring[pos];
    ring[pos] = x;
    sum += x;
    mean = sum * inverseN;
    if (++pos >= n) pos = 0;
  }
  return mean;
}
