/*
 * Supplies the geode-specific part of a reference-counted object table: making, finding and
 * destroying DGeode objects. MakeObject tries the name on disk first and then in the archive given
 * to SetArchive, so that call has to come before the load.
 */
#include <marl/dgeode.h>
#include <marl/dgeodemanager.h>
#include <tessel/qarchive.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>

#include <memory>

DGeodeManager::DGeodeManager() {}

DGeodeManager::~DGeodeManager() {
  // Remaining objects are deleted whatever their reference count.
  for (int i = 0; i < capacity; i++) {
    if (!objects[i]) continue;
    DestroyObject(objects[i]);
    objects[i] = nullptr;
    refCount[i] = 0;
  }
}

void* DGeodeManager::MakeObject(const char* name) {
  std::unique_ptr<QFile> file(new QFile(name, QFile::READ));
  if (!file->IsOpen()) {
    if (!archive) return nullptr;
    file.reset(archive->OpenFile(name));
    if (!file) return nullptr;
    // The opened entry is renamed with the archive name in front: "cars" and "a.dof" give
    // "cars/a.dof".
    qstring full = archiveName;
    full += "/";
    full += name;
    file->SetName(full.cstr());
  }
  DGeode* model = new DGeode(name);
  bool ok = model->ImportDOF(file.get());
  if (!ok) {
    delete model;
    return nullptr;
  }
  return model;
}

void DGeodeManager::DestroyObject(void* object) {
  delete static_cast<DGeode*>(object);
}

// References count from 1, so ref 1 is objects[0] and 0 never names a geode.
DGeode* DGeodeManager::GetGeode(int ref) const {
  if (ref < 1 || ref > capacity) {
    qerr("DGeodeManager:GetGeode(ref %d) out of range", ref);
    return nullptr;
  }
  DGeode* g = static_cast<DGeode*>(objects[ref - 1]);
  if (!g) qerr("DGeodeManager:GetGeode(ref %d) gives 0-pointer", ref);
  return g;
}

void DGeodeManager::DbgPrint(const char* title) {
  qdbg("DGeodeManager (%s); %d potential geodes\n", title ? title : "", capacity);
  for (int i = 0; i < capacity; i++) {
    if (refCount[i] <= 0) continue;
    qdbg("  geode[%d]=%p: '%s' (refCount %d)\n", i, objects[i], names[i] ? names[i] : "", refCount[i]);
  }
}

void DGeodeManager::SetArchive(QArchive* a, const char* n) {
  // The pointer is borrowed, so the archive must outlive its use here until ClearArchive.
  archive = a;
  archiveName = n ? n : "";
}

void DGeodeManager::ClearArchive() {
  archive = nullptr;
  archiveName = "";
}
