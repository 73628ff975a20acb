#include <engine/track/dcamera_tcamera.h>
#include <engine/track/vtrack.h>

#include <engine/track/venv.h>
#include <engine/track/vsurfaceinfo.h>
#include <engine/track/vtod.h>
#include <engine/track/vtrackengine.h>
#include <marl/dmaterial.h>
#include <tessel/finddatafile.h>
#include <tessel/qarchive.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <world/worldrendererbase.h>
#include <world/worldscene.h>
#include <world/worldshaderparams.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Counts from the file: negative ones read as none, large ones are clamped
// (silently or with a warning, as the list asks).
int ClampCount(int n, int max) {
  return n < 0 ? 0 : (n > max ? max : n);
}

void ReadPos(const QInfo& info, const char* prefix, VTrackPos& p) {
  static const char* const axes[3] = {"x", "y", "z"};
  char key[256];
  for (int c = 0; c < 3; c++) {
    std::snprintf(key, sizeof(key), "%s.from.%s", prefix, axes[c]);
    p.from[c] = info.GetFloat(key, 0);
    std::snprintf(key, sizeof(key), "%s.to.%s", prefix, axes[c]);
    p.to[c] = info.GetFloat(key, 0);
  }
}

void WritePos(QInfo& info, const char* prefix, const float* from, const float* to) {
  static const char* const axes[3] = {"x", "y", "z"};
  char key[256];
  for (int c = 0; c < 3; c++) {
    std::snprintf(key, sizeof(key), "%s.from.%s", prefix, axes[c]);
    info.SetFloat(key, from[c]);
  }
  for (int c = 0; c < 3; c++) {
    std::snprintf(key, sizeof(key), "%s.to.%s", prefix, axes[c]);
    info.SetFloat(key, to[c]);
  }
}

void Read3(const QInfo& info, const char* key, float* out) {
  static const float zero[3] = {0, 0, 0};
  info.GetFloats(key, 3, out, zero);
}

void Write3(QInfo& info, const char* key, const float* v) {
  char value[128];
  std::snprintf(value, sizeof(value), "%f %f %f", v[0], v[1], v[2]);
  info.SetString(key, value);
}

// How the loader reads a key the save writes, and what it takes when the
// key is absent.
enum class KeyKind { TEXT, INT, BOOL, NONZERO, FLOATS };
struct KeyRule {
  KeyKind kind;
  float def;
};

KeyRule RuleFor(const std::string& path) {
  if (path == "gfx.night") return {KeyKind::BOOL, 0};
  if (path == "timeline.point_to_point" || path == "timeline.auto_return") return {KeyKind::NONZERO, 0};
  // Without a count the loader makes one camera, read from cam0's keys.
  if (path == "pit.side" || path == "tcam.count") return {KeyKind::INT, 1};
  const size_t dot = path.rfind('.');
  const std::string last = dot == std::string::npos ? path : path.substr(dot + 1);
  if (last == "name" || last == "command" || last == "sample") return {KeyKind::TEXT, 0};
  if (last == "count" || last == "group" || last == "flags") return {KeyKind::INT, 0};
  // A camera's position and aim springs.
  const size_t dot2 = dot == std::string::npos || dot == 0 ? std::string::npos : path.rfind('.', dot - 1);
  const std::string parent = dot2 == std::string::npos ? "" : path.substr(dot2 + 1, dot - dot2 - 1);
  if (parent == "src" || parent == "dst") {
    if (last == "mass") return {KeyKind::FLOATS, 1};
    if (last == "damping" || last == "maxdist") return {KeyKind::FLOATS, 10};
  }
  return {KeyKind::FLOATS, 0};
}

void AppendFloat(std::string& out, float v) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), out.empty() ? "%f" : " %f", double(v + 0.0f));  // no "-0"
  out += buf;
}

// The value the loader reads for a key (its default when absent), in one
// text per value; floats counts the floats of a list.
std::string Reading(const QInfo& t, const char* path, const KeyRule& r, int floats) {
  std::string out;
  switch (r.kind) {
    case KeyKind::TEXT: {
      qstring v;
      t.GetString(path, v, "");
      return v.cstr();
    }
    case KeyKind::INT: {
      // An integer stored as a float text is written again as an integer.
      qstring v;
      if (t.GetString(path, v, "") && std::strchr(v.cstr(), '.')) return std::string("float:") + v.cstr();
      return std::to_string(t.GetInt(path, int(r.def)));
    }
    case KeyKind::BOOL:
      return t.GetBool(path, false) ? "1" : "0";
    case KeyKind::NONZERO:
      return t.GetInt(path, 0) != 0 ? "1" : "0";
    case KeyKind::FLOATS:
      if (floats <= 1) {
        AppendFloat(out, t.GetFloat(path, r.def));
      } else {
        float v[8];
        const float defs[8] = {r.def, r.def, r.def, r.def, r.def, r.def, r.def, r.def};
        const int n = floats < 8 ? floats : 8;
        t.GetFloats(path, n, v, defs);
        for (int i = 0; i < n; i++) AppendFloat(out, v[i]);
      }
      return out;
  }
  return out;
}

int CountFloats(const char* v) {
  int n = 0;
  for (const char* p = v;;) {
    p += std::strspn(p, " ,");
    if (!*p) return n;
    n++;
    p += std::strcspn(p, " ,");
  }
}

// Carries the keys the save made in `written` over into the file's tree,
// each only where the file would read as something else: a key the file
// holds keeps its text, place and comments when it reads as the saved
// value, and a key it lacks is added only when its default is not the
// saved value. So a track saved unchanged is the file it was, and an edit
// changes the lines of what was edited.
void CarryOver(QInfo& file, const QInfo& written, const QInfoNode* n, const std::string& prefix) {
  for (; n; n = n->GetNext()) {
    if (n->IsDeleted() || n->IsComment()) continue;
    const std::string path = prefix.empty() ? n->GetName().cstr() : prefix + "." + n->GetName().cstr();
    if (n->IsTree()) {
      CarryOver(file, written, n->GetChild(), path);
    } else if (n->IsKey()) {
      const char* value = n->GetValue() ? n->GetValue() : "";
      const KeyRule rule = RuleFor(path);
      const int floats = CountFloats(value);
      const std::string want = Reading(written, path.c_str(), rule, floats);
      if (Reading(file, path.c_str(), rule, floats) == want) continue;
      file.SetString(path.c_str(), value);
      // A damaged file may hold the path twice (a key and a tree of one
      // name): what was set must be what the loader reads, so the others go.
      for (int tries = 0; tries < 4 && Reading(file, path.c_str(), rule, floats) != want; tries++) {
        file.Delete(path.c_str());
        file.SetString(path.c_str(), value);
      }
    }
  }
}

}  // namespace

VTrack::VTrack() : rail(std::make_unique<DRail>()), director(std::make_unique<DDirector_Track>()) {
  director->AddRail(rail.get());
}

VTrack::~VTrack() = default;

const VTimeLine* VTrack::GetTimeLine(int index) const {
  if (index < 0 || index >= GetTimeLineCount()) {
    qwarn("VTrack:GetTimeLine(%d) out of bounds", index);
    return nullptr;
  }
  // With a road, the race's line 0 is the one made from its first
  // cross-section; timelines[0] keeps the user's line for saving.
  if (index == 0 && spline.GetLineCount() > 0) return &finishLine;
  return &timelines[size_t(index)];
}

int VTrack::GetFinishTimeLine() const {
  return (flags & POINT_TO_POINT) ? GetTimeLineCount() - 1 : 0;
}

const VTimeLine* VTrack::GetPitLine(int index) const {
  return (index >= 0 && index < 4) ? &pitLines[index] : nullptr;
}

int VTrack::CheckTriggerLines(const DVector3& previous, const DVector3& current) const {
  int crossed = 0;
  for (const VTriggerLine& l : triggerLines)
    if (l.Check(previous, current)) crossed++;
  return crossed;
}

bool VTrack::AddTrackCam(std::unique_ptr<VTrackCam> camera) {
  if (!camera) return false;
  if (GetTrackCamCount() >= MAX_TRACKCAM) {
    qwarn("VTrack:AddTrackCam(); max (%d) exceeded", MAX_TRACKCAM);
    return false;
  }
  camera->SetTrack(this);
  rail->AddCamera(camera->GetAdapter());
  trackCams.push_back(std::move(camera));
  return true;
}

const VSurfaceType* VTrack::GetSurfaceType(int index) const {
  return index >= 0 && index < GetSurfaceTypeCount() ? surfaces[size_t(index)].get() : nullptr;
}

const VSurfaceType* VTrack::GetMaterialSurface(const DMaterial* material) const {
  auto it = materialSurfaces.find(material);
  return it == materialSurfaces.end() ? nullptr : it->second;
}

bool VTrack::LoadSurfaceTypes() {
  surfaces.clear();
  materialSurfaces.clear();
  wetRebind = true;
  const bool useRoadNoise = !mainSettings || mainSettings->GetBool("physics.tracks.use_road_noise", true);
  std::vector<DMaterial*> materials;
  CollectMaterials(&materials);
  auto bind = [&](const VSurfaceType* type, const char* pattern) {
    int matched = 0;
    for (DMaterial* m : materials) {
      if (!QMatchWildcard(pattern, m->name.cstr() ? m->name.cstr() : "")) continue;
      materialSurfaces[m] = type;
      matched++;
    }
    if (matched == 0) qwarn("No surfaces found that match pattern '%s'\n", pattern);
  };

  bool ok = true;
  QInfoNode* block = special ? special->FindNode("surfaces") : nullptr;
  for (QInfoNode* c = block ? block->GetChild() : nullptr; c; c = c->GetNext()) {
    // Each block inside is one surface type; keys and comments are not.
    if (c->IsDeleted() || !c->IsTree()) continue;
    if (GetSurfaceTypeCount() >= MAX_SURFACE_TYPES) {
      qwarn("VTrack:LoadSurfaceTypes(); max (%d) reached", MAX_SURFACE_TYPES);
      break;
    }
    qstring path;
    c->GetPath(path);
    auto type = std::make_unique<VSurfaceType>();
    if (!type->Load(*special, path.cstr(), GetSurfaceTypeCount(), useRoadNoise)) ok = false;
    surfaces.push_back(std::move(type));
    qstring pattern;
    special->GetString((std::string(path.cstr()) + ".pattern").c_str(), pattern, "");
    bind(surfaces.back().get(), pattern.cstr() ? pattern.cstr() : "");
  }
  if (surfaces.empty()) {
    surfaces.push_back(std::make_unique<VSurfaceType>());
    bind(surfaces.back().get(), "*");
  }
  SurfaceTypesChanged();
  return ok;
}

void VTrack::GetSurfaceInfo(const DVector3& origin, const DVector3& /*direction*/, VSurfaceInfo* info) const {
  if (!info) return;
  info->x = origin.x;
  info->y = 0;
  info->z = origin.z;
}

bool VTrack::AddWayPoint(const VWayPoint& wayPoint) {
  if (int(wayPoints.size()) >= MAX_WAYPOINT) {
    qwarn("VTrack:AddWayPoint(); max (%d) exceeded", MAX_WAYPOINT);
    return false;
  }
  wayPoints.push_back(wayPoint);
  return true;
}

namespace {

// Where the installation keeps its tracks, one folder each.
constexpr const char* kTracksFolder = "data/tracks/";

}  // namespace

bool VTrack::IsValidName(const char* name) {
  return QIsPlainName(name);
}

bool VTrack::FindFile(const qstring& folder, const char* fileName, FileUse use, qstring* path) {
  if (folder.IsEmpty()) {
    *path = "";
    return false;
  }
  const char* name = fileName ? fileName : "";
  *path = *name ? folder + "/" + name : folder;
  const bool exists = QFileExists(path->cstr()) || QIsDirectory(path->cstr());
  if (exists || use == IN_FOLDER || !*name) return exists;
  // The installation's copy of the folder (VORTA); never a file of that name
  // in the working folder, which belongs to no track.
  const char* found = FindDataFile(name, folder.cstr());
  if (found && std::strcmp(found, name) != 0 && QFileExists(found)) {
    *path = found;
    return true;
  }
  return false;
}

bool VTrack::Exists(const char* name) {
  qstring path;
  return IsValidName(name) && FindFile(qstring(kTracksFolder) + name, "track.ini", FOUND, &path);
}

bool VTrack::SetName(const char* name) {
  shortName = name ? name : "";
  if (shortName.IsEmpty() || IsValidName(shortName.cstr())) {
    dir = kTracksFolder;
    dir += shortName;
    return true;
  }
  qwarn("VTrack:SetName(%s); not a track name. %s", shortName.cstr(), NameRule());
  dir = "";
  return false;
}

qstring VTrack::TrackFile(const char* fileName, FileUse use) const {
  qstring path;
  FindFile(dir, fileName, use, &path);
  return path;
}

bool VTrack::HasTrackFile(const char* fileName) const {
  qstring path;
  return FindFile(dir, fileName, FOUND, &path);
}

namespace {

// Track IDs: 1 to 32 characters of A-Z, a-z, 0-9 and '_' (the engine's
// rule when the track has an engine).
bool IsValidTrackID(const VTrackEngine* engine, const qstring& id) {
  if (engine) return engine->IsValidID(id.cstr());
  const char* s = id.cstr() ? id.cstr() : "";
  size_t n = std::strlen(s);
  if (n == 0 || n > 32) return false;
  for (size_t i = 0; i < n; i++) {
    char c = s[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  }
  return true;
}

}  // namespace

bool VTrack::ReadTrackIni() {
  qstring path = TrackFile("track.ini");
  QInfo info(path.cstr(), QInfo::QUIET);
  if (!info.FileExists()) {
    qwarn("Can't find track.ini for track %s", shortName.IsEmpty() ? dir.cstr() : shortName.cstr());
    return false;
  }
  info.GetString("track.type", type, "vrml");
  info.GetString("track.name", name, "");
  info.GetString("track.creator", creator, "");
  info.GetString("track.length", length, "");
  info.GetString("track.file", file, "");
  info.GetString("track.id", id, "unknown_track");
  preview = info.GetInt("track.preview", 0);
  skin = info.GetInt("track.skin", 0);
  info.GetString("track.version", version, "049f");
  if (!IsValidTrackID(engine, id)) {
    qwarn("VTrack: id '%s' is invalid", id.cstr());
    id = "unknown_track";
  }
  static const char kMinVersion[] = "049f";
  if (std::strcmp(version.cstr() ? version.cstr() : "", kMinVersion) < 0)
    qwarn("VTrack: version (%s) is too old; need at least %s", version.cstr(), kMinVersion);
  return true;
}

bool VTrack::Load() {
  qinfo("Loading track '%s'\n", shortName.IsEmpty() ? dir.cstr() : shortName.cstr());
  if (!mainSettings && engine) mainSettings = engine->GetMainSettings();
  loadCancelled = false;

  // Models are read through the archive when the folder has one.
  qstring arPath = TrackFile("track.ar");
  archive.reset();
  if (QFileExists(arPath.cstr())) {
    archive = std::make_unique<QArchive>(arPath.cstr());
    if (!archive->IsOpen()) archive.reset();
  }
  Step("track.ar", archive != nullptr);

  bool ok = ReadTrackIni();
  Step("track.ini", ok);
  if (!ok) return false;
  if (type != "vrml") {
    qwarn("VTrack:Load(); only VRML tracks are supported; forcing to VRML");
    type = "vrml";
  }

  // The lap records' tree stays open; the lap-record table that reads and
  // writes its "results" block comes with the race.
  // Written back where it is read: the folder's own copy.
  qstring lapsPath = TrackFile("bestlaps.ini", IN_FOLDER);
  bestLaps = std::make_unique<QInfo>(lapsPath.cstr(), QInfo::QUIET);
  Step("bestlaps.ini", true);
  Step("lap records", false);
  Step("best line", engine && engine->LoadBestLine(this));

  VTOD* tod = engine ? engine->GetTOD() : nullptr;
  if (tod) {
    qstring todDir = TrackFile("tod");
    tod->LoadBatch(todDir.cstr(), "data/renderer/tod");
  }
  Step("time of day", tod != nullptr);

  ok = LoadSpecial();
  Step("special settings", ok);
  return ok;
}

bool VTrack::LoadSpecial() {
  // The skid marks go into the engine's node, the folder's pace notes into
  // the engine's. The environment object that runs the weather comes with
  // the scene (the weather values stay in the track): its step is skipped
  // here, before the reading, so that the reading is timed as the special
  // settings' own step.
  Step("skid marks", engine && engine->LoadSkidMarks(dir.cstr()));
  Step("pace notes", engine && engine->LoadPacenotes(this));
  Step("environment", false);
  qstring path = TrackFile("special.ini");
  return LoadSpecial(std::make_unique<QInfo>(path.cstr()));
}

// The scene graph shows the track's atmosphere and fog; the renderer's auto
// exposure starts from the track's exposure.
void VTrack::ApplyAtmosphere() {
  WorldScene* graph = engine ? engine->GetSceneGraph() : nullptr;
  if (!graph) return;
  if (WorldShaderParams* p = graph->GetShaderParams()) {
    p->word[WorldShaderParams::RAYLEIGH] = rayleigh;
    p->word[WorldShaderParams::MIE] = mie;
    p->word[WorldShaderParams::SUN_INTENSITY] = sunIntensity;
    p->word[WorldShaderParams::EXPOSURE] = exposure;
    p->word[WorldShaderParams::EXPOSURE_FACTOR] = exposureFactor;
    p->word[WorldShaderParams::EXTINCTION] = extinctionFactor;
  }
  if (WorldRendererBase* r = graph->GetRenderer()) r->SetAutoExposure(exposure);
  WorldFog& fog = graph->GetFog();
  fog.mode = uint32_t(fogMode);
  std::memcpy(fog.color, fogColor, sizeof(fog.color));
  fog.density = fogDensity;
  fog.start = fogStart;
  fog.end = fogEnd;
}

bool VTrack::LoadSpecial(std::unique_ptr<QInfo> tree) {
  char key[192];
  special = std::move(tree);
  const QInfo& s = *special;

  qstring text;
  s.GetString("gfx.lights", text, "");
  {
    char buf[QINFO_MAX_TEXT + 1];
    std::snprintf(buf, sizeof(buf), "%s", text.cstr());
    int n = 0;
    for (char* w = std::strtok(buf, " \t"); w && n < 3; w = std::strtok(nullptr, " \t")) lights[n++] = w;
    for (; n < 3; n++) lights[n] = "";
  }
  if (s.GetBool("gfx.night", false)) flags |= NIGHT;

  grid.assign(ClampCount(s.GetInt("grid.count", 0), MAX_GRID), VTrackPos());
  for (size_t i = 0; i < grid.size(); i++) {
    std::snprintf(key, sizeof(key), "grid.pos%d", int(i));
    ReadPos(s, key, grid[i]);
  }
  pit.assign(ClampCount(s.GetInt("pit.count", 0), MAX_PIT), VTrackPos());
  for (size_t i = 0; i < pit.size(); i++) {
    std::snprintf(key, sizeof(key), "pit.pos%d", int(i));
    ReadPos(s, key, pit[i]);
  }
  pitSide = s.GetInt("pit.side", 1);

  timelines.assign(ClampCount(s.GetInt("timeline.count", 0), MAX_TIMELINE), VTimeLine());
  for (size_t i = 0; i < timelines.size(); i++) {
    VTrackPos p;
    std::snprintf(key, sizeof(key), "timeline.line%d", int(i));
    ReadPos(s, key, p);
    timelines[i].Set(p.from, p.to);
    std::snprintf(key, sizeof(key), "timeline.line%d.name", int(i));
    s.GetString(key, timelines[i].name, "");
  }
  triggerLines.assign(ClampCount(s.GetInt("triggerline.count", 0), MAX_TRIGGER), VTriggerLine());
  for (size_t i = 0; i < triggerLines.size(); i++) {
    VTrackPos p;
    std::snprintf(key, sizeof(key), "triggerline.line%d", int(i));
    ReadPos(s, key, p);
    triggerLines[i].Set(p.from, p.to);
    std::snprintf(key, sizeof(key), "triggerline.line%d.name", int(i));
    s.GetString(key, triggerLines[i].name, "");
    std::snprintf(key, sizeof(key), "triggerline.line%d.command", int(i));
    s.GetString(key, triggerLines[i].command, "");
  }
  if (s.GetInt("timeline.point_to_point", 0) != 0) flags |= POINT_TO_POINT;
  for (int i = 0; i < 4; i++) {
    float a[3], b[3];
    std::snprintf(key, sizeof(key), "pit.inout_line%d.from", i);
    Read3(s, key, a);
    std::snprintf(key, sizeof(key), "pit.inout_line%d.to", i);
    Read3(s, key, b);
    pitLines[i].Set(a, b);
  }
  if (s.GetInt("timeline.auto_return", 0) != 0) flags |= AUTO_RETURN;

  // The road spline.
  {
    qstring splinePath = TrackFile("spline.ini");
    QInfo sp(splinePath.cstr(), QInfo::QUIET);
    splineLoaded = false;
    if (!sp.FileExists()) {
      qwarn("No splines found for track '%s', has impact on AI/minimap etc.", name.cstr());
    } else if (!(mainSettings && mainSettings->GetBool("dbg_car.no_splines", false))) {
      spline.SetPointToPoint((flags & POINT_TO_POINT) != 0);
      spline.Load(sp);
      splineLoaded = true;
    }
    trackLength = spline.GetLength();
  }
  // The race's finish line: the road's first cross-section, lengthened by
  // twice its length at both ends. Timeline 0 itself stays as the file
  // gives it, so that saving writes back the user's line.
  if (!timelines.empty()) finishLine = timelines[0];
  if (spline.GetLineCount() > 0 && !timelines.empty()) {
    const VSplineLine& l = spline.GetLines()[0];
    float a[3], b[3];
    for (int c = 0; c < 3; c++) {
      float d = l.right[c] - l.left[c];
      a[c] = l.left[c] - 2 * d;
      b[c] = l.right[c] + 2 * d;
    }
    finishLine.Set(a, b);
  }

  int camCount = s.GetInt("tcam.count", 0);
  if (camCount > MAX_TRACKCAM) {
    qwarn("Track contains too many trackcams (max=%d, count=%d)", MAX_TRACKCAM, camCount);
    camCount = MAX_TRACKCAM;
  } else if (camCount <= 0) {
    qwarn("Track contains no trackcams!");
    camCount = 1;
  }
  // A second load replaces the cameras: their adapters leave with the old
  // rail, and the director (which a frame port may hold) moves to the new one.
  if (!trackCams.empty()) {
    trackCams.clear();
    rail = std::make_unique<DRail>();
    director->SetRail(rail.get());
  }
  for (int i = 0; i < camCount; i++) {
    char prefix[64];
    std::snprintf(prefix, sizeof(prefix), "tcam.cam%d", i);
    auto cam = std::make_unique<VTrackCam>(this);
    cam->Load(special.get(), prefix);
    AddTrackCam(std::move(cam));
  }
  director->SelectCamera(rail.get(), 0);

  int wpCount = s.GetInt("waypoint.count", 0);
  if (wpCount > MAX_WAYPOINT) {
    qwarn("Track contains too many waypoints (max=%d, count=%d)", MAX_WAYPOINT, wpCount);
    wpCount = MAX_WAYPOINT;
  }
  wayPoints.assign(ClampCount(wpCount, MAX_WAYPOINT), VWayPoint());
  for (size_t i = 0; i < wayPoints.size(); i++) {
    VWayPoint& w = wayPoints[i];
    std::snprintf(key, sizeof(key), "waypoint.wp%d.pos", int(i));
    Read3(s, key, w.pos);
    std::snprintf(key, sizeof(key), "waypoint.wp%d.posdir", int(i));
    Read3(s, key, w.posDir);
    std::snprintf(key, sizeof(key), "waypoint.wp%d.left", int(i));
    Read3(s, key, w.left);
    std::snprintf(key, sizeof(key), "waypoint.wp%d.right", int(i));
    Read3(s, key, w.right);
    std::snprintf(key, sizeof(key), "waypoint.wp%d.lon", int(i));
    w.lon = s.GetFloat(key, 0);
  }

  int audioCount = s.GetInt("audio.count", 0);
  if (audioCount > MAX_AUDIO) {
    qwarn("Track contains too many audio points (max=%d, count=%d)", MAX_AUDIO, audioCount);
    audioCount = MAX_AUDIO;
  }
  audioSources.clear();
  audioSources.resize(ClampCount(audioCount, MAX_AUDIO));
  for (size_t i = 0; i < audioSources.size(); i++) {
    VTrackAudio& a = audioSources[i];
    std::snprintf(key, sizeof(key), "audio.source%d.sample", int(i));
    s.GetString(key, a.sample, "");
    a.path = FindDataFile(a.sample.cstr(), dir.cstr(), "data/audio");
    std::snprintf(key, sizeof(key), "audio.source%d.pos", int(i));
    Read3(s, key, a.pos);
    std::snprintf(key, sizeof(key), "audio.source%d.radius", int(i));
    a.radius = s.GetFloat(key, 0);
  }

  static const float zero4[4] = {0, 0, 0, 0};
  s.GetFloats("gfx.sky", 4, skyFile, zero4);
  std::memcpy(sky, skyFile, sizeof(sky));

  rayleigh = s.GetFloat("gfx.fog.rayleigh", 0.0024f);
  mie = s.GetFloat("gfx.fog.mie", 0.00013f);
  sunIntensity = s.GetFloat("gfx.sun.intensity", 1);
  exposure = s.GetFloat("gfx.exposure", 1);
  exposureFactor = s.GetFloat("gfx.exposure_factor", 1);
  extinctionFactor = s.GetFloat("gfx.fog.extinction_factor", 1);

  rain = s.GetFloat("env.rain", 0);
  snow = s.GetFloat("env.snow", 0);
  if (rain > 0 && snow > 0) {
    qwarn(
        "Both env.rain and env.snow in the track's special.ini are non-zero - we can only do one at a time, "
        "ignoring rain");
    rain = 0;
  }
  s.GetString("env.rain_curve", rainCurve, "");
  if (!rainCurve.IsEmpty()) qdbg("Rain curve: %s/%s\n", dir.cstr(), rainCurve.cstr());
  thunder = s.GetFloat("env.thunder", 0);
  clouds = s.GetFloat("env.clouds", 1);
  cloudHeight = s.GetFloat("env.cloudheight", 20000);
  sunny = s.GetFloat("env.sunny", 1);
  if (Venv* env = engine ? engine->GetEnvironment() : nullptr) {
    env->LoadWind(s);
    env->SetRain(rain);
    if (rainCurve.IsEmpty()) {
      env->ClearRainCurve();
    } else {
      qstring curvePath = dir;
      curvePath += "/";
      curvePath += rainCurve;
      env->LoadRainCurve(curvePath.cstr());
    }
    env->SetThunder(thunder);
    if (snow > 0) env->SetSnow(snow);
    env->SetClouds(clouds);
    env->SetCloudHeight(cloudHeight);
    env->SetSunny(sunny);
    float speed[2];
    s.GetFloats("env.cloudspeed", 2, speed, env->GetCloudSpeed());
    env->SetCloudSpeed(speed[0], speed[1]);
  }

  fogDensity = s.GetFloat("gfx.fog.density", 0.001f);
  fogStart = s.GetFloat("gfx.fog.start", 10);
  fogEnd = s.GetFloat("gfx.fog.end", 100);
  static const float fogDef[4] = {0, 0, 0, 1};
  s.GetFloats("gfx.fog.color", 4, fogColor, fogDef);
  switch (s.GetInt("gfx.fog.mode", 0)) {
    case 0:
      fogMode = 0x0800;
      break;
    case 1:
      fogMode = 0x0801;
      break;
    case 2:
      fogMode = 0x2601;
      break;
    default:
      qwarn("Track special.ini: gfx.fog.mode out of range 0..2");
      fogMode = 0x0800;
      break;
  }
  ApplyAtmosphere();

  sun = std::make_unique<VSun>(engine);
  sun->SetSkyColour(sky);
  static const float kSunPlace[3] = {1000, 450, 400};
  std::memcpy(sun->position, kSunPlace, sizeof(kSunPlace));
  std::memcpy(sun->direction, kSunPlace, sizeof(kSunPlace));
  sun->SetEnabled(s.GetBool("gfx.sun.enable", true));
  const char* sunValue = s.GetStringDirect("gfx.sun", nullptr);
  if (s.PathExists("gfx.sun")) {
    // A block of sub-keys without a value of its own keeps the default
    // position rather than putting the sun at the origin.
    if (sunValue && *sunValue) {
      s.GetFloats("gfx.sun", 3, sun->position, nullptr);
      std::memcpy(sun->direction, sun->position, sizeof(sun->position));
    }
    sun->intensity = s.GetFloat("gfx.sun.intensity", 1);
    sun->LoadLocation(s, "gfx.sun");
    const char* tod = mainSettings ? mainSettings->GetStringDirect("fx.sun.time_of_day", "") : "";
    if (!tod || !*tod) {
      s.GetFloats("gfx.sun.ambient", 4, sun->ambient, sun->ambient);
      s.GetFloats("gfx.sun.diffuse", 4, sun->diffuse, sun->diffuse);
      s.GetFloats("gfx.sun.specular", 4, sun->specular, sun->specular);
    }
  }
  sun->whiteout = mainSettings ? mainSettings->GetFloat("fx.sun.whiteout", 0) : 0;
  qstring sunTime;
  if (!(sun->flags & VSun::CLOCK_TIME)) s.GetString("gfx.time", sunTime, "");
  if (!sunTime.IsEmpty()) {
    sun->SetTimeHHMM(sunTime.cstr());
  } else if (sun->HasTimeOfDay()) {
    // A start time of the main settings was set before the track's place
    // and date were known: the direction is taken again for them.
    sun->SetTimeOfDay(sun->GetTimeOfDay(), false);
  }

  shadowIntensity = s.GetFloat("gfx.shadows.intensity_projected", 0.3f);
  float laps = mainSettings ? static_cast<float>(mainSettings->GetInt("race.pace_car.laps", 1)) : 1.0f;
  paceCarStopDistance = laps * trackLength - s.GetFloat("pacecar.turn_off_distance", 200);
  // The physics materials anew: the engine's and this track's own.
  if (engine) engine->LoadPhysicsMaterials(dir.cstr());
  return true;
}

void VTrack::WriteSpecial(QInfo& file) const {
  char key[192];
  // Saved into a tree of its own first, then carried over into the file.
  QInfo s("", QInfo::QUIET);
  s.SetInt("grid.count", int(grid.size()));
  for (size_t i = 0; i < grid.size(); i++) {
    std::snprintf(key, sizeof(key), "grid.pos%d", int(i));
    WritePos(s, key, grid[i].from, grid[i].to);
  }
  s.SetInt("pit.count", int(pit.size()));
  for (size_t i = 0; i < pit.size(); i++) {
    std::snprintf(key, sizeof(key), "pit.pos%d", int(i));
    WritePos(s, key, pit[i].from, pit[i].to);
  }
  s.SetInt("pit.side", pitSide);

  // Names go with their lines, so that a deleted line takes its name along.
  s.SetInt("timeline.count", int(timelines.size()));
  for (size_t i = 0; i < timelines.size(); i++) {
    std::snprintf(key, sizeof(key), "timeline.line%d", int(i));
    WritePos(s, key, timelines[i].from, timelines[i].to);
    std::snprintf(key, sizeof(key), "timeline.line%d.name", int(i));
    s.SetString(key, timelines[i].name.cstr());
  }
  s.SetInt("timeline.point_to_point", (flags & POINT_TO_POINT) ? 1 : 0);
  s.SetInt("timeline.auto_return", (flags & AUTO_RETURN) ? 1 : 0);
  s.SetInt("triggerline.count", int(triggerLines.size()));
  for (size_t i = 0; i < triggerLines.size(); i++) {
    std::snprintf(key, sizeof(key), "triggerline.line%d", int(i));
    WritePos(s, key, triggerLines[i].from, triggerLines[i].to);
    std::snprintf(key, sizeof(key), "triggerline.line%d.name", int(i));
    s.SetString(key, triggerLines[i].name.cstr());
    std::snprintf(key, sizeof(key), "triggerline.line%d.command", int(i));
    s.SetString(key, triggerLines[i].command.cstr());
  }
  for (int i = 0; i < 4; i++) {
    std::snprintf(key, sizeof(key), "pit.inout_line%d.from", i);
    Write3(s, key, pitLines[i].from);
    std::snprintf(key, sizeof(key), "pit.inout_line%d.to", i);
    Write3(s, key, pitLines[i].to);
  }

  s.SetInt("tcam.count", int(trackCams.size()));
  for (size_t i = 0; i < trackCams.size(); i++) {
    char prefix[64];
    std::snprintf(prefix, sizeof(prefix), "tcam.cam%d", int(i));
    trackCams[i]->Save(&s, prefix);
  }

  s.SetInt("waypoint.count", int(wayPoints.size()));
  for (size_t i = 0; i < wayPoints.size(); i++) {
    const VWayPoint& w = wayPoints[i];
    std::snprintf(key, sizeof(key), "waypoint.wp%d.pos", int(i));
    Write3(s, key, w.pos);
    std::snprintf(key, sizeof(key), "waypoint.wp%d.posdir", int(i));
    Write3(s, key, w.posDir);
    std::snprintf(key, sizeof(key), "waypoint.wp%d.left", int(i));
    Write3(s, key, w.left);
    std::snprintf(key, sizeof(key), "waypoint.wp%d.right", int(i));
    Write3(s, key, w.right);
    std::snprintf(key, sizeof(key), "waypoint.wp%d.lon", int(i));
    s.SetFloat(key, w.lon);
  }

  // The sample is written as it was read (folders kept), so the next load
  // looks in the same place.
  s.SetInt("audio.count", int(audioSources.size()));
  for (size_t i = 0; i < audioSources.size(); i++) {
    const VTrackAudio& a = audioSources[i];
    std::snprintf(key, sizeof(key), "audio.source%d.pos", int(i));
    Write3(s, key, a.pos);
    std::snprintf(key, sizeof(key), "audio.source%d.sample", int(i));
    s.SetString(key, a.sample.cstr());
    std::snprintf(key, sizeof(key), "audio.source%d.radius", int(i));
    s.SetFloat(key, a.radius);
  }
  char value[160];
  std::snprintf(value, sizeof(value), "%f %f %f %f", skyFile[0], skyFile[1], skyFile[2], skyFile[3]);
  s.SetString("gfx.sky", value);
  s.SetInt("gfx.night", (flags & NIGHT) ? 1 : 0);
  CarryOver(file, s, s.GetRoot()->GetChild(), "");
}

bool VTrack::SaveSpecial() {
  if (dir.IsEmpty()) {
    qwarn("VTrack:SaveSpecial(); the track has no folder ('%s' is not a track name); nothing written",
          shortName.cstr());
    return false;
  }
  // The tree read (which keeps the keys the track does not write) is
  // written into the folder, also when it came from the installation.
  qstring path = TrackFile("special.ini", IN_FOLDER);
  bool ok = true;
  {
    QInfo file(TrackFile("special.ini").cstr(), QInfo::QUIET);
    WriteSpecial(file);
    if (!file.Write(path.cstr())) {
      qwarn("VTrack:SaveSpecial(); can't write '%s'", path.cstr());
      ok = false;
    }
  }
  if (splineLoaded) {
    qstring splinePath = TrackFile("spline.ini", IN_FOLDER);
    QInfo sp(TrackFile("spline.ini").cstr(), QInfo::QUIET);
    spline.Save(sp);
    if (!sp.Write(splinePath.cstr())) {
      qwarn("VTrack:SaveSpecial(); can't write '%s'", splinePath.cstr());
      ok = false;
    }
  }
  return ok;
}
