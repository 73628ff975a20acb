// Engine helpers: lap and race time texts, reports that also reach the
// engine console, the 800 x 600 virtual screen scaled onto one to three
// monitors, the controls' linearity curve, the loading-image name and a few
// one-line utilities. Main thread only (static buffers, cached factors).
#pragma once

#include <tessel/qdebug.h>

struct QRect;
class DTexFont;

// Virtual screen size.
constexpr int VIRTUAL_SCREEN_WIDTH = 800;
constexpr int VIRTUAL_SCREEN_HEIGHT = 600;
// FormatTime of this value gives "-" (no time).
constexpr int FORMAT_TIME_NONE = -99999;

// Flags of FormatTime.
enum {
  FT_HOURS = 1,  // h.mm:ss.ttt
  FT_TEXT = 2,   // "1h 02m 03s"
  FT_NO_HOURS = 4,
  FT_NEGATIVE = 8  // difference texts get "-" instead of "+"
};

// out must hold at least 32 bytes.
void FormatTime(int ms, char* out, int flags);
void FormatSeconds(float ms, char* out);
void FormatMilliseconds(int ms, char* out);

void EngineWarning(const char* fmt, ...) QDBG_PRINTF(1, 2);
void EngineError(const char* fmt, ...) QDBG_PRINTF(1, 2);
void ConsoleFatal(const char* fmt, ...) QDBG_PRINTF(1, 2);
void PrintFloats(const float* values, int count, const char* label);
// matrix: 16 floats stored column by column.
void PrintMatrix(const float* matrix, const char* label);
// Appends the text and "\n" to the file; 0 when it cannot be opened, else 1.
int AppendLine(const char* fileName, const char* fmt, ...) QDBG_PRINTF(2, 3);
const char* CopyToStatic(const char* text);

// Virtual-screen scaling. The factors are taken once from the application's
// main window (while there is none, they stay 0 and the next call tries
// again); SetScreenScaleWindow fixes them from a size instead (a host
// without a main window; tests), ResetScreenScale forgets them.
void SetScreenScaleWindow(int width, int height);
void ResetScreenScale();
float ScaleToScreenX(float x);
float ScaleToScreenWidth(float w);
float ScaleToScreenY(float y);
float ScaleToScreenXPlain(float x);
float ScreenToVirtualX(float px);
float ScreenToVirtualY(float py);
void ScaleToScreenXY(float x, float y, int* outX, int* outY);
void ScaleRectToScreen(const QRect& r, QRect* out);
void ScaleRectPlain(const QRect& r, QRect* out);

// x in -1..1; c 1 linear, 0 cubic, above 1 the other way.
float ApplyLinearity(float x, float c);
const char* GetMachineRole();
// Copies lod.factor, textures.max_wid, textures.max_hgt and textures.quality
// from the main tree into the graphics library's global (nothing while
// there is no manager or no graphics library).
void ApplyTextureSettings();
// Swaps the buffers of the application's main window (nothing without one).
void SwapAppBuffers();
// Paints the text centred in the rectangle (pixels, OpenGL's y up) in white
// with a dark grey outline and drop shadow, squeezing it to the rectangle's
// width when it is wider. Needs the window's GL context current and a 2-D
// projection of pixels.
void vvPaintText(const char* text, DTexFont* font, const QRect& rect);
// In one static buffer.
const char* GetLoadingImageName();
