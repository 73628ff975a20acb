/*
 * Clears a race result and turns it into a URL query string of key=value pairs. Each key brings
 * its own "&" except the first, so cid has to stay in front.
 */
#include <engine/vehicle/vcarresult.h>

namespace {

// Appends key and the value percent-escaped.
void AddText(qstring* out, const char* key, const qstring& value) {
  // Encodes a copy because URLEncode changes the string in place and the result must keep its
  // plain text.
  qstring v = value;
  v.URLEncode();
  *out += key;
  *out += v;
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
  // Whatever the caller's string held is dropped. reserved1 and reserved2 are not put into the
  // query.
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
