// The files that the scripts of one virtual machine have opened. A file
// value in a stack or variable is a 32-bit handle into this table (slot and
// generation), never a pointer: once the variable that opened a file has
// closed it, every copy of the value is stale, and using it fails instead of
// touching a closed file. Handle 0 is the null file.
//
// Scripts come with third-party tracks and cars, so they may write only
// below one folder (default "data/scripts/files", created on first use):
// their paths are relative, without "..", drive letters or a leading slash.
// A refused path, like one that cannot be created, still gives a file
// value; writing to it writes nothing.
//
// Thread: the one that drives the owning virtual machine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QFile;

// The bytes scripts may write: into any one file, and in all over the run
// of the program. The engine's script manager keeps one budget for all its
// machines; a table without one keeps its own with the defaults. A write
// that would take a file or the run past its cap is dropped whole, and so is
// every later one to that file (or, past the run's cap, every later one),
// with one report for each file and one for the run.
struct QScriptWriteBudget {
  static constexpr int64_t DEFAULT_PER_FILE = 4 * 1024 * 1024;
  static constexpr int64_t DEFAULT_PER_RUN = 32 * 1024 * 1024;
  int64_t perFile = DEFAULT_PER_FILE;
  int64_t perRun = DEFAULT_PER_RUN;
  int64_t written = 0;       // by all the tables that share the budget
  bool runReported = false;  // a write passed the run's cap: nothing more is written
};

class QScriptFileTable {
 public:
  // Files open at the same time per machine; an open beyond gives the null
  // file (reported).
  static constexpr int MAX_FILES = 64;
  static constexpr const char* DEFAULT_FOLDER = "data/scripts/files";

  QScriptFileTable();
  // Closes every file still open.
  ~QScriptFileTable();
  QScriptFileTable(const QScriptFileTable&) = delete;
  QScriptFileTable& operator=(const QScriptFileTable&) = delete;

  void SetFolder(const std::string& folder_) { folder = folder_; }
  const std::string& GetFolder() const { return folder; }

  // Creates (or truncates) the script's file for binary writing below the
  // folder and answers its handle; 0 when the table is full. After
  // DeferNextOpen, the next Open only takes the handle: the file is created
  // by Create (or the first write), once the file its variable held is
  // closed.
  uint32_t Open(const std::string& scriptPath);
  void DeferNextOpen(bool defer = true) { deferNext = defer; }
  // Whether the handle's file waits to be created.
  bool IsPending(uint32_t handle) const;
  // Creates the file of a handle that waits for it.
  void Create(uint32_t handle);
  // True for a handle of a file this table still holds (open or not).
  bool IsLive(uint32_t handle) const { return Slot(handle) >= 0; }
  // The file of a live handle (null when its path could not be created, and
  // for stale handles).
  QFile* Get(uint32_t handle) const;
  // Writes bytes to a live handle's file within the budget's caps: a write
  // that would pass a cap is dropped whole (reported once per file, once
  // for the run). False for a stale handle.
  bool Write(uint32_t handle, const char* data, size_t size);
  // The budget the writes count against (not owned; null: the table's own).
  void SetBudget(QScriptWriteBudget* budget_) { budget = budget_ ? budget_ : &ownBudget; }
  QScriptWriteBudget* GetBudget() const { return budget; }

  // Where the script that opens or writes stands, for the reports: the
  // owning machine answers " In '<file>' line <n>." (or "").
  using WhereFn = std::string (*)(const void* owner);
  void SetWhere(WhereFn fn, const void* owner) {
    where = fn;
    whereOwner = owner;
  }
  std::string Where() const { return where ? where(whereOwner) : std::string(); }
  // Closes the file; stale and null handles change nothing.
  void Close(uint32_t handle);
  void CloseAll();
  int OpenCount() const;

  // The path a script's file name becomes, or "" when it is refused.
  std::string Resolve(const std::string& scriptPath) const;

 private:
  struct Entry {
    std::unique_ptr<QFile> file;
    std::string path;
    int64_t written = 0;
    bool capped = false;
    bool pending = false;  // opened with DeferNextOpen, not created yet
    uint16_t generation = 1;
    bool used = false;
  };
  // Index of a live handle's entry, -1 otherwise.
  int Slot(uint32_t handle) const;

  std::vector<Entry> entries;
  std::string folder = DEFAULT_FOLDER;
  QScriptWriteBudget ownBudget;
  QScriptWriteBudget* budget = &ownBudget;
  WhereFn where = nullptr;
  const void* whereOwner = nullptr;
  bool deferNext = false;
};
