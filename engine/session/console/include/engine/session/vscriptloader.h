// VScriptLoader: finds the scripts of a track or a car in their own
// "scripts" folders and hands them to the script manager: paint scripts
// (kind 1) from "<working folder>/<owner folder>/scripts/paint", physics
// scripts (kind 2) from ".../scripts/physics". With scripts.load_vsx on,
// sources (".vsx") are compiled to their ".vcx" first, and a listed ".vcx"
// whose source exists is left to that compile, so each script loads once.
//
// The script manager is reached through Target, which the script engine's
// manager implements; without one the loads report the missing manager and
// do nothing. An owner folder must be a relative path without ".." below
// the working folder, and only regular files directly in the two folders
// are taken, so a track or a car loads no script from outside its own
// folder.
//
// Main thread only.
#pragma once

class VScriptLoader {
 public:
  enum Kind { KIND_GENERAL = 0, KIND_PAINT = 1, KIND_PHYSICS = 2 };

  // The script manager as the loader and the command words use it.
  class Target {
   public:
    virtual ~Target() = default;
    // Makes sure there is a list for the kind.
    virtual void AddList(int kind) = 0;
    // Loads a compiled file into the kind's list, owned by `owner` (null:
    // the track); false when it does not load.
    virtual bool AddScript(int kind, const char* compiledFile, const void* owner) = 0;
    virtual bool Compile(const char* sourceFile, const char* compiledFile) = 0;
    // Whether the last Compile failed as the same unchanged source did
    // before (reported then; the loader says nothing more of it).
    virtual bool LastCompileRepeated() const { return false; }
    // Loads and runs a compiled file once.
    virtual bool RunScript(const char* compiledFile) = 0;
    virtual void RemoveAllScripts() = 0;
    virtual void RemoveScripts(const void* owner) = 0;
    // The last compiler or loader message ("" when none).
    virtual const char* GetErrorText() const = 0;
    // Writes the script language's reference: every function, or every
    // value type, into the file. False when it was not written (no such
    // reference, or the file cannot be created).
    virtual bool WriteFunctionDocs(const char* path) {
      (void)path;
      return false;
    }
    virtual bool WriteTypeDocs(const char* path) {
      (void)path;
      return false;
    }
  };

  // The script manager in use (not owned; null: none).
  static void SetTarget(Target* target);
  static Target* GetTarget();

  // Loads the paint and physics folders below ownerFolder ("data/tracks/x",
  // "data/cars/y"), relative to the working folder. False when the owner
  // folder is refused.
  static bool LoadOwner(Target* target, const char* ownerFolder, const void* owner);
  // Whether an owner folder is a relative path without "..".
  static bool IsOwnerFolder(const char* ownerFolder);
  // Whether scripts.load_vsx is on in the manager's main tree.
  static bool CompileSources();
};

// Scans one folder: compiled scripts are added to the kind's list with the
// owner; with source compilation on, sources are compiled and added.
void LoadScriptFolder(VScriptLoader::Target* target, int kind, const char* folder, const void* owner);
