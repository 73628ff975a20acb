/*
 * Owns a run's signals and its name/value properties, and moves them between memory, the binary
 * RTD0 format and a DARAB text export. Saving builds the whole image in memory before writing it;
 * loading reads the whole file and passes it to LoadBytes, which expects header, properties and
 * signal blocks in that order. The format has one time step, taken from the first signal on saving
 * and given to every signal loaded. Loading replaces the properties but appends signals, so a
 * caller who wants just the file's signals starts with a new set.
 */
#include <dynel/psignal.h>
#include <dynel/psignals.h>

#include <tessel/qalloc.h>
#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qfilebytes.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr uint16_t kMaxStoredString = 0xFFFF;

// Writes all bytes to path; false when the file cannot be opened (*opened
// false) or not every byte reaches it.
bool WriteWhole(const char* path, const void* data, size_t size, bool* opened) {
  QFile f(path, QFile::WRITE);
  *opened = f.IsOpen();
  if (!*opened) return false;
  const bool written = size == 0 || f.Write(data, int(size)) == int(size);
  // Writes are buffered, so a full disk may show up no earlier than the flush; it is checked here,
  // before f goes out of scope.
  return written && std::fflush(f.GetFP()) == 0 && !std::ferror(f.GetFP());
}

// A string is stored as a 16-bit length and its bytes, without a terminator. Longer text is cut to
// 65535 bytes, so the length still matches what follows.
void WriteString(QByteWriter& w, const qstring& s) {
  const int len = s.Length();
  const uint16_t n = len > kMaxStoredString ? kMaxStoredString : uint16_t(len);
  w.U16LE(n);
  w.Write(s.cstr(), n);
}

bool ReadString(QByteReader& r, qstring& s) {
  const uint16_t n = r.U16LE();
  // The length comes from the file, so it is checked against the bytes left before they are read;
  // a string that is cut short leaves s as it was.
  if (!r.Has(n)) return false;
  s = std::string(reinterpret_cast<const char*>(r.Here()), n).c_str();
  r.Skip(n);
  return true;
}

void AppendF(std::string& out, const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  // vsnprintf returns the length the full text would have had, so longer text is cut to the 511
  // characters that fit in buf; a negative result appends nothing.
  if (n > 0) out.append(buf, size_t(n) < sizeof(buf) ? size_t(n) : sizeof(buf) - 1);
}

// A DARAB row of a signal shorter than the set's first one: past its last
// sample the signal holds that sample (0 for an empty signal), so the row
// never reads beyond what was recorded.
float HeldSample(const PSignal* s, int i) {
  if (s->GetCount() == 0) return 0;
  return s->GetSample(i < s->GetCount() ? i : s->GetCount() - 1);
}

}  // namespace

PSignals::PSignals() = default;

PSignals::~PSignals() {
  for (int i = 0; i < signalCount; i++) delete signals[i];
}

// The set keeps ownership of the returned signal and deletes it in its destructor. The result is
// null when the set is full.
PSignal* PSignals::AddSignal(const char* name, int type, int capacity) {
  if (signalCount >= MAX_SIGNAL) {
    qerr("PSignals:AddSignal(); out of signals (max=%d)", MAX_SIGNAL);
    return nullptr;
  }
  PSignal* s = new PSignal(capacity);
  s->SetName(name);
  s->SetType(type);
  signals[signalCount++] = s;
  return s;
}

// When several signals share a type, the one added first is returned.
PSignal* PSignals::FindSignal(int type) const {
  for (int i = 0; i < signalCount; i++)
    if (signals[i]->GetType() == type) return signals[i];
  return nullptr;
}

void PSignals::ClearAll() {
  for (int i = 0; i < signalCount; i++) signals[i]->Clear();
}

// A duration or time step that is not a positive finite number gives empty
// signals rather than a capacity from an undefined conversion.
bool PSignals::CreateStorage(float timeStep, float duration) {
  static const struct {
    const char* name;
    int type;
  } kStorage[] = {{"velocity", PSignal::VELOCITY}, {"throttle", PSignal::THROTTLE},
                  {"brakes", PSignal::BRAKES},     {"clutch", PSignal::CLUTCH},
                  {"acc_x", PSignal::ACC_X},       {"acc_y", PSignal::ACC_Y},
                  {"acc_z", PSignal::ACC_Z},       {"gear", PSignal::GEAR},
                  {"distance", PSignal::DISTANCE}, {"u", PSignal::U},
                  {"pos_x", PSignal::POS_X},       {"pos_y", PSignal::POS_Y},
                  {"pos_z", PSignal::POS_Z}};
  const float n = duration / timeStep;
  // The quotient is tested as a float before the conversion, which keeps int(n) in range: 90 / 0.1
  // gives 900 samples, while NaN or 1e8 and above gives 0.
  const int count = n >= 1 && n < 1e8f ? int(n) : 0;
  qdbg("CreateStorage: count %d\n", count);
  for (const auto& k : kStorage) {
    PSignal* s = AddSignal(k.name, k.type, count);
    if (s) s->SetTimeStep(timeStep);
  }
  return true;
}

// A name already present is not replaced: the pair is added again, and FindProperty goes on
// returning the earlier value.
void PSignals::AddProperty(const char* name, const char* value) {
  if (propertyCount >= MAX_PROPERTY) {
    qwarn("PSignals::AddProperty(%s,%s) out of space", name, value);
    return;
  }
  propName[propertyCount] = name;
  propValue[propertyCount] = value;
  propertyCount++;
}

bool PSignals::GetProperty(int index, qstring& name, qstring& value) const {
  if (index < 0 || index >= propertyCount) {
    qwarn("PSignals:GetProperty(%d); only %d properties", index, propertyCount);
    name = "";
    value = "";
    return false;
  }
  name = propName[index];
  value = propValue[index];
  return true;
}

bool PSignals::FindProperty(const char* name, qstring& value) const {
  for (int i = 0; i < propertyCount; i++) {
    if (std::strcmp(propName[i].cstr(), name) == 0) {
      value = propValue[i];
      return true;
    }
  }
  return false;
}

std::vector<uint8_t> PSignals::SaveBytes() const {
  std::vector<uint8_t> out;
  QByteWriter w(&out);
  w.Write("RTD0", 4);
  w.S32LE(signalCount);
  w.F32LE(signalCount ? signals[0]->GetTimeStep() : 0.0f);
  w.Write("PROP", 4);
  w.S32LE(propertyCount);
  for (int i = 0; i < propertyCount; i++) {
    WriteString(w, propName[i]);
    WriteString(w, propValue[i]);
  }
  for (int i = 0; i < signalCount; i++) {
    const PSignal* s = signals[i];
    // An empty signal gets no block although signalCount above includes it. LoadBytes allows for
    // the difference by stopping without a warning when no bytes are left.
    if (s->GetCount() == 0) continue;
    w.Write("SGNL", 4);
    w.S32LE(s->GetType());
    w.S32LE(s->GetCount());
    char name[NAME_BYTES] = {};
    // The buffer starts zeroed and at most NAME_BYTES - 1 characters are copied, so the
    // fixed-width field ends in a zero and its unused bytes are zero too.
    std::strncpy(name, s->GetName(), NAME_BYTES - 1);
    w.Write(name, NAME_BYTES);
    for (int j = 0; j < s->GetCount(); j++) w.F32LE(s->GetSample(j));
  }
  return out;
}

// A write that fails part way (disk full, a file that cannot be flushed) is
// reported and returns false, as an open that fails does.
bool PSignals::Save(const char* path) const {
  const std::vector<uint8_t> bytes = SaveBytes();
  bool opened = false;
  if (WriteWhole(path, bytes.data(), bytes.size(), &opened)) return true;
  if (!opened)
    qwarn("PSignals:Save(); can't open file (%s)", path);
  else
    qwarn("PSignals:Save(); can't write file (%s)", path);
  return false;
}

bool PSignals::Load(const char* path) {
  fileName = path;
  uint8_t* data = nullptr;
  size_t size = 0;
  if (QLoadFileBytes(path, &data, &size) != QFILEBYTES_OK) {
    qwarn("PSignals:Load(); can't open file (%s)", path);
    return false;
  }
  const bool ok = LoadBytes(data, size, path);
  // LoadBytes copies the strings and samples it keeps, so nothing points into data any more.
  qfree(data);
  return ok;
}

// Counts in the file are outside input: a signal count below 0 reads no
// blocks, a time step that is not a positive finite number becomes 0.1 s,
// and a sample count never sizes a buffer beyond the samples the file holds
// (a negative one ends the load like a missing block tag).
bool PSignals::LoadBytes(const uint8_t* data, size_t size, const char* path) {
  fileName = path;
  QByteReader r(data, size);
  char tag[4];
  if (!r.Read(tag, 4) || std::memcmp(tag, "RTD0", 4) != 0) {
    qwarn("PSignals:Load(); unknown file header (%s)", path);
    return false;
  }
  int n = r.S32LE();
  if (n > MAX_SIGNAL) {
    qwarn("PSignals:Load(); too many signals in file (%s, max=%d, file has %d)", path, MAX_SIGNAL, n);
    n = MAX_SIGNAL;
  }
  if (n < 0) n = 0;
  float timeStep = r.F32LE();
  qdbg("PSignals:Load() timestep %f\n", double(timeStep));
  // A step of 0 is replaced without a warning, other bad values with one. The negated comparison
  // below catches NaN, and isfinite is there for infinity.
  if (timeStep == 0) {
    timeStep = 0.1f;
  } else if (!(timeStep > 0) || !std::isfinite(timeStep)) {
    qwarn("PSignals:Load(); bad time step (%f) in file (%s); using 0.1", double(timeStep), path);
    timeStep = 0.1f;
  }
  if (!r.Read(tag, 4) || std::memcmp(tag, "PROP", 4) != 0) {
    qwarn("PSignals:Load(); no properties found");
    return false;
  }
  int c = r.S32LE();
  if (c > MAX_PROPERTY) {
    qwarn("PSignals:Load(%s): too many properties defined (%d defined, max %d)", path, c, MAX_PROPERTY);
    propertyCount = 0;
    return false;
  }
  if (c < 0) c = 0;
  propertyCount = 0;
  for (int i = 0; i < c; i++) {
    // Data that ends inside the properties still counts as loaded, with the complete pairs kept.
    // propertyCount is raised after both strings are read, so half a pair is not counted.
    if (!ReadString(r, propName[i]) || !ReadString(r, propValue[i])) return true;
    propertyCount = i + 1;
    qdbg("Prop %d: %s=%s\n", i, propName[i].cstr(), propValue[i].cstr());
  }
  for (int i = 0; i < n; i++) {
    if (r.Left() == 0) break;
    if (!r.Read(tag, 4) || std::memcmp(tag, "SGNL", 4) != 0) {
      qwarn("PSignals:Load(); no SGNL found - aborting load (%s)", path);
      break;
    }
    const int type = r.S32LE();
    int count = r.S32LE();
    char name[NAME_BYTES];
    r.Read(name, NAME_BYTES);
    name[NAME_BYTES - 1] = 0;
    // One test covers the reads of type, count and name, before count sizes anything.
    if (!r.Ok()) break;
    qdbg("Load signal %s (%d samples, type %d)\n", name, count, type);
    if (count < 0) {
      qwarn("PSignals:Load(); bad sample count (%d) in signal %s - aborting load (%s)", count, name, path);
      break;
    }
    // Whole 4-byte samples are counted: with 10 bytes left and a count of 5, held is 2, so two
    // samples are loaded and the load ends after this signal. The check for a negative count must
    // come first, since the cast would turn it into a huge number.
    const size_t held = r.Left() / 4;
    const bool cut = size_t(count) > held;
    if (cut) {
      qwarn("PSignals:Load(); signal %s ends early (%d of %d samples) (%s)", name, int(held), count, path);
      count = int(held);
    }
    PSignal* s = AddSignal(name, type, count);
    if (!s) {
      // Skipping the samples leaves the reader at the next block's tag, so the loop can go on.
      r.Skip(size_t(count) * 4);
      continue;
    }
    s->SetTimeStep(timeStep);
    float* samples = s->GetSamples();
    for (int j = 0; j < count; j++) samples[j] = r.F32LE();
    s->SetCount(count);
    if (cut) break;
  }
  return true;
}

// Writes one row per sample of the first signal: time, distance, then the other signals in set
// order. If that signal has 900 samples at 0.1 s, times run from 0 to 89.9, a signal of 600
// samples repeats its last one from row 600 on, and samples past row 899 of a longer signal are
// left out.
bool PSignals::ExportDARAB(const char* path) const {
  std::string out = "#\n# BOSCH-DARAB file\n# Source: Halvik PSignals exporter\n#\n";
  out += "xTime [s] xDist [m]";
  const PSignal* dist = FindSignal(PSignal::DISTANCE);
  bool result = true;
  if (!dist) {
    AppendF(out, "** ERROR: No distance signal found - won't work in DARAB (%s)\n", path);
    result = false;
  } else {
    for (int i = 0; i < signalCount; i++)
      if (signals[i] != dist) AppendF(out, " %s [%s]", signals[i]->GetName(), "-");
    out += "\n";
    // Finding dist proves that the set has at least one signal, so signals[0] exists.
    const PSignal* first = signals[0];
    for (int row = 0; row < first->GetCount(); row++) {
      AppendF(out, " %f", double(float(row) * first->GetTimeStep()));
      AppendF(out, " %f", double(HeldSample(dist, row)));
      for (int i = 0; i < signalCount; i++)
        if (signals[i] != dist) AppendF(out, " %f", double(HeldSample(signals[i], row)));
      out += "\n";
    }
  }
  bool opened = false;
  // Without a distance signal the file is still written, holding the header and the error line,
  // but result makes the call return false.
  if (WriteWhole(path, out.data(), out.size(), &opened)) return result;
  if (!opened)
    qwarn("PSignals::ExportDARAB(%s) failed - can't open file", path);
  else
    qwarn("PSignals::ExportDARAB(%s) failed - can't write file", path);
  return false;
}
