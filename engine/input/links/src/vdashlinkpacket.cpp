/*
 * Converts the live-data record to and from its fixed 164-byte form and can fill it with moving
 * test values. Encode and Decode walk the fields in the same order, so a change to one needs the
 * same change in the other. Decode relies on IsValid before it reads any field.
 */
#include <engine/input/vdashlinkpacket.h>
#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>

#include <marl/marlrandom.h>
#include <tessel/qtimer.h>

#include <cmath>
#include <cstring>

void VDashLinkPacket::SetName(char (&field)[NAME_BYTES], const char* text) {
  // Clearing the whole field supplies the final NUL and removes the rest of a longer earlier name.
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
  // The int16, the flag byte and the pad byte fill offsets 20 to 23, so lateralG starts at 24.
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
  w.F32LE(reserved72);
  w.F32LE(throttle);
  w.F32LE(brakes);
  w.F32LE(clutch);
  w.F32LE(handbrake);
  // Fills bytes 92 to 95, which keeps trackPreview at offset 96.
  w.U32LE(0);
  w.S32LE(trackPreview);
  // The last byte of each name stays NUL whatever the field holds.
  w.Write(carFolder, NAME_BYTES - 1);
  w.U8(0);
  w.Write(trackFolder, NAME_BYTES - 1);
  w.U8(0);
}

bool VDashLinkPacket::IsValid(const uint8_t* data, size_t size) {
  // The size is compared before memcmp, so a short datagram is never read past its end.
  if (!data || size != size_t(BYTES) || std::memcmp(data, "DSHD", 4) != 0) return false;
  QByteReader r(data, size);
  r.Skip(4);
  return r.S32LE() == VERSION;
}

bool VDashLinkPacket::Decode(const uint8_t* data, size_t size) {
  // A rejected datagram leaves the fields as they were.
  if (!IsValid(data, size)) return false;
  QByteReader r(data, size);
  r.Skip(8);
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
  reserved72 = r.F32LE();
  throttle = r.F32LE();
  brakes = r.F32LE();
  clutch = r.F32LE();
  handbrake = r.F32LE();
  r.Skip(4);
  trackPreview = r.S32LE();
  r.Read(carFolder, NAME_BYTES);
  r.Read(trackFolder, NAME_BYTES);
  // A sender may have filled all 32 bytes of a name, so the last one is forced to NUL.
  carFolder[NAME_BYTES - 1] = trackFolder[NAME_BYTES - 1] = 0;
  return r.Ok();
}

void VDashLinkPacket::FillTestPattern() {
  // Made once and never deleted, so all packets filled this way share one running time.
  static QTimer* stopwatch = [] {
    auto* t = new QTimer();
    t->Restart();
    return t;
  }();
  FillTestPattern(uint32_t(stopwatch->GetMilliSeconds()));
}

void VDashLinkPacket::FillTestPattern(uint32_t t) {
  const double ms = double(t);
  rpm = float(std::sin(0.001 * ms) * 2500 + 3500);
  speed = float(std::sin(0.0017 * ms) * 25 + 25);
  reserved72 = float((marlRandom() % 2000 - 1000) * 0.001);
  lateralG = float(std::sin(0.0019 * ms));
  longitudinalG = float(std::sin(0.0023 * ms));
  racePosition = int32_t(std::sin(0.0017 * ms) * 2.6 + 3.6);
  // The sine gives 1 to 7 before truncation, so neutral (0) does not appear.
  gear = int32_t(std::sin(0.017 * ms) * 3 + 4);
  handbrake = float(std::sin(0.012 * ms) * 0.5 + 0.5);
  paceNote = int32_t(std::sin(0.0012 * ms) * 5.5 + 5.5);
  lapTime = int32_t(t);
  // Bit 9 flips every 512 ms and bit 10 every 1024 ms. At t = 600 only bit 9 is set: bestLap is
  // 80230, splitTime 54321 and all lights are on.
  bestLap = (t & (1u << 9)) ? 80230 : 5492;
  splitTime = (t & (1u << 10)) ? 120345 : 54321;
  lights = (t & (1u << 9)) ? 0xffffffffu : 0u;
  trackLength = float(0.01 * ms);
  laps = 1;
  trackPreview = marlRandom() % 5;
}
