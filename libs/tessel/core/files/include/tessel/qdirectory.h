// QDirectory: lists the entries of one folder ("." and ".." first, then the
// rest in the order the file system gives).
#pragma once

#include <tessel/qobject.h>

#include <cstdint>
#include <memory>

class qstring;

struct QDirectoryInfo {
  int32_t size;  // bytes (clamped to 2^31-1)
  bool is_dir;
};

class QDirectory : public QObject {
 public:
  // Longest entry name delivered (characters).
  static constexpr int MAX_NAME = 260;

  explicit QDirectory(const char* folder = nullptr);
  ~QDirectory() override;
  QDirectory(const QDirectory&) = delete;
  QDirectory& operator=(const QDirectory&) = delete;

  const char* ClassName() const override;

  // Closes any previous listing and starts one; true when it started.
  bool Open(const char* folder);
  void Close();
  // The next entry's name (and its size and folder flag when info is given;
  // a cleared record when the entry cannot be examined); false at the end.
  bool ReadFile(qstring& name, QDirectoryInfo* info = nullptr);
  // The same into a caller's buffer of size bytes (cut to fit).
  bool ReadFile(char* name, int size, QDirectoryInfo* info = nullptr);

 private:
  struct Listing;
  std::unique_ptr<Listing> listing;
  char* folder = nullptr;
};
