/*
 * Reads float, integer, string and presence settings of one car part from a tree. Each lookup
 * first builds its dotted path in the shared buffer, and float results then pass through Check.
 * Without a tree, callers get their default, zeros, an empty string or false.
 */
#include "vpartkeys.h"

#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

#include <cmath>
#include <cstdio>

// Both pointers are kept, not copied, so the tree and the prefix text must outlive this object.
VPartKeys::VPartKeys(const QInfo* info_, const char* prefix_) : info(info_), prefix(prefix_) {
  path[0] = 0;
}

const char* VPartKeys::Path(const char* name) {
  if (prefix && *prefix)
    std::snprintf(path, sizeof(path), "%s.%s", prefix, name);
  else
    std::snprintf(path, sizeof(path), "%s", name);
  return path;
}

float VPartKeys::Check(const char* keyPath, float value, float def, float limit) {
  if (std::isfinite(value) && std::fabs(value) <= limit) return value;
  qwarn("Car key %s=%g is out of range (at most %g in magnitude); using %g", keyPath, double(value),
        double(limit), double(def));
  return def;
}

float VPartKeys::Float(const char* name, float def, float limit) {
  if (!info) return def;
  const char* p = Path(name);
  return Check(p, info->GetFloat(p, def), def, limit);
}

int VPartKeys::Int(const char* name, int def) {
  return info ? info->GetInt(Path(name), def) : def;
}

bool VPartKeys::Exists(const char* name) {
  return info && info->PathExists(Path(name));
}

void VPartKeys::String(const char* name, qstring& out) {
  if (info)
    info->GetString(Path(name), out, "");
  else
    out = "";
}

void VPartKeys::Floats3(const char* name, float out[3]) {
  out[0] = out[1] = out[2] = 0;
  if (!info) return;
  const char* p = Path(name);
  info->GetFloats(p, 3, out);
  // Each component is checked alone: 1, 2e7, 3 becomes 1, 0, 3.
  for (int i = 0; i < 3; i++) out[i] = Check(p, out[i], 0);
}
