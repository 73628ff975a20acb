// QMovie: the video of an AVI or WMV file, one frame at a time. The owner
// chooses the frame (by playback stepping or from elapsed time and the
// frame rate) and has it copied into a QBitMap, a caller's RGBA buffer, an
// OpenGL texture, or drawn to the current window's canvas.
//
// Only names containing ".avi" or ".wmv" (either case) are opened; any
// other name gives a movie that opens "successfully" and whose frame
// operations do nothing. Frames are numbered 0 to GetNumberOfFrames() - 1,
// the last one included.
//
// Thread: the owner's; another thread may end the playback (Stop).
#pragma once

#include <tessel/qobject.h>

#include <atomic>
#include <cstdint>

class QAudioPort;
class QBitMap;
class QCanvas;
class QMovieTexture;
class QMovieTrack;
namespace platform {
struct Movie;
}

class QMovie : public QObject {
 public:
  enum Kind { KIND_NONE = 0, KIND_VIDEO = 1 };
  enum LoopMode { LOOP_STOP = 0, LOOP_REPEAT = 1 };

  explicit QMovie(const char* fileName);
  ~QMovie() override;
  const char* ClassName() const override { return "QMovie"; }

  bool Open();
  bool IsOpen() const { return movie != nullptr; }
  int GetKind() const { return kind; }
  const char* GetFileName() const { return fileName; }

  int GetNumberOfFrames() const { return length; }
  int GetCurrentFrame() const { return curFrame; }
  // A frame from 0 to the last becomes current (true); a negative one sets
  // 0, a later one the last, both false.
  bool SetFrame(int frame);
  void GoToEnd();
  void Rewind();

  // Plays frames from..to (-1: the first, the last), clamped to the stream;
  // Advance steps one frame.
  void Play(int from = -1, int to = -1);
  void Stop() { playing = false; }
  bool IsPlaying() const { return playing; }
  void SetLoopMode(int mode) { loopMode = mode; }
  int GetLoopMode() const { return loopMode; }
  void SetLoopStart(int frame) { loopStart = frame; }
  int GetLoopStart() const { return loopStart; }
  int GetLastFrame() const { return lastFrame; }
  void Advance();
  // Steps the playback at the movie's frame rate until it ends (or another
  // thread stops it). A looping movie never ends: it warns and returns.
  void WaitForEnd();

  int GetWidth() const { return width; }
  int GetHeight() const { return height; }
  int GetBitsPerPixel() const { return bpp; }  // of the last decoded frame
  float GetFrameRate() const { return frameRate; }
  int GetMsPerFrame() const { return msPerFrame; }
  void SetFlags(int f) { flags = f; }
  int GetFlags() const { return flags; }
  void SetTopMargin(int rows) { topMargin = rows; }
  int GetTopMargin() const { return topMargin; }

  // The current frame's pixels (RGBA, bottom-up rows); null without one.
  const uint8_t* GetFrameBits();
  // Copies the current frame into a width x height RGBA buffer (bottom-up).
  void RenderToBuffer(uint8_t* buffer);
  // Copies the current frame into the bitmap's pixels (32-bit bitmaps; the
  // overlap of both sizes, bottom rows aligned).
  void RenderToBitMap(QBitMap* bitmap);
  // Uploads the current frame into the texture (at least the movie's size).
  void RenderToTexture(QMovieTexture* texture);
  // Draws the current frame at x, y (top-left, toolkit coordinates) on the
  // canvas of the application's shell window, blending 32-bit frames.
  void Paint(int x, int y);
  // The same on a given canvas.
  void Paint(QCanvas* canvas, int x, int y);
  int GetMaxImageSize();
  void RenderToAP(QAudioPort* port);
  void RenderToAP(QAudioPort* port, int samples);
  // Swaps the red and blue bytes of n 32-bit pixels.
  static void FlipRedBlue(uint8_t* pixels, int n);

 private:
  const uint8_t* Frame();

  QMovieTrack* videoTrack;
  QMovieTrack* audioTrack;
  char* fileName;
  int32_t flags;
  std::atomic<bool> playing;
  int32_t loopMode, loopStart, lastFrame;
  int32_t curFrame;
  int32_t kind;
  int32_t width, height, bpp;
  float frameRate;
  int32_t msPerFrame;
  int32_t length;  // frames in the stream
  platform::Movie* movie;
  int32_t topMargin;
};
