/*
 * Reads the settings of one HUD element from an info tree and turns them into the form the
 * painting code uses. Load first frees what an earlier load left, then reads kind, place, curve,
 * image and value settings. Flat elements are converted from a virtual screen to window pixels,
 * while cockpit elements stay in the body frame and get a shader. The file's scale and offset are
 * applied after that conversion. Unknown type, variable and format names are reported without
 * failing the load.
 */
#include <engine/session/vviewelt.h>

#include <engine/session/enginehelpers.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vview.h>
#include <engine/session/vviewset.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include <dynel/psamplehold.h>
#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <marl/dgpushadermanager.h>
#include <marl/dshader.h>
#include <marl/dshaderlayer.h>
#include <marl/dtexture.h>
#include <marl/dtexturemanager.h>
#include <tessel/qapp.h>
#include <tessel/qcurve.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qshell.h>
#include <tessel/qtimer.h>

namespace {
// Milliseconds of a day: the open range of the clamps.
constexpr float kDayMs = 86400000.0f;
constexpr int kShaderSortOffset = 600;

// Indexed by the variable code; codes 20 and 21 have no name.
const char* const kVarNames[VViewElt::VAR_COUNT] = {"rpm",
                                                    "laptime",
                                                    "besttime",
                                                    "gear",
                                                    "velocity",
                                                    "lap",
                                                    "velocity_wc",
                                                    "gforce_lat",
                                                    "gforce_lon",
                                                    "throttle",
                                                    "braking",
                                                    "clutch",
                                                    "gearbox_vel",
                                                    "brake_help_active",
                                                    "odometer",
                                                    "abs_active",
                                                    "tc_active",
                                                    "mz",
                                                    "raceposition",
                                                    "intermediate",
                                                    nullptr,
                                                    nullptr,
                                                    "pacenote",
                                                    "timediff_front",
                                                    "timediff_rear",
                                                    "indicator_left",
                                                    "indicator_right",
                                                    "lights",
                                                    "highbeam",
                                                    "handbrakes",
                                                    "preview",
                                                    "steering",
                                                    "brake_balance",
                                                    "user1",
                                                    "user2",
                                                    "user3",
                                                    "user4",
                                                    "user5",
                                                    "user6",
                                                    "user7",
                                                    "user8",
                                                    "fuel",
                                                    "fuel_normalized",
                                                    "fuel_avg_lap",
                                                    "fuel_avg_consumption",
                                                    "fuel_inst_consumption",
                                                    "time_of_day",
                                                    "rpm_warning",
                                                    "ai_line_delta",
                                                    "speed_limiter"};

// The index of a name is the value Load stores in format, so the order must match the FMT_
// constants that FormatDigital switches on: "relative_time" gives 2.
const char* const kFormats[] = {"simple", "time", "relative_time", "float_1", "time_of_day"};

// A number that is not finite (inf, nan, or one beyond a float such as 1e39)
// would carry through every clamp of the value pipeline: it is refused with a
// report and the key's default is kept.
float Key(const QInfo* info, const char* path, const char* key, float def) {
  char k[200];
  std::snprintf(k, sizeof(k), "%s.%s", path, key);
  const float v = info->GetFloat(k, def);
  if (std::isfinite(v)) return v;
  qwarn("VViewElt: %s is not a finite number; using %g", k, double(def));
  return def;
}
int KeyInt(const QInfo* info, const char* path, const char* key, int def) {
  char k[200];
  std::snprintf(k, sizeof(k), "%s.%s", path, key);
  return info->GetInt(k, def);
}
void KeyText(const QInfo* info, const char* path, const char* key, qstring& out) {
  char k[200];
  std::snprintf(k, sizeof(k), "%s.%s", path, key);
  info->GetString(k, out, "");
}
// Never returns null, so the strcmp calls and first-character tests of the loaders can dereference
// the result directly.
const char* Text(const qstring& s) {
  return s.cstr() ? s.cstr() : "";
}

// Takes the reference by reference and zeroes it, so a second call finds nothing to release. It is
// zeroed even when the graphics library is gone, as there is then no manager to give it back to.
void ReleaseTexture(int& ref) {
  DGlobal* g = marlPeekDGlobal();
  if (ref && g && g->GetTextureManager()) g->GetTextureManager()->Release(ref);
  ref = 0;
}
}  // namespace

VViewElt::VViewElt(VView* owner) : view(owner) {}

VViewElt::~VViewElt() {
  Release();
}

// Null for an element without a view; callers test the result before using it.
VViewSet* VViewElt::GetViewSet() const {
  return view ? view->GetViewSet() : nullptr;
}

// Shared by the destructor and the start of Load. Pointers and ids are reset after they are given
// back, so it can run again on an element that holds nothing.
void VViewElt::Release() {
  ReleaseTexture(image);
  delete flashTimer;
  flashTimer = nullptr;
  delete hold;
  hold = nullptr;
  delete curve;
  curve = nullptr;
  delete shader;  // the shader gives back its layer's texture and programs
  shader = nullptr;
  // These are the element's own references from loading the programs; the extra ones attached for
  // the shader belong to the shader deleted above. Without a manager the ids are simply dropped.
  if (DGPUShaderManager* m = marlPeekGPUShaderManager()) {
    if (vertexProgram > 0) m->Release(vertexProgram);
    if (fragmentProgram > 0) m->Release(fragmentProgram);
  }
  vertexProgram = fragmentProgram = 0;
}

// Exact, case-sensitive search whose result is the position in the table: "gear" gives 3. The
// unnamed entries are skipped because strcmp must not be given null.
int VViewElt::FindVariable(const char* name) {
  if (!name) return VAR_UNKNOWN;
  for (int i = 0; i < VAR_COUNT; i++)
    if (kVarNames[i] && std::strcmp(kVarNames[i], name) == 0) return i;
  return VAR_UNKNOWN;
}

// The range is tested before the table is indexed. A code outside it and the unnamed codes 20 and
// 21 give an empty text, so the result can be printed without a null test.
const char* VViewElt::GetVariableName(int code) {
  return code >= 0 && code < VAR_COUNT && kVarNames[code] ? kVarNames[code] : "";
}

// The order of the steps matters. Step 10 converts the pivots and offsets that step 8 reads, and
// step 12 needs the image that step 7 loads. Calling Load again replaces the earlier settings.
bool VViewElt::Load(QInfo* info, const char* path) {
  Release();
  VViewSet* set = GetViewSet();
  qstring text;
  // 1. Kind.
  KeyText(info, path, "type", text);
  const char* t = Text(text);
  if (std::strcmp(t, "static") == 0) {
    kind = STATIC;
  } else if (std::strcmp(t, "angular") == 0) {
    kind = ANGULAR;
  } else if (std::strcmp(t, "time") == 0) {
    kind = TIME;
  } else if (std::strcmp(t, "linear") == 0) {
    kind = LINEAR;
  } else if (std::strcmp(t, "digital") == 0) {
    kind = DIGITAL;
  } else {
    // A static element reads no variable, so an unknown type still shows its image, without
    // moving.
    qwarn("VViewElt; unkown type '%s' [%s]", t, path);
    kind = STATIC;
  }
  // 2. Place.
  min = Key(info, path, "min", -kDayMs);
  max = Key(info, path, "max", kDayMs);
  x = Key(info, path, "x", 0);
  y = Key(info, path, "y", 0);
  z = Key(info, path, "z", 0);
  xa = Key(info, path, "xa", 0);
  ya = Key(info, path, "ya", 0);
  za = Key(info, path, "za", 0);
  // Assigned rather than or-ed, which clears HORIZONTAL and INVERT left by an earlier load. The
  // steps below that ask Is3D() rely on this being done first.
  flags = KeyInt(info, path, "is3d", 0) != 0 ? uint32_t(IS3D) : 0u;
  KeyText(info, path, "orientation", text);
  // Other orientations stay vertical: ConvertToScreen then scales the offsets by the window height
  // and PaintQuad slides the quad along y.
  if (std::strcmp(Text(text), "h") == 0 || std::strcmp(Text(text), "0") == 0) flags |= HORIZONTAL;
  // 3. Cockpit elements sit in the body frame, whose origin the car may
  // have moved to its centre of gravity.
  if (Is3D() && set && set->GetCar()) {
    // Done before the scale of step 11, which therefore multiplies the shifted position: x = 1.5
    // with cg.x = 0.5 and scale.x = 2 ends at 2, before offset.x is added.
    const DVector3& cg = set->GetCGShift();
    x -= cg.x;
    y -= cg.y;
    z -= cg.z;
  }
  // 4. Flashing and sample-and-hold.
  flashDuration = KeyInt(info, path, "flash_duration", 0);
  // Made whatever the duration; Flash leaves the timer alone while flashDuration is 0 or less.
  flashTimer = new QTimer();
  flashRunning = false;
  const int holdMs = KeyInt(info, path, "sample_hold", 0);
  if (holdMs > 0) {
    hold = new PSampleHold();
    // The file gives milliseconds and the period is in seconds: 250 becomes 0.25. Once a hold
    // exists GetValue reads its held value, so UpdateHold has to be called for the element to
    // follow its variable.
    hold->period = float(holdMs) * 0.001f;
  }
  // 5. Map curve.
  LoadMap(info, path);
  // 6. Scale, offset and size.
  const float sx = Key(info, path, "scale.x", 1), sy = Key(info, path, "scale.y", 1),
              sz = Key(info, path, "scale.z", 1);
  const float ox = Key(info, path, "offset.x", 0), oy = Key(info, path, "offset.y", 0),
              oz = Key(info, path, "offset.z", 0);
  width = Key(info, path, "width", 0);
  height = Key(info, path, "height", 0);
  // 7. Image.
  if (kind != TIME) LoadImage(info, path);
  // 8. Value settings.
  if (kind != STATIC) {
    KeyText(info, path, "var", text);
    var = FindVariable(Text(text));
    if (var == VAR_UNKNOWN) {
      // The load goes on with this code, for which ReadVariable gives 0.
      qwarn("VViewElt: unknown variable '%s'", Text(text));
      qwarn("VView: unknown variable '%s'", Text(text));
    }
    const float factorInv = Key(info, path, "factor_inv", 0);
    // A factor_inv other than 0 wins over factor: 50 gives a factor of 0.02. Zero counts as not
    // set, which also keeps it out of the division.
    factor = factorInv != 0 ? 1.0f / factorInv : Key(info, path, "factor", 1);
    // Key accepts a tiny finite number whose reciprocal is too large for a float: 1e-39 would give
    // about 1e39, beyond the limit of about 3.4e38.
    if (!std::isfinite(factor)) {
      qwarn("VViewElt: %s.factor_inv is too small; using a factor of 1", path);
      factor = 1;
    }
    char k[200];
    std::snprintf(k, sizeof(k), "%s.invert", path);
    if (info->GetBool(k, false)) flags |= INVERT;
    // These limits act on the raw value before the factor, while min and max bound the result
    // after it. They are also the two ends of the scale that GetAngle and GetOffset map onto
    // angles and offsets.
    minValue = Key(info, path, "min_value", -kDayMs);
    maxValue = Key(info, path, "max_value", kDayMs);
    minAngle = Key(info, path, "min_angle", 0);
    maxAngle = Key(info, path, "max_angle", 0);
    minOffset = Key(info, path, "min_offset", 0);
    maxOffset = Key(info, path, "max_offset", 0);
    pivotX = Key(info, path, "pivot_x", 0);
    pivotY = Key(info, path, "pivot_y", 0);
  } else {
    // Written out so that reloading an element as static keeps nothing of its former kind.
    var = 0;
    factor = 1;
    minValue = minAngle = maxAngle = minOffset = maxOffset = pivotX = pivotY = 0;
    maxValue = 0;
  }
  // Not read from the file. It has no effect on the needle, since a turn about the z axis leaves z
  // unchanged.
  pivotZ = 0;
  // 9. Digits.
  if (kind == DIGITAL) {
    srcCharWid = KeyInt(info, path, "src_char_wid", 10);
    srcCharHgt = KeyInt(info, path, "src_char_hgt", 10);
    srcCharX = KeyInt(info, path, "src_char_x", 0);
    srcCharY = KeyInt(info, path, "src_char_y", 0);
    charWid = Key(info, path, "char_wid", 0);
    charHgt = Key(info, path, "char_hgt", 0);
    // charWid must be read first, as it is the default step: without char_dx the characters stand
    // edge to edge.
    charDx = Key(info, path, "char_dx", charWid);
    digits = KeyInt(info, path, "digits", 1);
    KeyText(info, path, "format", text);
    const char* f = Text(text);
    format = FMT_SIMPLE;
    if (*f) {
      int found = -1;
      for (int i = 0; i < int(sizeof(kFormats) / sizeof(kFormats[0])); i++)
        if (std::strcmp(kFormats[i], f) == 0) found = i;
      if (found < 0)
        qwarn("VViewElt: format '%s' not recognized; using 'simple'", f);
      else
        format = found;
    }
    // The character sizes are converted here because ConvertToScreen does not touch them.
    // Converting them there as well would scale them twice.
    if (!Is3D()) {
      charWid = ScaleToScreenWidth(charWid);
      charDx = ScaleToScreenWidth(charDx);
      charHgt = ScaleToScreenY(charHgt);
    }
  } else {
    // FormatText passes digits and format on for the other kinds too, except time, so they need
    // valid values here.
    srcCharWid = srcCharHgt = srcCharX = srcCharY = 0;
    charWid = charHgt = charDx = 0;
    digits = 1;
    format = FMT_SIMPLE;
  }
  // 10. The virtual screen to pixels.
  if (!Is3D()) ConvertToScreen();
  // 11. Scale and offset.
  charWid *= sx;
  charDx *= sx;
  charHgt *= sy;
  // The offset is neither scaled nor converted, so for a flat element it is in window pixels: a
  // converted x of 400 with scale.x = 1.5 and offset.x = 10 ends at 610.
  x = sx * x + ox;
  y = sy * y + oy;
  z = sz * z + oz;
  width *= sx;
  height *= sy;
  // 12. The cockpit shader.
  if (Is3D()) CreateShader();
  return true;
}

// Without a map name, or when the file is not found, curve stays null as Release left it, and
// GetValue uses the raw value unmapped.
void VViewElt::LoadMap(QInfo* info, const char* path) {
  qstring name;
  KeyText(info, path, "map", name);
  if (!*Text(name)) return;
  VViewSet* set = GetViewSet();
  // The global set has no car folder: its curves sit beside its file.
  const char* folder = set && set->HasCarFolder() ? set->GetCarFolder() : "data/gui";
  char file[300];
  std::snprintf(file, sizeof(file), "%s/%s", folder, Text(name));
  if (!QFileExists(file)) {
    char key[200];
    std::snprintf(key, sizeof(key), "%s.map", path);
    qwarn("%s: file (%s) not found", key, file);
    return;
  }
  QInfo curveInfo(file, QInfo::QUIET);
  curve = new QCurve();
  curve->Load(&curveInfo, "curve");
}

// Looks in the car's folder first and falls back to data/images, where a set without a car folder
// looks from the start. An element without an image name gets MISSING_IMAGE and a report naming
// the key and its file.
void VViewElt::LoadImage(QInfo* info, const char* path) {
  KeyText(info, path, "image", imageName);
  char file[300];
  if (!*Text(imageName)) {
    char key[200];
    std::snprintf(key, sizeof(key), "%s.image", path);
    qwarn("%s is empty; need an image (in %s)", key, info->GetFileName() ? info->GetFileName() : "");
    std::snprintf(file, sizeof(file), "%s", MISSING_IMAGE);
  } else {
    VViewSet* set = GetViewSet();
    if (set && set->HasCarFolder())
      std::snprintf(file, sizeof(file), "%s/%s", set->GetCarFolder(), Text(imageName));
    else
      std::snprintf(file, sizeof(file), "data/images/%s", Text(imageName));
    if (!QFileExists(file)) std::snprintf(file, sizeof(file), "data/images/%s", Text(imageName));
  }
  // Textures need the graphics library (tests of the values run without).
  if (!marlPeekDGlobal()) return;
  // The element owns this reference and gives it back in Release. Zero stands for no texture, and
  // the paint methods then skip selecting one.
  image = marlGetTextureRef(file);
  // Clamping to the edge keeps texture filtering at the image's border from blending in the
  // opposite side.
  if (DTexture* tex = image ? marlGetTexture(image) : nullptr)
    tex->SetWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT, GL_REPEAT);
}

// Maps a virtual screen of 800 by 600 onto the window, sharing its width among the monitors. At
// 1600 by 1200 on one monitor, x = 100 becomes 200 and y = 300 becomes 600. It works in place, so
// it must run once per load, after the values are read.
void VViewElt::ConvertToScreen() {
  // With neither a manager nor a shell the size stays 0, and positions, sizes, pivots and offsets
  // all become 0.
  float w = 0, h = 0;
  int monitors = 1;
  if (vmgr) {
    w = float(vmgr->GetResWidth());
    h = float(vmgr->GetResHeight());
    // A count of 0 or less is taken as 1, because the widths below are divided by it.
    monitors = vmgr->GetMonitors() > 0 ? vmgr->GetMonitors() : 1;
  } else if (app && app->GetShell()) {
    w = float(app->GetShell()->GetWidth());
    h = float(app->GetShell()->GetHeight());
  }
  const float m = float(monitors);
  x = w * x / 800 / m;
  y = h * y / 600;
  width = w * width / 800 / m;
  height = h * height / 600;
  // The pivot is a distance inside the element and shrinks with it on
  // several monitors.
  pivotX = w * pivotX / 800 / m;
  pivotY = h * pivotY / 600;
  // The offsets are scaled along the axis on which PaintQuad slides the quad, by the window width
  // for a horizontal element and by its height otherwise.
  if (flags & HORIZONTAL) {
    minOffset = w * minOffset / 800 / m;
    maxOffset = w * maxOffset / 800 / m;
  } else {
    minOffset = h * minOffset / 600;
    maxOffset = h * maxOffset / 600;
  }
  // Moves the element onto the middle one of three monitors: in a window 5760 wide, x = 400
  // becomes 960 above and 2880 here, the centre of the whole. With other counts it stays on the
  // first monitor.
  if (monitors == 3) x += float(int(w) / 3);
}

// Leaves shader null when there is no shader manager, and BindPrograms then does nothing. Needs
// the image loaded beforehand, as the layer takes its texture from it.
void VViewElt::CreateShader() {
  DGPUShaderManager* m = marlPeekGPUShaderManager();
  if (!m) return;
  const char* folder = vmgr && vmgr->GetShaderPath() && *vmgr->GetShaderPath() ? vmgr->GetShaderPath()
                                                                               : "data/renderer/shaders";
  char file[300];
  std::snprintf(file, sizeof(file), "%s/viewelt_v.cg", folder);
  vertexProgram = m->LoadVertexShader(file);
  std::snprintf(file, sizeof(file), "%s/viewelt_f.cg", folder);
  fragmentProgram = m->LoadFragmentShader(file);
  shader = new DShader();
  shader->SetName("viewelt");
  // The shader holds its own reference of each program.
  if (vertexProgram > 0) {
    // The extra reference balances the two releases: one when the shader is deleted, one for the
    // element's own id in Release. An id that is not above 0 is skipped in both places.
    m->Attach(vertexProgram);
    shader->vertexShader = vertexProgram;
  }
  if (fragmentProgram > 0) {
    m->Attach(fragmentProgram);
    shader->fragmentShader = fragmentProgram;
  }
  shader->layers = 1;
  DShaderLayer& l = shader->layer[0];
  // A time element loads no image, so its layer gets a null texture.
  l.SetTexture(image ? marlGetTexture(image) : nullptr);
  l.texEnv = GL_MODULATE;
  for (int c = 0; c < 4; c++) {
    // Modulating by white keeps the texture's own colours, so the layer adds no tint.
    l.ambient[c] = l.diffuse[c] = 1.0f;
    l.specular[c] = l.emission[c] = 0.0f;
  }
  l.shininess = 0;
  // Bits are set and cleared one by one so that the layer's other flags keep their defaults.
  l.flags |= DShaderLayer::NO_DEPTH_TEST | DShaderLayer::ALPHA_TO_COVERAGE;
  l.flags &= ~uint32_t(DShaderLayer::DEPTH_WRITE);
  shader->SetSortOffset(kShaderSortOffset);
}
