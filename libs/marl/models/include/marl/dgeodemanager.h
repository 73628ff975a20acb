// DGeodeManager: models shared by file name. However many users name the
// same .dof file, it is read once and kept while anyone holds a reference
// (GetOrLoad / Attach / Release of the base). A file that is not on disk
// can come from an archive (a track's), set around the request.
//
// Main thread only.
#pragma once

#include <tessel/qobjectmanager.h>
#include <tessel/qstring.h>

class DGeode;
class QArchive;

class DGeodeManager : public QObjectManager {
 public:
  DGeodeManager();
  // Ends every model still held.
  ~DGeodeManager() override;

  // Reads the model from the file of that name, or from the archive's
  // member of that name; null when neither gives a model.
  void* MakeObject(const char* name) override;
  void DestroyObject(void* object) override;
  void DbgPrint(const char* title) override;

  // The model of a 1-based reference; null (with a report) out of range or
  // for an empty slot.
  DGeode* GetGeode(int ref) const;

  // The archive (not owned) searched for models not on disk, and its name;
  // models read from it name their file "archive/model".
  void SetArchive(QArchive* archive, const char* archiveName);
  void ClearArchive();
  QArchive* GetArchive() const { return archive; }

 private:
  QArchive* archive = nullptr;
  qstring archiveName;
};
