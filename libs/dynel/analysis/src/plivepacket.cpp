/*
 * Converts a live-data datagram between its fixed little-endian layout and the packet's fields.
 * Parse and Write share the same offsets, so both must change together; bytes between the fields
 * are skipped on reading and zero on writing.
 */
#include <dynel/plivepacket.h>
#include <dynel/plivesource.h>

#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>

#include <cstring>

bool PLivePacket::Parse(const uint8_t* data, size_t size) {
  // The size is tested before memcmp, so a shorter buffer is not read.
  if (!data || size != size_t(PLiveSource::PACKET_BYTES) || std::memcmp(data, "DSHD", 4) != 0) return false;
  QByteReader r(data, size);
  r.Seek(4);
  if (r.S32LE() != VERSION) return false;
  gear = r.S32LE();
  r.Seek(16);
  speed = r.F32LE();
  r.Seek(24);
  accLateral = r.F32LE();
  accLongitudinal = r.F32LE();
  r.Seek(60);
  timeMs = r.S32LE();
  r.Seek(76);
  throttle = r.F32LE();
  brakes = r.F32LE();
  clutch = r.F32LE();
  return r.Ok();
}

void PLivePacket::Write(uint8_t* out) const {
  std::memset(out, 0, size_t(PLiveSource::PACKET_BYTES));
  std::memcpy(out, "DSHD", 4);
  QByteWriter w(out, size_t(PLiveSource::PACKET_BYTES));
  w.Seek(4);
  w.S32LE(VERSION);
  w.S32LE(gear);
  w.Seek(16);
  w.F32LE(speed);
  w.Seek(24);
  w.F32LE(accLateral);
  w.F32LE(accLongitudinal);
  w.Seek(60);
  w.S32LE(timeMs);
  w.Seek(76);
  w.F32LE(throttle);
  w.F32LE(brakes);
  w.F32LE(clutch);
}
