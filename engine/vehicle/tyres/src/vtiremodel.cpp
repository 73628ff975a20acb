#include <engine/vehicle/vtiremodel.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <engine/vehicle/ptirfile.h>
#include <engine/vehicle/vtiremath.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qstring.h>

#include "vcarfilename.h"

namespace {

// Degrees per radian: the float value 57.29578 widened to double, so that
// conversions match the car's own (which multiplies by 57.29578f).
constexpr double kDeg = static_cast<double>(57.29578f);
// 2/pi as a float.
constexpr float kTwoOverPi = 0.63661975f;

// Transcendental functions: evaluated in double, rounded to float. Sine,
// cosine and arc tangent are the tyre's own (VTireMath: inline, within one
// unit in the last place of double, without the C library's saving of the
// rounding mode), which round to the same floats as the C library's.
inline float Sin(float x) {
  return static_cast<float>(VTireMath::Sin(static_cast<double>(x)));
}
inline float Cos(float x) {
  return static_cast<float>(VTireMath::Cos(static_cast<double>(x)));
}
inline float Atan(float x) {
  return static_cast<float>(VTireMath::Atan(static_cast<double>(x)));
}
inline float Exp(float x) {
  return static_cast<float>(std::exp(static_cast<double>(x)));
}
inline float Sqrt(float x) {
  return static_cast<float>(std::sqrt(static_cast<double>(x)));
}
inline float Abs(float x) {
  return std::fabs(x);
}
// x squared, rounded once: b3 * Sq(Fz) is b3 times Fz², not (b3 * Fz) * Fz.
inline float Sq(float x) {
  return x * x;
}
// Zero counts as positive.
inline float Sgn(float x) {
  return x >= 0.0f ? 1.0f : -1.0f;
}

// The Magic Formula D*sin(C*atan(B*x - E*(B*x - atan(B*x)))), in the two
// arrangements the variants have always used (they round differently).
inline float MagicFormula89(float B, float C, float D, float E, float x) {
  return D * Sin(C * Atan(E * Atan(B * x) + B * (1.0f - E) * x));
}
inline float MagicFormula(float B, float C, float D, float E, float x) {
  float bx = B * x;
  return D * Sin(C * Atan(bx - (bx - Atan(bx)) * E));
}
// The combined-slip weighting function cos(C*atan(B*x - E*(B*x - atan(B*x)))).
inline float Weight(float B, float C, float E, float x) {
  float bx = B * x;
  return Cos(C * Atan(bx - E * (bx - Atan(bx))));
}

// The combined-slip weights Gxa (of Fx, over the slip angle) and Gyk (of Fy,
// over the slip ratio): the weighting function at the shifted slip divided by
// its value at the shift alone. Gxa is 0 when that divisor is within 0.00001
// of 0; a Gyk divisor of exactly 0 (no file is known to give one) yields no
// lateral force rather than an infinity.
inline float WeightX(float B, float C, float E, float SH, float alpha) {
  const float g0 = Weight(B, C, E, SH);
  return std::fabs(g0) <= 0.00001f ? 0.0f : Weight(B, C, E, alpha + SH) / g0;
}
inline float WeightY(float B, float C, float E, float SH, float kappa) {
  const float g0 = Weight(B, C, E, SH);
  return g0 == 0.0f ? 0.0f : Weight(B, C, E, kappa + SH) / g0;
}

// Pacejka 89/96 treats C or D within this of 0 as degenerate (B = 99999).
constexpr float kP89Eps = 0.00001f;
inline bool NearZero(float v) {
  return v > -kP89Eps && v < kP89Eps;
}

using Member = float VTireModel::*;
struct Key {
  const char* name;
  Member member;
};

#define K(n) \
  { #n, &VTireModel::n }
const Key kClassic[] = {K(a0),  K(a1),   K(a2),   K(a3),  K(a4),  K(a5),  K(a6),  K(a7),  K(a8),  K(a9),
                        K(a10), K(a111), K(a112), K(a12), K(a13), K(b0),  K(b1),  K(b2),  K(b3),  K(b4),
                        K(b5),  K(b6),   K(b7),   K(b8),  K(b9),  K(b10), K(b11), K(b12), K(c0),  K(c1),
                        K(c2),  K(c3),   K(c4),   K(c5),  K(c6),  K(c7),  K(c8),  K(c9),  K(c10), K(c11),
                        K(c12), K(c13),  K(c14),  K(c15), K(c16), K(c17)};
const Key kLongitudinal[] = {K(pcx1), K(pdx1), K(pdx2), K(pdx3), K(pex1), K(pex2), K(pex3), K(pex4), K(pkx1),
                             K(pkx2), K(pkx3), K(phx1), K(phx2), K(pvx1), K(pvx2), K(rbx1), K(rbx2), K(rbx3),
                             K(rcx1), K(rex1), K(rex2), K(rhx1), K(ptx1), K(ptx2), K(ptx3)};
const Key kLateral[] = {K(pcy1), K(pdy1), K(pdy2), K(pdy3), K(pey1), K(pey2), K(pey3), K(pey4), K(pky1),
                        K(pky2), K(pky3), K(phy1), K(phy2), K(phy3), K(pvy1), K(pvy2), K(pvy3), K(pvy4),
                        K(rby1), K(rby2), K(rby3), K(rby4), K(rcy1), K(rey1), K(rey2), K(rhy1), K(rhy2),
                        K(rvy1), K(rvy2), K(rvy3), K(rvy4), K(rvy5), K(rvy6), K(pty1), K(pty2)};
const Key kAligning[] = {K(qbz1), K(qbz2), K(qbz3), K(qbz4), K(qbz5), K(qbz6), K(qbz9), K(qbz10),
                         K(qcz1), K(qdz1), K(qdz2), K(qdz3), K(qdz4), K(qdz6), K(qdz7), K(qdz8),
                         K(qdz9), K(qez1), K(qez2), K(qez3), K(qez4), K(qez5), K(qhz1), K(qhz2),
                         K(qhz3), K(qhz4), K(ssz1), K(ssz2), K(ssz3), K(ssz4)};
// The scaling factors in the order the car file keys are read. lkzc is only
// ever taken from a property file.
const Key kScaling[] = {K(lfz0), K(lcx),   K(lmux),  K(lex),  K(lkx), K(lhx),  K(lvx),  K(lgax),
                        K(lcy),  K(lmuy),  K(ley),   K(lky),  K(lhy), K(lvy),  K(lgay), K(ltr),
                        K(lres), K(lgaz),  K(lmx),   K(lvmx), K(lmy), K(lxal), K(lyka), K(lvyka),
                        K(ls),   K(lsgkp), K(lsgal), K(lgyr), K(lmr), K(lt),   K(lmp),  K(lkyc)};
// The coefficient slots of editors: a, b, c, then the first 28 scaling
// factors in their member order.
const Member kSlots[VTireModel::COEFFICIENT_SLOTS] = {
    &VTireModel::a0,   &VTireModel::a1,    &VTireModel::a2,   &VTireModel::a3,    &VTireModel::a4,
    &VTireModel::a5,   &VTireModel::a6,    &VTireModel::a7,   &VTireModel::a8,    &VTireModel::a9,
    &VTireModel::a10,  &VTireModel::a111,  &VTireModel::a112, &VTireModel::a12,   &VTireModel::a13,
    &VTireModel::b0,   &VTireModel::b1,    &VTireModel::b2,   &VTireModel::b3,    &VTireModel::b4,
    &VTireModel::b5,   &VTireModel::b6,    &VTireModel::b7,   &VTireModel::b8,    &VTireModel::b9,
    &VTireModel::b10,  &VTireModel::b11,   &VTireModel::b12,  &VTireModel::c0,    &VTireModel::c1,
    &VTireModel::c2,   &VTireModel::c3,    &VTireModel::c4,   &VTireModel::c5,    &VTireModel::c6,
    &VTireModel::c7,   &VTireModel::c8,    &VTireModel::c9,   &VTireModel::c10,   &VTireModel::c11,
    &VTireModel::c12,  &VTireModel::c13,   &VTireModel::c14,  &VTireModel::c15,   &VTireModel::c16,
    &VTireModel::c17,  &VTireModel::lfz0,  &VTireModel::lcx,  &VTireModel::lmux,  &VTireModel::lex,
    &VTireModel::lkx,  &VTireModel::lhx,   &VTireModel::lvx,  &VTireModel::lgax,  &VTireModel::lcy,
    &VTireModel::lmuy, &VTireModel::ley,   &VTireModel::lky,  &VTireModel::lhy,   &VTireModel::lvy,
    &VTireModel::lgay, &VTireModel::ltr,   &VTireModel::lres, &VTireModel::lgaz,  &VTireModel::lxal,
    &VTireModel::lyka, &VTireModel::lvyka, &VTireModel::ls,   &VTireModel::lsgkp, &VTireModel::lsgal,
    &VTireModel::lgyr, &VTireModel::lmx,   &VTireModel::lvmx, &VTireModel::lmy};
const char* const kSlotNames[VTireModel::COEFFICIENT_SLOTS] = {
    "a0",   "a1",    "a2",  "a3",    "a4",    "a5",   "a6",  "a7",   "a8",   "a9",   "a10",  "a111", "a112",
    "a12",  "a13",   "b0",  "b1",    "b2",    "b3",   "b4",  "b5",   "b6",   "b7",   "b8",   "b9",   "b10",
    "b11",  "b12",   "c0",  "c1",    "c2",    "c3",   "c4",  "c5",   "c6",   "c7",   "c8",   "c9",   "c10",
    "c11",  "c12",   "c13", "c14",   "c15",   "c16",  "c17", "lfz0", "lcx",  "lmux", "lex",  "lkx",  "lhx",
    "lvx",  "lgax",  "lcy", "lmuy",  "ley",   "lky",  "lhy", "lvy",  "lgay", "ltr",  "lres", "lgaz", "lxal",
    "lyka", "lvyka", "ls",  "lsgkp", "lsgal", "lgyr", "lmx", "lvmx", "lmy"};
#undef K

std::string KeyPath(const char* prefix, const char* name) {
  std::string s(prefix ? prefix : "");
  s += '.';
  s += name;
  return s;
}

// One Pacejka 89/96 curve ready for the Magic Formula: B, C, D, E, its input
// x and its vertical shift. B needs one transcendental value of the load
// (taken only for a live curve: C and D, for the lateral curve also a4, not
// zero) and is 99999 otherwise.
struct Curve89 {
  float B = 99999.0f;
  float C, D, E, x, Sv;
  bool live;
};

// Longitudinal: load in kN, slip ratio in percent.
Curve89 LongCurve89(const VTireModel& t) {
  const float Fz = t.load;
  Curve89 c;
  c.C = t.b0;
  c.D = (t.b1 * Fz + t.b2) * Fz;
  c.E = t.b6 * Sq(Fz) + t.b7 * Fz + t.b8;
  c.x = t.slipRatio + (t.b9 * Fz + t.b10);
  c.Sv = t.b11 * Fz + t.b12;
  c.live = !(NearZero(c.C) || NearZero(c.D));
  return c;
}
// e: Exp(-b5 * load).
void SetLongB89(const VTireModel& t, Curve89& c, float e) {
  const float Fz = t.load;
  const float BCD = (t.b3 * Sq(Fz) + t.b4 * Fz) * e;
  c.B = BCD / (c.C * c.D);
}

// Lateral: slip angle and camber in degrees.
inline Curve89 LatCurve89(const VTireModel& t) {
  const float Fz = t.load;
  const float gamma = t.camber;
  Curve89 c;
  c.C = t.a0;
  c.D = (t.a1 * Fz + t.a2) * Fz;
  c.E = t.a6 * Fz + t.a7;
  c.x = t.slipAngle + (t.a8 * gamma + t.a9 * Fz + t.a10);
  c.Sv = (t.a111 * Fz + t.a112) * gamma * Fz + t.a12 * Fz + t.a13;
  c.live = !(NearZero(c.C) || NearZero(c.D) || NearZero(t.a4));
  return c;
}
// s: Sin(2 * Atan(load / a4)). Also keeps the cornering stiffness.
void SetLatB89(VTireModel& t, Curve89& c, float s) {
  const float BCD = t.a3 * s * (1.0f - t.a5 * Abs(t.camber));
  t.latStiffness = BCD;
  c.B = BCD / (c.C * c.D);
}

// Aligning moment: slip angle and camber in degrees.
Curve89 AlignCurve89(const VTireModel& t) {
  const float Fz = t.load;
  const float gamma = t.camber;
  Curve89 c;
  c.C = t.c0;
  c.D = t.c1 * Sq(Fz) + t.c2 * Fz;
  c.E = (t.c7 * Sq(Fz) + t.c8 * Fz + t.c9) * (1.0f - t.c10 * Abs(gamma));
  c.x = t.slipAngle + (t.c11 * gamma + t.c12 * Fz + t.c13);
  c.Sv = (t.c14 * Sq(Fz) + t.c15 * Fz) * gamma + t.c16 * Fz + t.c17;
  c.live = !(NearZero(c.C) || NearZero(c.D));
  return c;
}
// e: Exp(-c5 * load).
void SetAlignB89(const VTireModel& t, Curve89& c, float e) {
  const float Fz = t.load;
  const float BCD = (t.c3 * Sq(Fz) + t.c4 * Fz) * (1.0f - t.c6 * Abs(t.camber)) * e;
  c.B = BCD / (c.C * c.D);
}

// Pacejka 89/96 as Calculate evaluates it: the three curves in one pass,
// with the transcendental calls of the three independent curves taken in
// turns, so that the processor works on one curve's call while the previous
// one's is still finishing. Bit for bit what CalcFxPacejka89,
// CalcFyPacejka89 and CalcMzPacejka89 give (MagicFormula89's steps, in
// turns).
inline void Pacejka89(VTireModel& t) {
  Curve89 cx = LongCurve89(t), cy = LatCurve89(t), cz = AlignCurve89(t);
  // The lateral curve has the longest chain (its B needs an arc tangent and
  // a sine), so it starts first.
  const float tanY = cy.live ? Atan(t.load / t.a4) : 0.0f;
  const float expX = cx.live ? Exp(-t.b5 * t.load) : 0.0f;
  const float expZ = cz.live ? Exp(-t.c5 * t.load) : 0.0f;
  if (cx.live) SetLongB89(t, cx, expX);
  if (cz.live) SetAlignB89(t, cz, expZ);
  if (cy.live) SetLatB89(t, cy, Sin(2.0f * tanY));
  const float ax = Atan(cx.B * cx.x);
  const float az = Atan(cz.B * cz.x);
  const float ay = Atan(cy.B * cy.x);
  const float bx = Atan(cx.E * ax + cx.B * (1.0f - cx.E) * cx.x);
  const float bz = Atan(cz.E * az + cz.B * (1.0f - cz.E) * cz.x);
  const float by = Atan(cy.E * ay + cy.B * (1.0f - cy.E) * cy.x);
  const float sx = Sin(cx.C * bx);
  const float sz = Sin(cz.C * bz);
  const float sy = Sin(cy.C * by);
  t.longStiffness = cx.C * cx.B * cx.D;
  t.peakFx = cx.D + cx.Sv;
  t.peakFy = cy.D + cy.Sv;
  t.fx = cx.D * sx + cx.Sv;
  t.fy = cy.D * sy + cy.Sv;
  t.mz = cz.D * sz + cz.Sv;
}

}  // namespace

VTireModel::VTireModel() {
  Reset();
  r0 = 0.3f;
  fz0 = 1500.0f;
  longv = 30.0f;
  mbelt = 0.0f;
  camber = slipAngle = slipRatio = load = 0.0f;
  fx = fy = mz = 0.0f;
  longStiffness = latStiffness = 0.0f;
  peakFx = peakFy = 0.0f;
}

void VTireModel::Reset() {
  model = MODEL_PACEJKA89;
  for (const Key& k : kClassic) this->*k.member = 0.0f;
  for (const Key& k : kLongitudinal) this->*k.member = 0.0f;
  for (const Key& k : kLateral) this->*k.member = 0.0f;
  for (const Key& k : kAligning) this->*k.member = 0.0f;
  for (const Key& k : kScaling) this->*k.member = 1.0f;
  lkzc = 1.0f;
}

// ---------------------------------------------------------------------------
// Loading

namespace {

// Whether a value text reads whole as a number (blanks around it allowed).
// "abc", "1,5" and an empty value do not: read as numbers they silently
// become 0 or 1, and the curves go flat.
bool IsNumberText(const char* s) {
  if (!s) return false;
  char* end = nullptr;
  std::strtod(s, &end);
  if (end == s) return false;
  while (*end == ' ' || *end == '\t' || *end == '\r') end++;
  return *end == '\0';
}

// Warns about a car-file key whose text is no number, naming file and key.
void CheckNumber(const QInfo* info, const std::string& path, double readAs) {
  if (!info->IsKey(path.c_str())) return;
  const char* text = info->GetStringDirect(path.c_str(), "");
  if (IsNumberText(text)) return;
  qwarn("VTireModel:Load(); %s: %s='%s' is not a number; read as %g", info->GetFileName(), path.c_str(), text,
        readAs);
}

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// A property as the file writes it: "[SECTION] KEY".
std::string TirKeyName(const std::string& property) {
  const size_t dot = property.find('.');
  if (dot == std::string::npos) return UpperAscii(property);
  std::string name = "[";
  name += UpperAscii(property.substr(0, dot));
  name += "] ";
  name += UpperAscii(property.substr(dot + 1));
  return name;
}

// The properties a tyre cannot do without: a file cut short (or a section
// left out) loses them, and its curves go flat.
const char* const kTirEssentials[] = {"longitudinal_coefficients.pcx1", "longitudinal_coefficients.pdx1",
                                      "longitudinal_coefficients.pkx1", "lateral_coefficients.pcy1",
                                      "lateral_coefficients.pdy1",      "lateral_coefficients.pky1",
                                      "aligning_coefficients.qbz1",     "aligning_coefficients.qcz1",
                                      "aligning_coefficients.qdz1",     "vertical.fnomin"};

// Warns about what a tyre property file lacks or cannot say as a number.
void CheckTirFile(const PTirFile& tir) {
  const char* file = tir.GetFileName();
  for (int i = 0; i < tir.GetCount(); i++) {
    const std::string name = tir.GetName(i);
    // The values that are read as numbers: the coefficient sections and
    // the sizes and loads.
    static const char* const kNumeric[] = {
        "longitudinal_coefficients.", "lateral_coefficients.", "aligning_coefficients.",
        "scaling_coefficients.",      "vertical.fnomin",       "dimension.unloaded_radius",
        "dimensions.unloaded_radius", "model.fittyp"};
    bool numeric = false;
    for (const char* n : kNumeric) numeric = numeric || name.rfind(n, 0) == 0;
    if (!numeric || IsNumberText(tir.GetValue(i))) continue;
    qwarn("VTireModel:Load(); %s: %s='%s' is not a number; read as %g", file, TirKeyName(name).c_str(),
          tir.GetValue(i), double(tir.GetFloat(name.c_str(), 0.0f)));
  }
  std::string lastMissingSection;
  for (const char* key : kTirEssentials) {
    if (tir.FindProperty(key) >= 0) continue;
    const std::string k = key;
    const std::string section = k.substr(0, k.find('.'));
    // A whole section missing is said once.
    bool any = false;
    for (int i = 0; i < tir.GetCount() && !any; i++)
      any = std::string(tir.GetName(i)).rfind(section + ".", 0) == 0;
    if (!any) {
      if (section != lastMissingSection)
        qwarn("VTireModel:Load(); %s: no [%s] section (is the file cut short?); its values read as defaults",
              file, UpperAscii(section).c_str());
      lastMissingSection = section;
      continue;
    }
    qwarn("VTireModel:Load(); %s: %s is missing (is the file cut short?); read as its default", file,
          TirKeyName(k).c_str());
  }
}

}  // namespace

bool VTireModel::Load(QInfo* info, const char* prefix) {
  Reset();
  if (info) {
    qstring importName;
    info->GetString(KeyPath(prefix, "import_file").c_str(), importName, "");
    if (importName.IsNotEmpty()) {
      if (!IsSafeRelativeName(importName.cstr())) {
        qwarn("VTireModel:Load(%s); import_file '%s' leaves the cars folder; not imported",
              prefix ? prefix : "", importName.cstr());
        // Treated like a property file that cannot be read.
        ImportFrom(nullptr);
      } else {
        // The property file lives beside the car file; a tree opened by a
        // bare name ("car.ini") lives in the working folder. Over a layered
        // car file (a setup over car.ini over the default car) the first
        // tree of the chain whose folder holds the file wins, so a setup
        // need not carry the car's property files.
        qstring path, first;
        for (const QInfo* t = info; t; t = t->GetFallback()) {
          qstring candidate = t->GetFileName();
          if (candidate.CutFile()) {
            candidate += "/";
            candidate += importName.cstr();
          } else {
            candidate = importName.cstr();
          }
          if (first.IsEmpty()) first = candidate;
          if (QFileExists(candidate.cstr())) {
            path = candidate;
            break;
          }
        }
        ImportTir(path.IsNotEmpty() ? path.cstr() : first.cstr());
      }
    }
    LoadCoefficients(info, prefix);
  }
  SignCheck();
  return true;
}

void VTireModel::LoadCoefficients(QInfo* info, const char* prefix) {
  if (!info) return;
  // Every value read as a number; a text that is none is read all the same
  // (as the ini tree reads it) and named in a warning.
  auto readFloat = [&](const char* name, float def) {
    const std::string path = KeyPath(prefix, name);
    const float v = info->GetFloat(path.c_str(), def);
    CheckNumber(info, path, double(v));
    return v;
  };
  const std::string modelPath = KeyPath(prefix, "model");
  model = info->GetInt(modelPath.c_str(), model);
  CheckNumber(info, modelPath, double(model));
  if (model == MODEL_PACEJKA89) {
    // The classic sets default to 0, not to what the object held.
    for (const Key& k : kClassic) this->*k.member = readFloat(k.name, 0.0f);
    return;
  }
  if (model < MODEL_MF52 || model > MODEL_MF61) return;
  // Magic Formula keys default to the current values (a property file's,
  // else the reset values), so the car file overrides the file key by key.
  static const Key kDims[] = {{"r0", &VTireModel::r0},
                              {"fz0", &VTireModel::fz0},
                              {"longv", &VTireModel::longv},
                              {"mbelt", &VTireModel::mbelt}};
  for (const Key& k : kDims) this->*k.member = readFloat(k.name, this->*k.member);
  for (const Key& k : kLongitudinal) this->*k.member = readFloat(k.name, this->*k.member);
  for (const Key& k : kLateral) this->*k.member = readFloat(k.name, this->*k.member);
  for (const Key& k : kAligning) this->*k.member = readFloat(k.name, this->*k.member);
  for (const Key& k : kScaling) this->*k.member = readFloat(k.name, this->*k.member);
}

void VTireModel::ImportTir(const char* fileName) {
  PTirFile tir(fileName);
  // A file that could not be read has said so itself.
  if (tir.IsLoaded()) CheckTirFile(tir);
  ImportFrom(&tir);
}

// tir == nullptr: a file without properties (all defaults).
void VTireModel::ImportFrom(const PTirFile* tir) {
  auto getInt = [tir](const char* name, int def) { return tir ? tir->GetInt(name, def) : def; };
  auto getFloat = [tir](const char* name, float def) { return tir ? tir->GetFloat(name, def) : def; };

  model = getInt("model.fittyp", 0) == 61 ? MODEL_MF61 : MODEL_MF52;
  // The standard property file section is [DIMENSION]; files made for this
  // program have also used [DIMENSIONS]. That name wins when both exist.
  r0 = getFloat("dimensions.unloaded_radius", getFloat("dimension.unloaded_radius", 0.3f));
  fz0 = getFloat("vertical.fnomin", 1500.0f);
  longv = 30.0f;
  mbelt = 0.0f;
  for (const Key& k : kLongitudinal)
    this->*k.member = getFloat(KeyPath("longitudinal_coefficients", k.name).c_str(), 0.0f);
  for (const Key& k : kLateral)
    this->*k.member = getFloat(KeyPath("lateral_coefficients", k.name).c_str(), 0.0f);
  for (const Key& k : kAligning) {
    // qbz4 is not a property of these files; it keeps its value.
    if (k.member == &VTireModel::qbz4) continue;
    this->*k.member = getFloat(KeyPath("aligning_coefficients", k.name).c_str(), 0.0f);
  }
  for (const Key& k : kScaling)
    this->*k.member = getFloat(KeyPath("scaling_coefficients", k.name).c_str(), 1.0f);
  lkzc = getFloat("scaling_coefficients.lkzc", 1.0f);
}

void VTireModel::SignCheck() {
  // Positive camber should push the lateral force down and the aligning
  // moment up; the opposite usually means a sign slip in the coefficients.
  camber = 0.0f;
  slipAngle = 0.0f;
  slipRatio = 0.0f;
  load = 1.0f;
  Calculate();
  float fy0 = fy, mz0 = mz;
  camber = 2.0f;
  Calculate();
  float fy2 = fy, mz2 = mz;
  if (fy2 > fy0) {
    qwarn("Pacejka warning; with 2 degrees of inclination angle,");
    qwarn("lateral force (Fy) goes UP (unexpected) from %.3f to %.3fN.", static_cast<double>(fy0),
          static_cast<double>(fy2));
    qwarn("This may indicate a sign error in a5/a8/a111/a112.");
  }
  if (mz2 < mz0) {
    qwarn("Pacejka warning; with 2 degrees of inclination angle,");
    qwarn("aligning moment (Mz) goes DOWN (unexpected) from %.3f to %.3fN.", static_cast<double>(mz0),
          static_cast<double>(mz2));
    qwarn("This may indicate a sign error in c6/c10/c11/c14/c15.");
  }
}

// ---------------------------------------------------------------------------
// Queries and setters

const char* VTireModel::GetModelName() const {
  switch (model) {
    case MODEL_PACEJKA89:
      return "Pacejka89/96";
    case MODEL_MF52:
      return "Magic Formula 5.2";
    case MODEL_PACEJKA2006:
      return "Pacejka2006";
    case MODEL_MF61:
      return "Magic Formula 6.1";
    default:
      return "<PacejkaModel}";
  }
}

float VTireModel::GetPeakFrictionX() const {
  if (model == MODEL_MF52 || model == MODEL_MF61) return pdx1;
  return b2 * 0.001f;
}

float VTireModel::GetPeakFrictionY() const {
  if (model == MODEL_MF52 || model == MODEL_MF61) return pdy1;
  return a2 * 0.001f;
}

void VTireModel::SetCamberRad(float rad) {
  camber = rad * 57.29578f;
}
void VTireModel::SetSlipAngleRad(float rad) {
  slipAngle = rad * 57.29578f;
}
void VTireModel::SetSlipRatioFraction(float ratio) {
  slipRatio = ratio * 100.0f;
}
void VTireModel::SetLoadN(float newtons) {
  load = newtons * 0.001f;
}

float VTireModel::GetCoefficient(int slot) const {
  if (slot < 0 || slot >= COEFFICIENT_SLOTS) return 0.0f;
  return this->*kSlots[slot];
}

void VTireModel::SetCoefficient(int slot, float value) {
  if (slot < 0 || slot >= COEFFICIENT_SLOTS) return;
  this->*kSlots[slot] = value;
}

const char* VTireModel::GetCoefficientName(int slot) {
  if (slot < 0 || slot >= COEFFICIENT_SLOTS) return "";
  return kSlotNames[slot];
}

// ---------------------------------------------------------------------------
// Evaluation

void VTireModel::Calculate() {
  switch (model) {
    case MODEL_PACEJKA89:
      Pacejka89(*this);
      break;
    case MODEL_PACEJKA2006:
      CalcPacejka2006();
      break;
    case MODEL_MF61:
      CalcMF61();
      break;
    default:
      CalcMF52();
      break;
  }
}

// Pacejka 89/96: load in kN, slip ratio in percent, slip angle and camber in
// degrees; forces in N, moment in N*m. Pure slip only.
float VTireModel::CalcFxPacejka89() {
  Curve89 c = LongCurve89(*this);
  if (c.live) SetLongB89(*this, c, Exp(-b5 * load));
  longStiffness = c.C * c.B * c.D;
  peakFx = c.D + c.Sv;
  return MagicFormula89(c.B, c.C, c.D, c.E, c.x) + c.Sv;
}

float VTireModel::CalcMzPacejka89() {
  Curve89 c = AlignCurve89(*this);
  if (c.live) SetAlignB89(*this, c, Exp(-c5 * load));
  return MagicFormula89(c.B, c.C, c.D, c.E, c.x) + c.Sv;
}

void VTireModel::CalcMF61() {
  CalcMF52();
}

// Magic Formula 5.2 with combined slip. Inputs converted to SI (N, radians,
// slip ratio as a fraction); Fy and Mz leave negated, into the car's frame.
void VTireModel::CalcMF52() {
  // Step 0: inputs.
  const float kappa = slipRatio * 0.01f;
  const float Fz = load * 1000.0f;
  const float gamma = static_cast<float>(camber / kDeg);
  const float alpha = static_cast<float>(slipAngle / kDeg);
  const float Fz0s = fz0 * lfz0;
  if (Fz0s == 0.0f || lmuy == 0.0f) {
    // No usable nominal load or lateral friction scale: a tyre without grip
    // rather than infinities fed into the car.
    fx = fy = mz = 0.0f;
    longStiffness = latStiffness = 0.0f;
    peakFx = peakFy = 0.0f;
    return;
  }
  const float dfz = (Fz - Fz0s) / Fz0s;

  // Step 1: pure longitudinal slip.
  const float SVx = Fz * (pvx1 + pvx2 * dfz) * lvx * lmux;
  const float SHx = (phx1 + phx2 * dfz) * lhx;
  const float kappaX = kappa + SHx;
  const float gammaX = gamma * lgax;
  const float Cx = pcx1 * lcx;
  const float muX = (pdx1 + pdx2 * dfz) * (1.0f - pdx3 * Sq(gammaX)) * lmux;
  const float Dx = muX * Fz;
  float Ex = (pex1 + pex2 * dfz + pex3 * Sq(dfz)) * (1.0f - pex4 * Sgn(kappaX)) * lex;
  if (Ex > 1.0f) Ex = 1.0f;
  const float Kx = Fz * (pkx1 + pkx2 * dfz) * Exp(pkx3 * dfz) * lkx;
  const float CDx = Cx * Dx;
  const float Bx = Abs(CDx) >= 0.001f ? Kx / CDx : Kx / (CDx + 0.001f);
  const float Fx0 = MagicFormula(Bx, Cx, Dx, Ex, kappaX) + SVx;

  // Step 2: pure lateral slip.
  const float gammaY = gamma * lgay;
  const float Cy = pcy1 * lcy;
  const float muY = (pdy1 + pdy2 * dfz) * (1.0f - pdy3 * Sq(gammaY)) * lmuy;
  const float Dy = muY * Fz;
  const float Ky =
      pky1 * Fz0s * Sin(2.0f * Atan(Fz / (pky2 * Fz0s))) * (1.0f - pky3 * Abs(gammaY)) * lfz0 * lky;
  const float CDy = Cy * Dy;
  const float By = Abs(CDy) >= 0.001f ? Ky / CDy : Ky / (CDy + 0.001f);
  const float SHy = (phy1 + phy2 * dfz) * lhy + phy3 * gammaY;
  const float SVy = Fz * ((pvy1 + pvy2 * dfz) * lvy + (pvy3 + pvy4 * dfz) * gammaY) * lmuy;
  const float alphaY = alpha + SHy;
  float Ey = (pey1 + pey2 * dfz) * (1.0f - (pey3 + pey4 * gammaY) * Sgn(alphaY)) * ley;
  if (Ey > 1.0f) Ey = 1.0f;
  const float Fy0 = MagicFormula(By, Cy, Dy, Ey, alphaY) + SVy;

  // Step 3: aligning-moment terms.
  const float gammaZ = gamma * lgaz;
  const float SHt = qhz1 + qhz2 * dfz + (qhz3 + qhz4 * dfz) * gammaZ;
  const float alphaT = alpha + SHt;
  const float KyG = Abs(Ky) >= 0.001f ? Ky : (Ky >= 0.0f ? 0.001f : -0.001f);
  const float SHf = SHy + SVy / KyG;
  const float alphaR = alpha + SHf;
  const float Bt =
      (qbz1 + qbz2 * dfz + qbz3 * Sq(dfz)) * (1.0f + qbz4 * gammaZ + qbz5 * Abs(gammaY)) * lky / lmuy;
  const float Ct = qcz1;
  const float Dt = Fz * (qdz1 + qdz2 * dfz) * (1.0f + qdz3 * gammaZ + qdz4 * Sq(gammaZ)) * (r0 / Fz0s) * lt;
  float Et = (qez1 + qez2 * dfz + qez3 * Sq(dfz)) *
             (1.0f + (qez4 + qez5 * gammaZ) * kTwoOverPi * Atan(Bt * Ct * alphaT));
  if (Et > 1.0f) Et = 1.0f;
  const float Br = qbz9 * lky / lmuy + qbz10 * By * Cy;
  const float Dr = Fz * r0 * ((qdz6 + qdz7 * dfz) + (qdz8 + qdz9 * dfz) * gammaZ) * lmuy;

  // Step 4: combined longitudinal force.
  const float Bxa = rbx1 * Cos(Atan(rbx2 * kappa)) * lxal;
  const float Exa = rex1 + rex2 * dfz;
  const float Fx = WeightX(Bxa, rcx1, Exa, rhx1, alpha) * Fx0;

  // Step 5: combined lateral force. DVyk takes the load in kN and the
  // unscaled camber.
  const float DVyk = load * (rvy1 + rvy2 * dfz + rvy3 * gamma) * Cos(Atan(rvy4 * alpha));
  const float SVyk = DVyk * Sin(rvy5 * Atan(rvy6 * kappa)) * lvyka;
  const float SHyk = rhy1 + rhy2 * dfz;
  const float Eyk = rey1 + rey2 * dfz;
  const float Byk = rby1 * Cos(Atan(rby2 * (alpha - rby3))) * lyka;
  const float Fy = WeightY(Byk, rcy1, Eyk, SHyk, kappa) * Fy0 + SVyk;

  // Step 6: combined aligning moment.
  const float q = Kx / KyG;
  const float R = Sq(q) * Sq(kappa);
  const float alphaTeq = Sqrt(alphaT * alphaT + R) * Sgn(alphaT);
  const float alphaReq = Sqrt(alphaR * alphaR + R) * Sgn(alphaR);
  const float cosAlpha = Cos(alpha);
  const float Mzr = Dr * Cos(Atan(Br * alphaReq)) * cosAlpha;
  const float t = Dt * Weight(Bt, Ct, Et, alphaTeq) * cosAlpha;
  const float FyP = Fy - SVyk;
  const float s = (ssz1 + ssz2 * Fy / Fz0s + (ssz3 + ssz4 * dfz) * gamma) * r0 * ls;
  const float Mz = -t * FyP + Mzr + s * Fx;

  // Step 7: outputs.
  fx = Fx;
  fy = -Fy;
  mz = -Mz;
  latStiffness = -By * Cy * Dy;
  longStiffness = Bx * Cx * Dx;
  peakFx = Dx + SVx;
  peakFy = Dy + SVy;
}

// Pacejka 2006 with combined slip, camber entering as its sine, no turn slip.
void VTireModel::CalcPacejka2006() {
  // Step 0.
  const float kappa = slipRatio * 0.01f;
  const float Fz = load * 1000.0f;
  const float alpha = static_cast<float>(slipAngle / kDeg);
  const float gs = Sin(static_cast<float>(camber / kDeg));
  const float Fz0s = fz0 * lfz0;
  if (Fz0s == 0.0f || lmuy == 0.0f) {
    fx = fy = mz = 0.0f;
    longStiffness = latStiffness = 0.0f;
    return;
  }
  const float dfz = (Fz - Fz0s) / Fz0s;

  // Step 1: pure longitudinal slip (contact speed taken as 0: SVx = 0).
  const float SHx = (phx1 + phx2 * dfz) * lhx;
  const float kappaX = kappa + SHx;
  const float Cx = pcx1 * lcx;
  // The curvature factors are held at 1 at most, as in 5.2: above 1 the
  // curve turns back through zero at large slip, and a tyre loaded to a few
  // times its nominal load pushed against its own slip.
  float Ex = (pex1 + pex2 * dfz + pex3 * Sq(dfz)) * (1.0f - pex4 * Sgn(kappaX)) * lex;
  if (Ex > 1.0f) Ex = 1.0f;
  const float muX = (pdx1 + pdx2 * dfz) * lmux;
  const float Dx = muX * Fz;
  const float Kx = Fz * (pkx1 + pkx2 * dfz) * Exp(pkx3 * dfz) * lkx;
  const float CDx = Cx * Dx;
  const float Bx = Kx / (CDx + (Abs(CDx) < 0.001f ? 0.1f : 0.0f));
  const float Fx0 = MagicFormula(Bx, Cx, Dx, Ex, kappaX);

  // Step 2: pure lateral slip.
  const float Cy = pcy1 * lcy;
  const float muY = (pdy1 + pdy2 * dfz) * (1.0f - pdy3 * Sq(gs)) * lmuy;
  const float Dy = muY * Fz;
  const float Ky = pky1 * Fz0s * Sin(2.0f * Atan(Fz / (pky2 * Fz0s))) * (1.0f - pky3 * Sq(gs)) * lyka;
  const float CDy = Cy * Dy;
  const float By = Ky / (CDy + (Abs(CDy) < 0.001f ? 0.001f : 0.0f));
  const float SHy = (phy1 + phy2 * dfz) * lhy + phy3 * gs * lky;
  const float SVy = Fz * (pvy1 + pvy2 * dfz) * lvy * lmuy + Fz * (pvy3 + pvy4 * dfz) * gs * lky * lmuy;
  const float alphaY = alpha + SHy;
  float Ey = (pey1 + pey2 * dfz) * (1.0f - (pey3 + pey4 * gs) * Sgn(alphaY)) * ley;
  if (Ey > 1.0f) Ey = 1.0f;
  const float Fy0 = MagicFormula(By, Cy, Dy, Ey, alphaY) + SVy;

  // Step 3: aligning-moment terms.
  const float SHt = qhz1 + qhz2 * dfz + (qhz3 + qhz4 * dfz) * gs;
  const float alphaT = alpha + SHt;
  // The floor keeps Ky's sign: the coefficients come in the sign convention
  // of a tyre property file (negative cornering stiffness), as for 5.2.
  const float KyG = Abs(Ky) >= 0.01f ? Ky : (Ky >= 0.0f ? 0.01f : -0.01f);
  const float SHf = SHy + SVy / KyG;
  const float alphaR = alpha + SHf;
  const float Bt =
      (qbz1 + qbz2 * dfz + qbz3 * Sq(dfz)) * (1.0f + qbz5 * Abs(gs) + qbz6 * Sq(gs)) * lyka / lmuy;
  const float Ct = qcz1;
  const float Dt = Fz * (r0 / Fz0s) * (qdz1 + qdz2 * dfz) * lt * (1.0f + qdz3 * Abs(gs) + qdz4 * Sq(gs));
  float Et = (qez1 + qez2 * dfz + qez3 * Sq(dfz)) *
             (1.0f + (qez4 + qez5 * gs) * kTwoOverPi * Atan(Bt * Ct * alphaT));
  if (Et > 1.0f) Et = 1.0f;
  const float Br = qbz9 * lky / lmuy + qbz10 * By * Cy;
  const float Dr = Fz * r0 * ((qdz6 + qdz7 * dfz) * lmr + (qdz8 + qdz9 * dfz) * gs * lky) * Cos(alphaT);

  // Step 4: combined longitudinal force.
  const float Bxa = (rbx1 + rbx3 * Sq(gs)) * Cos(Atan(rbx2 * kappa)) * lxal;
  const float Exa = rex1 + rex2 * dfz;
  const float Fx = WeightX(Bxa, rcx1, Exa, rhx1, alpha) * Fx0;

  // Step 5: combined lateral force.
  const float DVyk = load * (rvy1 + rvy2 * dfz + rvy3 * gs) * Cos(Atan(rvy4 * alpha));
  const float SVyk = DVyk * Sin(rvy5 * Atan(rvy6 * kappa)) * lvyka;
  const float SHyk = rhy1 + rhy2 * dfz;
  const float Eyk = rey1 + rey2 * dfz;
  const float Byk = (rby1 + rby4 * Sq(gs)) * Cos(Atan(rby2 * (alpha - rby3))) * lyka;
  const float Fy = WeightY(Byk, rcy1, Eyk, SHyk, kappa) * Fy0 + SVyk;

  // Step 6: combined aligning moment (Dr already carries cos(alphaT)).
  const float q = Kx / KyG;
  const float R = Sq(q) * Sq(kappa);
  const float alphaTeq = Sqrt(alphaT * alphaT + R) * Sgn(alphaT);
  const float alphaReq = Sqrt(alphaR * alphaR + R) * Sgn(alphaR);
  const float Mzr = Dr * Cos(Atan(Br * alphaReq));
  const float t = Dt * Weight(Bt, Ct, Et, alphaTeq) * Cos(alpha);
  const float FyP = Fy - SVyk;
  const float s = (ssz1 + ssz2 * Fy / Fz0s + (ssz3 + ssz4 * dfz) * gs) * r0 * ls;
  const float Mz = Mzr - t * FyP + s * Fx;

  // Step 7: Fy and Mz are negated into the wheel's axes, as by 5.2 (the
  // same coefficients give the same signs); the peaks are not written.
  fx = Fx;
  fy = -Fy;
  mz = -Mz;
  latStiffness = -By * Cy * Dy;
  longStiffness = Bx * Cx * Dx;
}
