/*
 * Gives scripts numeric handles to the files they write, each backed by a reusable slot. Open
 * reserves a slot and normally creates the file at once; a deferred one stays pending until Create
 * or the first Write. Write holds output to a cap per file and one per run, the latter counted in
 * a budget reached by pointer. Close frees the slot and moves its generation on.
 */
#include <engine/script/qscriptfiletable.h>

#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qos.h>

#include <algorithm>

QScriptFileTable::QScriptFileTable() = default;

QScriptFileTable::~QScriptFileTable() = default;

int QScriptFileTable::Slot(uint32_t handle) const {
  // The low 16 bits are the slot number plus one, the rest the generation: 0x00020003 means entry
  // 2, generation 2. Handle 0 is therefore never valid.
  const uint32_t index = handle & 0xFFFF;
  if (index == 0 || index > entries.size()) return -1;
  const Entry& e = entries[index - 1];
  if (!e.used || e.generation != (handle >> 16)) return -1;
  return static_cast<int>(index - 1);
}

std::string QScriptFileTable::Resolve(const std::string& scriptPath) const {
  std::string p = scriptPath;
  for (char& c : p)
    if (c == '\\') c = '/';
  // An empty result means refusal. Backslashes were converted first so that the tests below see
  // every separator.
  if (p.empty() || p[0] == '/' || p.find(':') != std::string::npos) return "";
  // No component may climb out of the folder.
  size_t start = 0;
  for (;;) {
    size_t end = p.find('/', start);
    std::string part = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Whole components are compared: "a/../b" is refused, "a..b/c" is not.
    if (part == "..") return "";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (p.back() == '/') return "";
  return folder + "/" + p;
}

uint32_t QScriptFileTable::Open(const std::string& scriptPath) {
  // Deferral covers a single Open and is used up even if that Open fails.
  const bool defer = deferNext;
  deferNext = false;
  int index = -1;
  for (size_t i = 0; i < entries.size(); i++) {
    if (!entries[i].used) {
      index = static_cast<int>(i);
      break;
    }
  }
  if (index < 0) {
    if (entries.size() >= static_cast<size_t>(MAX_FILES)) {
      qwarn("open.$.at.$: Too many files open (%d); '%s' not opened.%s", MAX_FILES, scriptPath.c_str(),
            Where().c_str());
      return 0;
    }
    entries.emplace_back();
    index = static_cast<int>(entries.size()) - 1;
  }
  // The reference is taken only after the table has grown, since growth can move the entries.
  Entry& e = entries[static_cast<size_t>(index)];
  e.used = true;
  e.path = scriptPath;
  e.written = 0;
  e.capped = false;
  e.pending = true;
  const uint32_t handle = static_cast<uint32_t>(index + 1) | (static_cast<uint32_t>(e.generation) << 16);
  if (!defer) Create(handle);
  return handle;
}

bool QScriptFileTable::IsPending(uint32_t handle) const {
  const int slot = Slot(handle);
  return slot >= 0 && entries[static_cast<size_t>(slot)].pending;
}

void QScriptFileTable::Create(uint32_t handle) {
  const int slot = Slot(handle);
  if (slot < 0 || !entries[static_cast<size_t>(slot)].pending) return;
  Entry& e = entries[static_cast<size_t>(slot)];
  // Cleared before the attempt, so a refused path or failed creation is not tried again. The
  // handle stays valid.
  e.pending = false;
  const std::string& scriptPath = e.path;
  const std::string path = Resolve(scriptPath);
  if (path.empty()) {
    qwarn("open.$.at.$: Path '%s' refused: scripts write only below '%s' (relative paths without '..').%s",
          scriptPath.c_str(), folder.c_str(), Where().c_str());
  } else {
    QCreateDir(folder.c_str());
    e.file = std::make_unique<QFile>(path.c_str(), QFile::WRITE);
    if (!e.file->IsOpen()) qwarn("open.$.at.$: Can't create '%s'.%s", path.c_str(), Where().c_str());
  }
}

// Null also for a pending file, which this does not create. The table keeps ownership.
QFile* QScriptFileTable::Get(uint32_t handle) const {
  int slot = Slot(handle);
  return slot < 0 ? nullptr : entries[static_cast<size_t>(slot)].file.get();
}

bool QScriptFileTable::Write(uint32_t handle, const char* data, size_t size) {
  const int slot = Slot(handle);
  // False means only a bad handle; dropped writes return true.
  if (slot < 0) return false;
  // Creates a deferred file, even when the write is empty.
  Create(handle);
  Entry& e = entries[static_cast<size_t>(slot)];
  if (!e.file || !e.file->IsOpen() || size == 0) return true;
  QScriptWriteBudget& b = *budget;
  // Past a cap nothing more is written (to the file, or at all).
  if (e.capped || b.runReported) return true;
  const int64_t n = static_cast<int64_t>(size);
  // A write goes in whole or not at all: the file ends with the last write
  // that fitted, never inside a line.
  if (b.written + n > b.perRun) {
    qwarn(
        "write.$.in.$: Scripts have written %lld bytes; %lld more would pass %lld, the most for a run "
        "(scripts.max_run_bytes): this write and all further ones are dropped ('%s').%s",
        static_cast<long long>(b.written), static_cast<long long>(n), static_cast<long long>(b.perRun),
        e.path.c_str(), Where().c_str());
    // Set in the budget rather than the entry, so it stops writes to every file sharing that
    // budget.
    b.runReported = true;
    return true;
  }
  // With a cap of 100 and 90 written, a write of 20 is dropped, and so is a later one of 5 that
  // would have fitted.
  if (e.written + n > b.perFile) {
    qwarn(
        "write.$.in.$: File '%s' holds %lld bytes; %lld more would pass %lld, the most for one file "
        "(scripts.max_file_bytes): this write and all further ones to it are dropped.%s",
        e.path.c_str(), static_cast<long long>(e.written), static_cast<long long>(n),
        static_cast<long long>(b.perFile), Where().c_str());
    e.capped = true;
    return true;
  }
  e.file->Write(data, static_cast<int>(n));
  e.written += n;
  b.written += n;
  return true;
}

void QScriptFileTable::Close(uint32_t handle) {
  int slot = Slot(handle);
  if (slot < 0) return;
  Entry& e = entries[static_cast<size_t>(slot)];
  e.file.reset();
  // The entry itself stays in the table, so the other handles keep their slot numbers.
  e.used = false;
  e.pending = false;
  // Every copy of the handle is stale from now on (0 is never a generation).
  if (++e.generation == 0) e.generation = 1;
}

void QScriptFileTable::CloseAll() {
  // Handles are rebuilt with the current generation, as Close ignores stale ones.
  for (size_t i = 0; i < entries.size(); i++)
    if (entries[i].used)
      Close(static_cast<uint32_t>(i + 1) | (static_cast<uint32_t>(entries[i].generation) << 16));
}

int QScriptFileTable::OpenCount() const {
  int n = 0;
  // Counts slots in use, including those pending or whose file could not be created.
  for (const Entry& e : entries) n += e.used ? 1 : 0;
  return n;
}
