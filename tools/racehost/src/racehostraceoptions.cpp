#include <racehost/racehostrace.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool ParseInt(const char* s, int lo, int hi, int* out) {
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (!s[0] || *end || v < lo || v > hi) return false;
  *out = int(v);
  return true;
}

}  // namespace

bool ParseRaceHostSize(const char* text, int* width, int* height) {
  int w = 0, h = 0;
  char rest = 0;
  if (std::sscanf(text, "%dx%d%c", &w, &h, &rest) != 2 || w < 160 || h < 120 || w > 8192 || h > 8192)
    return false;
  *width = w;
  *height = h;
  return true;
}

bool ParseRaceHostRaceOptions(int argc, char** argv, RaceHostRaceOptions* o, std::string* error) {
  for (int i = 0; i < argc; i++) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    auto need = [&](const char* what) {
      if (!v) *error = a + " needs " + what;
      return v != nullptr;
    };
    if (a == "--headless") {
      o->headless = true;
    } else if (a == "--window") {
      o->headless = false;
    } else if (a == "--track") {
      if (!need("a track folder's name")) return false;
      o->track = v;
      i++;
    } else if (a == "--car") {
      if (!need("a car folder's name")) return false;
      o->car = v;
      i++;
    } else if (a == "--splash") {
      if (!need("an image file")) return false;
      o->splash = v;
      i++;
    } else if (a == "--first-frames" || a == "--frames") {
      if (!need("a number")) return false;
      int n = 0;
      if (!ParseInt(v, 1, a == "--frames" ? 1000000 : 1000, &n)) {
        *error = a + ": '" + v + "' is out of range";
        return false;
      }
      (a == "--frames" ? o->stopAfterFrames : o->firstFrames) = n;
      i++;
    } else if (a == "--out") {
      if (!need("a folder")) return false;
      o->out = v;
      i++;
    } else if (a == "--cars" || a == "--laps" || a == "--time-limit" || a == "--wall-limit") {
      if (!need("a number")) return false;
      int n = 0;
      const bool ok = a == "--cars"         ? ParseInt(v, 1, 20, &n)
                      : a == "--laps"       ? ParseInt(v, 1, 99, &n)
                      : a == "--time-limit" ? ParseInt(v, 1, 600, &n)
                                            : ParseInt(v, 1, 86400, &n);
      if (!ok) {
        *error = a + ": '" + v + "' is out of range";
        return false;
      }
      (a == "--cars"         ? o->cars
       : a == "--laps"       ? o->laps
       : a == "--time-limit" ? o->timeLimit
                             : o->wallLimit) = n;
      i++;
    } else if (a == "--size") {
      if (!need("WIDTHxHEIGHT")) return false;
      if (!ParseRaceHostSize(v, &o->width, &o->height)) {
        *error = std::string("--size: '") + v + "' is not WIDTHxHEIGHT";
        return false;
      }
      i++;
    } else {
      *error = "unknown option '" + a + "'";
      return false;
    }
  }
  // Names of installed folders only.
  for (const std::string* name : {&o->track, &o->car})
    if (name->empty() || name->find('/') != std::string::npos || name->find("..") != std::string::npos) {
      *error = "'" + *name + "' is no folder name";
      return false;
    }
  return true;
}
