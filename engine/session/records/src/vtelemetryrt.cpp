/*
 * Logs one car's motion to a binary file under data/dump: a fixed header, then one fixed-size
 * frame for each WriteFrame call. A frame is its number followed by three records, each closed by
 * its own check byte. Frames are written only between a successful Open and the next Close, which
 * the destructor also calls; outside that span WriteFrame does nothing. The encoders touch no
 * file.
 */
#include <engine/session/vmanager.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vtelemetryrt.h>
#include <engine/session/vtime.h>
#include <engine/session/vviewelt.h>

#include <tessel/qbytewriter.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qinfo.h>

#include <cstdint>
#include <cstdio>

namespace {
// id, a big-endian payload of n 32-bit values, the check byte.
size_t Record(uint8_t* out, uint8_t id, const int32_t* values, int n) {
  QByteWriter w(out, size_t(2 + 4 * n));
  w.U8(id);
  for (int i = 0; i < n; i++) w.S32BE(values[i]);
  unsigned sum = 0;
  // Sums the finished bytes, id included, so it must run after the writer. Id 18 with value 1000
  // (00 00 03 E8) gives 18 + 3 + 232 = 253.
  for (int i = 0; i < 1 + 4 * n; i++) sum += out[i];
  out[1 + 4 * n] = uint8_t(sum & 0xff);
  return size_t(2 + 4 * n);
}

// Truncated towards zero; values beyond the 32-bit range stop at its ends.
int32_t ToInt(float v) {
  // Only NaN differs from itself, and converting it to an integer is undefined.
  if (!(v == v)) return 0;
  // This is the largest float below 2^31, so the cast below stays in range.
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return int32_t(v);
}
}  // namespace

VTelemetryRT::VTelemetryRT(const QInfo* settings) {
  if (settings && settings->GetInt("telemetry_rt.enable", 0) != 0)
    qerr("VTelemetryRT: telemetry_rt.enable was 1 but is obsolete.");
}

VTelemetryRT::~VTelemetryRT() {
  Close();
}

bool VTelemetryRT::Open(const char* name) {
  if (!IsEnabled() || !name) return false;
  // Reopening ends the earlier log first, so its QFile is not leaked.
  Close();
  char path[512];
  std::snprintf(path, sizeof(path), "data/dump/%s", name);
  file = new QFile(path, QFile::WRITE);
  if (!file->IsOpen()) {
    delete file;
    file = nullptr;
    qwarn("VTelemetryRT::Open(%s) failed", name);
    return false;
  }
  qinfo("VTelemetryRT: logging to '%s'", path);
  uint8_t header[HEADER_BYTES];
  EncodeHeader(header);
  file->Write(header, HEADER_BYTES);
  frameCount = 0;
  return true;
}

void VTelemetryRT::WriteFrame(const VSceneCar* car_) {
  if (!file || !car_) return;
  car = car_;
  const VTime* clock = vmgr ? vmgr->GetTime() : nullptr;
  uint8_t bytes[FRAME_BYTES];
  // The count is raised before use, so the first frame after Open is number 1. Without a manager
  // or clock the time is 0.
  EncodeFrame(++frameCount, clock ? clock->GetSimTime() : 0, car->GetViewValue(VViewElt::VAR_RPM),
              car->position.z, car->position.x, bytes);
  file->Write(bytes, FRAME_BYTES);
}

void VTelemetryRT::Close() {
  delete file;
  file = nullptr;
}

void VTelemetryRT::EncodeHeader(uint8_t out[HEADER_BYTES]) {
  static const uint8_t kHeader[HEADER_BYTES] = {152, 29, 0, 0, 200, 0, 0, 0};
  for (int i = 0; i < HEADER_BYTES; i++) out[i] = kHeader[i];
}

void VTelemetryRT::EncodeFrame(uint32_t frame, int timeMs, float rpm, float z, float x,
                               uint8_t out[FRAME_BYTES]) {
  // The frame number is little-endian, unlike the record payloads. In all 4 + 6 + 6 + 14 = 30
  // bytes are written.
  QByteWriter::U32LE(out, frame);
  size_t at = 4;
  // Widened first so that the product cannot overflow int: 1234 becomes 12340.
  const int32_t time[1] = {int32_t(int64_t(timeMs) * 10)};
  at += Record(out + at, 9, time, 1);
  const int32_t engine[1] = {ToInt(rpm)};
  at += Record(out + at, 18, engine, 1);
  // Tenths, cut towards zero: 12.34 becomes 123. z comes before x.
  const int32_t pos[3] = {ToInt(z * 10.0f), ToInt(x * 10.0f), 0};
  Record(out + at, 10, pos, 3);
}
