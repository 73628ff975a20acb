// VLiveEnvmap: the live environment map of the local car's surroundings for
// the renderer's reflections (envmap.live_track). Once per painted frame
// Render draws some faces of a cube from the car's position, spread over
// frames:
//
//   frames  every envmap.live_track.frames_per_update-th frame renders
//   faces   envmap.live_track.sides_per_frame faces from the current one on
//           (face 0 +X, 1 -X, 2 +Y, 3 -Y, 4 +Z, 5 -Z, the OpenGL cube-map
//           order), the current face moving on with each
//   once    with envmap.live_track.render_once: all six faces once, marked
//           done only after they were drawn (with a car); Invalidate asks
//           for another
//   save    "trackmap save" asks the next render for all six faces and
//           writes each as data/dump/track_<postfix>.tga (postfixes "lt",
//           "rt", "up", "dn", "fw", "bw"); the console then says
//           "Trackmap saved." or why not
//
// Where the faces go (a frame-buffer cube or the back buffer copied into
// the renderer's environment cube) is the Target's business; the scene's
// target is SceneTarget. Main thread with the GL context current.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class VLiveEnvmap {
 public:
  static constexpr int FACES = 6;

  // What drawing one face needs.
  class Target {
   public:
    virtual ~Target() = default;
    // A local car to render around.
    virtual bool HasCar() const = 0;
    // The face size in pixels; 0: nothing to draw into.
    virtual int GetFaceSize() const = 0;
    // Cube camera set up, the cars' bodies and the overlays switched off.
    virtual void Begin() = 0;
    // Draws face 0..5 into its place.
    virtual void RenderFace(int face) = 0;
    // The c x c pixels of the face just drawn (RGBA, rows bottom first);
    // false when they cannot be read.
    virtual bool ReadFace(int face, int c, std::vector<uint8_t>* rgba) = 0;
    // Everything Begin changed back.
    virtual void End() = 0;
  };
  // The scene's target: the manager's scene graph from the local car, into
  // the live cube (VManager slot) or the environment cube texture.
  static Target* GetSceneTarget();

  struct Settings {
    int sidesPerFrame = 3;
    int framesPerUpdate = 1;
    bool renderOnce = false;
    int showFace = -1;  // gfx.show_live_envmap
  };

  VLiveEnvmap() = default;
  void SetSettings(const Settings& s) { settings = s; }
  const Settings& GetSettings() const { return settings; }

  // One frame's work; the number of faces drawn.
  int Render(Target& target);

  // "trackmap save": the next render writes all six faces.
  void RequestSave();
  bool IsSaveRequested() const { return saveRequested; }
  // Render-once maps render again.
  void Invalidate() { onceDone = false; }
  bool IsOnceDone() const { return onceDone; }
  int GetCurrentFace() const { return face; }
  int GetFrameCounter() const { return frameCounter; }
  // Where saved faces go (default "data/dump").
  void SetDumpFolder(const char* folder) { dumpFolder = folder; }
  std::string GetFacePath(int face) const;

  // Face postfixes of the saved files.
  static const char* GetPostFix(int face);
  // The view matrix (column-major) of a face from a centre: rows are the
  // face's right, up and backward axes.
  static void FaceViewMatrix(int face, const float centre[3], float m[16]);
  // A 32-bit TGA of c x c RGBA pixels (rows bottom first).
  static bool WriteFace(const char* path, int c, const std::vector<uint8_t>& rgba);

 private:
  Settings settings;
  int frameCounter = 0;
  int face = 0;
  bool onceDone = false;
  bool saveRequested = false;
  std::string dumpFolder = "data/dump";
};

// The console words "envmap render" (render-once maps render again) and
// "trackmap save", for the words' table.
struct VCommandCall;
void CommandEnvmapRender(const VCommandCall& call);
void CommandTrackmapSave(const VCommandCall& call);
