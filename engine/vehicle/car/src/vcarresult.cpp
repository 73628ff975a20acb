#include <engine/vehicle/vcarresult.h>

namespace {

// Appends key and the value percent-escaped: letters, digits and "-_.~"
// as they are, every other byte as %XX (a space too: never '+'), the way
// the statistics client writes its own queries.
void AddText(qstring* out, const char* key, const qstring& value) {
  static const char kHex[] = "0123456789ABCDEF";
  *out += key;
  const char* v = value.cstr() ? value.cstr() : "";
  for (; *v; v++) {
    const unsigned char c = static_cast<unsigned char>(*v);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      *out += char(c);
    } else {
      *out += '%';
      *out += kHex[c >> 4];
      *out += kHex[c & 15];
    }
  }
}

void AddInt(qstring* out, const char* key, int value) {
  *out += key;
  *out += value;
}

}  // namespace

void VCarResult::Clear() {
  cid.Clear();
  car.Clear();
  track.Clear();
  competitionId.Clear();
  reserved1.Clear();
  reserved2.Clear();
  logFile.Clear();
  ghostFile.Clear();
  distance = bestLap = timeDriven = laps = penalty = heat = level = 0;
}

void VCarResult::MakeQuery(qstring* out) const {
  out->Clear();
  AddText(out, "cid=", cid);
  AddText(out, "&car=", car);
  AddText(out, "&track=", track);
  AddText(out, "&competition_id=", competitionId);
  AddInt(out, "&distance=", distance);
  AddInt(out, "&bestlap=", bestLap);
  AddInt(out, "&time_driven=", timeDriven);
  AddInt(out, "&penalty=", penalty);
  AddInt(out, "&laps=", laps);
  AddInt(out, "&heat=", heat);
  AddInt(out, "&level=", level);
  AddText(out, "&ghostfile=", ghostFile);
  AddText(out, "&logfile=", logFile);
}
