// The editor's model import and conversion commands over whole folders:
// importing DOF models into the loaded track ("(I)mport DOF models", key I),
// converting SCGT VRML files and 3ds Max ASE exports into DOF models, adding
// lighting to every model, optimising every model, and exporting the
// track's models as VRML files of 30 nodes each (Ctrl+W).
//
// Every model is written beside its final name and renamed over it once
// written whole, so a failed write loses nothing; output names are lower
// case (the name the track looks for). What they ask and show goes through
// ModelConvertHost, which the program's frame implements with its dialogs
// (tests answer themselves).
//
// Main thread only (the drawing context is current while models load).
#pragma once

#include <tessel/qstring.h>

#include <string>
#include <vector>

class DGeode;
class ToolProgress;
class VTrackVRML;
class WorldScene;

class ModelConvertHost {
 public:
  virtual ~ModelConvertHost() = default;
  // An OK / Cancel question; true for OK.
  virtual bool Confirm(const char* title, const char* text) = 0;
  virtual void Message(const char* title, const char* text) = 0;
  // A one-line text prompt pre-filled with initial; false on cancel.
  virtual bool AskString(const char* title, const char* question, const char* initial, int maxLength,
                         qstring& result) = 0;
  // Opens a file in the associated viewer; false when none took it.
  virtual bool OpenViewer(const char* path) = 0;
  // The loaded track (null for none) and the scene its models go into.
  virtual VTrackVRML* GetTrack() = 0;
  virtual WorldScene* GetScene() = 0;
  // Null: no dialog, never cancelled.
  virtual ToolProgress* GetProgress() = 0;
  // Makes the application's drawing context current (models make textures).
  virtual void MakeContextCurrent() {}
};

class ModelConvert {
 public:
  enum Kind { KIND_VRML = 0, KIND_ASE = 1 };
  static constexpr int MAX_FILTER = 255;
  static constexpr int NODES_PER_WRL = 30;
  static constexpr const char* ASE_LOG = "Convert ASE-Batch log.txt";

  explicit ModelConvert(ModelConvertHost& host_) : host(host_) {}

  // --- Folder commands
  // Imports the DOF models of folder (empty: the track folder) that match
  // the filter (asked for unless useGivenFilter). False when cancelled at
  // the prompt or without a track.
  bool ImportDOFs(const char* folder, bool useGivenFilter, const char* filter);
  void ConvertScgtWrl();
  // Every ASE file of source (empty: <output>/ase) into output (empty: the
  // track folder). False without a track or when declined.
  bool ConvertAseBatch(const char* output, bool ask, bool optimise, const char* source);
  void AddLightingToAll();
  void OptimizeAllDofs();
  void ExportTrackWrl();

  // --- One model
  bool AddModel(const char* file, const char* folder, const char* mapDir);
  bool ConvertModel(const char* geoName, const char* mapDir, const char* folder, int kind, bool optimise);
  bool ProcessModel(const char* folder, const char* mapDir, const char* file);
  bool ModelOptimize(const char* folder, const char* mapDir, const char* file);

  // The names of a folder that qualify for a scan: holding the extension
  // (".dof", ".wrl", ".ase" in lower or upper case) anywhere, and, when
  // given, matching the wildcard filter. In listing order.
  static std::vector<std::string> ScanFolder(const char* folder, const char* extension, const char* filter);
  // "<folder>/<name>" with the name in lower case and, with newExtension,
  // its last four characters replaced by it.
  static std::string OutputPath(const char* folder, const char* name, const char* newExtension);
  // Writes the model to path through a file beside it, renamed over path
  // once complete; false (path untouched) when any step failed.
  static bool WriteModelSafely(DGeode* model, const std::string& path);

  const char* GetFilter() const { return filter.cstr(); }
  // Counts of the last folder run.
  int GetDone() const { return done; }
  int GetFailed() const { return failed; }
  bool WasCancelled() const { return cancelled; }

 private:
  std::string TrackFolder();
  // Runs each name through step with the progress dialog; false when
  // cancelled.
  template <class Step>
  bool RunScan(const std::vector<std::string>& names, const char* title, const char* text, Step step);
  bool ReadDof(const char* folder, const char* mapDir, const char* file, DGeode* model);
  // Rewrites a model read from folder/file under its lower-case name; the
  // differently-cased original goes once the new file is complete.
  bool RewriteInPlace(DGeode* model, const char* folder, const char* file);

  ModelConvertHost& host;
  qstring filter{"*"};
  int done = 0, failed = 0;
  bool cancelled = false;
};
