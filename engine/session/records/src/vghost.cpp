/*
 * Holds one lap of a car as keys at a fixed time interval, where the array index stands for the
 * time. Record fills the keys during a lap, Interpolate blends two neighbours for any playback
 * time, and Apply puts the result on a car. Files hold a small header and the keys in
 * little-endian form. Loading checks the data completely before it touches the ghost, so a refused
 * file leaves the old lap in place.
 */
#include <engine/session/vghost.h>

#include <engine/session/vscenecar.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>

namespace {

// Must read the fields in exactly the order WriteKey writes them; a change to one needs the same
// change in the other.
void ReadKey(QByteReader& r, VGhostKey* k) {
  k->position.x = r.F32LE();
  k->position.y = r.F32LE();
  k->position.z = r.F32LE();
  k->orientation.w = r.F32LE();
  k->orientation.x = r.F32LE();
  k->orientation.y = r.F32LE();
  k->orientation.z = r.F32LE();
  k->flags = int32_t(r.U32LE());
  for (float& s : k->suspension) s = r.F32LE();
  k->roadPosition = r.F32LE();
}

void WriteKey(QByteWriter& w, const VGhostKey& k) {
  w.F32LE(k.position.x);
  w.F32LE(k.position.y);
  w.F32LE(k.position.z);
  w.F32LE(k.orientation.w);
  w.F32LE(k.orientation.x);
  w.F32LE(k.orientation.y);
  w.F32LE(k.orientation.z);
  w.U32LE(uint32_t(k.flags));
  for (float s : k.suspension) w.F32LE(s);
  w.F32LE(k.roadPosition);
}

float Lerp(float a, float b, float g) {
  return a + g * (b - a);
}

}  // namespace

// The full array is allocated once, so recording, copying and loading write in place.
VGhost::VGhost() : keys(new VGhostKey[MAX_KEYS]) {}

VGhost::~VGhost() = default;

// The old keys stay in memory; keyCount alone decides which ones are valid.
void VGhost::Clear() {
  keyCount = 0;
  lapTime = 0;
}

// The interval goes along because it gives each index its time. The time offset is not copied, so
// the target keeps its own.
void VGhost::CopyFrom(const VGhost& other) {
  if (&other == this) return;
  keyCount = other.keyCount;
  interval = other.interval;
  lapTime = other.lapTime;
  std::copy(other.keys.get(), other.keys.get() + keyCount, keys.get());
}

void VGhost::GetKey(const VSceneCar* car, VGhostKey* key) {
  *key = VGhostKey::Neutral();
  if (car) car->GetGhostKey(key);
}

void VGhost::Record(int t, const VGhostKey& key) {
  // With an interval of 100, t = 250 goes to key 2; a later call within 200 to 299 overwrites it.
  const int index = interval > 0 ? t / interval : -1;
  // A negative lap time (the lap not begun) has no place either.
  if (index < 0 || index >= MAX_KEYS) {
    qwarn("VGhost:Record(t %d); out of keys", t);
    return;
  }
  keys[index] = key;
  if (keyCount <= index) keyCount = index + 1;
}

void VGhost::Interpolate(int t, VGhostKey* out) const {
  // The offset comes from the settings: the sum may leave the int range.
  const int64_t at = int64_t(t) + timeOffset;
  // Times past the end stay on the last key. An empty ghost gives -1 for times from 0 up, and so
  // the neutral key below.
  const int64_t index = std::min<int64_t>(at / interval, keyCount - 1);
  if (index < 0) {
    *out = VGhostKey::Neutral();
    return;
  }
  const int i = int(index);
  const VGhostKey& a = keys[i];
  const VGhostKey& b = i + 1 < keyCount ? keys[i + 1] : a;
  // With an interval of 100, at = 250 gives index 2 and g = 0.5. At -50 the division truncates to
  // index 0 and g is -0.5, which the clamp turns into the first key itself.
  float g = float(at - index * interval) / float(interval);
  g = std::clamp(g, 0.0f, 1.0f);
  out->position.x = Lerp(a.position.x, b.position.x, g);
  out->position.y = Lerp(a.position.y, b.position.y, g);
  out->position.z = Lerp(a.position.z, b.position.z, g);
  a.orientation.Slerp(b.orientation, g, &out->orientation);
  // Flags cannot be blended, so the nearer key supplies them; at exactly 0.5 it is the earlier
  // one.
  out->flags = g > 0.5f ? b.flags : a.flags;
  for (int s = 0; s < 4; s++) out->suspension[s] = Lerp(a.suspension[s], b.suspension[s], g);
  out->roadPosition = Lerp(a.roadPosition, b.roadPosition, g);
}

void VGhost::Apply(const VGhostKey& key, VSceneCar* car) {
  if (car) car->ApplyGhostKey(key);
}

// The interval is not stored: a loaded ghost plays with the interval it already has.
void VGhost::SaveToMemory(std::vector<uint8_t>* out) const {
  QByteWriter w(out);
  w.Write("GHST", 4);
  w.U32LE(uint32_t(VERSION));
  w.U32LE(uint32_t(keyCount));
  w.U32LE(uint32_t(lapTime));
  w.Write("DATA", 4);
  for (int i = 0; i < keyCount; i++) WriteKey(w, keys[i]);
}

bool VGhost::Save(const char* path) const {
  QFile f(path, QFile::WRITE);
  if (!f.IsOpen()) {
    qwarn("VGhost:Save(%s); can't open", path);
    return false;
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(size_t(HEADER_SIZE) + size_t(keyCount) * VGhostKey::FILE_SIZE);
  SaveToMemory(&bytes);
  if (f.Write(bytes.data(), int(bytes.size())) != int(bytes.size())) {
    qwarn("VGhost:Save(%s); can't write", path);
    return false;
  }
  return true;
}

bool VGhost::Load(const char* path) {
  // A missing or unreadable file has no "GHST" to show.
  QFile f(path, QFile::READ | QFile::MEMORY);
  std::vector<uint8_t> bytes;
  if (f.IsOpen()) {
    const int size = f.Size();
    if (size > 0) {
      bytes.resize(size_t(size));
      f.Seek(0);
      // Trims the buffer to what was really read, so a short read is caught by the length checks;
      // a negative result counts as nothing read.
      bytes.resize(size_t(std::max(0, f.Read(bytes.data(), size))));
    }
  }
  return LoadFromMemory(bytes.data(), bytes.size(), path);
}

bool VGhost::LoadFromMemory(const uint8_t* data, size_t size, const char* name) {
  QByteReader r(data, size);
  uint8_t magic[4] = {};
  if (!r.Read(magic, 4) || std::memcmp(magic, "GHST", 4) != 0) {
    qwarn("VGhost:Load(%s); no GHST header. Not a ghost file?", name);
    return false;
  }
  const int version = int(r.U32LE());
  if (!r.Ok() || version != VERSION) {
    qwarn("VGhost:Load(%s); version mismatch; %d vs wanted %d", name, version, VERSION);
    return false;
  }
  // The header is read into temporaries: the ghost changes only when the
  // whole file was good.
  int count = int(r.U32LE());
  const int time = int(r.U32LE());
  // The count is stored unsigned, so a value of 2^31 or more shows up here as negative.
  if (!r.Ok() || count < 0) {
    qwarn("VGhost:Load(%s); bad key count %d", name, count);
    return false;
  }
  // A lap that is too long is cut to its first MAX_KEYS keys rather than refused, and its lap time
  // stays that of the file.
  if (count > MAX_KEYS) {
    qwarn("VGhost:Load(%s); too many keys in file. Max=%d", name, MAX_KEYS);
    count = MAX_KEYS;
  }
  if (!r.Read(magic, 4) || std::memcmp(magic, "DATA", 4) != 0) {
    qwarn("VGhost:Load(%s); no DATA chunk. Not a ghost file?", name);
    return false;
  }
  // Has to come before the first ReadKey, which writes straight into the live keys.
  if (!r.Has(size_t(count) * VGhostKey::FILE_SIZE)) {
    qwarn("VGhost:Load(%s); file ends before its %d keys", name, count);
    return false;
  }
  for (int i = 0; i < count; i++) ReadKey(r, &keys[i]);
  keyCount = count;
  lapTime = time;
  return true;
}
