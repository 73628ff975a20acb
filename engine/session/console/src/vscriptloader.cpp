/*
 * Finds the script files of the current track and of the cars in the scene and hands them to the
 * one registered script target. The manager's methods choose an owner folder, LoadOwner checks it
 * and splits it into paint and physics, and LoadScriptFolder scans each, compiling sources first
 * when the settings ask for it. The target is a plain global pointer that must be set before a
 * load; without it the loads report an error or do nothing. Track scripts carry a null owner and
 * car scripts their car, so one car's scripts can be removed alone.
 */
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscriptloader.h>
#include <engine/track/vtrack.h>

#include <tessel/qdebug.h>
#include <tessel/qdirectory.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qstring.h>

#include <cstring>

namespace {

VScriptLoader::Target* g_target = nullptr;

void ReportNoManager() {
  qerr("VManager:LoadScripts() called without scriptMgr! (bug)");
}

// p with the text after its last '.' replaced by ext (without the dot).
qstring WithExtension(const qstring& p, const char* ext) {
  qstring out(p.cstr());
  const int dot = out.FindLastChar('.');
  // A dot counts only after the last slash, so a dot in a folder name stays: "a.b/c" becomes
  // "a.b/c.vcx", and "a/c.vsx" becomes "a/c.vcx".
  const int slash = out.FindLastChar('/');
  if (dot > slash) out.CutExtension();
  out += ".";
  out += ext;
  return out;
}

void Add(VScriptLoader::Target* target, int kind, const qstring& compiled, const char* entry,
         const void* owner) {
  if (!target->AddScript(kind, compiled.cstr(), owner)) qwarn("Failed to load script '%s'.", entry);
}

// A file another program is still writing: the script compiler writes a
// compiled file under "<name>.vcx.<hex>.part" and renames it when it is
// whole. A scan that ran meanwhile (two programs compiling the same
// sources) would load half a file.
bool IsUnfinished(const qstring& entry) {
  const char* name = entry.cstr();
  const size_t n = name ? std::strlen(name) : 0;
  // The length test comes first, because name + n - 5 would point before the start of a shorter
  // name.
  return n >= 5 && std::strcmp(name + n - 5, ".part") == 0;
}

}  // namespace

void VScriptLoader::SetTarget(Target* target) {
  // Nothing here deletes the target, so whoever sets it must clear it before the object goes away.
  g_target = target;
}

VScriptLoader::Target* VScriptLoader::GetTarget() {
  return g_target;
}

bool VScriptLoader::CompileSources() {
  return vmgr && vmgr->GetInfo() && vmgr->GetInfo()->GetInt("scripts.load_vsx", 0) != 0;
}

bool VScriptLoader::IsOwnerFolder(const char* folder) {
  if (!folder || !*folder) return false;
  // The folder is appended to the working folder, so rooted paths and drive letters are refused.
  if (folder[0] == '/' || folder[0] == '\\' || (folder[0] && folder[1] == ':')) return false;
  for (const char* p = folder; *p; p++) {
    // Without the cast, bytes from 0x80 up could be negative where char is signed and would be
    // refused as control characters.
    if (static_cast<unsigned char>(*p) < 0x20) return false;
    // Two dots are refused only as a whole path part: "a/../b" fails, "a..b" passes.
    const bool start = p == folder || p[-1] == '/' || p[-1] == '\\';
    if (start && p[0] == '.' && p[1] == '.' && (p[2] == 0 || p[2] == '/' || p[2] == '\\')) return false;
  }
  return true;
}

bool VScriptLoader::LoadOwner(Target* target, const char* ownerFolder, const void* owner) {
  if (!target) {
    ReportNoManager();
    return false;
  }
  if (!IsOwnerFolder(ownerFolder)) {
    qwarn("VManager:LoadScripts(); '%.80s' is not a folder below the working folder; no scripts loaded",
          ownerFolder ? ownerFolder : "");
    return false;
  }
  qstring base;
  QGetCurrentDir(base);
  base += "/";
  base += ownerFolder;
  base += "/scripts";
  qstring paint(base.cstr()), physics(base.cstr());
  paint += "/paint";
  physics += "/physics";
  target->AddList(KIND_PAINT);
  LoadScriptFolder(target, KIND_PAINT, paint.cstr(), owner);
  target->AddList(KIND_PHYSICS);
  LoadScriptFolder(target, KIND_PHYSICS, physics.cstr(), owner);
  return true;
}

void LoadScriptFolder(VScriptLoader::Target* target, int kind, const char* folder, const void* owner) {
  if (!target || !folder) return;
  const bool compile = VScriptLoader::CompileSources();
  QDirectory dir;
  if (!dir.Open(folder)) return;
  qstring entry;
  QDirectoryInfo info{};
  while (dir.ReadFile(entry, &info)) {
    // Only the folder's own files: no sub-folders, no "." and "..".
    if (info.is_dir || entry.IsEmpty() || entry == "." || entry == "..") continue;
    if (IsUnfinished(entry)) continue;
    qstring p(folder);
    p += "/";
    p += entry.cstr();
    if (entry.Contains(".vcx")) {
      // With compiling on, a compiled file whose source lies beside it is left to the source's own
      // turn. For a.vsx and a.vcx the script is thus added once, freshly compiled, even if the
      // scan meets the a.vcx it has just written. A compiled file without a source still loads.
      if (compile && QFileExists(WithExtension(p, "vsx").cstr())) continue;
      Add(target, kind, p, entry.cstr(), owner);
    } else if (compile && entry.Contains(".vsx")) {
      const qstring compiled = WithExtension(p, "vcx");
      if (target->Compile(p.cstr(), compiled.cstr()))
        Add(target, kind, compiled, entry.cstr(), owner);
      else if (!target->LastCompileRepeated())
        qwarn("Failed to compile script '%s'.", entry.cstr());
    }
  }
}

// --- The manager's script loads ----------------------------------------------

void VManager::LoadTrackScripts() {
  VScriptLoader::Target* target = VScriptLoader::GetTarget();
  if (!target) {
    ReportNoManager();
    return;
  }
  VTrack* track = GetCurrentTrack();
  if (!track) return;
  VScriptLoader::LoadOwner(target, track->GetDir().cstr(), nullptr);
}

void VManager::LoadCarScripts(VSceneCar* car) {
  VScriptLoader::Target* target = VScriptLoader::GetTarget();
  if (!target) {
    ReportNoManager();
    return;
  }
  if (!car) return;
  const char* folder = car->GetFolderName();
  if (!folder || !*folder) return;
  qstring owner("data/cars/");
  owner += folder;
  VScriptLoader::LoadOwner(target, owner.cstr(), car);
}

void VManager::LoadScripts() {
  VScriptLoader::Target* target = VScriptLoader::GetTarget();
  if (!target) {
    ReportNoManager();
    return;
  }
  if (!GetCurrentTrack()) return;
  // Comes after the track check, so a call without a track keeps the scripts already loaded;
  // clearing before the loads keeps a reload from adding them twice.
  target->RemoveAllScripts();
  LoadTrackScripts();
  if (VScene* scene = GetScene())
    for (int i = 0; i < scene->GetCarCount(); i++) LoadCarScripts(scene->GetCar(i));
}

bool VManager::LoadScriptsOfTrack(VTrack* track) {
  // A host without the script library has no manager: the step is skipped.
  VScriptLoader::Target* target = VScriptLoader::GetTarget();
  if (!track || !target || !info || !info->GetBool("scripts.auto_load", true)) return false;
  return VScriptLoader::LoadOwner(target, track->GetDir().cstr(), nullptr);
}

void VManager::RemoveCarScripts(VSceneCar* car) {
  // A null car is skipped, since null is the owner that track scripts are added with.
  if (VScriptLoader::Target* target = VScriptLoader::GetTarget())
    if (car) target->RemoveScripts(car);
}
