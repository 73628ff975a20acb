/*
 * Records a drive as timed frames of commands in a byte ring, plays it back onto the scene's cars,
 * and saves and loads it as files. Recording runs BeginFrame, the Record calls and EndFrame; their
 * bytes pass through AddChunk, which gives up the oldest frames when it needs room. Play picks the
 * two frames around a time and hands both to PlayFrame, which sets the cars from the first and
 * blends them towards the second. A frame is a two-byte length, a four-byte time and its commands.
 * The offsets firstFrame, currentFrame, writePos and wrapPoint describe the ring and must change
 * together.
 */
#include <engine/session/vreplay.h>

#include <engine/session/vmanager.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <vector>

#include <marl/dquaternion.h>
#include <tessel/qalloc.h>
#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qfilebytes.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>

namespace {

// Shared by all VReplay objects. While it is null, Load fills the buffer but makes no cars.
VReplay::CarFactory g_carFactory = nullptr;
bool g_warnedWrapSize = false;

// Undoes the factor 8191 that RecordCarState applies when it packs the skid amount.
constexpr float kSkidScale = 0.000122085f;  // 1 / 8191
// Two bytes of command id, 52 bytes of fixed fields and three floats per wheel. The 52 are
// position 12, orientation 16, steering 4, rpm 4, velocity 12, skid and brake word 2, gear 2. A
// field added to the record must be counted here, since RecordCarState's buffer has this size.
constexpr int kMaxCarState = 2 + 52 + 12 * VCarReplayState::MAX_WHEELS;

// A name field of the file: at most 63 characters before its NUL, lowered.
// False when the field holds no NUL.
bool ReadName(const uint8_t* field, qstring* out) {
  // The caller must have NAME_SIZE readable bytes at field.
  const void* end = std::memchr(field, 0, VReplay::NAME_SIZE);
  if (!end) return false;
  char name[VReplay::NAME_SIZE];
  std::memcpy(name, field, VReplay::NAME_SIZE);
  // The cast matters: tolower is undefined for negative values, which a plain char can give for
  // bytes above 127.
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  *out = name;
  return true;
}

// Null and empty names are turned down before IsValidName is asked.
bool PlainName(const char* name) {
  return name && *name && VTrack::IsValidName(name);
}

// f is not clamped; 0 gives a, and values outside 0..1 go beyond the two ends.
float Lerp(float a, float b, float f) {
  return a + f * (b - a);
}

DVector3 Lerp(const DVector3& a, const DVector3& b, float f) {
  return DVector3(Lerp(a.x, b.x, f), Lerp(a.y, b.y, f), Lerp(a.z, b.z, f));
}

// The declarators are evaluated from left to right. The same reads written as constructor
// arguments would have no fixed order and could swap the axes.
DVector3 ReadVector(QByteReader& r) {
  const float x = r.F32LE(), y = r.F32LE(), z = r.F32LE();
  return DVector3(x, y, z);
}

void WriteVector(QByteWriter& w, const DVector3& v) {
  w.F32LE(v.x);
  w.F32LE(v.y);
  w.F32LE(v.z);
}

// Null when there is no manager, so callers must test the result.
VScene* Scene() {
  return vmgr ? vmgr->GetScene() : nullptr;
}

}  // namespace

VReplaySkids::~VReplaySkids() = default;

void VReplay::SetCarFactory(CarFactory f) {
  g_carFactory = f;
}

VReplay::CarFactory VReplay::GetCarFactory() {
  return g_carFactory;
}

// The name is checked before it becomes part of a path: "roadster" is looked up as
// data/cars/roadster/car.ini.
bool VReplay::IsInstalledCar(const char* name) {
  if (!PlainName(name)) return false;
  qstring path = "data/cars/";
  path += name;
  path += "/car.ini";
  return QFileExists(path.cstr());
}

bool VReplay::IsInstalledTrack(const char* name) {
  return PlainName(name) && VTrack::Exists(name);
}

VReplay::VReplay() = default;

VReplay::~VReplay() {
  Destroy();
}

// Returns true without a buffer when replay.enable is off; false means the allocation failed. A
// second call first frees the buffer of the earlier one.
bool VReplay::Create() {
  Destroy();
  QInfo* info = vmgr ? vmgr->GetInfo() : nullptr;
  if (info && !info->GetBool("replay.enable", true)) {
    flags &= ~ENABLED;
    return true;
  }
  flags |= ENABLED;
  // Beyond the largest ring the setting is refused (with a warning naming
  // it); below the smallest it is raised to that.
  size = info ? info->GetIntInRange("replay.size", std::numeric_limits<int>::min(), MAX_SIZE, DEFAULT_SIZE)
              : DEFAULT_SIZE;
  if (size < MIN_SIZE) {
    qwarn("Minimum replay buffer size is %d, corrected from specified %d bytes", MIN_SIZE, size);
    size = MIN_SIZE;
  }
  buffer = static_cast<uint8_t*>(qcalloc(size));
  if (!buffer) return false;
  // Destroy left firstFrame at -1; the ring needs a valid empty state before the first chunk
  // arrives.
  Reset();
  return true;
}

void VReplay::SetSize(int bytes) {
  if (!IsEnabled()) return;
  if (buffer) {
    qwarn("VReplay::SetSize() called AFTER creation");
    // The old buffer would no longer match the new size, so it goes, along with its frames.
    Destroy();
  }
  size = std::clamp(bytes, MIN_SIZE, MAX_SIZE);
}

void VReplay::Destroy() {
  if (buffer) qfree(buffer);
  buffer = nullptr;
  // -1 stands for no frame; FindFrame tests firstFrame for it.
  firstFrame = playFrame = nextPlayFrame = wrapPoint = -1;
  currentFrame = writePos = 0;
}

// Empties the ring but keeps its memory. Empty means firstFrame equals currentFrame, which Play,
// FindFrame and the time getters test.
void VReplay::Reset() {
  firstFrame = currentFrame = writePos = 0;
  wrapPoint = playFrame = nextPlayFrame = -1;
  lastEventTime = -1;
  lastPlayTime = 0;
  flags &= ~FRAME_OPEN;
  // A zero length is the end mark behind the last closed frame.
  if (buffer) PutShort(0, 0);
}

// The buffer stays allocated; with the flag off the Record calls return at once.
void VReplay::ResetAndDisable() {
  Reset();
  flags &= ~ENABLED;
}

void VReplay::PutShort(int at, int v) {
  // An offset without room for two bytes is ignored, and of v the low 16 bits are kept.
  if (buffer && at >= 0 && at + 2 <= size) QByteWriter::U16LE(buffer + at, uint16_t(v));
}

// --- Recording ----------------------------------------------------------------

void VReplay::BeginFrame(int time) {
  if (!IsEnabled() || !buffer) return;
  // A frame left open is closed first, so that its length gets written before a new one starts.
  if (flags & FRAME_OPEN) EndFrame();
  // A negative time means the current simulation time, or 0 without a manager or clock.
  if (time < 0) time = vmgr && vmgr->GetTime() ? vmgr->GetTime()->GetSimTime() : 0;
  // Must be set before AddChunk runs: AddChunk calls BeginFrame when no frame is open, and the two
  // would call each other without end.
  flags |= FRAME_OPEN;
  uint8_t head[FRAME_HEADER];
  QByteWriter w(head, sizeof(head));
  // Placeholder for the length, which EndFrame fills in once it is known.
  w.S16LE(0);
  w.S32LE(time);
  AddChunk(head, FRAME_HEADER);
}

void VReplay::EndFrame() {
  if (!(flags & FRAME_OPEN)) return;
  flags &= ~FRAME_OPEN;
  // With currentFrame 100 and writePos 130 the length is 30: it is stored at 100, and currentFrame
  // moves to 130, where the next frame will start.
  const int length = writePos - currentFrame;
  if (length > FRAME_HEADER) {
    PutShort(currentFrame, length);
    currentFrame = writePos;
  } else {
    writePos = currentFrame;  // a frame without commands is not kept
  }
  // AddChunk kept two bytes free behind the frame for this mark.
  PutShort(currentFrame, 0);
}

// Returns 0 when there is no buffer, the header does not fit, or the stored length is too small or
// runs past the buffer. Stored values from 0x8000 up read as negative and fail as well, so callers
// step forward just on a usable length.
int VReplay::FrameLength(int frame) const {
  if (!buffer || frame < 0 || frame + FRAME_HEADER > size) return 0;
  const int len = int16_t(QByteReader::U16LE(buffer + frame));
  if (len < FRAME_HEADER || frame + len > size) return 0;
  return len;
}

// The first frame moves to the next one; over the wrap point it goes to
// the buffer start and the data before the wrap is given up.
void VReplay::AdvanceFirstFrame() {
  if (firstFrame == currentFrame) return;
  const int len = FrameLength(firstFrame);
  // Without a usable length the next frame can't be found, so every closed frame is given up. This
  // also makes sure that the loops in AddChunk end.
  int next = len ? firstFrame + len : currentFrame;
  if (next == wrapPoint) {
    next = 0;
    wrapPoint = -1;
  }
  firstFrame = next;
}

// Appends bytes to the open frame and makes room for them. A frame is kept in one piece: when it
// reaches the buffer end, the part already written moves to the start, and wrapPoint remembers
// where the older frames stop.
void VReplay::AddChunk(const void* bytes, int count) {
  if (!IsEnabled()) return;
  if (!buffer) {
    qerr("VReplay:AddChunk() called before Create()");
    return;
  }
  if (count <= 0) return;
  // Bytes may come without a BeginFrame; they then start a frame at the current time.
  if (!(flags & FRAME_OPEN)) BeginFrame(-1);
  // Bytes the open frame holds so far, its header included.
  const int k = writePos - currentFrame;
  // The frame's length is 16 bits and the ring must hold the frame and the
  // end mark: a frame that would outgrow either loses these bytes.
  if (k + count > MAX_FRAME || k + count + 2 > size) {
    qerr("VReplay:AddChunk(); frame of %d bytes can't take %d more (limit %d); dropped", k, count,
         std::min(MAX_FRAME, size - 2));
    return;
  }
  // The room behind the bytes keeps the end mark (2 bytes).
  if (writePos + count + 2 > size) {
    // Everything before an earlier wrap is given up first.
    while (wrapPoint >= 0 && firstFrame != currentFrame) AdvanceFirstFrame();
    while (firstFrame != currentFrame && firstFrame < k + count + 2) AdvanceFirstFrame();
    // With small numbers: size 1000, currentFrame 900, writePos 960, count 60. 960 + 60 + 2
    // exceeds 1000, so the frame moves to the start, where it needs 60 + 60 + 2 = 122 bytes. With
    // older frames of 100 bytes from offset 0, firstFrame has by now advanced to 200. wrapPoint
    // becomes 900, currentFrame 0 and writePos 60.
    const int oldStart = currentFrame;
    if (firstFrame == oldStart) {
      firstFrame = 0;  // nothing but the open frame is left
      wrapPoint = -1;
    } else {
      wrapPoint = oldStart;
    }
    // The two areas overlap when the open frame is longer than its start offset, which memcpy does
    // not allow.
    std::memmove(buffer, buffer + oldStart, size_t(k));
    currentFrame = 0;
    writePos = k;
  }
  // Frames before the wrap that the new bytes reach are given up; once the
  // older data runs out the first frame is the buffer start.
  while (wrapPoint >= 0 && firstFrame < writePos + count + 2) {
    // No closed frame is left, so there is nothing before the wrap to step through.
    if (firstFrame == currentFrame) {
      wrapPoint = -1;
      break;
    }
    AdvanceFirstFrame();
  }
  std::memcpy(buffer + writePos, bytes, size_t(count));
  writePos += count;
}

// Like the other Add calls it goes through AddChunk, so it can open a frame or be dropped whole.
// The value is cut to 16 bits.
void VReplay::AddShort(int v) {
  uint8_t b[2];
  QByteWriter::U16LE(b, uint16_t(v));
  AddChunk(b, 2);
}

void VReplay::AddInt(int v) {
  uint8_t b[4];
  QByteWriter::U32LE(b, uint32_t(v));
  AddChunk(b, 4);
}

void VReplay::AddFloat(float v) {
  uint8_t b[4];
  QByteWriter(b, 4).F32LE(v);
  AddChunk(b, 4);
}

void VReplay::AddVector(const DVector3& v) {
  uint8_t b[12];
  QByteWriter w(b, sizeof(b));
  WriteVector(w, v);
  AddChunk(b, 12);
}

// w goes first, the same order as the orientation in a car state record.
void VReplay::AddQuaternion(const DQuaternion& q) {
  uint8_t b[16];
  QByteWriter w(b, sizeof(b));
  w.F32LE(q.w);
  w.F32LE(q.x);
  w.F32LE(q.y);
  w.F32LE(q.z);
  AddChunk(b, 16);
}

// PlayFrame starts each frame with no car selected. This command must therefore come before the
// car's state, position or skid points, and again in each new frame.
void VReplay::RecordSelectCar(const VSceneCar* car) {
  if (!IsEnabled() || !car) return;
  uint8_t b[4];
  QByteWriter w(b, sizeof(b));
  w.S16LE(CMD_SELECT_CAR);
  w.S16LE(int16_t(car->sceneIndex));
  AddChunk(b, 4);
}

// The record holds neither the car nor its wheel count: the car comes from the select command
// before it, and playback takes the count from the live car. Field order and sizes must match the
// CMD_CAR_STATE case in PlayFrame.
void VReplay::RecordCarState(const VSceneCar* car) {
  if (!IsEnabled() || !car) return;
  VCarReplayState s;
  car->GetReplayState(&s);
  const int n = std::clamp(s.wheels, 0, VCarReplayState::MAX_WHEELS);
  uint8_t b[kMaxCarState];
  QByteWriter w(b, sizeof(b));
  w.S16LE(CMD_CAR_STATE);
  WriteVector(w, s.position);
  w.F32LE(s.orientation.w);
  w.F32LE(s.orientation.x);
  w.F32LE(s.orientation.y);
  w.F32LE(s.orientation.z);
  w.F32LE(s.steering);
  for (int i = 0; i < n; i++) w.F32LE(s.wheelHeight[i]);
  for (int i = 0; i < n; i++) w.F32LE(s.wheelAngle[i]);
  for (int i = 0; i < n; i++) w.F32LE(s.wheelSpeed[i]);
  w.F32LE(s.rpm);
  WriteVector(w, s.velocity);
  // Clamping first keeps the scaled value within 0..8191, clear of the brake bit at the top. A
  // skid of 0.5 while braking gives 4095 with 0x8000 added, so 0x8fff.
  const float skid = std::clamp(s.skid, 0.0f, 1.0f);
  w.U16LE(uint16_t((s.braking ? 0x8000 : 0) | (int(skid * 8191) & 0x7fff)));
  w.S16LE(int16_t(s.gear));
  // Cars with fewer wheels write a shorter record, so the written length is passed and not the
  // buffer size.
  AddChunk(b, int(w.Pos()));
}

void VReplay::RecordCarPosition(const VSceneCar* car) {
  if (!IsEnabled() || !car) return;
  uint8_t b[14];
  QByteWriter w(b, sizeof(b));
  w.S16LE(CMD_CAR_POSITION);
  WriteVector(w, car->position);
  AddChunk(b, 14);
}

void VReplay::RecordSmoke(const VSceneCar* car, const DVector3& pos, const DVector3& dir) {
  if (!IsEnabled()) return;
  // This car stays selected for the commands that follow. A null car writes no select, and the
  // smoke then belongs to whichever car was selected before.
  RecordSelectCar(car);
  uint8_t b[30];
  QByteWriter w(b, sizeof(b));
  w.S16LE(CMD_SMOKE);
  WriteVector(w, pos);
  WriteVector(w, dir);
  w.F32LE(1.0f);
  AddChunk(b, 30);
}

void VReplay::RecordSkidClaim(int strip) {
  if (!IsEnabled()) return;
  uint8_t b[4];
  QByteWriter w(b, sizeof(b));
  w.S16LE(CMD_SKID_CLAIM);
  w.S16LE(int16_t(strip));
  AddChunk(b, 4);
}

// The strip's width is not recorded; playback asks the selected car for it and drops the point if
// there is none.
void VReplay::RecordSkidPoint(int strip, const DVector3& pos, float intensity) {
  if (!IsEnabled()) return;
  uint8_t b[20];
  QByteWriter w(b, sizeof(b));
  w.S16LE(CMD_SKID_POINT);
  w.S16LE(int16_t(strip));
  WriteVector(w, pos);
  w.F32LE(intensity);
  AddChunk(b, 20);
}

void VReplay::RecordSkidEnd(int strip) {
  if (!IsEnabled()) return;
  uint8_t b[4];
  QByteWriter w(b, sizeof(b));
  w.S16LE(CMD_SKID_END);
  w.S16LE(int16_t(strip));
  AddChunk(b, 4);
}

void VReplay::RecordNewCar(const VSceneCar* car) {
  if (!IsEnabled() || !car) return;
  // Zeroed so that the name field is padded with NULs; a longer name is cut to NAME_SIZE - 1 bytes
  // and keeps its terminator.
  uint8_t b[2 + NAME_SIZE + 4] = {};
  QByteWriter w(b, sizeof(b));
  w.S16LE(CMD_NEW_CAR);
  const char* name = car->GetFolderName();
  w.Write(name, std::min(std::strlen(name), size_t(NAME_SIZE - 1)));
  // Jumps over the unused part of the name, since the car count has a fixed place behind the
  // field.
  w.Seek(2 + NAME_SIZE);
  VScene* scene = Scene();
  w.S32LE(scene ? scene->GetCarCount() : 0);
  AddChunk(b, int(sizeof(b)));
}

// --- The ring -----------------------------------------------------------------

int VReplay::GetFrameTime(int frame) const {
  if (!IsEnabled() || !buffer || frame < 0 || frame + FRAME_HEADER > size) return 0;
  return int32_t(QByteReader::U32LE(buffer + frame + 2));
}

// Returns -1 behind the last closed frame; the open frame is not offered.
int VReplay::GetNextFrame(int frame) const {
  const int len = FrameLength(frame);
  if (len == 0) return -1;
  int next = frame + len;
  if (next == currentFrame) return -1;
  if (next == wrapPoint) next = 0;
  // The open frame may itself sit at the buffer start after a wrap, and then the frame before the
  // wrap was the last closed one.
  return next == currentFrame ? -1 : next;
}

// Finds the last frame at or before the time by walking from the oldest, so it relies on times
// that rise. With frames at 0, 100 and 200, time 150 gives the one at 100 and time 500 the one at
// 200. A time before the first frame gives -1.
int VReplay::FindFrame(int time) const {
  if (!buffer || firstFrame < 0 || firstFrame == currentFrame) return -1;
  if (GetFrameTime(firstFrame) > time) return -1;
  int f = firstFrame;
  for (;;) {
    const int next = GetNextFrame(f);
    if (next < 0 || GetFrameTime(next) > time) return f;
    f = next;
  }
}

int VReplay::GetFirstTime() const {
  if (!IsEnabled() || !buffer || firstFrame == currentFrame) return 0;
  return GetFrameTime(firstFrame);
}

int VReplay::GetLastTime() const {
  if (!IsEnabled() || !buffer || firstFrame == currentFrame) return 0;
  int f = firstFrame;
  for (;;) {
    const int next = GetNextFrame(f);
    // A following frame with time 0 is taken as the end of the recording.
    if (next < 0 || GetFrameTime(next) == 0) return GetFrameTime(f);
    f = next;
  }
}

// Tells whether an offset lies in the range that holds data; it returns no length. After a wrap
// the gap between currentFrame and firstFrame is refused: with those at 120 and 200, offset 150
// fails.
bool VReplay::GetFrameLength(int frame) const {
  if (frame < firstFrame && wrapPoint < 0) {
    qdbg("VReplay:GetFrameLength(); frame<firstFrame %p<%p\n", static_cast<const void*>(buffer + frame),
         static_cast<const void*>(buffer + firstFrame));
    return false;
  }
  if (frame > currentFrame && (wrapPoint < 0 || frame < firstFrame)) {
    qdbg("VReplay:GetFrameLength(); frame>currentFrame, %p>%p\n", static_cast<const void*>(buffer + frame),
         static_cast<const void*>(buffer + currentFrame));
    return false;
  }
  return true;
}

int VReplay::GetReplaySize() const {
  if (!IsEnabled()) return 0;
  if (wrapPoint >= 0) {
    if (!g_warnedWrapSize) qwarn("VReplay:GetReplaySize() on wrap NYI");
    g_warnedWrapSize = true;
    return 0;
  }
  // Counts closed frames; the bytes of the open one lie behind currentFrame.
  return currentFrame - firstFrame;
}

// --- Playback -----------------------------------------------------------------

bool VReplay::Play(int time) {
  if (!buffer || firstFrame == currentFrame) return false;
  playFrame = FindFrame(time);
  if (playFrame < 0) {
    qdbg("No frame to play\n");
    return false;
  }
  nextPlayFrame = GetNextFrame(playFrame);
  // Blending needs a frame on both sides, so a time at or past the last frame returns false.
  if (nextPlayFrame < 0) return false;
  // The order matters: the second pass reads back the car states that this one has set and uses
  // them as the start of the blend.
  PlayFrame(playFrame, time, false);
  PlayFrame(nextPlayFrame, time, true);
  // With a physics thread its PostStep follows the new states; otherwise the cars are updated
  // directly.
  if (VPhysicsThread* stepper = vmgr ? vmgr->GetPhysicsThread() : nullptr) {
    stepper->PostStep();
  } else if (VScene* scene = Scene()) {
    for (int i = 0; i < scene->GetCarCount(); i++) scene->GetCar(i)->Update();
  }
  return true;
}

void VReplay::PlayFrame(int frame, int time, bool interpolate) {
  const int len = FrameLength(frame);
  if (!len) return;
  const int frameTime = GetFrameTime(frame);
  float f = 0, dt = 0;
  if (interpolate && playFrame >= 0) {
    // Times of a loaded file may lie anywhere in the int range.
    const double t0 = GetFrameTime(playFrame);
    // For frames at 1000 and 1100 and a time of 1025, f is 0.25 and dt is 0.025 seconds. Equal
    // times leave f at 0 and avoid a division by zero.
    if (frameTime != t0) f = float((double(time) - t0) / (double(frameTime) - t0));
    dt = float((double(time) - t0) * 0.001);
  }
  // Load stores minor + 100 * major, so version 2.1 is 201 and gives 2 here.
  const bool v2 = version / 100 == 2;
  // Smoke and skid commands take effect in the exact pass, and not again while Play keeps landing
  // on a frame of the same time. Otherwise each displayed step between two frames would repeat
  // them.
  const bool events = !interpolate && frameTime != lastEventTime;
  VScene* scene = Scene();
  VSceneCar* car = nullptr;
  QByteReader r(buffer + frame + FRAME_HEADER, size_t(len - FRAME_HEADER));
  while (r.Has(2)) {
    const int id = r.S16LE();
    switch (id) {
      case CMD_SELECT_CAR: {
        const int index = r.S16LE();
        car = scene ? scene->GetCar(index) : nullptr;  // none outside 0..cars-1
        break;
      }
      case CMD_CAR_POSITION: {
        const DVector3 pos = ReadVector(r);
        // A record that is cut short ends the frame before its values reach the car.
        if (!r.Ok()) return;
        // The vector has been read even without a car, so the next command starts at the right
        // byte.
        if (!car) break;
        VCarReplayState s;
        car->GetReplayState(&s);
        s.position = interpolate ? Lerp(s.position, pos, f) : pos;
        car->SetReplayState(s, interpolate);
        break;
      }
      case CMD_CAR_STATE: {
        // Its size depends on the car's wheels: without a car the rest of
        // the frame cannot be read.
        if (!car) return;
        VCarReplayState cur;
        car->GetReplayState(&cur);
        // The count must equal the one used when recording, or the fields behind the wheel data
        // are read from the wrong place.
        const int n = std::clamp(cur.wheels, 0, VCarReplayState::MAX_WHEELS);
        // Starting from the live state gives the fields that the record lacks a defined value.
        VCarReplayState rec = cur;
        rec.position = ReadVector(r);
        rec.orientation.w = r.F32LE();
        rec.orientation.x = r.F32LE();
        rec.orientation.y = r.F32LE();
        rec.orientation.z = r.F32LE();
        rec.steering = r.F32LE();
        for (int i = 0; i < n; i++) rec.wheelHeight[i] = r.F32LE();
        for (int i = 0; i < n; i++) rec.wheelAngle[i] = r.F32LE();
        for (int i = 0; i < n; i++) rec.wheelSpeed[i] = r.F32LE();
        rec.rpm = r.F32LE();
        float velocityZ = 0;
        int skidWord = 0;
        // Version 1 records end with a single velocity float; version 2 has the full vector, the
        // skid and brake word and the gear.
        if (v2) {
          rec.velocity = ReadVector(r);
          skidWord = r.U16LE();
          rec.gear = r.S16LE();
        } else {
          velocityZ = r.F32LE();
        }
        if (!r.Ok()) return;
        VCarReplayState s = cur;
        s.wheels = n;
        if (interpolate) {
          s.position = Lerp(cur.position, rec.position, f);
          cur.orientation.Slerp(rec.orientation, f, &s.orientation);
          s.steering = Lerp(cur.steering, rec.steering, f);
          for (int i = 0; i < n; i++) {
            s.wheelHeight[i] = Lerp(cur.wheelHeight[i], rec.wheelHeight[i], f);
            // The angle is not blended: the wheel turns on from the first frame's angle at the
            // next frame's speed. A speed of 20 over 0.025 seconds adds 0.5.
            s.wheelAngle[i] = cur.wheelAngle[i] + dt * rec.wheelSpeed[i];
            // Keeps the division below away from a dt near zero; the speed then stays as it was.
            if (dt > 0.00001f) {
              const float change = s.wheelAngle[i] - cur.wheelAngle[i];
              s.wheelSpeed[i] = change > 0.00001f ? change / dt : 0;
            }
          }
          // Values between the two frames: moved from the current towards
          // the recorded one.
          s.rpm = Lerp(cur.rpm, rec.rpm, f);
          if (v2)
            s.velocity = Lerp(cur.velocity, rec.velocity, f);
          else
            s.velocity.z = Lerp(cur.velocity.z, velocityZ, f);
        } else {
          s.position = rec.position;
          s.orientation = rec.orientation;
          s.steering = rec.steering;
          for (int i = 0; i < n; i++) {
            s.wheelHeight[i] = rec.wheelHeight[i];
            s.wheelAngle[i] = rec.wheelAngle[i];
          }
          s.rpm = rec.rpm;
          if (v2)
            s.velocity = rec.velocity;
          else
            s.velocity.z = velocityZ;
        }
        if (v2) {
          // Gear and brake can't be blended, so after both passes the car shows those of the later
          // frame.
          s.gear = rec.gear;
          const float skid = float(skidWord & 0x7fff) * kSkidScale;
          s.skid = interpolate ? Lerp(cur.skid, skid, f) : skid;
          s.braking = (skidWord & 0x8000) != 0;
        } else {
          s.skid = 0;
          s.braking = false;
        }
        car->SetReplayState(s, interpolate);
        break;
      }
      case CMD_SMOKE: {
        const DVector3 pos = ReadVector(r), dir = ReadVector(r);
        r.F32LE();
        if (!r.Ok()) return;
        // Smoke recorded without a selected car goes to the focus car.
        VSceneCar* emitter = car ? car : (scene ? scene->GetFocusCar() : nullptr);
        if (events && emitter) emitter->ReplaySmoke(pos, DVector3(1, 1, 1));
        (void)dir;
        break;
      }
      case CMD_SKID_CLAIM:
      case CMD_SKID_END: {
        // The number comes from the data, so it is forced into range before it reaches the skid
        // object.
        const int strip = std::clamp(int(r.S16LE()), 0, MAX_SKID_STRIP);
        if (!r.Ok()) return;
        if (events && skids) {
          if (id == CMD_SKID_CLAIM)
            skids->Claim(strip);
          else
            skids->End(strip);
        }
        break;
      }
      case CMD_SKID_POINT: {
        const int strip = std::clamp(int(r.S16LE()), 0, MAX_SKID_STRIP);
        const DVector3 pos = ReadVector(r);
        // Version 1 points carry no intensity and count as full strength.
        const float intensity = v2 ? r.F32LE() : 1.0f;
        if (!r.Ok()) return;
        if (events && skids && car) skids->AddPoint(strip, pos, intensity, car->GetSkidWidth());
        break;
      }
      case CMD_NEW_CAR:
        // Playback makes no cars, so the name and the count are passed over to reach the next
        // command.
        r.Skip(NAME_SIZE + 4);
        break;
      default:
        qerr("Replay command id %d unknown!", id);
        break;
    }
  }
  if (!interpolate) {
    // Remembered after the commands have run, as the events test above compares against the
    // previous frame.
    lastEventTime = frameTime;
    // Cars step forward by the time since the last play. A jump back makes no step, but still
    // becomes the new base below.
    if (time > lastPlayTime && scene)
      for (int i = 0; i < scene->GetCarCount(); i++)
        scene->GetCar(i)->ReplayStep(float((double(time) - double(lastPlayTime)) * 0.001));
    lastPlayTime = time;
  }
}

// --- Files --------------------------------------------------------------------

bool VReplay::Save(const char* path, int startTime, int endTime) {
  if (!IsEnabled() || !buffer) return false;
  VTrack* track = vmgr ? vmgr->GetCurrentTrack() : nullptr;
  if (!track) {
    qwarn("VReplay:Save(); no track loaded");
    return false;
  }
  qstring trackName = track->GetDir();
  if (const char* slash = std::strrchr(trackName.cstr() ? trackName.cstr() : "", '/')) trackName = slash + 1;
  const char* tn = trackName.cstr() ? trackName.cstr() : "";
  if (std::strlen(tn) >= size_t(NAME_SIZE)) {
    qwarn("VReplay:Save(%s); track name '%s' is longer than %d characters", path, tn, NAME_SIZE - 1);
    return false;
  }
  VScene* scene = Scene();
  const int cars = scene ? scene->GetCarCount() : 0;
  // The whole file is built in memory, so a name that is too long is refused before the target is
  // opened.
  std::vector<uint8_t> out;
  QByteWriter w(&out);
  w.Write("RPLY", 4);
  // Minor version first, then major; Load reads them in this order.
  w.S16LE(1);
  w.S16LE(2);
  w.Write(tn, std::strlen(tn));
  w.Fill(0, size_t(NAME_SIZE) - std::strlen(tn));
  w.S32LE(scene ? scene->GetReplayInterval() : 100);
  w.S32LE(cars);
  for (int i = 0; i < cars; i++) {
    const char* name = scene->GetCar(i)->GetFolderName();
    if (std::strlen(name) >= size_t(NAME_SIZE)) {
      qwarn("VReplay:Save(%s); car folder '%s' is longer than %d characters", path, name, NAME_SIZE - 1);
      return false;
    }
    w.Write(name, std::strlen(name));
    w.Fill(0, size_t(NAME_SIZE) - std::strlen(name));
  }
  w.Write("DATA", 4);
  // A negative start or end time leaves that side open: from the oldest frame, or up to the last.
  const int startFrame = startTime < 0 ? firstFrame : FindFrame(startTime);
  const int endFrame = endTime < 0 ? -1 : FindFrame(endTime);
  qdbg("startFrame: %d, endFrame: %d\n", startFrame, endFrame);
  int f = firstFrame == currentFrame ? -1 : startFrame;
  // Recording switched off while the file is written: the walk ends there.
  const VReplay* recording = vmgr ? vmgr->GetReplay(0) : nullptr;
  // GetNextFrame steps over the wrap, so the frames land in the file in one run, oldest first.
  // Load can then copy them to the buffer start as they are.
  while (f >= 0) {
    if (f != firstFrame && (GetFrameTime(f) == 0 || (recording && !recording->IsEnabled()))) break;
    w.Write(buffer + f, size_t(FrameLength(f)));
    // Tested after the write, so the end frame is part of the file.
    if (f == endFrame) break;
    f = GetNextFrame(f);
    if (f < 0 && endFrame >= 0) qdbg("  breaking on last frame\n");
  }
  QFile file(path, QFile::WRITE);
  if (!file.IsOpen()) {
    qwarn("VReplay:Save(); can't write '%s'", path);
    return false;
  }
  if (!w.Ok() || file.Write(out.data(), int(out.size())) != int(out.size())) {
    qwarn("VReplay:Save(); writing '%s' failed", path);
    return false;
  }
  return true;
}

bool VReplay::LoadHeader(const char* path, uint8_t header[HEADER_SIZE]) {
  qdbg("VReplay:LoadHeader(%s)\n", path);
  QFile f(path, QFile::READ);
  if (!f.IsOpen()) return false;
  if (f.Read(header, HEADER_SIZE) != HEADER_SIZE || std::memcmp(header, "RPLY", 4) != 0) return false;
  // The track name starts at byte 8, behind the four-byte tag and two version shorts.
  for (int i = 8; i < 8 + NAME_SIZE; i++) header[i] = uint8_t(std::tolower(header[i]));
  return true;
}

// Every check on the file comes before the first change, and cars are made before the buffer is
// overwritten. A refused replay therefore leaves the earlier recording in place.
bool VReplay::Load(const char* path) {
  if (!IsEnabled() || !buffer) {
    qwarn("VReplay:Load(%s); there is no replay buffer (replay.enable is off)", path);
    return false;
  }
  uint8_t* bytes = nullptr;
  size_t total = 0;
  if (QLoadFileBytes(path, &bytes, &total) != QFILEBYTES_OK) return false;
  // Frees the file bytes on each return below; data points into them, so they must outlive the
  // copy into the buffer.
  struct Release {
    uint8_t* p;
    ~Release() { qfree(p); }
  } release{bytes};

  QByteReader r(bytes, total);
  uint8_t magic[4];
  r.Read(magic, 4);
  if (!r.Ok() || std::memcmp(magic, "RPLY", 4) != 0) {
    qwarn("VReplay:Load(%s); not a replay file", path);
    return false;
  }
  const int minor = r.S16LE(), major = r.S16LE();
  // Takes any 2.x, but of the first major version just 1.1.
  if (!(major == 2 || (major == 1 && minor == 1))) {
    qwarn("Version of replay (%d.%d) is incompatible (need %d[.%d])", major, minor, 2, 1);
    return false;
  }
  // Covers the track name, the interval and the car count. ReadName looks at raw bytes, so this
  // test has to come first.
  if (!r.Has(NAME_SIZE + 8)) {
    qwarn("VReplay:Load(%s); the header is cut short", path);
    return false;
  }
  qstring track;
  // An empty track name is accepted; any other must be a valid folder name.
  if (!ReadName(r.Here(), &track) || (!track.IsEmpty() && !PlainName(track.cstr()))) {
    qwarn("VReplay:Load(%s); the track name is not a track folder name", path);
    return false;
  }
  r.Skip(NAME_SIZE);
  r.S32LE();  // the recording interval; frames carry their own times
  const int cars = r.S32LE();
  // Bounds the count before it is used as a size and as an index into names; the extra 4 bytes are
  // the data tag.
  if (cars < 0 || cars > MAX_CARS || !r.Has(size_t(cars) * NAME_SIZE + 4)) {
    qwarn("VReplay:Load(%s); bad number of cars (%d)", path, cars);
    return false;
  }
  qstring names[MAX_CARS];
  for (int i = 0; i < cars; i++) {
    if (!ReadName(r.Here(), &names[i])) {
      qwarn("VReplay:Load(%s); the name of car %d is not terminated", path, i);
      return false;
    }
    r.Skip(NAME_SIZE);
  }
  r.Read(magic, 4);
  if (!r.Ok() || std::memcmp(magic, "DATA", 4) != 0) {
    qwarn("VReplay:Load(%s); no frame data tag", path);
    return false;
  }
  const int dataSize = int(r.Left());
  // Two bytes must remain for the end mark.
  if (dataSize + 2 > size) {
    qwarn("Replay doesn't fit into buffer (replay=%d, buffer=%d bytes)", dataSize, size);
    return false;
  }
  // Every frame must lie whole inside the data.
  const uint8_t* data = r.Here();
  for (int at = 0; at < dataSize;) {
    const int len = at + 2 <= dataSize ? int16_t(QByteReader::U16LE(data + at)) : 0;
    // A length of at least a header also makes the walk advance, so it ends. With 20 bytes of
    // data, lengths 10 and 10 pass, while 10 and 12 fail because 10 + 12 exceeds 20.
    if (len < FRAME_HEADER || at + len > dataSize) {
      qwarn("VReplay:Load(%s); frame at byte %d has a bad length (%d)", path, at, len);
      return false;
    }
    at += len;
  }

  // The frames name the cars by their place in this list: a car left out
  // would put every car after it on another's path. A replay whose cars
  // are not all here is refused whole.
  for (int i = 0; i < cars; i++) {
    const char* name = names[i].cstr() ? names[i].cstr() : "";
    if (!IsInstalledCar(name)) {
      qerr(
          "Can't load car '%s'; it is not installed (the replay '%s' names it as car %d); the replay is "
          "refused",
          name, path, i);
      return false;
    }
  }
  VScene* scene = Scene();
  std::vector<VSceneCar*> made;
  // Without a car factory (a reader of the frames only) no car is made.
  for (int i = 0; g_carFactory && i < cars; i++) {
    const char* name = names[i].cstr() ? names[i].cstr() : "";
    VSceneCar* car = g_carFactory(name);
    // Once added, the car is noted in made so that a later failure can take it out again.
    if (car && scene && scene->AddCar(car)) {
      made.push_back(car);
      continue;
    }
    qerr("Can't load car '%s'; the replay '%s' is refused", name, path);
    // This car is null or was not added to the scene, so deleting it is enough. Those in made have
    // to leave the scene first.
    delete car;
    for (VSceneCar* c : made) {
      scene->RemoveCar(c);
      delete c;
    }
    return false;
  }
  qdbg("  load %d bytes of replay data\n", dataSize);
  std::memcpy(buffer, data, size_t(dataSize));
  // The zeros behind the data include the end mark.
  std::memset(buffer + dataSize, 0, size_t(size - dataSize));
  firstFrame = 0;
  // The loaded frames count as closed, and a further recording would go on behind them.
  currentFrame = writePos = dataSize;
  wrapPoint = playFrame = nextPlayFrame = -1;
  lastEventTime = -1;
  lastPlayTime = 0;
  flags &= ~FRAME_OPEN;
  // Tells PlayFrame which record layout the frames use.
  version = minor + 100 * major;
  trackName = track;
  return true;
}
