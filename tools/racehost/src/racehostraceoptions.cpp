/*
 * Turns text into checked values for the race host: its command line, the HOST:PORT and
 * WIDTHxHEIGHT forms, and the one-line settings text that a hosting machine hands on. That line is
 * built and read back from one table, kNetSettings, so both directions share the same names and
 * ranges. The parsers return false at the first thing they refuse; the two that read many items
 * also put the reason in an error string, while the address and size parsers leave the wording to
 * their caller. Nothing here keeps state between calls.
 */
#include <racehost/racehostrace.h>

#include <tessel/qinfo.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The whole text must be one decimal number in lo..hi: "12" passes, "12x" and "" do not. A number
// too long for strtol comes back as the end of long's range and so fails the range check. On
// failure *out keeps its old value.
bool ParseInt(const char* s, int lo, int hi, int* out) {
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (!s[0] || *end || v < lo || v > hi) return false;
  *out = int(v);
  return true;
}

// The refusal of a number outside its range, with the range.
std::string OutOfRange(const std::string& what, const std::string& value, int lo, int hi) {
  // ParseInt does not say why it refused, so text that is no number gets this message too:
  // "--laps: 'abc' is out of range (1-99)".
  return what + ": '" + value + "' is out of range (" + std::to_string(lo) + "-" + std::to_string(hi) + ")";
}

// A folder's name: letters, digits, '_', '-' and '.', not "." or "..".
bool IsFolderName(const std::string& s) {
  if (s.empty() || s.size() > 64 || s == "." || s == "..") return false;
  // isalnum is undefined for a negative char, hence the cast before the call.
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

// The settings a host hands on: the line's name, the main settings' key and
// the range of the value.
struct NetSetting {
  const char* name;
  const char* key;
  int lo, hi;
};
// Each lower bound must stay at 0 or above, because the writer takes a negative value to mean that
// the setting is left out of the line.
constexpr NetSetting kNetSettings[] = {
    {"laps", "race.laps", 0, 99},
    {"max_time_race", "race.max_time_race", 0, 7 * 24 * 3600},
    {"startscene_time", "race.startscene_time", 0, 3600},
    {"time_per_light", "race.time_per_light", 0, 60000},
    {"quickstart", "race.quickstart", 0, 1},
    {"countdown_start", "race.countdown_start", 0, 3600},
    {"cooldown_time_race", "race.cooldown_time_race", 0, 3600},
    {"expected_cars", "race.expected_cars", 1, 20},
    {"time_per_update", "multiplayer.time_per_update", 1, 10000},
};
// The closing space belongs to the prefix: the reader compares it too, and the first item starts
// right after it.
constexpr const char* kNetSettingsWord = "racehost race ";

}  // namespace

// With 5 laps set and nothing else, the track "oval" gives "racehost race track=oval laps=5". With
// a null info only the track is written.
std::string RaceHostNetSettingsLine(const QInfo* info, const std::string& track) {
  std::string line = std::string(kNetSettingsWord) + "track=" + track;
  for (const NetSetting& s : kNetSettings) {
    const int v = info ? info->GetIntInRange(s.key, s.lo, s.hi, -1) : -1;
    if (v >= 0) line += std::string(" ") + s.name + "=" + std::to_string(v);
  }
  return line;
}

// The result is cleared first and filled item by item, so after a false return it may hold part of
// the line and must not be used.
bool ParseRaceHostNetSettings(const char* line, RaceHostNetSettings* out, std::string* error) {
  *out = RaceHostNetSettings();
  const size_t word = std::strlen(kNetSettingsWord);
  if (!line || std::strncmp(line, kNetSettingsWord, word) != 0) {
    *error = "not the race's settings";
    return false;
  }
  const std::string rest = line + word;
  size_t at = 0;
  while (at < rest.size()) {
    if (rest[at] == ' ') {
      at++;
      continue;
    }
    // An item runs to the next space or the end of the line. The space itself is left for the
    // loop's top, which skips any run of them.
    size_t end = rest.find(' ', at);
    if (end == std::string::npos) end = rest.size();
    const std::string item = rest.substr(at, end - at);
    at = end;
    const size_t eq = item.find('=');
    if (eq == std::string::npos) {
      *error = "'" + item + "' is no name=value";
      return false;
    }
    const std::string name = item.substr(0, eq), value = item.substr(eq + 1);
    if (name == "track") {
      if (!IsFolderName(value)) {
        *error = "the track '" + value + "' is no folder name";
        return false;
      }
      out->track = value;
      continue;
    }
    const NetSetting* found = nullptr;
    for (const NetSetting& s : kNetSettings)
      if (name == s.name) found = &s;
    int v = 0;
    if (!found) {
      *error = "unknown setting '" + name + "'";
      return false;
    }
    if (!ParseInt(value.c_str(), found->lo, found->hi, &v)) {
      *error = OutOfRange(name, value, found->lo, found->hi);
      return false;
    }
    // Stored under the main settings' key, not the line's name. A name given twice adds two
    // entries, in the line's order.
    out->values.emplace_back(found->key, v);
  }
  // An empty value was refused above, so an empty track here means the line had no track item.
  if (out->track.empty()) {
    *error = "no track";
    return false;
  }
  return true;
}

// Splits at the last colon: "box:7000" gives "box" and 7000. A colon left in the name is refused,
// so a bare IPv6 address does not pass. Host and port are both left alone on failure.
bool ParseRaceHostAddress(const char* text, std::string* host, int* port) {
  const char* colon = text ? std::strrchr(text, ':') : nullptr;
  if (!colon || colon == text) return false;
  const std::string name(text, size_t(colon - text));
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) return false;
  if (!ParseInt(colon + 1, 1, 65535, port)) return false;
  *host = name;
  return true;
}

std::string RaceHostRefusalText(const std::string& where, const char* reason) {
  // The session's strings hold at most 255 characters.
  constexpr size_t kMaxReason = 255;
  std::string said;
  // Bytes outside printable ASCII become '?', one for each byte, so the other machine's text can't
  // put control characters into the message.
  for (const char* p = reason; p && *p && said.size() < kMaxReason; p++) {
    const unsigned char c = static_cast<unsigned char>(*p);
    said += c >= 0x20 && c < 0x7F ? char(c) : '?';
  }
  std::string text = "can't join the race on " + where;
  if (said.empty()) return text + ": the host refused this machine's car";
  return text + ": the host says \"" + said + "\"";
}

bool ParseRaceHostSize(const char* text, int* width, int* height) {
  int w = 0, h = 0;
  char rest = 0;
  // The %c catches anything after the height: "640x480" fills two fields and passes, "640x480p"
  // fills three and is refused.
  if (std::sscanf(text, "%dx%d%c", &w, &h, &rest) != 2 || w < 160 || h < 120 || w > 8192 || h > 8192)
    return false;
  *width = w;
  *height = h;
  return true;
}

// Expects argv to begin at the first option, without the program's name. Values go straight into
// *o, so options not given keep what the caller put there, a repeated one takes its last value,
// and a failure leaves the earlier ones set.
bool ParseRaceHostRaceOptions(int argc, char** argv, RaceHostRaceOptions* o, std::string* error) {
  for (int i = 0; i < argc; i++) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    // v is null at the last argument; each option with a value asks this before it reads v, then
    // steps i past the value.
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
      const int hi = a == "--frames" ? 1000000 : 1000;
      if (!ParseInt(v, 1, hi, &n)) {
        *error = OutOfRange(a, v, 1, hi);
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
      const int hi = a == "--cars" ? 20 : a == "--laps" ? 99 : a == "--time-limit" ? 600 : 86400;
      if (!ParseInt(v, 1, hi, &n)) {
        *error = OutOfRange(a, v, 1, hi);
        return false;
      }
      (a == "--cars"         ? o->cars
       : a == "--laps"       ? o->laps
       : a == "--time-limit" ? o->timeLimit
                             : o->wallLimit) = n;
      i++;
    } else if (a == "--host") {
      if (!need("a port")) return false;
      if (!ParseInt(v, 1, 65535, &o->hostPort)) {
        *error = std::string("--host: '") + v + "' is no port";
        return false;
      }
      i++;
    } else if (a == "--join") {
      if (!need("HOST:PORT")) return false;
      if (!ParseRaceHostAddress(v, &o->joinHost, &o->joinPort)) {
        *error = std::string("--join: '") + v + "' is not HOST:PORT";
        return false;
      }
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
  // Checked after the loop so that the order of the two options does not matter.
  if (o->hostPort > 0 && !o->joinHost.empty()) {
    *error = "--host and --join: a machine hosts the race or joins one";
    return false;
  }
  // Names of installed folders only.
  for (const std::string* name : {&o->track, &o->car})
    if (name->empty() || name->find('/') != std::string::npos || name->find("..") != std::string::npos) {
      *error = "'" + *name + "' is no folder name";
      return false;
    }
  return true;
}
