// QFX: a timed effect, stepped once per frame by an effects manager. The
// manager keeps its effects in a singly linked list through 'next'. A new
// effect starts done; giving it work clears done, and it sets done again
// after reporting its last value.
#pragma once

#include <cstdint>

#include <tessel/qobject.h>

class QFX : public QObject {
 public:
  static constexpr int DONE = 1;

  explicit QFX(int flags = 0);
  ~QFX() override;

  const char* ClassName() const override;
  virtual int Query() { return 0; }
  // One frame step; the base only sets done.
  virtual void Iterate();
  virtual bool IsDone() const { return (flags & DONE) != 0; }
  void SetDone(bool done);

  QFX* GetNext() const { return next; }
  void SetNext(QFX* fx) { next = fx; }

 protected:
  int32_t flags;
  QFX* next;
};
