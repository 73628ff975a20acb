/*
 * Converts a record of car, lap and pedal values to and from a little-endian datagram of fixed
 * size. Encode and Decode walk the same fields in the same order, so a change to one needs the
 * same change in the other. SetName fits a text into one of the name fields.
 */
#include <engine/input/vdashlinkpacket.h>
#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>

#include <cstring>

// Zeroing the whole field first ends the text with a NUL and leaves nothing of a longer earlier
// name behind. A null text gives an empty name; a long one is cut to NAME_BYTES - 1 characters.
void VDashLinkPacket::SetName(char (&field)[NAME_BYTES], const char* text) {
  std::memset(field, 0, NAME_BYTES);
  if (!text) return;
  size_t n = std::strlen(text);
  if (n > size_t(NAME_BYTES - 1)) n = NAME_BYTES - 1;
  std::memcpy(field, text, n);
}

void VDashLinkPacket::Encode(uint8_t out[BYTES]) const {
  std::memset(out, 0, BYTES);
  QByteWriter w(out, BYTES);
  w.Write("DSHD", 4);
  w.S32LE(VERSION);
  w.S32LE(gear);
  w.F32LE(rpm);
  w.F32LE(speed);
  // Constant zeros hold a place in the layout: these two bytes bring fromCar to offset 22, and
  // Decode skips them.
  w.S16LE(0);
  w.U8(fromCar);
  w.U8(0);
  w.F32LE(lateralG);
  w.F32LE(longitudinalG);
  w.S32LE(racePosition);
  w.S32LE(splitTime);
  w.S32LE(paceNote);
  w.S32LE(gapAhead);
  w.S32LE(gapBehind);
  w.F32LE(trackLength);
  w.S32LE(laps);
  w.S32LE(lapTime);
  w.S32LE(bestLap);
  w.U32LE(lights);
  w.F32LE(0);
  w.F32LE(throttle);
  w.F32LE(brakes);
  w.F32LE(clutch);
  w.F32LE(handbrake);
  w.U32LE(0);
  w.S32LE(trackPreview);
  // The last byte of each name stays NUL whatever the field holds.
  w.Write(carFolder, NAME_BYTES - 1);
  w.U8(0);
  w.Write(trackFolder, NAME_BYTES - 1);
  w.U8(0);
}

bool VDashLinkPacket::Decode(const uint8_t* data, size_t size) {
  if (!data || size != size_t(BYTES) || std::memcmp(data, "DSHD", 4) != 0) return false;
  QByteReader r(data, size);
  r.Skip(4);
  // Size, tag and version are checked before any field is assigned, so a packet refused here
  // leaves the record as it was.
  if (r.S32LE() != VERSION) return false;
  gear = r.S32LE();
  rpm = r.F32LE();
  speed = r.F32LE();
  r.Skip(2);
  fromCar = r.U8();
  r.Skip(1);
  lateralG = r.F32LE();
  longitudinalG = r.F32LE();
  racePosition = r.S32LE();
  splitTime = r.S32LE();
  paceNote = r.S32LE();
  gapAhead = r.S32LE();
  gapBehind = r.S32LE();
  trackLength = r.F32LE();
  laps = r.S32LE();
  lapTime = r.S32LE();
  bestLap = r.S32LE();
  lights = r.U32LE();
  r.Skip(4);
  throttle = r.F32LE();
  brakes = r.F32LE();
  clutch = r.F32LE();
  handbrake = r.F32LE();
  r.Skip(4);
  trackPreview = r.S32LE();
  r.Read(carFolder, NAME_BYTES);
  r.Read(trackFolder, NAME_BYTES);
  carFolder[NAME_BYTES - 1] = trackFolder[NAME_BYTES - 1] = 0;
  return r.Ok();
}
