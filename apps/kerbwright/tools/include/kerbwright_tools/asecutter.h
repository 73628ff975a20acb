// ASECutter: cuts 3ds Max ASCII exports (ASE) apart line by line, without
// parsing them into a tree, so the model importer gets one object per file.
//
// - ASECut writes one file per geometry object: the input's header, the
//   object's material as the only material, and the object.
// - ASECutMultiSub writes one file per object and sub-material: the header,
//   that sub-material as the only material, and only the object's faces that
//   use it, renumbered with their texture, colour and normal faces.
//
// Lines are read in binary with at most 1,023 characters each, so CR LF line
// ends stay as they are; every written line is a copied input line or one of
// the fixed texts of the format.
//
// Object and sub-material names become file names (in lower case); a name
// that could leave the output folder is refused and its object skipped.
// Material, sub-material and face indices beyond the tables end the run.
//
// Main thread only.
#pragma once

#include <tessel/qstring.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

class ToolProgress;

class ASECutter {
 public:
  static constexpr int MAX_MATERIALS = 1000;
  static constexpr int MAX_SUBMATERIALS = 610;
  static constexpr int MAX_FACES = 100000;
  static constexpr int MAX_LINE = 1023;
  // A modal message (title, text); without a handler the text is a warning.
  using MessageHandler = std::function<void(const char* title, const char* text)>;

  explicit ASECutter(ToolProgress* progress = nullptr);
  ~ASECutter();
  ASECutter(const ASECutter&) = delete;
  ASECutter& operator=(const ASECutter&) = delete;

  void SetMessageHandler(MessageHandler handler) { message = std::move(handler); }
  // The folder ASECut writes into ("output" of the working folder).
  void SetCutFolder(const char* folder) { cutFolder = folder; }

  // One file per object, "<cut folder>/<object>.ase"; a second object of the
  // same name gets "<object>_occ2.ase" and so on. False when the input
  // cannot be read or holds no geometry object.
  bool ASECut(const char* path);
  // One file per object and sub-material, "<out>/<submaterial>_<k>_<object>.ase".
  bool ASECutMultiSub(const char* path, const char* outFolder, bool showSummary);

  // Files written by the last run, in order.
  const std::vector<std::string>& GetWritten() const { return written; }
  // Face count of sub-material k of material m as the last run wrote it.
  int GetFaceCount(int m, int k) const;
  const char* GetSubMaterialName(int m, int k) const;
  int GetSubMaterialCount(int m) const;

 private:
  enum GeomResult { GEOM_KEPT, GEOM_EMPTY, GEOM_REFUSED };
  struct Material {
    int subCount = 0;
    std::vector<std::string> names;  // up to the highest index named (< MAX_SUBMATERIALS)
    std::vector<int> faces;
  };

  bool ReadLine();
  bool FindLine(const char* token);
  void CopyHeader(FILE* out);
  void Message(const char* title, const char* text);
  bool ParseMaterials(const char* path);
  bool CopySubMaterial(FILE* out, int k, int c);
  GeomResult CopyGeom(FILE* out, int k, int c, const char* objectName);
  bool FinishOutput(const qstring& folder, const qstring& temp, int k, int c, const char* name, bool keep);
  void CloseInput();

  ToolProgress* progress;
  MessageHandler message;
  qstring cutFolder = "output";
  FILE* in = nullptr;
  char line[MAX_LINE + 1] = {};
  int headerLines = 0;
  std::vector<Material> table;  // MAX_MATERIALS once used
  std::vector<int> touched;     // materials the last run filled
  std::vector<int32_t> faceMap;
  std::vector<std::string> written;
};
