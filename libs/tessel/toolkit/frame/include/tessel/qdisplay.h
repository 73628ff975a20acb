// QDisplay: a placeholder for the display connection, which this platform
// does not need; the frame creates, keeps and deletes one.
#pragma once

#include <tessel/qobject.h>

class QDisplay : public QObject {
 public:
  QDisplay();
  ~QDisplay() override;
  const char* ClassName() const override { return "QDisplay"; }
  // Always succeeds.
  bool Open() { return true; }

 private:
  char* placeholder;
};
