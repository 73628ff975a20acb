// The loaded track: what a track folder under data/tracks defines. This
// holds the special settings (special.ini: positions, lines, cameras,
// waypoints, sound sources, sky, fog, sun) and the road spline (spline.ini),
// read and written back so that keys it does not write keep their values.
//
// Main thread; no shared state.
#pragma once

#include <engine/track/ddirector_track.h>
#include <engine/track/vsplinerep.h>
#include <engine/track/vsun.h>
#include <engine/track/vtimeline.h>
#include <engine/track/vtrackcam.h>
#include <engine/track/vtriggerline.h>
#include <engine/track/vwaypoint.h>

#include <marl/drail.h>

#include <tessel/qstring.h>

#include <memory>
#include <vector>

class QInfo;

// An ambient sound source: the sample name as the file gives it, the file
// found for it, and where it is heard.
struct VTrackAudio {
  qstring sample;
  qstring path;
  float pos[3] = {0, 0, 0};
  float radius = 1;
  int flags = 0;
};

struct VTrackPos {
  float from[3] = {0, 0, 0};
  float to[3] = {0, 0, 0};
};

class VTrack {
 public:
  enum Flags { POINT_TO_POINT = 2, AUTO_RETURN = 8, NIGHT = 16 };
  static constexpr int MAX_GRID = 50, MAX_PIT = 50, MAX_TIMELINE = 50, MAX_TRIGGER = 50;
  static constexpr int MAX_TRACKCAM = 200, MAX_WAYPOINT = 400, MAX_AUDIO = 100;

  VTrack();
  virtual ~VTrack();
  VTrack(const VTrack&) = delete;
  VTrack& operator=(const VTrack&) = delete;

  // Folder name under data/tracks; dir becomes "data/tracks/<name>".
  void SetName(const char* folder);
  // The track folder itself (tests and tools load from anywhere).
  void SetDir(const char* folder) { dir = folder; }
  const qstring& GetDir() const { return dir; }
  // The program's main settings (fx.sun.*, race.pace_car.laps,
  // dbg_car.no_splines); may stay null, which reads the defaults.
  void SetMainSettings(const QInfo* info) { mainSettings = info; }

  bool LoadSpecial();
  // The same from a tree already read (kept as the special settings).
  bool LoadSpecial(std::unique_ptr<QInfo> tree);
  bool SaveSpecial();
  virtual bool Save() { return SaveSpecial(); }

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

  // The road point at a distance and lateral fraction (see VSplineRep).
  bool GetSplinePos(float d, float lateral, float* pos, float* back) const {
    return spline.GetPosAtDistance(d, lateral, pos, back);
  }

  qstring name, shortName, dir;
  int flags = 0;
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
  float trackLength = 0;
  float sky[4] = {0, 0, 0, 0};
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

 private:
  const QInfo* mainSettings = nullptr;
};
