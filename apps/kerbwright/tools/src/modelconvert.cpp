/*
 * Imports DOF files into the track and converts, lights, optimises and exports models in batches.
 * Most jobs follow one path: TrackFolder() gives the folder, ScanFolder() lists the files, and
 * RunScan() calls a step for each name while it keeps done, failed and cancelled up to date. Steps
 * that write models end in WriteModelSafely(), which replaces a file only once the new one is
 * complete. The export to WRL walks the loaded track nodes instead of files and keeps the same
 * counters itself.
 */
#include <kerbwright_tools/modelconvert.h>
#include <kerbwright_tools/toolprogress.h>
#include <kerbwright_tools/toolviewer.h>

#include <engine/track/vtracknode.h>
#include <engine/track/vtrackvrml.h>
#include <marl/dgeode.h>
#include <marl/dgeodeoptimize.h>
#include <marl/dgeodevrml.h>
#include <marl/dglobal.h>
#include <marl/dmaterial.h>
#include <marl/dtexturepool.h>
#include <tessel/qdebug.h>
#include <tessel/qdirectory.h>
#include <tessel/qfile.h>
#include <tessel/qos.h>
#include <world/worldgeodenode.h>
#include <world/worldscene.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

// The file a model is written to before it is renamed over its name: no
// scan's extension appears in it, so a run never picks up a leftover.
constexpr const char* kWritingName = ".kerbwright-writing.tmp";

std::string Lower(std::string s) {
  // The cast matters: tolower() is undefined for negative values, which a plain char can hold for
  // bytes above 127.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string FilePart(const std::string& path) {
  // Both kinds of separator count, whichever comes last: "a\b/c.dof" gives "c.dof". A path without
  // one is returned whole.
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void ClearTexturePool() {
  if (DTexturePool* pool = marlGetDGlobal()->GetTexturePool()) pool->Clear();
}

// Lighting and optimisation runs give every material a white diffuse
// colour and a dim red emissive term.
void LightMaterials(DGeode* model) {
  for (int i = 0; i < model->GetMaterialCount(); i++) {
    DMaterial* m = model->GetMaterial(i);
    if (!m) continue;
    for (float& c : m->diffuse) c = 1;
    // Only the red component is set; the other emission components keep the model's values.
    m->emission[0] = 0.8f;
  }
}

}  // namespace

// --- Helpers -------------------------------------------------------------------

std::string ModelConvert::TrackFolder() {
  VTrackVRML* t = host.GetTrack();
  if (!t) return "";
  std::string d = t->GetDir().cstr();
  // Trims the folder so that names can be joined with a single slash: "data/oval/." becomes
  // "data/oval", and slashes left at the end go too. A lone "/" is kept. An empty result tells the
  // callers that there is no track.
  if (d.size() >= 2 && d.compare(d.size() - 2, 2, "/.") == 0) d.resize(d.size() - 2);
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d;
}

std::vector<std::string> ModelConvert::ScanFolder(const char* folder, const char* extension,
                                                  const char* filter) {
  std::vector<std::string> names;
  // The extension is looked for in all lower or all upper case, so ".dof" finds "a.dof" and
  // "A.DOF". The wildcard filter is then tried on the name as it is stored.
  const std::string lower = Lower(extension ? extension : ""), upper = [&] {
    std::string u = lower;
    for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
    return u;
  }();
  QDirectory dir(folder);
  qstring name;
  QDirectoryInfo info;
  while (dir.ReadFile(name, &info)) {
    if (info.is_dir) continue;
    const char* n = name.cstr();
    if (!std::strstr(n, lower.c_str()) && !std::strstr(n, upper.c_str())) continue;
    if (filter && *filter && !QMatchWildcard(filter, n)) continue;
    names.push_back(n);
  }
  // The list is complete before any step runs, so files that a step adds to or renames in the same
  // folder can't disturb the scan.
  return names;
}

std::string ModelConvert::OutputPath(const char* folder, const char* name, const char* newExtension) {
  // Only the name is lower case: the folder is named as it is.
  std::string file = Lower(FilePart(name ? name : ""));
  // Exactly four characters are cut, which fits ".wrl" and ".ase": "Kerb.WRL" with ".dof" becomes
  // "kerb.dof". A null newExtension keeps the name's own ending.
  if (newExtension)
    file = (file.size() >= 4 ? file.substr(0, file.size() - 4) : std::string()) + newExtension;
  return std::string(folder ? folder : ".") + "/" + file;
}

bool ModelConvert::WriteModelSafely(DGeode* model, const std::string& path) {
  const std::filesystem::path target(path);
  // The temporary file lies in the target's own folder, so the rename needs no copy between file
  // systems.
  const std::filesystem::path writing = target.parent_path() / kWritingName;
  bool ok;
  {
    // The block destroys the QFile before the size is read and the file is renamed, so neither
    // happens to a file that is still open.
    QFile f(writing.string().c_str(), QFile::WRITE);
    ok = f.IsOpen() && model->ExportDOF(&f);
  }
  std::error_code ec;
  // An empty file counts as a failed write. file_size() reports an error as the largest possible
  // value, which would pass the size test, so ec is tested as well.
  if (ok && std::filesystem::file_size(writing, ec) > 0 && !ec) {
    std::filesystem::rename(writing, target, ec);
    if (!ec) return true;
  }
  // Every failure ends here, from opening to renaming. The half-made file goes, and the error code
  // overload keeps a failed removal from throwing.
  std::filesystem::remove(writing, ec);
  qwarn("Can't write model '%s'; the file is left as it was", path.c_str());
  return false;
}

// Calls step once for each name and counts its result; a failed step doesn't stop the run. The
// return value is false only for a cancelled run, so callers who care about single files must look
// at failed. The counters are reset on entry and hold the latest run only.
template <class Step>
bool ModelConvert::RunScan(const std::vector<std::string>& names, const char* title, const char* text,
                           Step step) {
  done = failed = 0;
  cancelled = false;
  ToolProgress* progress = host.GetProgress();
  if (progress) progress->Open(title, text);
  const int total = int(names.size());
  for (int i = 0; i < total; i++) {
    if (progress) {
      progress->SetText(names[size_t(i)].c_str());
      progress->SetProgress(i, total);
    }
    if (step(names[size_t(i)]))
      done++;
    else
      failed++;
    // Polled after the step, so a cancel never interrupts a model halfway. The model just handled
    // is already counted.
    if (progress && progress->Poll()) {
      cancelled = true;
      break;
    }
  }
  if (progress) progress->Close();
  return !cancelled;
}

// --- Import --------------------------------------------------------------------

bool ModelConvert::ImportDOFs(const char* folder, bool useGivenFilter, const char* givenFilter) {
  if (!host.GetTrack()) return false;
  // The filter, given or typed, is cut to MAX_FILTER characters and kept in the member, where the
  // next dialog offers it as the default answer.
  if (useGivenFilter) {
    std::string f = givenFilter ? givenFilter : "";
    if (f.size() > size_t(MAX_FILTER)) f.resize(size_t(MAX_FILTER));
    filter = f.c_str();
  } else {
    qstring answer;
    if (!host.AskString("Import DOF files", "Enter filter expression:", filter.cstr(), MAX_FILTER, answer))
      return false;
    std::string f = answer.cstr();
    if (f.size() > size_t(MAX_FILTER)) f.resize(size_t(MAX_FILTER));
    filter = f.c_str();
  }
  const std::string dir = folder && *folder ? folder : TrackFolder();
  const std::vector<std::string> names = ScanFolder(dir.c_str(), ".dof", filter.cstr());
  // The result is not passed on: the import returns true even when files failed or the user
  // cancelled. The counters tell how it went.
  RunScan(names, "Importing...", "Importing matching DOF files.",
          [&](const std::string& n) { return AddModel(n.c_str(), dir.c_str(), dir.c_str()); });
  return true;
}

bool ModelConvert::AddModel(const char* file, const char* folder, const char* mapDir) {
  qdbg("AddModel(%s,%s)\n", file, folder);
  qdbg("AddModel mapDir='%s'\n", mapDir);
  VTrackVRML* track = host.GetTrack();
  WorldScene* scene = host.GetScene();
  if (!track || !scene) return false;
  host.MakeContextCurrent();
  const std::string path = std::string(folder) + "/" + file;
  auto node = std::make_unique<VTrackNode>();
  node->flags = 0;
  node->geodeNode = std::make_unique<WorldGeodeNode>(scene, path.c_str());
  // A failed load returns before the scene and the track have been given anything, so the new node
  // simply goes away with its unique_ptr.
  if (!node->geodeNode->Load(path.c_str())) {
    qwarn("ImportDOFs: can't load %s into scene graph", path.c_str());
    qdbg("AddModel() RET\n");
    return false;
  }
  // The scene gets a plain pointer while the track node goes on holding the geode node. That track
  // node is handed over to the track further down.
  scene->AddNode(node->geodeNode.get());
  node->geodeNode->UpdateBoundingBox();
  node->geode = node->geodeNode->GetGeode();
  // The node keeps the file's extension (the track loads its models by
  // that name) and is named without it (a dot would split its key in
  // geometry.ini).
  const std::string lowerFile = Lower(FilePart(std::string(mapDir) + "/" + file));
  node->file = lowerFile.c_str();
  const std::string base = FilePart(file);
  // The cut is at the first dot, so "Curb.left.dof" is named "Curb", while its file entry above is
  // "curb.left.dof".
  const size_t dot = base.find('.');
  node->name = (dot == std::string::npos ? base : base.substr(0, dot)).c_str();
  const bool added = track->AddNodes(std::move(node));
  qdbg("AddModel() RET\n");
  return added;
}

// --- Conversion ----------------------------------------------------------------

void ModelConvert::ConvertScgtWrl() {
  const std::string track = TrackFolder();
  if (track.empty()) return;
  if (!host.Confirm("Convert all SCGT WRL to DOF", "This may take a while, are you sure?")) return;
  const std::string source = track + "/SCGT/wrl";
  // Sources are read from SCGT/wrl, but the DOF files are written to the track folder itself, and
  // optimised without a question.
  RunScan(ScanFolder(source.c_str(), ".wrl", nullptr), "Converting...",
          "Converting all WRL files to DOF format.", [&](const std::string& n) {
            return ConvertModel(n.c_str(), track.c_str(), source.c_str(), KIND_VRML, true);
          });
}

// Converts a folder of ASE files, with or without dialogs. With ask set, the user's answer
// replaces the optimise argument, and warnings are logged and shown at the end. The result is
// false without a track or after a refusal; otherwise it is true even if some models failed, since
// those are only counted.
bool ModelConvert::ConvertAseBatch(const char* output, bool ask, bool optimise, const char* source) {
  const std::string track = TrackFolder();
  if (track.empty()) return false;
  bool logOpened = false;
  if (ask) {
    logOpened = QLogLastOpen(ASE_LOG);
    const std::string question = "Convert all ASE files in " + track + "/ase";
    // The log is already open at this point, so a refusal has to close and remove it before
    // returning.
    if (!host.Confirm(question.c_str(), "This may take a while, are you sure?")) {
      if (logOpened) {
        QLogLastClose();
        QRemoveFile(ASE_LOG);
      }
      return false;
    }
    optimise = host.Confirm("Optimize resulting DOF files?",
                            "Conversion is faster without optimizations but draws slower.");
  }
  ClearTexturePool();
  const std::string out = output && *output ? output : track;
  // The default source depends on the output folder: an output of "tmp" without a source reads
  // "tmp/ase" and writes to "tmp". Without both, the track folder takes the place of "tmp".
  const std::string src = source && *source ? source : out + "/ase";
  RunScan(ScanFolder(src.c_str(), ".ase", nullptr), "Converting...",
          "Converting all ASE files to DOF format.", [&](const std::string& n) {
            return ConvertModel(n.c_str(), out.c_str(), src.c_str(), KIND_ASE, optimise);
          });
  if (ask) {
    const std::string text = "Done with conversion, check:\n" + out + "/*.dof";
    host.Message("Conversion finished", text.c_str());
    if (logOpened) {
      const bool written = QLogLastWritten();
      QLogLastClose();
      if (written)
        OpenOrSayWhere(host, "warnings of the conversion", ASE_LOG);
      else
        QRemoveFile(ASE_LOG);
    }
  }
  return true;
}

bool ModelConvert::ConvertModel(const char* geoName, const char* mapDir, const char* folder, int kind,
                                bool optimise) {
  qdbg("ConvertModel(geoName=%s), mapDir='%s'\n", geoName, mapDir);
  auto model = std::make_unique<DGeode>(geoName);
  model->SetMapPath(mapDir);
  host.MakeContextCurrent();
  const std::string path = std::string(folder) + "/" + geoName;
  // Stays false for a kind that is neither VRML nor ASE, so an unknown kind is reported as a
  // failed conversion and writes nothing.
  bool ok = false;
  if (kind == KIND_VRML)
    ok = model->ImportVRML(path.c_str());
  else if (kind == KIND_ASE)
    ok = model->ImportASE(path.c_str());
  if (ok) {
    if (optimise) {
      DGeodeWeldVertices(model.get());
      DGeodePackIndices(model.get());
      DGeodeOptimizeBursts(model.get());
    }
    ok = WriteModelSafely(model.get(), OutputPath(mapDir, geoName, ".dof"));
  }
  if (!ok) qwarn("ConvertModel(%s) failed", geoName);
  // The model is destroyed before the pool is cleared, so that it can't still be using textures
  // from it. Clearing after each model keeps a long batch from piling them up.
  model.reset();
  ClearTexturePool();
  return ok;
}

// --- Lighting and optimisation -----------------------------------------------

bool ModelConvert::ReadDof(const char* folder, const char* mapDir, const char* file, DGeode* model) {
  // Set before the import, so that the map folder is already known while the DOF is being read.
  model->SetMapPath(mapDir);
  host.MakeContextCurrent();
  const std::string path = std::string(folder) + "/" + file;
  QFile in(path.c_str());
  return in.IsOpen() && model->ImportDOF(&in);
}

bool ModelConvert::RewriteInPlace(DGeode* model, const char* folder, const char* file) {
  const std::string target = OutputPath(folder, file, nullptr);
  // The original is touched only after its replacement has been written; on failure it stays where
  // it is.
  if (!WriteModelSafely(model, target)) return false;
  // A differently-cased original would stay beside its lower-case copy and
  // be processed again by the next run: the new file replaces it.
  const std::string original = std::string(folder) + "/" + FilePart(file);
  if (original != target) {
    std::error_code ec;
    // For "Curb.DOF" the target is "curb.dof". Where the file system ignores case, both names mean
    // the same file, and removing the original would delete the new model. equivalent() detects
    // this.
    if (std::filesystem::exists(original, ec) && !std::filesystem::equivalent(original, target, ec))
      std::filesystem::remove(original, ec);
  }
  return true;
}

void ModelConvert::AddLightingToAll() {
  const std::string track = TrackFolder();
  if (track.empty()) return;
  if (!host.Confirm("Add lighting to all DOFs", "This may take a while, are you sure?")) return;
  RunScan(ScanFolder(track.c_str(), ".dof", nullptr), "Processing...",
          "Add lighting/normals to all DOF files.",
          [&](const std::string& n) { return ProcessModel(track.c_str(), track.c_str(), n.c_str()); });
}

bool ModelConvert::ProcessModel(const char* folder, const char* mapDir, const char* file) {
  qdbg("ProcessModel(%s), mapDir='%s'\n", file, mapDir);
  auto model = std::make_unique<DGeode>(file);
  // A model that can't be read ends the step before RewriteInPlace(), so its file is never
  // replaced by an empty geode.
  if (!ReadDof(folder, mapDir, file, model.get())) {
    qwarn("ProcessModel(%s) failed: the model can't be read", file);
    return false;
  }
  DGeodeGenerateNormals(model.get());
  LightMaterials(model.get());
  DGeodeWeldVertices(model.get());
  DGeodePackIndices(model.get());
  DGeodeOptimizeBursts(model.get());
  return RewriteInPlace(model.get(), folder, file);
}

void ModelConvert::OptimizeAllDofs() {
  const std::string track = TrackFolder();
  if (track.empty()) return;
  if (!host.Confirm("Optimize all DOFs (trackdir/*.dof)", "This may take a while, are you sure?")) return;
  RunScan(ScanFolder(track.c_str(), ".dof", nullptr), "Processing...", "Optimizing all DOF files.",
          [&](const std::string& n) {
            qdbg("Model '%s'\n", n.c_str());
            return ModelOptimize(track.c_str(), track.c_str(), n.c_str());
          });
}

// Reads, optimises and rewrites one DOF. Unlike ProcessModel() it makes no new normals and doesn't
// call LightMaterials().
bool ModelConvert::ModelOptimize(const char* folder, const char* mapDir, const char* file) {
  qdbg("ModelOptimize(%s), mapDir='%s'\n", file, mapDir);
  auto model = std::make_unique<DGeode>(file);
  if (!ReadDof(folder, mapDir, file, model.get())) {
    qwarn("ModelOptimize(%s) failed: the model can't be read", file);
    return false;
  }
  // Optimising keeps how the model looks: its materials are left as they
  // are (only the lighting run sets them).
  DGeodeOptimize(model.get());
  return RewriteInPlace(model.get(), folder, file);
}

// --- VRML export -----------------------------------------------------------------

void ModelConvert::ExportTrackWrl() {
  VTrackVRML* t = host.GetTrack();
  const std::string track = TrackFolder();
  if (!t || track.empty()) return;
  // A track folder that holds track.ar is not exported; the command ends without a question or
  // message.
  if (QFileExists((track + "/track.ar").c_str())) return;
  if (!host.Confirm("Export all DOF files to WRL", "This may take a while, are you sure?")) return;
  const std::string folder = track + "/wrl";
  QCreateDir(folder.c_str());
  const std::string text = "Converting DOF to WRL (in " + track + "/wrl).";
  ToolProgress* progress = host.GetProgress();
  if (progress) progress->Open("Processing...", text.c_str());
  done = failed = 0;
  cancelled = false;
  int group = 0;
  bool groupStarted = false;
  const int count = t->GetNodeCount();
  for (int i = 0; i < count; i++) {
    VTrackNode* n = t->GetNode(i);
    if (progress) {
      progress->SetText(n->name.cstr());
      progress->SetProgress(i, count);
      progress->Poll();
    }
    host.MakeContextCurrent();
    char path[1024];
    std::snprintf(path, sizeof path, "%s/objects_group_%d.wrl", folder.c_str(), group);
    // Nodes without a geode are passed over and count neither as done nor as failed.
    if (n->geode) {
      // The first node written into a file creates it, the others append.
      if (DGeodeExportVRML(n->geode, n->name.cstr(), path, groupStarted ? VRML_EXPORT_APPEND : 0)) {
        // Set only after a successful export: if the first node of a group fails, the next one
        // still creates the file instead of appending to one that may not exist.
        groupStarted = true;
        done++;
      } else {
        failed++;
      }
    }
    // Groups go by node index, with nodes lacking a geode included. If NODES_PER_WRL were 10,
    // nodes 0 to 9 would go to group 0 and node 10 would start group 1.
    if (i % NODES_PER_WRL == NODES_PER_WRL - 1) {
      group++;
      groupStarted = false;
    }
  }
  if (progress) progress->Close();
}
