#include <engine/track/vtod.h>

#include <dynel/plut.h>

#include <tessel/qcurve.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>

namespace {

const char* const kNames[VTOD::MAX_CURVE] = {
    "exposure",      "exposure_factor",   "rayleigh",      "mie",           "sun_diffuse_r",
    "sun_diffuse_g", "sun_diffuse_b",     "sun_ambient_r", "sun_ambient_g", "sun_ambient_b",
    "sun_intensity", "extinction_factor", "night"};

}  // namespace

VTOD::~VTOD() {
  for (int n = 0; n < MAX_CURVE; n++) Free(n);
}

const char* VTOD::GetCurveName(int n) {
  return n >= 0 && n < MAX_CURVE ? kNames[n] : "";
}

void VTOD::Free(int n) {
  delete curve[n];
  curve[n] = nullptr;
  delete lut[n];
  lut[n] = nullptr;
}

bool VTOD::LoadBatch(const char* folder, const char* fallbackFolder) {
  qdbg("VTOD:LoadBatch(%s)\n", folder ? folder : "");
  for (int n = 0; n < MAX_CURVE; n++) {
    Free(n);
    LoadCurve(folder, fallbackFolder, kNames[n], &curve[n], &lut[n]);
  }
  qdbg("VTOD:LoadBatch(); generating luts\n");
  RegenerateTables();
  return true;
}

bool VTOD::LoadCurve(const char* folder, const char* fallbackFolder, const char* name, QCurve** outCurve,
                     PLut** outLut) {
  qstring path = folder ? folder : "";
  path += "/";
  path += name;
  path += ".crv";
  if (!QFileExists(path.cstr()) && fallbackFolder) {
    path = fallbackFolder;
    path += "/";
    path += name;
    path += ".crv";
  }
  const bool found = QFileExists(path.cstr());
  if (!found) qwarn("VTOD:LoadCurve: can't find '%s'", path.cstr());
  QInfo* info = new QInfo(path.cstr(), found ? 0 : QInfo::QUIET);  // missing: an empty tree
  *outCurve = new QCurve();
  (*outCurve)->Load(info, "curve");
  delete info;
  *outLut = new PLut(LUT_SIZE);
  return found;
}

void VTOD::RegenerateTables() {
  for (int n = 0; n < MAX_CURVE; n++)
    if (curve[n] && lut[n]) lut[n]->FromCurve(curve[n]);
}

float VTOD::GetValue(int n, float hours) const {
  const PLut* l = GetLut(n);
  return l ? l->GetValue(hours) : 0.0f;
}
