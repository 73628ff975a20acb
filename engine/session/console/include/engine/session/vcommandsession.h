// VCommandSession: what the session words of the console share with their
// tests: replacing the current track, the spline triangle under a car and
// the samples the sound words play.
//
// Main thread only.
#pragma once

class VSceneCar;

class VCommandSession {
 public:
  // Loads the installed track of that name and, only when it loaded, makes
  // it the current one (the scene's too) and deletes the old one; the cars
  // are then bound to it. A failed load reports "'<word>' failed for track
  // '<name>'" (console and error log) and keeps the current track.
  static bool ReplaceTrack(const char* name, const char* word);
  // The index of the road-spline triangle under the car; -1 off the road.
  static int CarSplineTriangle(const VSceneCar* car);
  // Starts a sample at full volume ("playwav", "sampleplay"); with
  // onlyWhenLoaded a file that does not load is not kept. The newest 16
  // started samples are kept; an older one stops and is released.
  static bool PlaySample(const char* file, bool onlyWhenLoaded);
  static int GetSampleCount();
  static void ReleaseSamples();
};
