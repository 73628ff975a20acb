// QFontList: a list of the system's font names and sizes. Not built on this
// platform: the constructor reports so and the list stays empty.
#pragma once

#include <tessel/qobject.h>

class QFontList : public QObject {
 public:
  QFontList();
  const char* ClassName() const override { return "QFontList"; }

  int GetCount() const { return 0; }
  // Null and 0 for an index outside the list (every index).
  const char* GetName(int index) const;
  int GetSize(int index) const;
};
