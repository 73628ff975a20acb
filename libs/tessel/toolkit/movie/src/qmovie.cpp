/*
 * Opens a video through the platform layer, keeps a current frame number and copies that frame's
 * pixels to a buffer, bitmap, texture or canvas. The constructor opens the file at once; without
 * an open movie the rendering calls return and write nothing. Playback moves only the frame
 * number: Play sets the range, Advance steps through it, and a render call decodes whatever frame
 * is current at that moment. Frames are RGBA with the bottom row first, whatever the depth of the
 * stream, and bpp is refreshed after each decode because Paint chooses blending by it.
 */
#include <tessel/qmovie.h>

#include <tessel/qalloc.h>
#include <tessel/qapp.h>
#include <tessel/qbitmap.h>
#include <tessel/qcanvas.h>
#include <tessel/qdebug.h>
#include <tessel/qmovietexture.h>
#include <tessel/qmovietrack.h>
#include <tessel/qos.h>
#include <tessel/qshell.h>

#include <platform/movie.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The one bitmap Paint renders into, of the size of the last movie painted.
QBitMap* paintBitmap = nullptr;

// Looks for the extension anywhere in the name, so "clip.avi.bak" passes, while mixed case such as
// ".Avi" does not.
bool HasMovieExtension(const char* name) {
  return name && (std::strstr(name, ".avi") || std::strstr(name, ".AVI") || std::strstr(name, ".wmv") ||
                  std::strstr(name, ".WMV"));
}

}  // namespace

// The result of Open is dropped here, so a caller learns from IsOpen() whether there is a movie.
QMovie::QMovie(const char* name)
    : videoTrack(nullptr),
      audioTrack(nullptr),
      fileName(nullptr),
      flags(0),
      playing(false),
      loopMode(0),
      loopStart(0),
      lastFrame(0),
      curFrame(0),
      kind(KIND_NONE),
      width(0),
      height(0),
      bpp(0),
      frameRate(0.0f),
      msPerFrame(0),
      length(0),
      movie(nullptr),
      topMargin(0) {
  qdbg("movie 1\n");
  fileName = qstrdup(name ? name : "");
  Open();
  qdbg("movie RET\n");
}

QMovie::~QMovie() {
  delete videoTrack;
  delete audioTrack;
  if (fileName) qfree(fileName);
  platform::MovieClose(movie);
}

bool QMovie::Open() {
  if (!HasMovieExtension(fileName)) return true;
  // Set before the file is opened: kind tells only that the name matched, so users of the stream
  // must test movie as well.
  kind = KIND_VIDEO;
  platform::MovieClose(movie);
  movie = nullptr;
  qdbg(" movieOpen 1\n");
  std::string err;
  movie = platform::MovieOpen(QResolvePath(fileName), &err);
  if (!movie) {
    qdbg("Can't open AVI!\n");
    qerr("Couldn't open AVI file (%s)!", fileName);
    return false;
  }
  const platform::MovieInfo& info = platform::MovieGetInfo(movie);
  width = info.width;
  height = info.height;
  bpp = info.bits;
  // The rate is a fraction, for example 30000 / 1001 for about 29.97; a zero denominator gives 0.
  frameRate = info.rateDen ? float(info.rateNum) / float(info.rateDen) : 0.0f;
  length = info.frames;
  lastFrame = length > 0 ? length - 1 : 0;
  // An empty stream has no frame time rather than a division by zero.
  msPerFrame = length > 0 ? int(info.durationMs / length) : 0;
  curFrame = 0;
  return true;
}

bool QMovie::SetFrame(int frame) {
  int last = length > 0 ? length - 1 : 0;
  if (frame < 0) {
    curFrame = 0;
    return false;
  }
  if (frame > last) {
    curFrame = last;
    return false;
  }
  curFrame = frame;
  // In an empty stream frame 0 is set but still reported as false, since there is nothing to show.
  return length > 0;
}

void QMovie::GoToEnd() {
  curFrame = length > 0 ? length - 1 : 0;
}

void QMovie::Rewind() {
  curFrame = 0;
}

void QMovie::Play(int from, int to) {
  // Bounds come from the stream every time, so one play never narrows the
  // next.
  int m = length > 0 ? length - 1 : 0;
  if (from == -1) from = 0;
  if (to == -1) to = m;
  from = std::clamp(from, 0, m);
  // An end before the start is raised to it: with 12 frames, Play(8, 3) plays frame 8 alone and
  // Play(5, 99) plays 5 to 11.
  to = std::min(std::max(to, from), m);
  lastFrame = to;
  // Overwrites any earlier SetLoopStart, so a different loop start must be set after Play.
  loopStart = from;
  curFrame = from;
  playing = length > 0;
}

// The last frame stays current for a full step: with lastFrame 11, the step that reaches 12 either
// goes back to loopStart or stops on 11.
void QMovie::Advance() {
  if (!playing) return;
  ++curFrame;
  if (curFrame > lastFrame) {
    if (loopMode == LOOP_REPEAT) {
      // SetLoopStart stores its value unchecked, so it is brought into range here.
      curFrame = std::clamp(loopStart, 0, lastFrame);
    } else {
      playing = false;
      curFrame = lastFrame;
    }
  }
}

void QMovie::WaitForEnd() {
  if (playing && loopMode == LOOP_REPEAT) {
    qwarn("QMovie:WaitForEnd(); a looping movie never ends");
    return;
  }
  // Playing frames 0 to 11 takes 12 rounds, so the last frame gets its time too. After a Stop
  // during the sleep, Advance leaves the frame alone and the loop ends.
  while (playing) {
    QSleep(msPerFrame);
    Advance();
    qdbg("QMovie:WaitForEnd; cur=%4d, last=%4d\r", curFrame, lastFrame);
  }
  qdbg("\n");
}

const uint8_t* QMovie::Frame() {
  if (!movie || curFrame < 0 || curFrame >= length) return nullptr;
  return platform::MovieFrameRGBA(movie, curFrame);
}

const uint8_t* QMovie::GetFrameBits() {
  const uint8_t* f = Frame();
  if (f) bpp = platform::MovieGetInfo(movie).bits;
  return f;
}

void QMovie::RenderToBuffer(uint8_t* buffer) {
  if (!buffer) return;
  if (topMargin <= 0) {
    // The whole frame: converted straight into the caller's buffer.
    if (movie && curFrame >= 0 && curFrame < length && platform::MovieFrameInto(movie, curFrame, buffer))
      bpp = platform::MovieGetInfo(movie).bits;
    return;
  }
  const uint8_t* f = GetFrameBits();
  if (!f) return;
  int margin = std::clamp(topMargin, 0, height);
  size_t rowBytes = size_t(width) * 4;
  // Shifts the frame by margin rows in the buffer. With height 16 and margin 4, frame rows 0..11
  // land in buffer rows 4..15; the frame's last 4 rows are dropped and buffer rows 0..3 keep their
  // contents.
  std::memcpy(buffer + size_t(margin) * rowBytes, f, size_t(height - margin) * rowBytes);
}

void QMovie::RenderToBitMap(QBitMap* bm) {
  if (!bm || !bm->GetBuffer()) return;
  if (bm->GetDepth() != 32) {
    qwarn("QMovie:RenderToBitMap(); needs a 32-bit bitmap, not %d-bit", bm->GetDepth());
    return;
  }
  if (topMargin <= 0 && bm->GetWidth() == width && bm->GetHeight() == height) {
    // The whole frame into a bitmap of its size: converted straight into it.
    if (movie && curFrame >= 0 && curFrame < length &&
        platform::MovieFrameInto(movie, curFrame, bm->GetBuffer()))
      bpp = platform::MovieGetInfo(movie).bits;
    return;
  }
  const uint8_t* f = GetFrameBits();
  if (!f) return;
  int margin = std::clamp(topMargin, 0, height);
  int w = std::min(width, bm->GetWidth());
  // Negative when the bitmap is lower than the margin; the loop then copies nothing.
  int rows = std::min(height - margin, bm->GetHeight() - margin);
  for (int y = 0; y < rows; ++y)
    std::memcpy(bm->GetAddress(0, y + margin), f + size_t(y) * size_t(width) * 4, size_t(w) * 4);
}

void QMovie::RenderToTexture(QMovieTexture* tex) {
  if (!tex || kind != KIND_VIDEO) return;
  const uint8_t* f = GetFrameBits();
  // Tested before Select, so a texture that is too small is not even bound.
  if (!f || tex->GetWidth() < width || tex->GetHeight() < height) return;
  tex->Select();
  // Unpack settings belong to the context and may be left over from other uploads; a stale row
  // length or skip would make GL read the wrong bytes of f.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // The frame is RGBA whatever the movie's depth.
  if (tex->HasMipmaps())
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, width, height, GL_RGBA, GL_UNSIGNED_BYTE, f);
  else
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, tex->GetHeight() - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                    f);
}

void QMovie::Paint(int x, int y) {
  QShell* shell = app ? app->GetShell() : nullptr;
  Paint(shell ? shell->GetCanvas() : nullptr, x, y);
}

void QMovie::Paint(QCanvas* canvas, int x, int y) {
  if (!canvas || kind != KIND_VIDEO || !movie || width <= 0 || height <= 0) return;
  if (!paintBitmap || paintBitmap->GetWidth() != width || paintBitmap->GetHeight() != height) {
    delete paintBitmap;
    paintBitmap = new QBitMap(32, width, height);
  }
  // RenderToBitMap reports no failure, and the shared bitmap may still hold an earlier picture, so
  // a missing frame has to stop here or that picture would be drawn.
  if (!Frame()) return;
  RenderToBitMap(paintBitmap);
  // bpp is read after RenderToBitMap, which has just updated it from the decoded frame.
  canvas->Blit(paintBitmap, 0, 0, width, height, x, y, bpp == 32);
}

int QMovie::GetMaxImageSize() {
  qwarn("QMovie:GetMaxImageSize() nyi");
  return 0;
}

void QMovie::RenderToAP(QAudioPort*) {
  qwarn("QMovie:RenderToAP() nyi on this platform");
}

void QMovie::RenderToAP(QAudioPort*, int) {
  qwarn("QMovie:RenderToAP() nyi on this platform");
}

// Works in place, and n counts pixels, not bytes: 1,2,3,4 becomes 3,2,1,4.
void QMovie::FlipRedBlue(uint8_t* p, int n) {
  if (!p) return;
  for (int i = 0; i < n; ++i, p += 4) std::swap(p[0], p[2]);
}
