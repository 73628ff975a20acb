// The loaded track: what a track folder under data/tracks defines. This
// holds the track record (track.ini), the special settings (special.ini:
// positions, lines, cameras, waypoints, sound sources, sky, fog, sun) and the
// road spline (spline.ini), read and written back so that keys it does not
// write keep their values. The models of the folder come with the
// model-built kind, VTrackVRML, the kind every host loads.
//
// Opening a track folder (a host such as the track editor):
//   VTrackVRML t;                 // or VTrack for the record alone
//   t.SetName("ringwood");        // data/tracks/ringwood; or SetDir(path)
//   t.SetEngine(manager);         // what the track asks of the engine
//   t.SetProgress(proc);          // optional: (current, total, text) -> bool,
//                                 //   false cancels the adding of models
//   t.SetStepHook(hook);          // optional: each load step as it ends
//   if (!t.Load()) ...            // false: not usable; delete the track
//   ... t.Save() ...              // false when a file could not be written
//
// Main thread; no shared state.
#pragma once

#include <engine/track/ddirector_track.h>
#include <engine/track/vsplinerep.h>
#include <engine/track/vsun.h>
#include <engine/track/vsurfacetype.h>
#include <engine/track/vtimeline.h>
#include <engine/track/vtrackaudio.h>
#include <engine/track/vtrackcam.h>
#include <engine/track/vtriggerline.h>
#include <engine/track/vwaypoint.h>

#include <marl/drail.h>

#include <tessel/qstring.h>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class DMaterial;
class DShader;
class QArchive;
class QInfo;
class VMovableList;
class VTrackEngine;
struct VSurfaceInfo;

struct VTrackPos {
  float from[3] = {0, 0, 0};
  float to[3] = {0, 0, 0};
};

class VTrack {
 public:
  enum Flags { POINT_TO_POINT = 2, AUTO_RETURN = 8, NIGHT = 16 };
  static constexpr int MAX_GRID = 50, MAX_PIT = 50, MAX_TIMELINE = 50, MAX_TRIGGER = 50;
  static constexpr int MAX_TRACKCAM = 200, MAX_WAYPOINT = 400, MAX_AUDIO = 100;
  static constexpr int MAX_SURFACE_TYPES = 50;

  // Load progress: (current, total, text); false asks the loader to stop
  // adding models (the rest of the load road still runs).
  using ProgressProc = std::function<bool(int current, int total, const char* text)>;
  // Called as each step of the load road ends: its name and whether it ran
  // (false: the step's object is not part of this build, or the main
  // settings turned it off, and it was skipped).
  using StepHook = std::function<void(const char* step, bool ran)>;

  VTrack();
  virtual ~VTrack();
  VTrack(const VTrack&) = delete;
  VTrack& operator=(const VTrack&) = delete;

  // Where a file of the track folder is, as FindFile answers it.
  enum FileUse {
    FOUND,      // the folder's copy, else the installation's; else the folder's path
    IN_FOLDER,  // the folder's own path: what a save writes, a member of track.ar
  };

  // Track names are plain folder names under data/tracks: letters, digits,
  // '_', '-' and '.', never ".." and never a path separator, so that no name
  // leads outside data/tracks. False for the empty name.
  static bool IsValidName(const char* name);
  // Why IsValidName refuses a name, as the programs show it.
  static const char* NameRule() {
    return "A track name is the name of its folder under data/tracks: letters, digits, '_', '-' and '.' "
           "only (no '..').";
  }
  // Every path of a track folder is answered here. The file (or folder)
  // fileName inside the track folder `folder` (empty: the folder itself):
  // with FOUND, the folder's copy when it exists, else the installation's
  // copy ($VORTA/<folder>/<fileName>) when only that exists, else the
  // folder's path; with IN_FOLDER always the folder's path, so that a save
  // never writes into the installation. True when the answer exists. An
  // empty folder (no track named) has no paths: false and an empty path.
  static bool FindFile(const qstring& folder, const char* fileName, FileUse use, qstring* path);
  // Whether a track of that name exists: a plain name whose folder holds a
  // track.ini, in the working folder or the installation.
  static bool Exists(const char* name);

  // Folder name under data/tracks; dir becomes "data/tracks/<name>". A name
  // that is not a plain track name is refused (warning, false): the track
  // then has no folder, and loading and saving it fail. An empty name leaves
  // the track unnamed ("data/tracks/").
  bool SetName(const char* name);
  // The track folder itself (tests and tools load from anywhere).
  void SetDir(const char* folder) { dir = folder; }
  const qstring& GetDir() const { return dir; }
  // FindFile in this track's folder.
  qstring TrackFile(const char* fileName, FileUse use = FOUND) const;
  bool HasTrackFile(const char* fileName) const;
  // The program's main settings (fx.sun.*, race.pace_car.laps,
  // dbg_car.no_splines); may stay null, which reads the defaults (or the
  // engine's main settings when the track has an engine).
  void SetMainSettings(const QInfo* info) { mainSettings = info; }
  // What the track asks of the engine that hosts it (settings, time of
  // day, the ID rule, shader folder, scene graph); null (the default) for a
  // track on its own. Not owned; it outlives the track.
  void SetEngine(VTrackEngine* engine_) { engine = engine_; }
  VTrackEngine* GetEngine() const { return engine; }

  void SetProgress(ProgressProc p) { progress = std::move(p); }
  const ProgressProc& GetProgress() const { return progress; }
  void SetStepHook(StepHook h) { stepHook = std::move(h); }

  // The whole load road of this kind; true when the track is usable. The
  // base reads track.ar, track.ini, bestlaps.ini, the time-of-day curves and
  // the special settings.
  virtual bool Load();
  // Writes special.ini and spline.ini (and, for a model-built track,
  // geometry.ini); false when a file could not be written.
  virtual bool Save() { return SaveSpecial(); }

  QArchive* GetArchive() const { return archive.get(); }
  const qstring& GetID() const { return id; }
  // Whether the last load stopped adding models because progress said so.
  bool WasLoadCancelled() const { return loadCancelled; }

  bool LoadSpecial();
  // The same from a tree already read (kept as the special settings).
  bool LoadSpecial(std::unique_ptr<QInfo> tree);
  bool SaveSpecial();
  // Sets the saved keys in a special.ini tree, each only where the tree
  // would read as something else (SaveSpecial does this on the file's tree).
  void WriteSpecial(QInfo& file) const;

  // Timeline by index; null (with a warning) outside 0..count-1. On a
  // track with a road, index 0 is finishLine, made from the road.
  const VTimeLine* GetTimeLine(int index) const;
  int GetTimeLineCount() const { return int(timelines.size()); }
  // Index of the finish line: the last timeline on a point-to-point track,
  // else 0.
  int GetFinishTimeLine() const;
  // Pit in/out line 0..3; null for another index.
  const VTimeLine* GetPitLine(int index) const;
  // Checks every trigger line, in order, with a car's move of one step.
  // Answers how many were crossed.
  int CheckTriggerLines(const DVector3& previous, const DVector3& current) const;

  // Takes the camera (its track becomes this one) and puts its adapter on
  // the rail, so that camera index and rail index stay the same. Refused
  // (warning, false, the camera deleted) at MAX_TRACKCAM.
  bool AddTrackCam(std::unique_ptr<VTrackCam> camera);
  // No range check: callers stay below the count.
  VTrackCam* GetTrackCam(int index) const { return trackCams[size_t(index)].get(); }
  int GetTrackCamCount() const { return int(trackCams.size()); }
  DRail* GetRail() const { return rail.get(); }
  DDirector_Track* GetDirector() const { return director.get(); }
  // Appends; refused (warning, false) at MAX_WAYPOINT.
  bool AddWayPoint(const VWayPoint& wayPoint);

  // Surface types from the surfaces block of the special settings (read by
  // LoadSpecial; none read: the defaults), at most 50 in file order, each
  // bound to the materials whose names match its pattern (a later type
  // overrides an earlier one); without any definition one road surface
  // with grip 1 on every material. False when a type name was not
  // recognised (the surface is kept, as a road). Replaces the surface
  // types loaded before.
  bool LoadSurfaceTypes();
  int GetSurfaceTypeCount() const { return int(surfaces.size()); }
  // Null outside 0..count-1.
  const VSurfaceType* GetSurfaceType(int index) const;
  // The type bound to a material; null when none is.
  const VSurfaceType* GetMaterialSurface(const DMaterial* material) const;
  // The ground under a wheel: the segment from origin to origin +
  // direction (world coordinates, metres) tested against the track, the
  // result in info. The plain track is flat ground at height 0: the point
  // becomes (origin x, 0, origin z). Thread: the simulation thread may ask
  // while the main thread asks too; loading and editing the track must not
  // run meanwhile.
  virtual void GetSurfaceInfo(const DVector3& origin, const DVector3& direction, VSurfaceInfo* info) const;
  // Runs the track objects' motion plug-ins once per 1 ms step (simulated
  // time in ms); a track without any has nothing to do.
  virtual void UpdateMotionPlugins(int /*simTime*/) {}
  // The track's movable objects; null for a kind without them.
  virtual VMovableList* GetMovables() const { return nullptr; }

  // The weather on the road: the shaders of the materials bound to road
  // surfaces show them wet by amount (0 dry .. 1 full rain): darker
  // (ambient and diffuse colour down to kWetDarkness of dry) and glossier
  // (specular and shininess up towards a wet road's); kerbs get half of
  // that, every other surface stays as it is. The dry colours are kept and
  // every wet look is made from them, so 0 gives back the dry colours
  // exactly. The amount is taken in steps of 1/kWetSteps and the shaders
  // are only written when the step changes (or the surfaces were bound
  // anew); with no rain ever shown nothing is touched. A shader that also
  // draws a surface that stays dry stays dry; one reloaded (its colours not
  // the ones shown last) takes its new colours as its dry ones.
  void ShowWetness(float amount);
  float GetWetnessShown() const { return wetShown; }
  static constexpr float kWetDarkness = 0.55f;
  static constexpr float kWetSpecular = 0.35f;
  static constexpr int kWetShininess = 60;
  static constexpr int kWetSteps = 100;

  // The road's triangles as a line overlay (VTrackOverlay::PaintSplines):
  // selectedLines (count of them, may be null) marked, corners coloured by
  // grip on request.
  void PaintSplines(const int* selectedLines = nullptr, int selectedCount = 0,
                    bool colourByGrip = false) const;
  // Appends an ambient sound source; refused (warning, false) at MAX_AUDIO.
  bool AddTrackAudio(VTrackAudio&& source);
  // Once per painted frame: every ambient source follows the camera (the
  // engine's camera origin; no engine or camera: nothing). Sources start
  // when the camera first comes within their radius and are only silenced
  // outside it; the volume is 1 - d^2 / r^2, and a radius of 0 is silent.
  void UpdateAudio();
  void UpdateAudio(const float cameraOrigin[3]);
  // Lets every source's voice go (the engine's audio is about to end); a
  // later UpdateAudio asks for new ones.
  void ReleaseAudio();

  // The road point at a distance and lateral fraction (see VSplineRep).
  bool GetSplinePos(float d, float lateral, float* pos, float* back) const {
    return spline.GetPosAtDistance(d, lateral, pos, back);
  }

  // From track.ini.
  qstring name, creator, length, type = "flat", file, version, id = "unknown_track";
  int preview = 0;
  int skin = 0;  // skin folder number, 0: none
  qstring shortName, dir;
  int flags = 0;
  std::unique_ptr<QArchive> archive;  // track.ar when the folder has one
  std::unique_ptr<QInfo> bestLaps;    // the open bestlaps.ini, written back when changed
  std::unique_ptr<QInfo> special;
  qstring lights[3];
  std::vector<VTrackPos> grid, pit;
  int pitSide = 1;
  std::vector<VTimeLine> timelines;
  std::vector<VTriggerLine> triggerLines;
  VTimeLine pitLines[4];
  // The finish line the race uses: the road's first cross-section,
  // lengthened; timeline 0 as given in the file when there is no road.
  VTimeLine finishLine;
  std::vector<std::unique_ptr<VTrackCam>> trackCams;
  // The track cameras' adapters, in camera order, and the director that
  // chooses among them.
  std::unique_ptr<DRail> rail;
  std::unique_ptr<DDirector_Track> director;
  std::vector<VWayPoint> wayPoints;
  std::vector<VTrackAudio> audioSources;
  VSplineRep spline;
  // spline.ini was read into the spline: only then does a save write it
  // back (with dbg_car.no_splines the road stays in its file).
  bool splineLoaded = false;
  float trackLength = 0;
  // The clear colour drawn now: gfx.sky as loaded, then the sun's ambient
  // colour, which the sun writes here on every update.
  float sky[4] = {0, 0, 0, 0};
  // gfx.sky as the file gives it (or as edited): what a save writes.
  float skyFile[4] = {0, 0, 0, 0};
  // Scene atmosphere and fog as the track sets them.
  float rayleigh = 0.0024f, mie = 0.00013f, sunIntensity = 1, exposure = 1, exposureFactor = 1,
        extinctionFactor = 1;
  float fogDensity = 0.001f, fogStart = 10, fogEnd = 100, fogColor[4] = {0, 0, 0, 1};
  int fogMode = 0x0800;
  // Weather as the track sets it.
  float rain = 0, snow = 0, thunder = 0, clouds = 1, cloudHeight = 20000, sunny = 1;
  qstring rainCurve;
  std::unique_ptr<VSun> sun;
  float shadowIntensity = 0.3f;
  float paceCarStopDistance = 0;

 protected:
  // Reports the end of a load step to the step hook.
  void Step(const char* stepName, bool ran) const {
    if (stepHook) stepHook(stepName, ran);
  }
  const QInfo* GetMainSettings() const { return mainSettings; }
  // Every material of the track's models (sub-materials included), in node
  // order; surface types are bound to these. The plain track has none.
  virtual void CollectMaterials(std::vector<DMaterial*>* /*out*/) const {}
  // Called when LoadSurfaceTypes has replaced the surface types.
  virtual void SurfaceTypesChanged() {}

  ProgressProc progress;
  bool loadCancelled = false;

 private:
  bool ReadTrackIni();
  // Hands the atmosphere, exposure and fog just read to the engine's scene
  // graph.
  void ApplyAtmosphere();

  const QInfo* mainSettings = nullptr;
  VTrackEngine* engine = nullptr;
  StepHook stepHook;
  std::vector<std::unique_ptr<VSurfaceType>> surfaces;
  std::unordered_map<const DMaterial*, const VSurfaceType*> materialSurfaces;
  // A road shader's first layer as it was dry and as shown last.
  struct LayerLook {
    float ambient[4], diffuse[4], specular[4];
    int32_t shininess;
  };
  struct WetShader {
    LayerLook dry, shown;
  };
  // Only the shaders shown wet now; the keys are not dereferenced (a shader
  // may go with its model), only the materials' own shader pointers are.
  std::unordered_map<const DShader*, WetShader> wetShaders;
  float wetShown = 0;
  bool wetRebind = false;
};
