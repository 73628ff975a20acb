/*
 * Logs the telemetry of one car at a fixed period of simulated time, as an ASCII table, a PDS data
 * log or a VTD signal set, and keeps a text log of laps and a summary of the last race. SampleAt
 * checks the period, reads the telemetry and hands it to the sampler of the chosen type, which
 * opens its file at the first sample. Close ends the file and clears its name and pointers, so a
 * later sample starts a new one. Driver and lap data come from a callback shared by all logs. The
 * lap log is written even when sampling is disabled.
 */
#include <engine/session/vlog.h>

#include <dynel/psignal.h>
#include <dynel/psignals.h>
#include <engine/session/vcartelemetry.h>
#include <engine/session/vmanager.h>
#include <engine/session/vmultiview.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include <tessel/qdebug.h>
#include <tessel/qdebuglevel.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>

namespace {

constexpr const char* kDumpFolder = "data/dump";
constexpr const char* kLapLog = "data/dump/laplog.txt";
constexpr const char* kLastRace = "short_term.ini";
constexpr int kLapTextRoom = 1024;  // 1023 characters and the terminator
// 60 / (2 pi), about 9.549: an engine speed of 100 rad/s is logged as 954.9 rpm.
constexpr double kRpmPerRadS = 60.0 / 6.283185307179586;
constexpr float kDegPerRad = 57.29578f;

// Shared by all VLog objects. While it is null, FactsOf returns facts as they are constructed.
VLog::RaceFactsFunc g_raceFacts = nullptr;
PIFile::CreatorFactory g_piFactory = nullptr;

// The local time formatted (strftime pattern).
std::string Now(const char* pattern) {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  // The buffer holds 63 characters, and strftime leaves it undefined when the text does not fit,
  // so patterns have to stay short.
  std::strftime(buf, sizeof(buf), pattern, &tm);
  return buf;
}

void EnsureDumpFolder() {
  if (!QIsDirectory(kDumpFolder)) QCreateDir(kDumpFolder);
}

// The callback fills in a fresh structure, so what it leaves alone keeps its initial value.
// Callers test driverName and driverId for null before they use them.
VLog::RaceFacts FactsOf(const VSceneCar* car) {
  VLog::RaceFacts f;
  if (g_raceFacts && car) g_raceFacts(car, &f);
  return f;
}

// Gives an empty string rather than null, as the result goes straight into %s and std::string.
const char* TrackName() {
  VTrack* track = vmgr ? vmgr->GetCurrentTrack() : nullptr;
  return track && track->name.cstr() ? track->name.cstr() : "";
}

bool MultiviewActive() {
  return vmgr && vmgr->GetMultiview() != nullptr;
}

// Blanks and quotes would end a name in the lap log's "key value" lines.
std::string CleanName(const char* s) {
  std::string out = s ? s : "";
  for (char& c : out)
    if (c == ' ' || c == '"' || c == '\'') c = '_';
  return out;
}

// Appends printf text to a string.
void Append(std::string& s, const char* fmt, ...) QDBG_PRINTF(2, 3);
void Append(std::string& s, const char* fmt, ...) {
  // Each call adds at most 1023 characters and cuts the rest; the string itself may grow longer
  // over several calls.
  char buf[kLapTextRoom];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  s += buf;
}

// Minutes, seconds and milliseconds: 83456 ms gives 1:23:456, from 83456 / 60000 = 1, 83 % 60 = 23
// and 83456 % 1000 = 456.
void AppendLapTime(std::string& s, const char* label, int ms) {
  Append(s, " %s %d:%02d:%03d", label, ms / 60000, ms / 1000 % 60, ms % 1000);
}

// The car, driver and track pieces of the lap lines.
void AppendNames(std::string& s, const char* car, const VLog::RaceFacts& f) {
  // Names are added directly and not through Append, so they are not cut here; OnLap and OnRaceEnd
  // limit the finished line.
  s += " car \"" + CleanName(car) + "\"";
  if (f.driverName)
    s += " driver \"" + CleanName(f.driverName) + "\"";
  else
    s += " driver '<unknown>'";
  s += " track \"" + CleanName(TrackName()) + "\"";
}

// The file formats have FILE_WHEELS places per wheel quantity; further wheels of a car are not
// written, and missing ones leave their places unused.
int Wheels(const VCarTelemetry& t, int limit) {
  return t.wheels < limit ? t.wheels : limit;
}

}  // namespace

void VLog::SetRaceFacts(RaceFactsFunc f) {
  g_raceFacts = f;
}

VLog::RaceFactsFunc VLog::GetRaceFacts() {
  return g_raceFacts;
}

void VLog::SetPIFileFactory(PIFile::CreatorFactory factory) {
  g_piFactory = factory;
}

VLog::VLog() {
  // Without a manager there are no settings to read, and the members keep their initial values.
  ReadSettings(vmgr ? vmgr->GetInfo() : nullptr);
}

VLog::VLog(const QInfo* settings) {
  ReadSettings(settings);
}

VLog::~VLog() {
  // A signal set reaches the disk only in Close, so destroying the log is what saves a set that is
  // still open.
  Close();
}

void VLog::ReadSettings(const QInfo* info) {
  if (!info) return;
  // Only the lowest bit counts: 1 and 3 switch the log on, 0 and 2 leave it off.
  enabled = (info->GetInt("log.enable", 0) & 1) != 0;
  type = info->GetInt("log.type", TYPE_ASCII);
  static const struct {
    const char* key;
    int bit;
  } kGroups[] = {
      {"log.groups.suspension", G_SUSPENSION},
      {"log.groups.slip_angle", G_SLIP_ANGLE},
      {"log.groups.slip_ratio", G_SLIP_RATIO},
      {"log.groups.tire_forces", G_TIRE_FORCES},
      {"log.groups.steering", G_STEERING},
      {"log.groups.controls", G_CONTROLS},
      {"log.groups.orientation", G_ORIENTATION},
      {"log.groups.velocity", G_VELOCITY},
      {"log.groups.angular_velocity", G_ANGULAR_VELOCITY},
      {"log.groups.acceleration", G_ACCELERATION},
      {"log.groups.engine", G_ENGINE},
      {"log.groups.position", G_POSITION},
      {"log.groups.ai", G_AI},
      {"log.groups.lap", G_LAP},
  };
  // The mask is built anew, so groups from an earlier read do not linger. It selects the columns
  // of the ASCII table and the channels of the PDS file; the signal set is made without it.
  groups = 0;
  for (const auto& g : kGroups)
    if (info->GetInt(g.key, 0)) groups |= g.bit;
  period = info->GetInt("log.period", 0);
  // A period below 1 ms would sample every step and divide the signal
  // capacity by zero. With the log off the period samples nothing: the
  // note is for a debug level then.
  if (period <= 0) {
    if (enabled)
      qwarn("VLog: log.period may not be 0. Using 10 (=100Hz).");
    else if (qdbg_getlevel() > 0)
      qdbg("VLog: log.period may not be 0. Using 10 (=100Hz).\n");
    period = DEFAULT_PERIOD;
  } else if (period > VTD_DURATION_MS) {
    // Added to the clock at every sample: at most the signal file's length.
    if (enabled)
      qwarn("VLog: log.period=%d is more than %d ms. Using 10 (=100Hz).", period, VTD_DURATION_MS);
    else if (qdbg_getlevel() > 0)
      qdbg("VLog: log.period=%d is more than %d ms. Using 10 (=100Hz).\n", period, VTD_DURATION_MS);
    period = DEFAULT_PERIOD;
  }
  info->GetString("log.filename", baseName, "race");
}

qstring VLog::MakeFileName(const char* ext) {
  // The base name is read again for each file, so a changed setting takes effect at the next file
  // without a new VLog.
  if (vmgr && vmgr->GetInfo()) vmgr->GetInfo()->GetString("log.filename", baseName, "race");
  char buf[512];
  const std::string stem = std::string(kDumpFolder) + "/" + (baseName.cstr() ? baseName.cstr() : "race") +
                           "_" + Now("%y%m%d") + "_" + Now("%H%M%S");
  // The plain name comes first and is kept if no such file exists; otherwise the loop tries the
  // endings _2, _3 and so on, testing each name before it builds the next.
  std::snprintf(buf, sizeof(buf), "%s.%s", stem.c_str(), ext);
  // Names go to the second: a log that closes and starts again within one
  // (a race's file at the flag and the cool-down's after it) takes the next
  // free number rather than writing over the file just closed.
  for (int n = 2; n < 1000 && std::filesystem::exists(buf); n++)
    std::snprintf(buf, sizeof(buf), "%s_%d.%s", stem.c_str(), n, ext);
  return qstring(buf);
}

bool VLog::Open(const char* name) {
  // Close has to come before the name is set: it saves an open signal set under the old name and
  // then empties fileName.
  Close();
  fileName = name ? name : "";
  switch (type) {
    case TYPE_ASCII:
      return OpenASCII();
    case TYPE_PDS:
      // Opened from inside the step: the simulation does not advance while
      // this runs, so it is not paused (a paused stepper would wait for the
      // very thread that opens the file).
      return OpenPDS();
    case TYPE_VTD:
      return OpenVTD();
    // An unknown type opens nothing and still counts as success; SampleAt ignores such a type too.
    default:
      return true;
  }
}

void VLog::Close() {
  if (ascii) {
    std::fclose(ascii);
    ascii = nullptr;
  }
  if (signals) {
    // The set collects samples in memory and is written here, so this must run while fileName
    // still holds its name.
    signals->Save(GetFileName());
    delete signals;
    signals = nullptr;
  }
  // These pointers came from the set just deleted. Null tells the samplers to skip a signal, and
  // OpenVTD fills them again.
  sigThrottle = sigBrakes = sigClutch = sigSteerTorque = sigVelocity = sigRpm = sigGear = sigDistance =
      sigLap = sigSector = sigU = nullptr;
  for (int i = 0; i < 3; i++) sigAcc[i] = sigPos[i] = nullptr;
  for (int i = 0; i < FILE_WHEELS; i++)
    sigSteer[i] = sigSusp[i] = sigSlipAngle[i] = sigSlipRatio[i] = nullptr;
  delete pds;
  pds = nullptr;
  ReleaseChannels();
  // The next sample after a close starts a new file.
  fileName = "";
}

void VLog::ReleaseChannels() {
  // The channels came from the PIFile and must not be used after it is deleted; SamplePDS skips
  // null ones.
  for (auto& ch : channels) ch = nullptr;
}

const VSceneCar* VLog::TakeCar() {
  // The local car is looked up once and then kept, so a later change of local car does not switch
  // the log to another car in the middle of a file.
  if (!logCar) {
    VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
    logCar = scene ? scene->GetLocalCar() : nullptr;
  }
  return logCar;
}

void VLog::Sample() {
  if (!enabled) return;
  VTime* time = vmgr ? vmgr->GetTime() : nullptr;
  // Without a clock each sample is taken at time 0, so after the first one the period check lets
  // no more through.
  SampleAt(time ? time->GetSimTime() : 0);
}

void VLog::SampleAt(int nowMs) {
  // The next time counts from the actual sample, not from a fixed grid. With a period of 10 and
  // steps of 3 ms, a sample at 0 is followed by one at 12, and the next is due from 22 on.
  if (!enabled || nowMs < nextSampleTime) return;
  const VSceneCar* car = TakeCar();
  if (!car) return;
  VCarTelemetry t;
  car->GetTelemetry(&t);
  // The samplers loop over the per-wheel arrays up to this count; SampleASCII has no check of its
  // own and relies on this limit.
  if (t.wheels > VCarTelemetry::MAX_WHEELS) t.wheels = VCarTelemetry::MAX_WHEELS;
  switch (type) {
    case TYPE_ASCII:
      SampleASCII(nowMs, t);
      break;
    case TYPE_PDS:
      SamplePDS(nowMs, t);
      break;
    case TYPE_VTD:
      SampleVTD(nowMs, t);
      break;
    default:
      break;
  }
  // Moves on even when the sampler could not open its file, so a new attempt waits one period.
  // Without a car the method has already returned, and the next call looks for one at once.
  nextSampleTime = nowMs + period;
}

// --- ASCII table -------------------------------------------------------------

bool VLog::OpenASCII() {
  EnsureDumpFolder();
  ascii = std::fopen(GetFileName(), "wb");
  if (!ascii) {
    qwarn("VLog:OpenASCII(%s); can't open file", GetFileName());
    return false;
  }
  const VSceneCar* car = TakeCar();
  VCarTelemetry t;
  if (car) car->GetTelemetry(&t);
  const RaceFacts f = FactsOf(car);
  std::fprintf(ascii, "# Vorta log, date=%s time=%s track=%s car=%s driver=%s\n", Now("%d-%m-%Y").c_str(),
               Now("%H:%M:%S").c_str(), TrackName(), t.name, f.driverName ? f.driverName : "");
  // This telemetry was read here and not through SampleAt, so the wheel count is limited again.
  const int n = t.wheels < VCarTelemetry::MAX_WHEELS ? t.wheels : VCarTelemetry::MAX_WHEELS;
  // The column names must follow the order in which SampleASCII writes its values, group by group.
  // A change to one of the two methods needs the same change in the other, or the values end up
  // under the wrong names.
  std::string h = "time ";
  // Each format takes one wheel number, counted from 0: with four wheels " sa%d" adds sa0 to sa3.
  auto perWheel = [&](const char* fmt) {
    for (int i = 0; i < n; i++) Append(h, fmt, i);
  };
  if (groups & G_SUSPENSION) {
    perWheel(" susp%d_length");
    perWheel(" susp%d_f_arb");
  }
  if (groups & G_SLIP_ANGLE) perWheel(" sa%d");
  if (groups & G_SLIP_RATIO) perWheel(" sr%d");
  if (groups & G_TIRE_FORCES) {
    perWheel(" fx%d");
    perWheel(" fy%d");
    perWheel(" fz%d");
  }
  if (groups & G_STEERING) {
    perWheel(" steer%d");
    h += " m_s";
  }
  if (groups & G_CONTROLS) h += " throttle brake clutch";
  if (groups & G_ORIENTATION) h += " yaw pitch roll";
  if (groups & G_VELOCITY) h += " vx vy vz";
  if (groups & G_ANGULAR_VELOCITY) h += " dvx dvy dvz";
  if (groups & G_ACCELERATION) h += " ax ay az";
  if (groups & G_ENGINE) h += " rpm gear torque";
  if (groups & G_POSITION) h += " x y z odo londistlap lap u";
  if (groups & G_AI) h += " ai_line_delta";
  h += "\n";
  std::fputs(h.c_str(), ascii);
  return true;
}

void VLog::SampleASCII(int nowMs, const VCarTelemetry& t) {
  // The first sample opens the file, which also writes the header line. If that fails the sample
  // is dropped and a later one tries again.
  if (!ascii) {
    const qstring name = MakeFileName("log");
    qlog(16, "Log filename is %s", name.cstr());
    if (!Open(name.cstr())) return;
  }
  std::string s;
  s.reserve(1024);
  Append(s, "%d ", nowMs);
  const int n = t.wheels;
  // All wheels of one quantity come next to each other, as perWheel names them in the header.
  auto each = [&](const float* v, float scale) {
    for (int i = 0; i < n; i++) Append(s, " %f", double(v[i] * scale));
  };
  if (groups & G_SUSPENSION) {
    each(t.suspLength, 1);
    each(t.arbForce, 1);
  }
  if (groups & G_SLIP_ANGLE) each(t.slipAngle, 1);
  if (groups & G_SLIP_RATIO) each(t.slipRatio, 1);
  if (groups & G_TIRE_FORCES) {
    each(t.fx, 1);
    // fy and fz are written with their sign reversed, fx as it is.
    each(t.fy, -1);
    each(t.fz, -1);
  }
  if (groups & G_STEERING) {
    // Steering angles are converted to degrees in this table; the other two formats get the
    // telemetry value unchanged.
    each(t.steer, kDegPerRad);
    Append(s, " %f", double(t.aligningTorque));
  }
  if (groups & G_CONTROLS) Append(s, " %f %f %f", double(t.throttle), double(t.brake), double(t.clutch));
  if (groups & G_ORIENTATION) {
    const float* m = t.rotation;
    // With m[3] and m[4] both 0 the usual atan2 would have no direction to measure, so the roll is
    // then taken from m[0] and m[1]. The three angles are written in radians.
    const double roll = (m[3] == 0 && m[4] == 0) ? -std::atan2(double(m[1]), double(m[0]))
                                                 : -std::atan2(-double(m[3]), double(m[4]));
    // asin of a rounding error past 1 would give no number.
    const double sinPitch = m[5] > 1 ? 1.0 : m[5] < -1 ? -1.0 : double(m[5]);
    Append(s, " %f %f %f", std::atan2(double(m[6]), double(m[8])), std::asin(sinPitch), roll);
  }
  if (groups & G_VELOCITY)
    Append(s, " %f %f %f", double(t.velocity.x), double(t.velocity.y), double(t.velocity.z));
  if (groups & G_ANGULAR_VELOCITY)
    Append(s, " %f %f %f", double(t.angularVelocity.x), double(t.angularVelocity.y),
           double(t.angularVelocity.z));
  if (groups & G_ACCELERATION)
    Append(s, " %f %f %f", double(t.acceleration.x), double(t.acceleration.y), double(t.acceleration.z));
  if (groups & G_ENGINE)
    Append(s, " %f %d %f", double(t.engineSpeed) * kRpmPerRadS, t.gearIndex, double(t.engineTorque));
  if (groups & G_POSITION) {
    // SampleAt has called TakeCar before this, so logCar is the car that the telemetry came from.
    const RaceFacts f = FactsOf(logCar);
    Append(s, " %f %f %f %f %f %d %f", double(t.position.x), double(t.position.y), double(t.position.z),
           double(t.odometer), double(t.lapDistance), f.currentLap, double(t.u));
  }
  if (groups & G_AI) Append(s, " %f", double(t.aiLineDelta));
  s += "\n";
  std::fputs(s.c_str(), ascii);
}

// --- PI Toolbox data log -------------------------------------------------------

bool VLog::OpenPDS() {
  pds = new PIFile(GetFileName(), g_piFactory);
  // Without the component no channel can be made, so this is checked before the first one.
  if (!pds->HasComponent()) {
    qwarn("VLog:OpenPDS(); couldn't create PIFile");
    delete pds;
    pds = nullptr;
    // The component does not come during a run: no further attempts.
    pdsUnavailable = true;
    return false;
  }
  // The slot numbers are the link to SamplePDS, which writes to the same numbers. A channel of a
  // group that is switched off stays null and is skipped there.
  auto make = [&](int slot, const char* name, int isInt, const char* description, int unit, int flag) {
    channels[slot] = pds->CreateChannel(name, isInt ? PIFile::INT : PIFile::FLOAT, description, unit, flag);
  };
  char name[32];
  if (groups & G_VELOCITY) make(0, "Speed", 0, "Vehicle speed", 3, 0);
  if (groups & G_ENGINE) {
    make(1, "RPM", 0, "Engine RPM", 8, 0);
    make(2, "Gear", 1, "Current gear", 0, -1);
    make(3, "Engine Torque", 0, "Engine output torque", 15, 0);
  }
  if (groups & G_ACCELERATION) {
    make(4, "Accel Lateral", 0, "Lateral acceleration", 10, 0);
    make(5, "Accel Vertical", 0, "Heave", 10, 0);
    make(6, "Accel Longitudinal", 0, "Longitudinal acceleration", 10, 0);
  }
  if (groups & G_POSITION) make(7, "Distance", 0, "Track distance", 1, 0);
  if (groups & G_CONTROLS) {
    make(8, "Throttle", 0, "Throttle pedal", 16, 1);
    make(9, "Brakes", 0, "Brake pedal", 16, 1);
    make(10, "Clutch", 0, "Clutch pedal", 16, 1);
  }
  if (groups & G_STEERING) {
    // Wheel names count from 1 here, while the samplers count from 0: k = 1 makes Steer1 in slot
    // 11, which SamplePDS fills as 11 + 0. Slot 15 is the steer torque, so the block has room for
    // four wheels.
    for (int k = 1; k <= FILE_WHEELS; k++) {
      std::snprintf(name, sizeof(name), "Steer%d", k);
      make(10 + k, name, 0, name, 7, 0);
    }
    make(15, "Steer Torque", 0, "Force feedback at steering wheel", 15, 0);
  }
  if (groups & G_SUSPENSION)
    for (int k = 1; k <= FILE_WHEELS; k++) {
      std::snprintf(name, sizeof(name), "Susp%d Length", k);
      make(15 + k, name, 0, name, 1, 0);
    }
  if (groups & G_SLIP_ANGLE)
    for (int k = 1; k <= FILE_WHEELS; k++) {
      std::snprintf(name, sizeof(name), "Wheel%d SlipAngle", k);
      make(19 + k, name, 0, name, 7, 0);
    }
  if (groups & G_SLIP_RATIO)
    for (int k = 1; k <= FILE_WHEELS; k++) {
      std::snprintf(name, sizeof(name), "Wheel%d SlipRatio", k);
      make(23 + k, name, 0, name, 0, 0);
    }
  // These groups have no channels in this format; the warning is all they lead to, and the file is
  // made without them.
  if (groups & G_TIRE_FORCES) qwarn("VLog:Open(); 'tire_forces' group unsupported for PDS files");
  if (groups & G_ORIENTATION) qwarn("VLog:Open(); 'orientation' group unsupported for PDS files");
  if (groups & G_ANGULAR_VELOCITY) qwarn("VLog:Open(); 'angvelocity' group unsupported for PDS files");
  if (groups & G_AI) qwarn("VLog:Open(); 'ai' group unsupported for PDS files");
  const VSceneCar* first = vmgr && vmgr->GetScene() ? vmgr->GetScene()->GetCar(0) : nullptr;
  VCarTelemetry t;
  if (first) first->GetTelemetry(&t);
  const RaceFacts f = FactsOf(first);
  pds->SetTrack(TrackName());
  pds->SetCar(t.name);
  pds->SetDriver(f.driverName ? f.driverName : "");
  pds->SetDetails((std::string("Vorta ") + VERSION).c_str());
  // The period is in ms and the rate in Hz: 10 gives 100.
  pds->SetSampleRate(1000.0f / float(period));
  // Comes last, when the channels and the track, car and driver are all set. A failure here does
  // not set pdsUnavailable, so a later sample tries again.
  if (!pds->CreateFile()) {
    qwarn("VLog:OpenPDS(); can't open PDS file '%s'", GetFileName());
    delete pds;
    pds = nullptr;
    // The channels made above belong to the PIFile just deleted.
    ReleaseChannels();
    return false;
  }
  return true;
}

void VLog::SamplePDS(int nowMs, const VCarTelemetry& t) {
  if (!pds) {
    // A missing component is final for this log; without this test each period would build a new
    // PIFile and warn again.
    if (pdsUnavailable) return;
    const qstring name = MakeFileName("pds");
    if (!Open(name.cstr())) return;
  }
  auto put = [&](int slot, float v) {
    if (channels[slot]) pds->WriteBuffered(channels[slot], v, nowMs);
  };
  put(0, t.velocity.Length());
  put(1, t.engineSpeed);
  // The gear is the one integer channel, so it does not go through put, which would turn it into a
  // float.
  if (channels[2]) pds->WriteBuffered(channels[2], t.gearNumber, nowMs);
  put(3, t.engineTorque);
  put(4, t.acceleration.x);
  put(5, t.acceleration.y);
  put(6, t.acceleration.z);
  if (PIFile::Channel* d = channels[7]) {
    // The analysis tool needs a distance that grows within each block.
    const float last = d->count > 0 ? d->floats[d->count - 1] : 0;
    put(7, std::fmax(t.lapDistance, last + 0.01f));
  }
  put(8, t.throttle);
  put(9, t.brake);
  put(10, t.clutch);
  const int n = Wheels(t, FILE_WHEELS);
  for (int i = 0; i < n; i++) {
    put(11 + i, t.steer[i]);
    put(16 + i, t.suspLength[i]);
    put(20 + i, t.slipAngle[i]);
    put(24 + i, t.slipRatio[i]);
  }
  put(15, t.aligningTorque);
}

// --- Signal file ---------------------------------------------------------------

bool VLog::OpenVTD() {
  // The set is written when the log closes; its folder must be there then.
  EnsureDumpFolder();
  signals = new PSignals();
  const VSceneCar* car = TakeCar();
  VCarTelemetry t;
  if (car) car->GetTelemetry(&t);
  signals->AddProperty("filename", GetFileName());
  signals->AddProperty("car", t.name);
  signals->AddProperty("track", TrackName());
  signals->AddProperty("date", Now("%d-%m-%Y").c_str());
  signals->AddProperty("time", Now("%H:%M:%S").c_str());
  signals->AddProperty("comment", (std::string("Created by Vorta v") + VERSION).c_str());
  // Enough samples for the full duration at this period; ReadSettings keeps the period from being
  // 0 or longer than that duration.
  const int capacity = VTD_DURATION_MS / period;
  // Milliseconds to seconds: a period of 10 gives a step of 0.01.
  const float step = float(period) * 0.001f;
  auto add = [&](const char* name, int signalType) {
    PSignal* s = signals->AddSignal(name, signalType, capacity);
    // A signal that could not be added stays null, and SampleVTD leaves it out.
    if (s) s->SetTimeStep(step);
    return s;
  };
  sigThrottle = add("throttle", PSignal::THROTTLE);
  sigBrakes = add("brakes", PSignal::BRAKES);
  sigClutch = add("clutch", PSignal::CLUTCH);
  sigSteerTorque = add("steerTorque", PSignal::STEER_TORQUE);
  sigAcc[0] = add("acc_x", PSignal::ACC_X);
  sigAcc[1] = add("acc_y", PSignal::ACC_Y);
  sigAcc[2] = add("acc_z", PSignal::ACC_Z);
  sigVelocity = add("velocity", PSignal::VELOCITY);
  sigRpm = add("rpm", PSignal::RPM);
  sigGear = add("gear", PSignal::GEAR);
  sigDistance = add("distance", PSignal::DISTANCE);
  sigLap = add("lap", PSignal::LAP);
  sigSector = add("sector", PSignal::SECTOR);
  sigU = add("u", PSignal::U);
  sigPos[0] = add("pos_x", PSignal::POS_X);
  sigPos[1] = add("pos_y", PSignal::POS_Y);
  sigPos[2] = add("pos_z", PSignal::POS_Z);
  char name[32];
  // Only wheels the car has get signals; the pointers for the others stay null from Close. The
  // names count from 0, unlike those in the PDS file.
  for (int i = 0; i < Wheels(t, FILE_WHEELS); i++) {
    std::snprintf(name, sizeof(name), "steer%d", i);
    sigSteer[i] = add(name, PSignal::STEER);
    std::snprintf(name, sizeof(name), "suspLength%d", i);
    sigSusp[i] = add(name, PSignal::SUSP_LENGTH);
    std::snprintf(name, sizeof(name), "slipAngle%d", i);
    sigSlipAngle[i] = add(name, PSignal::SLIP_ANGLE);
    std::snprintf(name, sizeof(name), "slipRatio%d", i);
    sigSlipRatio[i] = add(name, PSignal::SLIP_RATIO);
  }
  return true;
}

void VLog::SampleVTD(int nowMs, const VCarTelemetry& t) {
  // The name tells whether a file has been started, as the set itself is not on disk before Close.
  // startTime is taken only at that first sample.
  if (fileName.IsEmpty()) {
    const qstring name = MakeFileName("vtd");
    Open(name.cstr());
    startTime = nowMs;
  }
  if (!signals) return;
  auto put = [nowMs](PSignal* s, float v) {
    if (s) s->Sample(v, nowMs);
  };
  put(sigVelocity, t.velocity.Length());
  put(sigRpm, t.engineSpeed);
  put(sigGear, float(t.gearNumber));
  put(sigAcc[0], t.acceleration.x);
  put(sigAcc[1], t.acceleration.y);
  put(sigAcc[2], t.acceleration.z);
  put(sigDistance, t.lapDistance);
  put(sigU, t.u);
  put(sigPos[0], t.position.x);
  put(sigPos[1], t.position.y);
  put(sigPos[2], t.position.z);
  put(sigThrottle, t.throttle);
  put(sigBrakes, t.brake);
  put(sigClutch, t.clutch);
  const int n = Wheels(t, FILE_WHEELS);
  for (int i = 0; i < n; i++) put(sigSteer[i], t.steer[i]);
  put(sigSteerTorque, t.aligningTorque);
  for (int i = 0; i < n; i++) put(sigSusp[i], t.suspLength[i]);
  for (int i = 0; i < n; i++) put(sigSlipAngle[i], t.slipAngle[i]);
  for (int i = 0; i < n; i++) put(sigSlipRatio[i], t.slipRatio[i]);
  // This is the number of completed laps, whereas the ASCII table writes the current lap.
  put(sigLap, float(FactsOf(logCar).completedLaps));
}

bool VLog::ExportDARAB(const char* name) {
  // The export works on the signals in memory, so it has to be called before Close deletes them.
  if (type != TYPE_VTD || !signals) {
    qwarn("VLogExportDARAB(%s); must use RTD format", name ? name : "");
    return false;
  }
  return signals->ExportDARAB(name);
}

// --- Lap log and the last race -------------------------------------------------

// A split of the focused car (its caller's choice) marks the data log's
// outing at the simulated time; the other log types keep no splits.
void VLog::OnSplit() {
  if (!enabled || type != TYPE_PDS || !pds) return;
  VTime* time = vmgr ? vmgr->GetTime() : nullptr;
  pds->AddTimeMarker(time ? time->GetSimTime() : 0);
}

void VLog::OnLap(const VSceneCar* car) {
  // While a multiview exists neither laps nor race ends are logged.
  if (!car || MultiviewActive()) return;
  const RaceFacts f = FactsOf(car);
  VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  // The marker is set before the check for completed laps, so the data log is also marked when a
  // car passes the line with none completed. It follows the focused car only, while the text log
  // below takes any car passed in.
  if (enabled && type == TYPE_PDS && pds && scene && scene->GetFocusCar() == car) {
    VTime* time = vmgr->GetTime();
    pds->AddLapMarker(time ? time->GetSimTime() : 0, f.completedLaps);
  }
  if (f.completedLaps <= 0) return;
  VCarTelemetry t;
  car->GetTelemetry(&t);
  std::string s;
  Append(s, "laps %d", f.completedLaps);
  AppendLapTime(s, "laptime", f.lastLapMs);
  AppendLapTime(s, "bestlap", f.bestLapMs);
  Append(s, " odometer %.1f", double(t.odometer));
  AppendNames(s, t.name, f);
  VTrack* track = vmgr ? vmgr->GetCurrentTrack() : nullptr;
  // Fuel at the start of the lap less the fuel now: 40 and 37.5 litres give 2.5. Fuel added during
  // the lap makes the figure smaller or even negative.
  Append(s, " fuel_use_l %f", double(f.lapStartFuel - t.fuelLitres));
  Append(s, " lapdistance %f", double(track ? track->trackLength : 0));
  // Long names can take the line past the limit, as they are added uncut.
  if (s.size() > kLapTextRoom - 1) s.resize(kLapTextRoom - 1);
  WriteLapLog(s.c_str());
  // The console line is for cars that are not driven over the network and have a driver name. Its
  // lap times are plain milliseconds, unlike those in the lap log.
  if (!(car->flags & VSceneCar::FLAG_NETWORK) && f.driverName && vmgr) {
    char line[kLapTextRoom];
    std::snprintf(line, sizeof(line), "#driver '%s' laps %d laptime %d bestlap %d session %d\n", f.driverName,
                  f.completedLaps, f.lastLapMs, f.bestLapMs, f.sessionType);
    vmgr->ConsolePrint(line);
  }
}

void VLog::OnRaceEnd(const VSceneCar* car) {
  if (!car || MultiviewActive()) return;
  // Pace cars take no part in the results, so their end of race is not logged.
  if (car->flags & (VSceneCar::FLAG_PACE_CAR | VSceneCar::FLAG_PACE_CAR2)) return;
  VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  if (!scene || scene->GetLocalCar() != car) return;
  const RaceFacts f = FactsOf(car);
  VCarTelemetry t;
  car->GetTelemetry(&t);
  std::string s;
  // The cast drops the fraction of the distance: 5321.9 is written as 5321.
  Append(s, "[RACE_END] laps %d londist \"%d\"", f.completedLaps, int(car->trackDistance));
  AppendLapTime(s, "bestlap", f.bestLapMs);
  AppendNames(s, t.shortName, f);
  if (s.size() > kLapTextRoom - 1) s.resize(kLapTextRoom - 1);
  WriteLapLog(s.c_str());
}

void VLog::SaveLastRace() {
  VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  QInfo info(kLastRace, QInfo::QUIET);
  if (!scene || scene->GetCarCount() == 0) return;
  info.SetInt("lastrace.cars", scene->GetCarCount());
  char key[64];
  for (int i = 0; i < scene->GetCarCount(); i++) {
    const RaceFacts f = FactsOf(scene->GetCar(i));
    std::snprintf(key, sizeof(key), "lastrace.car%d.cid", i);
    // A car without a driver gets "-" as its id and no name key, so for car 2 only
    // lastrace.car2.cid is set. A driver without an id gets an empty one.
    if (f.driverName) {
      info.SetString(key, f.driverId ? f.driverId : "");
      std::snprintf(key, sizeof(key), "lastrace.car%d.name", i);
      info.SetString(key, f.driverName);
    } else {
      info.SetString(key, "-");
    }
  }
}

void VLog::WriteLapLog(const char* text) {
  // Laps are logged with sampling disabled too, when no data file has had the folder made.
  EnsureDumpFolder();
  // Opened in append mode and closed again for each line, so earlier lines are kept and a finished
  // line does not wait in a buffer. If the file cannot be opened, the line is dropped without a
  // message.
  std::FILE* f = std::fopen(kLapLog, "ab");
  if (!f) return;
  std::fprintf(f, "%s (%s): %s\n", Now("%d-%m-%Y").c_str(), Now("%H:%M:%S").c_str(), text ? text : "");
  std::fclose(f);
}
