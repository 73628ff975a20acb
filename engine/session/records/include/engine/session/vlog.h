// VLog: the telemetry log of the local car. At a fixed period of simulated
// time it records the enabled groups of values (suspension, slips, tyre
// forces, steering, controls, orientation, velocities, acceleration, engine,
// position, computer driver, lap) into one of three outputs: an ASCII table
// ("data/dump/<log.filename>_<yymmdd>_<hhmmss>.log"), a PI Toolbox data log
// (.pds, through PIFile, whose component this platform lacks) or a signal
// file (.vtd, through PSignals, written when the log closes). Beside it the
// text lap log "data/dump/laplog.txt" and the last-race summary
// "short_term.ini".
//
// The manager makes one from the main settings (log.*). Sample runs in the
// simulation step (the physics thread with physics.async) and takes no lock;
// the lap and race-end lines and the summary run in the race logic. Times
// are ms of simulated time.
#pragma once

#include <dynel/pifile.h>
#include <tessel/qstring.h>

#include <cstdio>

class PSignal;
class PSignals;
class QInfo;
class VSceneCar;
struct VCarTelemetry;

class VLog {
 public:
  enum Type { TYPE_ASCII = 0, TYPE_PDS = 1, TYPE_VTD = 2 };
  enum Group : int {
    G_SUSPENSION = 0x1,
    G_SLIP_ANGLE = 0x2,
    G_SLIP_RATIO = 0x4,
    G_TIRE_FORCES = 0x8,
    G_STEERING = 0x10,
    G_CONTROLS = 0x20,
    G_ORIENTATION = 0x40,
    G_VELOCITY = 0x80,
    G_ANGULAR_VELOCITY = 0x100,
    G_ACCELERATION = 0x200,
    G_ENGINE = 0x400,
    G_POSITION = 0x800,
    G_AI = 0x1000,
    G_LAP = 0x2000,
  };
  static constexpr const char* VERSION = "0.8.27";
  static constexpr int DEFAULT_PERIOD = 10;  // ms
  // A signal file holds 30 minutes of samples.
  static constexpr int VTD_DURATION_MS = 1800000;
  // The PDS and signal outputs take at most this many wheels.
  static constexpr int FILE_WHEELS = 4;
  static constexpr int PDS_CHANNELS = 28;

  // What the race knows of a car that the lap lines print: laps, lap times
  // (ms), the fuel at the lap's start (litres), the driver (null: none) and
  // the race's session type.
  struct RaceFacts {
    int completedLaps = 0;
    int currentLap = 0;
    int lastLapMs = 0;
    int bestLapMs = 0;
    float lapStartFuel = 0;
    const char* driverName = nullptr;
    const char* driverId = nullptr;
    int sessionType = 0;
  };
  // Filled by the lap timing and the driver profiles; none (the default):
  // no laps and no driver.
  typedef bool (*RaceFactsFunc)(const VSceneCar* car, RaceFacts* out);
  static void SetRaceFacts(RaceFactsFunc f);
  static RaceFactsFunc GetRaceFacts();
  // The data-log writer's component (PIFile's factory); null: the platform's.
  static void SetPIFileFactory(PIFile::CreatorFactory factory);

  // Reads log.* of the manager's main settings, or of settings.
  VLog();
  explicit VLog(const QInfo* settings);
  // Closes the outputs (a signal file is saved).
  ~VLog();
  VLog(const VLog&) = delete;
  VLog& operator=(const VLog&) = delete;

  // Closes what is open, then opens the output of the log's type.
  bool Open(const char* fileName);
  // One step: a sample when the simulated time reached the next sample time.
  void Sample();
  void SampleAt(int nowMs);
  void Close();
  bool ExportDARAB(const char* fileName);
  // The lap line of a car that completed a lap, and the race-end line.
  void OnLap(const VSceneCar* car);
  void OnRaceEnd(const VSceneCar* car);
  // At a timeline crossing of the focused car: a PDS time marker.
  void OnSplit();
  // short_term.ini: the cars of the last race and their drivers.
  void SaveLastRace();
  // Appends "<date> (<time>): <text>" to data/dump/laplog.txt.
  static void WriteLapLog(const char* text);

  // The car logged (default: the scene's local car, taken at the first
  // sample that needs one).
  void SetCar(const VSceneCar* car) { logCar = car; }
  // The car logged, once chosen (null before the first sample that needed
  // one, when none was set).
  const VSceneCar* GetCar() const { return logCar; }
  // A file is open (the text log, the signal file or the data log).
  bool IsOpen() const { return ascii || signals || pds; }
  bool IsEnabled() const { return enabled; }
  void SetEnabled(bool on) { enabled = on; }
  int GetType() const { return type; }
  int GetGroups() const { return groups; }
  int GetPeriod() const { return period; }
  int GetStartTime() const { return startTime; }
  const char* GetFileName() const { return fileName.cstr() ? fileName.cstr() : ""; }
  const PSignals* GetSignals() const { return signals; }
  // The rewind's signals (null without a signal file).
  PSignal* GetGearSignal() const { return sigGear; }
  PSignal* GetDistanceSignal() const { return sigDistance; }
  PSignal* GetPosSignal(int axis) const { return axis >= 0 && axis < 3 ? sigPos[axis] : nullptr; }

 private:
  void ReadSettings(const QInfo* settings);
  bool OpenASCII();
  bool OpenPDS();
  bool OpenVTD();
  // "data/dump/<log.filename>_<yymmdd>_<hhmmss>.<ext>".
  qstring MakeFileName(const char* ext);
  const VSceneCar* TakeCar();
  void SampleASCII(int nowMs, const VCarTelemetry& t);
  void SamplePDS(int nowMs, const VCarTelemetry& t);
  void SampleVTD(int nowMs, const VCarTelemetry& t);
  void ReleaseChannels();

  bool enabled = false;
  int groups = 0;
  int type = TYPE_ASCII;
  qstring baseName = "race";  // log.filename
  qstring fileName;
  std::FILE* ascii = nullptr;
  PSignals* signals = nullptr;
  PSignal* sigThrottle = nullptr;
  PSignal* sigBrakes = nullptr;
  PSignal* sigClutch = nullptr;
  PSignal* sigSteerTorque = nullptr;
  PSignal* sigAcc[3] = {};
  PSignal* sigVelocity = nullptr;
  PSignal* sigRpm = nullptr;
  PSignal* sigGear = nullptr;
  PSignal* sigDistance = nullptr;
  PSignal* sigLap = nullptr;
  PSignal* sigSector = nullptr;
  PSignal* sigU = nullptr;
  PSignal* sigPos[3] = {};
  PSignal* sigSteer[FILE_WHEELS] = {};
  PSignal* sigSusp[FILE_WHEELS] = {};
  PSignal* sigSlipAngle[FILE_WHEELS] = {};
  PSignal* sigSlipRatio[FILE_WHEELS] = {};
  PIFile* pds = nullptr;
  // The data-log writer's channels (owned by it): speed, rpm, gear, torque,
  // three accelerations, distance, three controls, four steers and the
  // steering torque, four suspensions, four slip angles, four slip ratios.
  PIFile::Channel* channels[PDS_CHANNELS] = {};
  // This platform has no data-log component: once refused, not retried.
  bool pdsUnavailable = false;
  const VSceneCar* logCar = nullptr;
  int startTime = 0;
  int nextSampleTime = 0;
  int period = DEFAULT_PERIOD;
};
