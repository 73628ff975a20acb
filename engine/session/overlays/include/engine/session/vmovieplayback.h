// VMoviePlayback: a modal full-window movie screen for installations. A
// movie from data/movies/ plays with its sound track, scaled to the window,
// optionally under a framing image from data/images/ drawn over it with
// alpha blending. Play runs its own loop on the main thread until the
// movie's last frame has been shown, or until Escape; the engine's frame
// does not run meanwhile.
//
// The frame shown is chosen by the time since Open (the toolkit's clock)
// and the movie's own frame rate (25 frames per second for a movie that
// names none).
//
// Main thread with the application's GL context.
#pragma once

#include <string>

class DBitMapTexture;
class DMesh;
class QBitMap;
class QImage;
class QMovie;
class QSample;
class QTimer;
struct VCommandCall;

class VMoviePlayback {
 public:
  static constexpr float DEFAULT_FPS = 25.0f;
  // Largest picture played (pixels): the frame bitmap and its texture are
  // the movie's size.
  static constexpr int MAX_PIXELS = 4096 * 4096;

  VMoviePlayback();
  ~VMoviePlayback();
  VMoviePlayback(const VMoviePlayback&) = delete;
  VMoviePlayback& operator=(const VMoviePlayback&) = delete;

  void SetScale(float x, float y);
  // The movie "data/movies/<movie>", its sound "data/movies/<sound>" (none
  // for null or ""), the framing image "data/images/<background>" (none
  // for null or ""). False (and everything closed) when the movie cannot
  // be opened, has no picture or one above MAX_PIXELS, or the image cannot
  // be read.
  bool Open(const char* movie, const char* sound, const char* background);
  // Plays to the last frame (or Escape, or the window closing). Nothing
  // without a movie or for a movie without frames.
  void Play();
  void Close();

  // One step of Play, for callers with their own loop: the frame for the
  // time since Open becomes current and is uploaded. False once the last
  // frame is current.
  bool Advance();
  // Paints the current frame (and the framing image) on the application's
  // canvas, without swapping.
  void Paint();

  void SetFramesPerSecond(float fps) { fps_ = fps > 0 ? fps : DEFAULT_FPS; }
  float GetFramesPerSecond() const { return fps_; }
  float GetScaleX() const { return scaleX; }
  float GetScaleY() const { return scaleY; }
  QMovie* GetMovie() const { return movie; }
  QSample* GetSound() const { return sound; }
  DMesh* GetMovieMesh() const { return movieMesh; }
  DMesh* GetBackgroundMesh() const { return backgroundMesh; }
  // The current frame's pixels (the movie's size, rows bottom-up).
  QBitMap* GetFrameBitMap() const { return frame; }
  int GetFrameCount() const;
  int GetCurrentFrame() const;
  // Frames painted by Play so far.
  int GetFramesShown() const { return shown; }

  // The frame for a time since the start (ms) at fps frames per second,
  // within 0 .. frames - 1 (0 without frames).
  static int FrameAt(int ms, float fps, int frames);
  // The sound track's name for a movie name: everything from the last "."
  // becomes ".wav"; a name without a dot stays as it is.
  static std::string SoundNameFor(const char* movie);

 private:
  QMovie* movie = nullptr;
  QSample* sound = nullptr;
  DMesh* movieMesh = nullptr;
  QBitMap* frame = nullptr;
  DBitMapTexture* frameTexture = nullptr;
  float scaleX = 1.0f, scaleY = 1.0f;
  QImage* background = nullptr;
  DBitMapTexture* backgroundTexture = nullptr;
  DMesh* backgroundMesh = nullptr;
  QTimer* timer = nullptr;
  float fps_ = DEFAULT_FPS;
  int shown = 0;
};

// The console word "movieplay <movie> <background> <x scale> <y scale>".
void CommandMoviePlay(const VCommandCall& call);
