// The editor's ASE and shader-file commands: cutting an ASE file apart by
// object, by object and sub-material, writing the loaded track's template
// shader file, the automatic chain from one multi/sub ASE file to models in
// the track folder, and removing the track's collision cache after models
// were imported. What they ask and show goes through BatchHost, which the
// program's frame implements with its dialogs (tests answer themselves).
//
// Main thread only.
#pragma once

#include <tessel/qstring.h>

class ToolProgress;
class VTrackVRML;

class BatchHost {
 public:
  virtual ~BatchHost() = default;
  // The open file dialog with its settings key; false on cancel.
  virtual bool ChooseFile(const char* title, const char* key, qstring& path) = 0;
  virtual void Message(const char* title, const char* text) = 0;
  virtual void ErrorBox(const char* text) = 0;
  // An OK / Cancel question; true for OK.
  virtual bool Confirm(const char* title, const char* text) = 0;
  // Opens a file in the associated viewer; false when none took it.
  virtual bool OpenViewer(const char* path) = 0;
  // The loaded track (null for none) and its name.
  virtual VTrackVRML* GetTrack() = 0;
  virtual const char* GetTrackName() = 0;
  virtual ToolProgress* GetProgress() = 0;
  // Converts every ASE file of a folder into models of the loaded track's
  // folder; false when it failed or cannot be done here.
  virtual bool ConvertAseBatch(const char* sourceFolder, bool optimize) = 0;
};

class BatchCommands {
 public:
  static constexpr const char* MULTISUB_LOG = "TEMP_ase_cut_multisub.txt";

  explicit BatchCommands(BatchHost& host_) : host(host_) {}

  // "Cut ASE apart": one file per object into "output" of the working folder.
  void CutAseApartCommand();
  // "Cut Multisub ASE" (empty input: asked for; empty folder: the track's
  // "ase" folder, or "output" of the working folder without a track).
  bool CutMultisubAse(const char* input, const char* outFolder, bool showSummary);
  // "Make track_template.shd" of the loaded track.
  void MakeTrackTemplateShd();
  // "Auto - Ase To Dof": cut into a fresh temporary folder beside the file,
  // convert, then remove the temporary ASE files and the folder.
  void AutoAseToDof();
  // After models were imported: the track's "cache/trackcollision.bin".
  bool DeleteCollisionCache();

 private:
  BatchHost& host;
};
