// QCommStack: a QComm that keeps up to 20 lines for later reading, oldest
// first. Its type is "none", so Printf drops lines; lines arrive through
// OutLine called directly.
#pragma once

#include <tessel/qcomm.h>

class QCommStack : public QComm {
 public:
  enum { MAX_LINES = 20 };

  QCommStack();
  ~QCommStack() override;

  // Keeps a copy; with 20 held it warns "QCommStack:OutLine(%s) failed; too
  // many messsages (max=%d)" and drops the text (result 0; 1 when kept).
  int OutLine(const char* text) override;
  // Copies the oldest line into out (which must have room for it) and
  // removes it; false when empty.
  bool GetLine(char* out) override;
  // The same into a buffer of 'size' bytes (cut to fit, always terminated).
  bool GetLine(char* out, int size);
  int GetCount() const { return count; }

 protected:
  int count = 0;
  char* lines[MAX_LINES] = {};
};
