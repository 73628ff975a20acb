// Three small painting services of the engine: a full-screen image
// (loading screens, the console word "image "), the splash (an image a host
// loads once that the scene then paints centred over the 3-D view for
// splash.time ms and fades out over splash.fade_time ms; the race waits for
// it before its start scene), and the GUI windows repainted over the frame.
//
// All paint on the application's drawing canvas: the back-buffer window's
// when there is one, else the shell window's; nothing without an
// application. Times are milliseconds of QTimer's clock (tests may replace
// it).
//
// Splash states: none -> loaded (SplashLoad) -> running (the first
// SplashPaint starts its stopwatch) -> fading (after the display time) ->
// none (after display + fade time, or SplashClear). A new SplashLoad
// replaces a running splash.
//
// Main thread with the GL context current.
#pragma once

struct VCommandCall;

// Shows the image file full screen: one quad of the window's height and
// width / monitor count (with two monitors on the left one). fadeTime < 1:
// painted once over black, buffers swapped only with swap. Otherwise it
// fades in from black over fadeTime ms, swapping every frame, and returns
// after the fade. False when the image cannot be read.
bool ShowImage(const char* path, bool swap, int fadeTime);

// Loads the splash (replacing any). False for an empty or null path and for
// an unreadable image ("Can't load splash image (%s)" as a warning); either
// leaves no splash.
bool SplashLoad(const char* path);
// Paints the splash for this frame, centred, splash.width / monitors by
// splash.height pixels; ends it when its time is over.
void SplashPaint();
// Deletes the splash's texture, mesh and stopwatch.
void SplashClear();
// Display time + fade time (ms); 0 without a splash loaded ever.
int SplashGetDuration();
// A splash is loaded and not over.
bool SplashIsActive();
// The splash's alpha (0..255) at t ms after its first paint, and the alpha
// of its last paint.
int SplashAlphaAt(int t);
int SplashGetAlpha();

// Prepares the GL state for the 2-D windows (no depth test, culling,
// lighting, texturing or fog; texture environment replace; opaque white)
// and repaints every window of the window manager over the frame.
void PaintWindowsOverlay();

// The console word "image <file>": the image full screen, buffers swapped,
// no fade; "Can't load image" when it cannot be read.
void CommandImage(const VCommandCall& call);
