/*
 * Keeps up to MAX_LOGS named text files under data/dump and writes one float per line to them. The
 * public methods that touch the slots take the lock and pass on to the Locked helpers, which
 * expect it to be held already. Adding to a name that has no file creates one, and closing empties
 * the slots so that they can be taken again.
 */
#include <engine/session/vquicklog.h>

#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qos.h>

#include <cstring>

namespace {
// Holds the lock for a scope.
class Locker {
 public:
  explicit Locker(QMutex& m) : mutex(m) { mutex.Lock(); }
  ~Locker() { mutex.Unlock(); }
  Locker(const Locker&) = delete;
  Locker& operator=(const Locker&) = delete;

 private:
  QMutex& mutex;
};
}  // namespace

VQuickLog::VQuickLog() = default;

VQuickLog::~VQuickLog() {
  CloseAll();
}

int VQuickLog::FindLocked(const char* name) const {
  if (!name) return -1;
  // A set file pointer marks a slot as taken, so a name is compared in open slots only.
  for (int i = 0; i < MAX_LOGS; i++)
    if (slots[i].file && std::strcmp(slots[i].name, name) == 0) return i;
  return -1;
}

int VQuickLog::Find(const char* name) {
  Locker l(lock);
  return FindLocked(name);
}

int VQuickLog::CreateLocked(const char* name) {
  int slot = -1;
  for (int i = 0; i < MAX_LOGS && slot < 0; i++)
    if (!slots[i].file) slot = i;
  if (slot < 0) {
    qwarn("VQuickLog:Create(%s); out of log files", name ? name : "");
    return -1;
  }
  if (!QIsPlainName(name) || std::strlen(name) > size_t(MAX_NAME)) {
    qwarn("VQuickLog:Create(%s); the name must be a plain name of at most %d characters", name ? name : "",
          MAX_NAME);
    return -1;
  }
  char fileName[64 + MAX_NAME];
  std::snprintf(fileName, sizeof(fileName), "data/dump/ql_%s.log", name);
  auto* f = new QFile(fileName, QFile::WRITE);
  if (!f->IsOpen()) {
    delete f;
    qwarn("VQuickLog:Create(%s); can't make file (%s)", name, fileName);
    return -1;
  }
  qinfo("Logging variable '%s' in '%s'", name, fileName);
  // The slot is filled only after the file opened, so a failed creation leaves the table as it
  // was.
  slots[slot].file = f;
  std::snprintf(slots[slot].name, sizeof(slots[slot].name), "%s", name);
  return slot;
}

int VQuickLog::Create(const char* name) {
  Locker l(lock);
  return CreateLocked(name);
}

void VQuickLog::AddFloat(const char* name, float value) {
  Locker l(lock);
  int slot = FindLocked(name);
  // Search and creation happen under one lock, so two threads adding the same new name cannot both
  // open its file.
  if (slot < 0) slot = CreateLocked(name);
  if (slot < 0) return;
  char line[64];
  std::snprintf(line, sizeof(line), "%f\n", double(value));
  slots[slot].file->Write(line);
}

void VQuickLog::AddFloat(int slot) {
  (void)slot;
  qdbg("VQuickLog:addFloat(int h) nyi");
}

void VQuickLog::CloseAll() {
  Locker l(lock);
  for (Slot& s : slots) {
    delete s.file;
    s.file = nullptr;
    s.name[0] = 0;
  }
}
