/*
 * Formats times, numbers and matrices as text, reports messages to the log and console, converts
 * between virtual and real screen coordinates, and applies a few graphics settings. The screen
 * functions share one pair of scale factors, taken from the application shell when first needed or
 * fixed by SetScreenScaleWindow. The monitor count is asked of the manager on every call and is 1
 * without a manager. Console output is dropped when there is no manager or no console.
 */
#include <engine/session/enginehelpers.h>

#include <engine/session/vmanager.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <marl/dglobal.h>
#include <marl/dtexfont.h>
#include <tessel/qapp.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qrect.h>
#include <tessel/qshell.h>

namespace {

constexpr int kReportBuffer = 1024;

// A g_fx of 0 means the factors have not been taken yet; g_fixed keeps factors set by a caller
// from being replaced.
float g_fx = 0, g_fy = 0;
bool g_fixed = false;
char g_static[1024];
char g_loadingImage[256];

// Without a shell the factors stay 0, so the next call tries again. Once taken they are kept, and
// a later change of the shell's size shows only after ResetScreenScale.
void TakeFactors() {
  if (g_fixed || g_fx != 0) return;
  if (app && app->GetShell()) {
    g_fx = float(app->GetShell()->GetWidth()) / VIRTUAL_SCREEN_WIDTH;
    g_fy = float(app->GetShell()->GetHeight()) / VIRTUAL_SCREEN_HEIGHT;
  }
}

int Monitors() {
  return vmgr ? vmgr->GetMonitors() : 1;
}

void ConsoleLine(const char* prefix, const char* text) {
  if (!vmgr || !vmgr->HasConsole()) return;
  // The 32 extra bytes leave room for the prefix, so a report that fills its own buffer is not cut
  // here.
  char line[kReportBuffer + 32];
  std::snprintf(line, sizeof(line), "%s%s", prefix, text);
  vmgr->ConsolePrint(line);
}

}  // namespace

// out comes without a size: the caller must provide room for the longest form its flags can give.
void FormatTime(int ms, char* out, int flags) {
  if (ms == FORMAT_TIME_NONE) {
    std::sprintf(out, "-");
    return;
  }
  // Negative values are counts, not times: -3 gives "-3L".
  if (ms < 0) {
    std::sprintf(out, "-%dL", -ms);
    return;
  }
  // 3723004 ms splits into t = 4, s = 3, m = 2 and h = 1, which FT_HOURS prints as "1.02:03.004".
  const int t = ms % 1000, s = (ms / 1000) % 60, m = (ms / 60000) % 60, h = ms / 3600000;
  // FT_HOURS wins when FT_TEXT is set as well; FT_NO_HOURS matters only together with one of these
  // two.
  if (flags & FT_HOURS) {
    if (flags & FT_NO_HOURS)
      std::sprintf(out, "%02d:%02d.%03d", m, s, t);
    else
      std::sprintf(out, "%d.%02d:%02d.%03d", h, m, s, t);
  } else if (flags & FT_TEXT) {
    if (flags & FT_NO_HOURS)
      std::sprintf(out, "%02dm %02ds", m, s);
    else
      std::sprintf(out, "%dh %02dm %02ds", h, m, s);
  } else {
    // Negative ms has already returned above, so a minus sign can come only from the flag.
    const char sign = (flags & FT_NEGATIVE) ? '-' : '+';
    // The leading parts appear only when needed: 5250 gives "+5.250" and 65250 gives "+1:05.250".
    if (ms >= 3600000)
      std::sprintf(out, "%c%d.%02d:%02d.%03d", sign, h, m, s, t);
    else if (ms < 60000)
      std::sprintf(out, "%c%d.%03d", sign, s, t);
    else
      std::sprintf(out, "%c%d:%02d.%03d", sign, m, s, t);
  }
}

// The fraction of a millisecond is cut, not rounded: 83456.7 gives "83.456".
void FormatSeconds(float ms, char* out) {
  const int v = int(ms);
  std::sprintf(out, "%d.%03d", v / 1000, v % 1000);
}

void FormatMilliseconds(int ms, char* out) {
  // Exactly 1000 still prints as "1000"; 1001 is the first value to be split, as "1 001".
  if (ms <= 1000)
    std::sprintf(out, "%d", ms);
  else
    std::sprintf(out, "%d %03d", ms / 1000, ms % 1000);
}

void EngineWarning(const char* fmt, ...) {
  char buf[kReportBuffer];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  // The finished text goes through "%s", so percent signs in it are not read as formats a second
  // time.
  qwarn("%s", buf);
  ConsoleLine("* Warning: ", buf);
}

void EngineError(const char* fmt, ...) {
  char buf[kReportBuffer];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  qwarn("%s", buf);
  ConsoleLine("* Error: ", buf);
}

// Writes to the console only, not to qwarn as EngineWarning and EngineError do, and returns to the
// caller.
void ConsoleFatal(const char* fmt, ...) {
  char buf[kReportBuffer];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  ConsoleLine("* Fatal: ", buf);
}

void PrintFloats(const float* values, int count, const char* label) {
  char buf[kReportBuffer];
  int n = std::snprintf(buf, sizeof(buf), "%s: ", label ? label : "");
  for (int i = 0; i < count && n < kReportBuffer - 16; i++)
    n += std::snprintf(buf + n, sizeof(buf) - size_t(n), i ? ", %4.2f" : "%4.2f", double(values[i]));
  std::snprintf(buf + n, sizeof(buf) - size_t(n), "\n");
  if (vmgr && vmgr->HasConsole()) vmgr->ConsolePrint(buf);
}

void PrintMatrix(const float* m, const char* label) {
  if (!vmgr || !vmgr->HasConsole()) return;
  char buf[160];
  std::snprintf(buf, sizeof(buf), "Matrix4x4 (%s)\n", label ? label : "");
  vmgr->ConsolePrint(buf);
  for (int i = 0; i < 4; i++) {
    // The matrix is stored by columns: elements 0, 4, 8 and 12 make up the first printed row.
    std::snprintf(buf, sizeof(buf), "| %6.2f %6.2f %6.2f %6.2f |\n", double(m[i]), double(m[i + 4]),
                  double(m[i + 8]), double(m[i + 12]));
    vmgr->ConsolePrint(buf);
  }
}

// Opens and closes the file for each line and adds the newline itself, so fmt should not end with
// one. Returns 0 when the file cannot be opened.
int AppendLine(const char* fileName, const char* fmt, ...) {
  FILE* fp = QFOpen(fileName, "ab");
  if (!fp) return 0;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(fp, fmt, ap);
  va_end(ap);
  std::fputs("\n", fp);
  std::fclose(fp);
  return 1;
}

// The result points to one shared buffer and holds only until the next call. Null is copied as an
// empty string.
const char* CopyToStatic(const char* text) {
  QStrNCopy(g_static, sizeof(g_static), text ? text : "");
  return g_static;
}

// These factors stay in force, whatever the shell's size, until ResetScreenScale clears them.
void SetScreenScaleWindow(int width, int height) {
  g_fx = float(width) / VIRTUAL_SCREEN_WIDTH;
  g_fy = float(height) / VIRTUAL_SCREEN_HEIGHT;
  g_fixed = true;
}

void ResetScreenScale() {
  g_fx = g_fy = 0;
  g_fixed = false;
}

// With two monitors the virtual screen fills the left half. With three it fills the middle one: x
// = 0 is first moved by one virtual screen and lands at a third of the real width.
float ScaleToScreenX(float x) {
  TakeFactors();
  switch (Monitors()) {
    case 2:
      return x * g_fx * 0.5f;
    case 3:
      return g_fx * (x + VIRTUAL_SCREEN_WIDTH) / 3.0f;
    default:
      return x * g_fx;
  }
}

// A width is only scaled; the shift that ScaleToScreenX adds for three monitors belongs to
// positions.
float ScaleToScreenWidth(float w) {
  TakeFactors();
  const int monitors = Monitors();
  if (monitors == 2) return g_fx * w * 0.5f;
  return g_fx * w / float(monitors);
}

float ScaleToScreenY(float y) {
  TakeFactors();
  return y * g_fy;
}

float ScaleToScreenXPlain(float x) {
  TakeFactors();
  return x * g_fx;
}

float ScreenToVirtualX(float px) {
  TakeFactors();
  // The factor is still 0 when no shell was found, and dividing by it must be avoided.
  if (g_fx == 0) return 0;
  // Undoes the three-monitor case of ScaleToScreenX: a pixel at a third of the real width gives 0
  // again.
  if (Monitors() == 3) return (px / g_fx) * 3.0f - VIRTUAL_SCREEN_WIDTH;
  return px / g_fx;
}

float ScreenToVirtualY(float py) {
  TakeFactors();
  return g_fy == 0 ? 0 : py / g_fy;
}

void ScaleToScreenXY(float x, float y, int* outX, int* outY) {
  TakeFactors();
  *outX = int(x * g_fx);
  *outY = int(y * g_fy);
}

void ScaleRectToScreen(const QRect& r, QRect* out) {
  // ScaleToScreenX must come first: it takes the factors, and the next line uses g_fy directly.
  out->x = int(ScaleToScreenX(float(r.x)));
  out->y = int(float(r.y) * g_fy);
  out->wid = int(ScaleToScreenWidth(float(r.wid)));
  out->hgt = int(float(r.hgt) * g_fy);
}

void ScaleRectPlain(const QRect& r, QRect* out) {
  TakeFactors();
  out->x = int(float(r.x) * g_fx);
  out->y = int(float(r.y) * g_fy);
  out->wid = int(float(r.wid) * g_fx);
  out->hgt = int(float(r.hgt) * g_fy);
}

// Bends x in -1..1 while keeping -1, 0 and 1 in place. For c up to 1 it mixes a cube with a
// straight line: c = 1 returns x, and c = 0.5 turns 0.5 into 0.0625 + 0.25 = 0.3125.
float ApplyLinearity(float x, float c) {
  if (c <= 1) return (1 - c) * x * x * x + c * x;
  // Above 1 the curve is steep near zero instead. With c = 2, k is 0 and x = 0.5 gives 1 - 0.125 =
  // 0.875.
  const float k = 2 - c;
  if (x >= 0) {
    const float u = 1 - x;
    return (1 - u * u * u) * (1 - k) + x * k;
  }
  // The mirror image for negative x: with c = 2, -0.5 gives 0.125 - 1 = -0.875.
  const float u = x + 1;
  return x * k + (1 - k) * (u * u * u - 1);
}

const char* GetMachineRole() {
  return vmgr ? vmgr->GetMachineRole() : "";
}

void ApplyTextureSettings() {
  QInfo* info = vmgr ? vmgr->GetInfo() : nullptr;
  DGlobal* g = marlPeekDGlobal();
  // Without both the settings and the global state, the current texture values stay as they are.
  if (!info || !g) return;
  g->lodFactor = info->GetFloat("lod.factor", 1.0f);
  // Sizes and quality are written as floats in some trees: read so, and
  // truncated.
  g->maxTextureWidth = int32_t(info->GetFloat("textures.max_wid", 4096.0f));
  g->maxTextureHeight = int32_t(info->GetFloat("textures.max_hgt", 4096.0f));
  g->textureDivisor = int32_t(info->GetFloat("textures.quality", 1.0f));
}

void SwapAppBuffers() {
  if (app && app->GetShell()) app->GetShell()->Swap();
}

// Paints the text centred in rect, in white with a grey outline, whatever colour the font has. The
// font's colour and scale are put back at the end, so other users of the font see no change.
void vvPaintText(const char* text, DTexFont* font, const QRect& rect) {
  if (!text || !font) return;
  float tw = 0, th = 0;
  if (font->flags & DTexFont::FLAG_WIDE) {
    qerr("vvPaintText; unicode nyi");
  } else {
    tw = font->GetWidth(text);
    th = font->GetHeight();
  }
  const float scaleX = font->GetScaleX(), scaleY = font->GetScaleY();
  if (rect.wid > 0 && tw > 0) {
    const float ratio = float(rect.wid) / tw;
    // Text is only ever narrowed, never widened. A width of 200 in a rect of 100 gives ratio 0.5,
    // and the extra 0.99 leaves it 99 wide; the height keeps its scale.
    if (ratio < 1) {
      font->SetScale(scaleX * 0.99f * ratio, scaleY);
      tw *= 0.99f * ratio;
    }
  }
  const float x0 = float(rect.x + rect.wid / 2) - tw / 2;
  const float y0 = float(rect.hgt / 2) - th / 2 + float(rect.y);
  const QColor colour = font->color;
  font->color = QColor(80, 80, 80, 255);
  // Outline on four diagonals and both sides, then a drop shadow.
  static const float kOutline[][2] = {{-1, 1}, {-1, -1}, {1, 1}, {1, -1}, {1, 0}, {-1, 0}, {5, -5}};
  for (const auto& d : kOutline) font->Paint(text, x0 + d[0], y0 + d[1]);
  font->color = QColor(255, 255, 255, 255);
  font->Paint(text, x0, y0);
  font->color = colour;
  font->SetScale(scaleX, scaleY);
}

// Tries the track's own image if the settings ask for it, then the general image for this
// machine's role, then the plain one. The last name is returned without checking that the file
// exists. The result lies in a shared buffer that the next call overwrites.
const char* GetLoadingImageName() {
  if (!vmgr) {
    QStrNCopy(g_loadingImage, sizeof(g_loadingImage), "data/images/loading.jpg");
    return g_loadingImage;
  }
  const char* role = vmgr->GetMachineRole();
  qstring suffix;
  // A role "left" gives "loading_left.jpg"; an empty role adds nothing.
  if (role[0]) {
    suffix = "_";
    suffix += role;
  }
  // Nothing enters an unloading state: the prefix stays empty.
  const char* prefix = "";
  QInfo* info = vmgr->GetInfo();
  if (info && info->GetBool("graphics.use_track_loading_image", false)) {
    std::snprintf(g_loadingImage, sizeof(g_loadingImage), "data/tracks/%s/%sloading%s.jpg",
                  info->GetStringDirect("race.track", ""), prefix, suffix.cstr() ? suffix.cstr() : "");
    if (QFileExists(g_loadingImage)) return g_loadingImage;
  }
  std::snprintf(g_loadingImage, sizeof(g_loadingImage), "data/images/%sloading%s.jpg", prefix,
                suffix.cstr() ? suffix.cstr() : "");
  if (QFileExists(g_loadingImage)) return g_loadingImage;
  std::snprintf(g_loadingImage, sizeof(g_loadingImage), "data/images/%sloading.jpg", prefix);
  return g_loadingImage;
}
