// QPath: a list of up to 20 search folders; FindFile gives the first
// folder/name that exists.
#pragma once

#include <tessel/qobject.h>

class qstring;

class QPath : public QObject {
 public:
  static constexpr int MAX_PATHS = 20;

  QPath();
  ~QPath() override;
  QPath(const QPath&) = delete;
  QPath& operator=(const QPath&) = delete;

  const char* ClassName() const override;

  // Appends a copy; false (with a warning) when the list is full.
  bool Add(const char* folder);
  const char* GetPath(int index) const;
  int GetCount() const { return count; }
  void Reset();

  // "folder/name" for the first folder (in the order added) where that file
  // exists, in a process-wide buffer that the next call overwrites; the name
  // itself when none has it.
  const char* FindFile(const char* name);
  // The same into out; true when a folder matched.
  bool FindFile(const char* name, qstring& out);

 private:
  char* paths[MAX_PATHS] = {};
  int count = 0;
};
