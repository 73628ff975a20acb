// How the editing modes reach the track's cameras and trigger lines: the
// track holds its cameras either as records or as owned objects, and a
// trigger line's command either as a field or behind accessors. These
// helpers give the modes (and their tests) one way for both.
//
// Main thread only.
#pragma once

#include <engine/track/vtrack.h>
#include <tessel/qdebug.h>

#include <memory>
#include <vector>

class DAnimatedCamera;

class TrackAccess {
  template <class T>
  struct Pointee {
    using type = T;
    static constexpr bool owning = false;
  };
  template <class T>
  struct Pointee<std::unique_ptr<T>> {
    using type = T;
    static constexpr bool owning = true;
  };
  using CamEntry = decltype(VTrack::trackCams)::value_type;

 public:
  // A track camera and a trigger line as the track holds them.
  using Cam = Pointee<CamEntry>::type;
  using Trigger = decltype(VTrack::triggerLines)::value_type;

  static int CamCount(const VTrack& track) { return int(track.trackCams.size()); }
  // Null outside 0..count-1.
  template <class Track = VTrack>
  static Cam* GetCam(Track& track, int i) {
    if (i < 0 || i >= CamCount(track)) return nullptr;
    if constexpr (Pointee<CamEntry>::owning)
      return track.trackCams[size_t(i)].get();
    else
      return &track.trackCams[size_t(i)];
  }
  // Appends a new camera; false (with the track's warning) when the track
  // holds all it may.
  template <class Track = VTrack>
  static bool AddCam(Track& track) {
    if constexpr (Pointee<CamEntry>::owning) {
      return track.AddTrackCam(std::make_unique<Cam>(&track));
    } else {
      if (CamCount(track) >= VTrack::MAX_TRACKCAM) {
        qwarn("VTrack:AddTrackCam(); max (%d) exceeded", VTrack::MAX_TRACKCAM);
        return false;
      }
      track.trackCams.emplace_back();
      return true;
    }
  }
  // Cameras appended or dropped at the end until there are n (tests).
  static void SetCamCount(VTrack& track, int n) {
    while (CamCount(track) > n) track.trackCams.pop_back();
    while (CamCount(track) < n && AddCam(track)) {
    }
  }
  // The camera's own key-frame path; null when the track's cameras carry
  // none (the editor context then keeps one).
  template <class C = Cam>
  static DAnimatedCamera* GetPath(C& cam) {
    if constexpr (requires { cam.GetPath(); })
      return cam.GetPath();
    else
      return nullptr;
  }

  template <class L = Trigger>
  static void SetCommand(L& line, const char* text) {
    if constexpr (requires { line.SetCommand(text); })
      line.SetCommand(text);
    else
      line.command = text;
  }
  template <class L = Trigger>
  static const char* GetCommand(const L& line) {
    if constexpr (requires { line.GetCommand(); })
      return line.GetCommand().cstr();
    else
      return line.command.cstr();
  }
};
