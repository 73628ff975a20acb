/*
 * Keeps the computer drivers' lines: one record per cross-section of the road, with its edges, a
 * racing position, an overtaking position, flags and a target speed. The geometry has to come
 * first, through FromSpline or Copy, because Load and Save run over the lines already allocated
 * and never change their number. Load then lays a car's own AI file, or else the track's default
 * one, over those lines, and Save writes them back under the same keys. SmoothStartFinish blends
 * the seam where the lap closes, and Paint draws the result for viewing.
 */
#include <engine/session/vailines.h>
#include <engine/session/vmanager.h>
#include <engine/track/vsplinerep.h>
#include <marl/dgl.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qinfocheck.h>
#include <tessel/qos.h>
#include <tessel/qstring.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr int kMaxFileName = 64;     // characters of a car's AI file name
constexpr float kPaintLift = 0.05f;  // m above the road

// Without a manager, or with one that has no settings, the default stands, so lines can also be
// loaded outside a running game.
float MainFloat(const char* key, float def) {
  const QInfo* info = vmgr ? vmgr->GetInfo() : nullptr;
  return info ? info->GetFloat(key, def) : def;
}

int MainInt(const char* key, int def) {
  const QInfo* info = vmgr ? vmgr->GetInfo() : nullptr;
  return info ? info->GetInt(key, def) : def;
}

float Length(const float* a, const float* b) {
  const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The float under key, or def when the key is missing or not a finite
// number (a hand-edited file must not put NaN into the driver).
float ReadFloat(const QInfo& info, const char* key, float def, bool* found) {
  // Neither early return touches found, so one flag can gather the result of several reads: Load
  // passes the same one for both u values of a line.
  if (!info.PathExists(key)) return def;
  const float v = info.GetFloat(key, def);
  if (!std::isfinite(v)) return def;
  *found = true;
  return v;
}

}  // namespace

VAILines::~VAILines() {
  delete[] lines;
}

// The old array goes first, so a failed allocation leaves an empty set rather than the former
// lines. The count is set last: whenever it is above 0, lines points to that many records. Asking
// for none succeeds and leaves the set empty.
bool VAILines::Allocate(int n) {
  delete[] lines;
  lines = nullptr;
  count = 0;
  if (n <= 0) return true;
  lines = new (std::nothrow) VAILine[size_t(n)];
  if (!lines) {
    qwarn("VAILines:Allocate(%d) out of memory", n);
    return false;
  }
  count = n;
  return true;
}

// Takes only geometry from the spline. Racing position, speed and flags stay as a new VAILine has
// them, so anything loaded or learned before is dropped and Load has to follow.
void VAILines::FromSpline(const VSplineRep& spline) {
  if (!Allocate(spline.GetLineCount())) return;
  const VSplineLine* src = spline.GetLines();
  for (int i = 0; i < count; i++) {
    VAILine& l = lines[i];
    std::memcpy(l.left, src[i].left, sizeof(l.left));
    std::memcpy(l.right, src[i].right, sizeof(l.right));
    l.segmentLength = src[i].length;
    l.width = Length(l.left, l.right);
  }
}

void VAILines::Copy(const VAILines& other) {
  // Copying onto itself must stop before Allocate, which would delete the very array to be read.
  if (&other == this || !Allocate(other.count)) return;
  for (int i = 0; i < count; i++) lines[i] = other.lines[i];
}

// Slash, backslash and colon are outside the accepted set and a leading dot is refused, so "../x"
// fails while "gt 2.a" passes. The name therefore stays one component inside the ai folder. 64
// characters pass, 65 do not.
bool VAILines::IsPlainFileName(const char* name) {
  if (!name || !*name || name[0] == '.') return false;
  const size_t n = std::strlen(name);
  if (n > size_t(kMaxFileName)) return false;
  for (size_t i = 0; i < n; i++) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.' || c == ' ';
    if (!ok) return false;
  }
  return true;
}

bool VAILines::Load(const char* trackDir, const char* trackName, const char* carName, float carMaxVelocity) {
  // Stays empty when loading is switched off or no file exists; text in it after a false return
  // means a file was found and refused.
  problem = "";
  if (MainInt("ai.load_ai_lines", 1) == 0) return false;
  if (!trackDir) trackDir = "";
  if (!trackName) trackName = "";
  if (!carName) carName = "";
  qstring fileName;
  bool own = false;
  if (IsPlainFileName(carName)) {
    fileName = qstring(trackDir) + "/ai/" + carName + ".ini";
    own = QFileExists(fileName.cstr());
  } else {
    // The name may come from the network: never let it reach a path.
    qwarn("VAILines:Load(); car name '%s' is not a plain file name; only ai/default.ini is read", carName);
  }
  // Reached both by a name that was refused (an empty one included) and by a car without a file of
  // its own.
  if (!own) {
    fileName = qstring(trackDir) + "/ai/default.ini";
    if (!QFileExists(fileName.cstr())) {
      qwarn("No AI found for track %s, car %s (also no ai/default.ini)", trackName, carName);
      return false;
    }
    qinfo("No specific AI found for track %s, car %s; using default AI", trackName, carName);
  }
  // A file cut short or overwritten would leave the lines past its break at
  // the spline's 15 m/s: the driving lines are refused, naming the file.
  std::string why;
  if (!QInfoCheckFile(fileName.cstr(), &why)) {
    problem = fileName;
    problem += ": ";
    problem += why.c_str();
    qerr("Can't load driving lines: %s", problem.cstr());
    return false;
  }
  QInfo info(fileName.cstr());
  if (!info.FileExists()) return false;
  QInfoReadCheck numbers({&info});

  // Velocities are scaled once: by the file's and the settings' factors,
  // and for the default file so that its fastest line is the car's top
  // speed. Lines the file lacks keep their values and are not scaled.
  const float s = info.GetFloat("global.scale_velocity", 1) * MainFloat("ai.scale_velocity", 1);
  bool* read = new (std::nothrow) bool[size_t(count)];
  if (!read && count > 0) return false;
  float vmax = 0;
  char key[64];
  for (int i = 0; i < count; i++) {
    VAILine& l = lines[i];
    bool found = false;
    std::snprintf(key, sizeof(key), "lines.line%d.u_racingline", i);
    l.uRacing = ReadFloat(info, key, l.uRacing, &found);
    std::snprintf(key, sizeof(key), "lines.line%d.u_overtake", i);
    l.uOvertake = ReadFloat(info, key, l.uOvertake, &found);
    std::snprintf(key, sizeof(key), "lines.line%d.flags", i);
    if (info.PathExists(key)) {
      l.flags = info.GetInt(key, l.flags);
      found = true;
    }
    std::snprintf(key, sizeof(key), "lines.line%d.velocity", i);
    bool hasVelocity = false;
    const float v = ReadFloat(info, key, 0, &hasVelocity);
    if (hasVelocity) {
      l.velocity = v * s;
      if (l.velocity > vmax) vmax = l.velocity;
    }
    read[i] = found || hasVelocity;
  }
  if (!own) {
    // With a top speed of 80 and a fastest line of 40 the factor is 2, so a line at 25 becomes 50.
    // A fastest speed below 1 counts as 1, which keeps the division away from zero.
    const float f = carMaxVelocity / (vmax < 1 ? 1 : vmax);
    for (int i = 0; i < count; i++)
      if (read[i]) lines[i].velocity *= f;
  }
  delete[] read;
  // Asked only after the loop has stored its values, so a false return from here does not mean the
  // lines are unchanged.
  if (numbers.Failed()) {
    problem = numbers.File().c_str();
    problem += ": ";
    problem += numbers.Problem().c_str();
    qerr("Can't load driving lines: %s", problem.cstr());
    return false;
  }
  return true;
}

bool VAILines::Save(const char* trackDir, const char* carName) const {
  if (!IsPlainFileName(carName)) {
    qwarn("VAILines:Save(); car name '%s' is not a plain file name; not saved", carName ? carName : "");
    return false;
  }
  qstring folder, fileName;
  folder = qstring(trackDir ? trackDir : "") + "/ai";
  // The result is not looked at: if the folder can't be made, the failure shows when the file is
  // written below.
  QCreateDir(folder.cstr());
  fileName = folder + "/" + carName + ".ini";
  QInfo info(fileName.cstr(), QInfo::QUIET);
  char key[64];
  info.SetInt("lines.count", count);
  for (int i = 0; i < count; i++) {
    const VAILine& l = lines[i];
    std::snprintf(key, sizeof(key), "lines.line%d.u_racingline", i);
    info.SetFloat(key, l.uRacing);
    std::snprintf(key, sizeof(key), "lines.line%d.u_overtake", i);
    info.SetFloat(key, l.uOvertake);
    std::snprintf(key, sizeof(key), "lines.line%d.flags", i);
    info.SetInt(key, l.flags);
    std::snprintf(key, sizeof(key), "lines.line%d.velocity", i);
    info.SetFloat(key, l.velocity);
  }
  if (!info.Write()) {
    qwarn("VAILines:Save(); can't write '%s'", fileName.cstr());
    return false;
  }
  return true;
}

void VAILines::SmoothStartFinish(int n) {
  if (n <= 0) return;
  // The blend starts from line count - n - 1: with n lines only, that would
  // be line -1.
  if (count < n + 1) {
    qwarn("VSplineRep:SmoothStartFinish(%d); not enough spline lines available to smooth (only %d)", n,
          count);
    return;
  }
  const float b = lines[n - 1].uRacing, c = lines[n - 1].velocity;
  const float e = lines[count - n - 1].uRacing, d = lines[count - n - 1].velocity;
  for (int k = 0; k < 2 * n; k++) {
    VAILine& l = lines[(count + k - n - 1) % count];
    const float f = float(k) / float(2 * n);
    l.uRacing = e + (b - e) * f;
    l.velocity = d + (c - d) * f;
  }
}

// Draws each cross-section from edge to edge and the racing line over them. Blending off, the
// depth settings and the last colour stay set for whatever is painted next.
void VAILines::Paint() const {
  if (count == 0) return;
  const DGL& gl = DGL::Get();
  gl.Color3f(1, 1, 1);
  gl.Disable(GL_BLEND);
  gl.Enable(GL_DEPTH_TEST);
  gl.DepthFunc(GL_LEQUAL);
  gl.Begin(GL_LINES);
  for (int i = 0; i < count; i++) {
    const VAILine& l = lines[i];
    if (i == 0)
      gl.Color3f(1, 1, 0);
    else if (i == 1)
      gl.Color3f(1, 1, 1);
    gl.Vertex3f(l.left[0], l.left[1] + kPaintLift, l.left[2]);
    gl.Vertex3f(l.right[0], l.right[1] + kPaintLift, l.right[2]);
  }
  gl.End();
  gl.Color3f(0, 1, 0);
  // A loop rather than a strip, so the last section joins the first and the lap closes.
  gl.Begin(GL_LINE_LOOP);
  for (int i = 0; i < count; i++) {
    const VAILine& l = lines[i];
    const float u = l.uRacing;
    // u weighs the two edges: with left x at 2, right x at 12 and u = 0.3 the point lies at x = 5.
    gl.Vertex3f(l.left[0] + u * (l.right[0] - l.left[0]),
                l.left[1] + u * (l.right[1] - l.left[1]) + kPaintLift,
                l.left[2] + u * (l.right[2] - l.left[2]));
  }
  gl.End();
}
