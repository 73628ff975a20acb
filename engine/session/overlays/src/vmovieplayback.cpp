/*
 * Plays a movie with optional sound behind an optional background picture, holding the program in
 * its own loop until it ends. Open loads everything and starts the timer, Advance turns the
 * elapsed time into a frame and uploads it, Paint draws the movie and then the background, and
 * Play repeats these two until the last frame or an early stop. Open starts with Close and also
 * ends with it on failure, so a player holds either a complete movie or nothing. CommandMoviePlay
 * runs the whole sequence from the console.
 */
#include <engine/session/vmovieplayback.h>

#include <engine/session/enginehelpers.h>
#include <engine/session/execcommand.h>
#include <engine/session/vaudio.h>
#include <engine/session/vcommandwords.h>

#include <marl/dbitmaptexture.h>
#include <marl/dgl.h>
#include <marl/dmesh.h>
#include <marl/dpoly.h>
#include <tessel/qapp.h>
#include <tessel/qbitmap.h>
#include <tessel/qcanvas.h>
#include <tessel/qdebug.h>
#include <tessel/qevent.h>
#include <tessel/qeventqueue.h>
#include <tessel/qimage.h>
#include <tessel/qmovie.h>
#include <tessel/qsample.h>
#include <tessel/qshell.h>
#include <tessel/qsplit.h>
#include <tessel/qtimer.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>

namespace {

constexpr int kMovieKeyEscape = 27;

QCanvas* MovieCanvas() {
  return app && app->GetShell() ? app->GetShell()->GetCanvas() : nullptr;
}

// A texture never made in GL (no context) holds no reference yet.
void DropTexture(DBitMapTexture*& t) {
  if (t && (t->GetRefCount() <= 0 || t->Detach())) delete t;
  t = nullptr;
}

// The rows of a picture of height h in its (power-of-two padded) texture,
// counted from the top as SetTextureRect counts them.
int TopOf(const DBitMapTexture* t, int h) {
  // A picture 600 high in a texture 1024 high starts at row 424; when the heights match it starts
  // at 0.
  return t->GetHeight() > h ? t->GetHeight() - h : 0;
}

}  // namespace

VMoviePlayback::VMoviePlayback() = default;

VMoviePlayback::~VMoviePlayback() {
  Close();
}

// Open uses the scale to size the movie's rectangle, so it has to be set before; a later change
// shows only after the next Open.
void VMoviePlayback::SetScale(float x, float y) {
  scaleX = x;
  scaleY = y;
}

// At 25 frames a second a frame lasts 40 ms, so 100 ms gives frame 2. Times past the end stay on
// the last frame, compared as double before the cast so that a huge value can't overflow int. The
// negated test also catches a NaN rate.
int VMoviePlayback::FrameAt(int ms, float fps, int frames) {
  if (frames <= 0) return 0;
  if (!(fps > 0)) fps = DEFAULT_FPS;
  if (ms < 0) ms = 0;
  const double f = std::floor(double(ms) / (1000.0 / double(fps)));
  return f >= double(frames) ? frames - 1 : int(f);
}

// "intro.avi" becomes "intro.wav"; a name without an extension comes back unchanged, and null
// gives an empty string.
std::string VMoviePlayback::SoundNameFor(const char* name) {
  std::string s = name ? name : "";
  // Only a dot of the file's own name: "clips.v2/intro" has no extension.
  const size_t dot = s.rfind('.');
  const size_t slash = s.find_last_of("/\\");
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) s = s.substr(0, dot) + ".wav";
  return s;
}

int VMoviePlayback::GetFrameCount() const {
  return movie ? movie->GetNumberOfFrames() : 0;
}

int VMoviePlayback::GetCurrentFrame() const {
  return movie ? movie->GetCurrentFrame() : 0;
}

// Each pointer is cleared after its delete, so a second call, such as the destructor's after an
// explicit Close, finds nothing left to do.
void VMoviePlayback::Close() {
  delete timer;
  timer = nullptr;
  // The meshes' polygons hold references to the textures: they go first.
  delete movieMesh;
  movieMesh = nullptr;
  delete backgroundMesh;
  backgroundMesh = nullptr;
  DropTexture(frameTexture);
  DropTexture(backgroundTexture);
  delete frame;
  frame = nullptr;
  delete movie;
  movie = nullptr;
  delete sound;
  sound = nullptr;
  delete background;
  background = nullptr;
  shown = 0;
}

// The names are relative to data/movies and data/images. A movie that can't be opened or is too
// large, or a background that can't be read, makes it fail; an empty sound or background name just
// means none.
bool VMoviePlayback::Open(const char* movieName, const char* soundName, const char* backgroundName) {
  Close();
  timer = new QTimer();
  QCanvas* cv = MovieCanvas();
  if (cv) cv->Select();

  const std::string path = std::string("data/movies/") + (movieName ? movieName : "");
  movie = new QMovie(path.c_str());
  // A name the movie layer does not take opens as a movie without a
  // picture: nothing to play.
  if (!movie->Open() || !movie->IsOpen() || movie->GetWidth() <= 0 || movie->GetHeight() <= 0) {
    qwarn("VMoviePlayback:Open(); can't open movie '%s'", path.c_str());
    Close();
    return false;
  }
  const int w = movie->GetWidth(), h = movie->GetHeight();
  // Multiplied in 64 bits, since the sides come from the file and their product could overflow int
  // before the test.
  if (int64_t(w) * h > int64_t(MAX_PIXELS)) {
    qwarn("VMoviePlayback:Open(); movie '%s' too large (%dx%d)", path.c_str(), w, h);
    Close();
    return false;
  }
  fps_ = movie->GetFrameRate() > 0 ? movie->GetFrameRate() : DEFAULT_FPS;
  frame = new QBitMap(32, w, h);
  frame->SetAlpha(255);
  // The first picture is drawn before the texture is made from it, so the texture never starts
  // with an unfilled bitmap.
  movie->RenderToBitMap(frame);
  frameTexture = new DBitMapTexture();
  frameTexture->EnableMipmap(false);
  frameTexture->DisableCompression();
  frameTexture->FromBitMap(frame);
  movie->Play(-1, -1);
  timer->Start();

  movieMesh = new DMesh();
  movieMesh->Allocate(1);
  // A scale of 1 covers the full 800 by 600 virtual screen; 0.5 for x takes half the width.
  movieMesh->AddRect(int(ScaleToScreenWidth(800) * scaleX), int(ScaleToScreenY(600) * scaleY), 0, 0);
  if (DPoly* p = movieMesh->GetPoly(0)) p->SetTextureRect(frameTexture, 0, TopOf(frameTexture, h), w, h, 0);

  // The sample is not checked here, so a sound that can't be read does not stop the movie from
  // opening.
  if (soundName && soundName[0]) {
    const std::string s = std::string("data/movies/") + soundName;
    sound = new QSample(s.c_str());
  }

  if (backgroundName && backgroundName[0]) {
    const std::string b = std::string("data/images/") + backgroundName;
    background = new QImage(b.c_str());
    if (!background->IsRead()) {
      qwarn("VMoviePlayback:Open(); can't read background '%s'", b.c_str());
      Close();
      return false;
    }
    backgroundTexture = new DBitMapTexture();
    backgroundTexture->EnableMipmap(false);
    backgroundTexture->DisableCompression();
    backgroundTexture->FromBitMap(background);
    const int ww = cv ? cv->GetWidth() : 800, wh = cv ? cv->GetHeight() : 600;
    backgroundMesh = new DMesh();
    backgroundMesh->Allocate(1);
    backgroundMesh->AddRect(ww, wh, 0, 0);
    if (DPoly* p = backgroundMesh->GetPoly(0)) {
      const int bw = background->GetWidth(), bh = background->GetHeight();
      p->SetTextureRect(backgroundTexture, 0, TopOf(backgroundTexture, bh), bw, bh, 0);
      // The background is painted after the movie, so the movie shows only where the picture is
      // transparent.
      p->SetBlendMode(DPoly::BLEND_ALPHA);
    }
  }
  return true;
}

// The frame follows the clock and not the number of calls, so slow drawing skips frames instead of
// slowing the movie. Returns false once the last frame is set, and also without a movie or frames.
bool VMoviePlayback::Advance() {
  if (!movie || !timer) return false;
  const int n = movie->GetNumberOfFrames();
  if (n <= 0) return false;
  if (QCanvas* cv = MovieCanvas()) cv->Select();
  movie->SetFrame(FrameAt(timer->GetMilliSeconds(), fps_, n));
  movie->RenderToBitMap(frame);
  frameTexture->FromBitMap(frame);
  return movie->GetCurrentFrame() < n - 1;
}

void VMoviePlayback::Paint() {
  QCanvas* cv = MovieCanvas();
  if (!cv || !movieMesh) return;
  const DGL& gl = DGL::Get();
  cv->Set2D();
  cv->Set3D();
  // Movie and background are layered by paint order alone, so depth left from earlier drawing must
  // not hide them.
  gl.Disable(GL_DEPTH_TEST);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  movieMesh->x = movieMesh->y = movieMesh->z = 0;
  movieMesh->Paint();
  cv->Set2D();
  if (backgroundMesh) backgroundMesh->Paint();
}

// Does not return until the movie is over. The frame is painted after Advance has returned false,
// so the last one still reaches the screen.
void VMoviePlayback::Play() {
  if (!movie) return;
  const int n = movie->GetNumberOfFrames();
  if (n <= 0) {
    qwarn("VMoviePlayback:Play(); '%s' has no frames", movie->GetFileName());
    return;
  }
  if (sound) {
    sound->Play(nullptr, 1.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Until the last frame has been shown once, or Escape (or the window
  // closing) ends the movie early.
  bool more = true;
  while (more) {
    more = Advance();
    Paint();
    SwapAppBuffers();
    ++shown;
    // Takes every waiting event from the queue, so keys pressed during the movie don't reach the
    // program afterwards.
    while (QEventPending()) {
      QEvent e;
      if (!QEventNext(&e)) break;
      // Only the low 16 bits of the key value are compared, so anything carried in the upper bits
      // does not keep Escape from matching.
      if (e.type == QEvent::CLOSE || (e.type == QEvent::KEYPRESS && (e.n & 0xFFFF) == kMovieKeyEscape))
        more = false;
    }
  }
}

void CommandMoviePlay(const VCommandCall& call) {
  QSplit parts(call.line);
  // The command word counts as part 0, so four arguments make five parts. The sound is not an
  // argument: its name is derived from the movie's.
  if (parts.GetCount() < 5) {
    CommandPrintf("Usage: movieplay <movie> <bgr> <scaleX> <scaleY>\n");
    return;
  }
  SetMasterVolume(GetOutputVolume());
  const std::string name = parts.GetString(1).cstr();
  const std::string soundName = VMoviePlayback::SoundNameFor(name.c_str());
  VMoviePlayback player;
  player.SetScale(float(parts.GetFloat(3)), float(parts.GetFloat(4)));
  if (player.Open(name.c_str(), soundName.c_str(), parts.GetString(2).cstr()))
    player.Play();
  else
    CommandPrintf("movieplay: can't open movie or background.\n");
  player.Close();
}
