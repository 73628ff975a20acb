// The telemetry log: its settings, the ASCII table with each group's columns,
// the signal file read back, the PDS output without its component, the lap
// log lines and the last-race summary.
#include <engine/session/vcartelemetry.h>
#include <engine/session/vlog.h>
#include <engine/session/vmanager.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vtime.h>

#include <dynel/psignal.h>
#include <dynel/psignals.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <tessel/qinfo.h>

namespace {

// A four-wheeled car whose values are set by hand.
class TelemetryCar : public VSceneCar {
 public:
  // The base class fills the structure first and the fixed values then replace part of it. The
  // values differ per wheel, so a column or signal taken from the wrong wheel shows up in the
  // expected text.
  void GetTelemetry(VCarTelemetry* t) const override {
    VSceneCar::GetTelemetry(t);
    t->name = "My Car";
    t->shortName = "my car";
    t->wheels = wheels;
    for (int i = 0; i < wheels; i++) {
      t->suspLength[i] = 0.1f * float(i + 1);
      t->arbForce[i] = 100.0f * float(i + 1);
      t->slipAngle[i] = 0.01f * float(i + 1);
      t->slipRatio[i] = -0.02f * float(i + 1);
      // Just the two front wheels steer. The table prints degrees: 0.1 rad * 180 / pi = 5.729578.
      t->steer[i] = i < 2 ? 0.1f : 0;
    }
    t->aligningTorque = 12;
    t->throttle = 0.5f;
    t->brake = 0.25f;
    t->clutch = 1;
    // The length of this vector is 5 (9 + 16 = 25), which is what the velocity signal is expected
    // to hold.
    t->velocity.Set(3, 0, 4);
    // The table shows revolutions per minute: 100 * 60 / (2 * pi) = 954.929659.
    t->engineSpeed = 100;  // rad/s
    t->engineTorque = 200;
    // The index and the number differ on purpose: the ASCII table's gear column prints the index,
    // 3, while the gear signal holds the number, 2.
    t->gearIndex = 3;
    t->gearNumber = 2;
    t->odometer = 1234.56f;
    t->lapDistance = distance;
    t->u = 0.5f;
    t->fuelLitres = fuel;
  }
  int wheels = 4;
  float distance = 0;
  float fuel = 30;
};

// What TestFacts reports for whichever car it is asked about. Tests change it between calls to
// VLog, and SetUp resets it so that no lap or driver carries over from the test before.
VLog::RaceFacts g_facts;
bool TestFacts(const VSceneCar*, VLog::RaceFacts* out) {
  *out = g_facts;
  // The car is ignored, so a network car and a local car get the same facts; where their results
  // differ, VLog itself has told them apart.
  return true;
}

// Parses settings from memory, with no file needed. VLog is given the bare pointer, so each test
// keeps the returned object in a variable declared before its log, which makes it outlive the log.
std::unique_ptr<QInfo> Settings(const std::string& text) {
  auto info = std::make_unique<QInfo>("settings.ini", QInfo::QUIET);
  info->ReadText(text.data(), text.size());
  return info;
}

// The files in data/dump with the extension.
std::vector<std::string> DumpFiles(const std::string& ext) {
  std::vector<std::string> out;
  // Iterating over a missing directory would throw, and a log that wrote nothing may not have made
  // one; that case has to read as no files.
  if (!std::filesystem::is_directory("data/dump")) return out;
  for (const auto& e : std::filesystem::directory_iterator("data/dump"))
    if (e.path().extension() == ext) out.push_back(e.path().string());
  return out;
}

// A final newline doesn't add an empty last line, so the counts in the tests are the numbers of
// lines written.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class VLogTest : public ::testing::Test {
 protected:
  testkit::TempDir dir{true};
  void SetUp() override {
    // The facts are global, so they go back to their defaults before each test.
    g_facts = VLog::RaceFacts();
    VLog::SetRaceFacts(TestFacts);
  }
  void TearDown() override { VLog::SetRaceFacts(nullptr); }
};

}  // namespace

TEST_F(VLogTest, SettingsAndPeriodZero) {
  ReportCapture cap;
  // The period is left out on purpose: it reads as 0, which would mean no time between samples,
  // and the log has to fall back to 10 ms with a warning.
  auto info = Settings("log\n{\n  enable=1\n  type=2\n  groups\n  {\n    suspension=1\n    lap=1\n  }\n}\n");
  VLog log(info.get());
  EXPECT_TRUE(cap.Warned("VLog: log.period may not be 0. Using 10 (=100Hz)."));
  EXPECT_EQ(log.GetPeriod(), 10);
  EXPECT_TRUE(log.IsEnabled());
  EXPECT_EQ(log.GetType(), VLog::TYPE_VTD);
  // The groups that aren't named stay off; the result is exactly the two bits.
  EXPECT_EQ(log.GetGroups(), VLog::G_SUSPENSION | VLog::G_LAP);

  auto off = Settings("log\n{\n  enable=2\n  period=20\n}\n");
  VLog quiet(off.get());
  // 2 is binary 10, so its bit 0 is clear and the log stays off although the value isn't zero.
  EXPECT_FALSE(quiet.IsEnabled());  // only bit 0 enables
  EXPECT_EQ(quiet.GetPeriod(), 20);
  TelemetryCar car;
  quiet.SetCar(&car);
  quiet.SampleAt(0);
  EXPECT_TRUE(DumpFiles(".log").empty());
}

TEST_F(VLogTest, AsciiTableHasEachGroupsColumns) {
  auto info = Settings(
      "log\n{\n  enable=1\n  period=10\n  filename=run\n  groups\n  {\n    suspension=1\n    steering=1\n"
      "    controls=1\n    velocity=1\n    engine=1\n    lap=1\n  }\n}\n");
  VLog log(info.get());
  TelemetryCar car;
  log.SetCar(&car);
  // With a period of 10 ms, the calls at 5 and 19 come before the next sample is due and write
  // nothing, which leaves rows for 0, 10 and 20.
  for (int t : {0, 5, 10, 19, 20}) log.SampleAt(t);
  const std::vector<std::string> files = DumpFiles(".log");
  ASSERT_EQ(files.size(), 1u);
  // The configured name is just the start of the file name; rfind with position 0 tests for a
  // prefix.
  EXPECT_EQ(std::filesystem::path(files[0]).filename().string().rfind("run_", 0), 0u) << files[0];
  // The log is closed before the file is read, so that rows still held in a buffer are in it.
  log.Close();
  const std::vector<std::string> lines = Lines(testkit::ReadFile(files[0]));
  ASSERT_EQ(lines.size(), 5u);  // header, columns, samples at 0, 10 and 20 ms
  EXPECT_EQ(lines[0].rfind("# Vorta log, date=", 0), 0u);
  EXPECT_NE(lines[0].find(" car=My Car driver="), std::string::npos) << lines[0];
  // Four lengths, then four anti-roll bar forces: eight suspension columns.
  EXPECT_EQ(lines[1],
            "time  susp0_length susp1_length susp2_length susp3_length susp0_f_arb susp1_f_arb susp2_f_arb "
            "susp3_f_arb steer0 steer1 steer2 steer3 m_s throttle brake clutch vx vy vz rpm gear torque");
  // The columns in order: four lengths, four bar forces, four steering angles in degrees, the
  // aligning torque, three pedals, the three velocity components, then rpm, gear and engine
  // torque.
  EXPECT_EQ(lines[2],
            "0  0.100000 0.200000 0.300000 0.400000 100.000000 200.000000 300.000000 400.000000 5.729578 "
            "5.729578 0.000000 0.000000 12.000000 0.500000 0.250000 1.000000 3.000000 0.000000 4.000000 "
            "954.929659 3 200.000000");
  EXPECT_EQ(lines[3].rfind("10  ", 0), 0u);
  EXPECT_EQ(lines[4].rfind("20  ", 0), 0u);
}

TEST_F(VLogTest, AsciiColumnsFollowTheWheelCount) {
  auto info = Settings("log\n{\n  enable=1\n  groups\n  {\n    slip_angle=1\n    tire_forces=1\n  }\n}\n");
  VLog log(info.get());
  TelemetryCar car;
  // The wheel count comes from the car's telemetry and not from a fixed four, so two wheels must
  // give two columns per quantity.
  car.wheels = 2;
  log.SetCar(&car);
  log.SampleAt(0);
  log.Close();
  const std::vector<std::string> files = DumpFiles(".log");
  ASSERT_EQ(files.size(), 1u);
  const std::vector<std::string> lines = Lines(testkit::ReadFile(files[0]));
  ASSERT_GE(lines.size(), 2u);
  // Columns are grouped by quantity first and by wheel second: both fx, then both fy, then both
  // fz.
  EXPECT_EQ(lines[1], "time  sa0 sa1 fx0 fx1 fy0 fy1 fz0 fz1");
}

TEST_F(VLogTest, SignalFileReadsBackWithThirtyMinutesOfRoom) {
  auto info = Settings("log\n{\n  enable=1\n  type=2\n  period=10\n}\n");
  VLog log(info.get());
  TelemetryCar car;
  log.SetCar(&car);
  g_facts.completedLaps = 1;
  // Five samples, at 1000 to 1040 ms, with distances from 10.0 to 10.4, so each sample can be told
  // from its neighbour.
  for (int t = 1000; t < 1050; t += 10) {
    car.distance = float(t) * 0.01f;
    log.SampleAt(t);
  }
  ASSERT_NE(log.GetSignals(), nullptr);
  const PSignal* velocity = log.GetSignals()->FindSignal(PSignal::VELOCITY);
  ASSERT_NE(velocity, nullptr);
  // Thirty minutes at 100 samples a second: 30 * 60 * 100 = 180000.
  EXPECT_EQ(velocity->GetCapacity(), 180000);
  EXPECT_FLOAT_EQ(velocity->GetTimeStep(), 0.01f);
  // The start is the time of the first sample, not 0, so a log begun in the middle of a session
  // has no empty stretch in front.
  EXPECT_EQ(log.GetStartTime(), 1000);
  ASSERT_NE(log.GetGearSignal(), nullptr);
  // The name is copied before the close, because closing empties it, as the last check of this
  // test shows.
  const std::string name = log.GetFileName();
  log.Close();

  PSignals back;
  ASSERT_TRUE(back.Load(name.c_str()));
  qstring value;
  ASSERT_TRUE(back.FindProperty("car", value));
  EXPECT_STREQ(value.cstr(), "My Car");
  ASSERT_TRUE(back.FindProperty("comment", value));
  EXPECT_STREQ(value.cstr(), "Created by Vorta v0.8.27");
  ASSERT_TRUE(back.FindProperty("filename", value));
  EXPECT_EQ(name, value.cstr());
  // 16 of the 17 car signals have samples (the sector stays empty), and four
  // per wheel.
  EXPECT_EQ(back.GetSignalCount(), 16 + 16);
  const PSignal* v = back.FindSignal(PSignal::VELOCITY);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->GetCount(), 5);
  EXPECT_FLOAT_EQ(v->GetSample(0), 5);
  EXPECT_FLOAT_EQ(v->GetTimeStep(), 0.01f);
  const PSignal* d = back.FindSignal(PSignal::DISTANCE);
  ASSERT_NE(d, nullptr);
  // Sample 4 was taken at 1040 ms: 1040 * 0.01 = 10.4.
  EXPECT_FLOAT_EQ(d->GetSample(4), 10.4f);
  EXPECT_FLOAT_EQ(back.FindSignal(PSignal::LAP)->GetSample(0), 1);
  EXPECT_FLOAT_EQ(back.FindSignal(PSignal::GEAR)->GetSample(0), 2);
  // A signal without samples is left out of the file, so a reader has to expect FindSignal to
  // return null.
  EXPECT_EQ(back.FindSignal(PSignal::SECTOR), nullptr);
  // The wheel signals come after those of the car, so the last one belongs to the last wheel,
  // index 3.
  EXPECT_STREQ(back.GetSignal(back.GetSignalCount() - 1)->GetName(), "slipRatio3");

  // After the close the next sample starts a new file.
  EXPECT_STREQ(log.GetFileName(), "");
}

TEST_F(VLogTest, ALogStartedAgainWithinTheSameSecondKeepsBothFiles) {
  // Names go to the second; files started one after another never take the
  // name of the one before.
  for (const char* type : {"0", "2"}) {
    SCOPED_TRACE(type);
    // The files of the previous type are removed, so the count of three below covers this type
    // alone.
    std::filesystem::remove_all("data/dump");
    auto info = Settings(std::string("log\n{\n  enable=1\n  type=") + type + "\n  period=10\n}\n");
    VLog log(info.get());
    TelemetryCar car;
    log.SetCar(&car);
    std::vector<std::string> names;
    for (int round = 0; round < 3; round++) {
      // The sample times move on by a second each round, but the loop itself runs far quicker than
      // that. Names built from the wall clock alone would therefore collide.
      for (int t = 0; t < 30; t += 10) log.SampleAt(round * 1000 + t);
      names.push_back(log.GetFileName());
      log.Close();
    }
    const std::vector<std::string> files = DumpFiles(type[0] == '2' ? ".vtd" : ".log");
    EXPECT_EQ(files.size(), 3u);
    EXPECT_NE(names[0], names[1]);
    EXPECT_NE(names[1], names[2]);
    // Each name reported while its log was open still has its own file at the end, so no later log
    // replaced an earlier one.
    for (const std::string& name : names) EXPECT_TRUE(std::filesystem::exists(name)) << name;
  }
}

TEST_F(VLogTest, DarabNeedsTheSignalFileType) {
  ReportCapture cap;
  // With no type given the log is an ASCII table, which keeps no signals to export.
  auto info = Settings("log\n{\n  enable=1\n  period=10\n}\n");
  VLog ascii(info.get());
  EXPECT_FALSE(ascii.ExportDARAB("x.txt"));
  EXPECT_TRUE(cap.Warned("VLogExportDARAB(x.txt); must use RTD format"));

  auto vtdInfo = Settings("log\n{\n  enable=1\n  type=2\n  period=10\n}\n");
  VLog vtd(vtdInfo.get());
  TelemetryCar car;
  vtd.SetCar(&car);
  vtd.SampleAt(0);
  vtd.SampleAt(10);
  // The export works on the samples of a log that is still open; no close is needed first.
  EXPECT_TRUE(vtd.ExportDARAB("run.txt"));
  EXPECT_NE(testkit::ReadFile("run.txt").find("# BOSCH-DARAB file"), std::string::npos);
}

TEST_F(VLogTest, PdsWithoutItsComponentIsReportedOnce) {
  ReportCapture cap;
  auto info = Settings("log\n{\n  enable=1\n  type=1\n  period=10\n  groups\n  {\n    velocity=1\n  }\n}\n");
  VLog log(info.get());
  TelemetryCar car;
  log.SetCar(&car);
  // Each of the five samples finds no open file. The count of 1 below shows that the failure is
  // reported once and not again at every sample.
  for (int t = 0; t < 50; t += 10) log.SampleAt(t);
  EXPECT_EQ(cap.Count("VLog:OpenPDS(); couldn't create PIFile"), 1);
  EXPECT_TRUE(DumpFiles(".pds").empty());
}

TEST_F(VLogTest, LapLogLines) {
  TelemetryCar car;
  car.fuel = 28.5f;
  g_facts.completedLaps = 3;
  g_facts.lastLapMs = 83456;
  g_facts.bestLapMs = 80000;
  g_facts.lapStartFuel = 30;
  // The name contains spaces, an apostrophe and double quotes, which could break the quoted field
  // of the line. Each becomes an underscore, so the space and the quote before JJ give two in a
  // row.
  g_facts.driverName = "Jo O'Neil \"JJ\"";
  auto info = Settings("log\n{\n  period=10\n}\n");
  VLog log(info.get());
  log.OnLap(&car);
  g_facts.driverName = nullptr;
  g_facts.completedLaps = 0;
  log.OnLap(&car);  // no lap completed: no line
  const std::vector<std::string> lines = Lines(testkit::ReadFile("data/dump/laplog.txt"));
  ASSERT_EQ(lines.size(), 1u);
  const std::string& l = lines[0];
  // The part up to this separator varies from run to run, so just the text after it is compared;
  // the 3 skips the separator itself. In that text 83456 ms reads 1:23:456, and the fuel used is
  // 30 - 28.5 = 1.5 litres.
  const size_t text = l.find("): ");
  ASSERT_NE(text, std::string::npos);
  EXPECT_EQ(
      l.substr(text + 3),
      "laps 3 laptime 1:23:456 bestlap 1:20:000 odometer 1234.6 car \"My_Car\" driver \"Jo_O_Neil__JJ_\" "
      "track \"\" fuel_use_l 1.500000 lapdistance 0.000000");
  VLog::WriteLapLog("session start");
  // The second line joins the first: the lap log is appended to, not started afresh.
  EXPECT_EQ(Lines(testkit::ReadFile("data/dump/laplog.txt")).size(), 2u);
}

TEST_F(VLogTest, ManagerRaceEndAndLastRace) {
  // The stream is a temporary that closes at the end of this statement, so the settings are on
  // disk before the manager is created.
  std::ofstream("vorta.ini") << "log\n{\n  enable=1\n  period=10\n}\n";
  auto* m = new VManager(1);
  m->Create();
  ASSERT_NE(m->GetLog(), nullptr);
  EXPECT_TRUE(m->GetLog()->IsEnabled());
  auto* local = new TelemetryCar();
  auto* remote = new TelemetryCar();
  remote->flags |= VSceneCar::FLAG_NETWORK;
  local->trackDistance = 512.7f;
  // The remote car is added first, so the local one is car 1 in the scene's order.
  ASSERT_TRUE(m->GetScene()->AddCar(remote));
  ASSERT_TRUE(m->GetScene()->AddCar(local));
  g_facts.completedLaps = 2;
  g_facts.bestLapMs = 61001;
  m->GetLog()->OnRaceEnd(remote);  // only the local car
  m->GetLog()->OnRaceEnd(local);
  const std::vector<std::string> lines = Lines(testkit::ReadFile("data/dump/laplog.txt"));
  ASSERT_EQ(lines.size(), 1u);
  // The distance 512.7 is cut to 512, not rounded, and 61001 ms reads 1:01:001. The car appears by
  // its short name here, unlike in the line for a lap, and a missing driver name reads as unknown.
  EXPECT_NE(lines[0].find(
                "): [RACE_END] laps 2 londist \"512\" bestlap 1:01:001 car \"my_car\" driver '<unknown>'"),
            std::string::npos)
      << lines[0];

  // The step samples the log: the local car at 0, 10 and 20 ms.
  VPhysicsThread* stepper = m->GetPhysicsThread();
  ASSERT_NE(stepper, nullptr);
  // Each step is one millisecond, so 25 steps run past 20 ms but don't reach a sample at 30.
  for (int i = 0; i < 25; i++) stepper->Step();
  m->GetLog()->Close();
  const std::vector<std::string> logs = DumpFiles(".log");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(Lines(testkit::ReadFile(logs[0])).size(), 2u + 3u);

  // Opening the data log from inside the step does not pause the simulation
  // (the stepper would wait for itself); here the component is missing.
  {
    auto pdsInfo = Settings("log\n{\n  enable=1\n  type=1\n  period=10\n}\n");
    VLog pds(pdsInfo.get());
    // The clock has to be running, or the check that the failed open didn't pause it would prove
    // nothing.
    m->GetTime()->Start();
    EXPECT_FALSE(pds.Open("data/dump/x.pds"));
    EXPECT_FALSE(m->IsPaused());
  }

  // Saved while the facts hold no driver, so the id is stored as a dash; the second save, with a
  // driver set, has to replace it.
  m->GetLog()->SaveLastRace();
  {
    QInfo last("short_term.ini", QInfo::QUIET);
    EXPECT_EQ(last.GetInt("lastrace.cars", 0), 2);
    EXPECT_STREQ(last.GetStringDirect("lastrace.car0.cid", ""), "-");
  }
  g_facts.driverName = "Ann";
  g_facts.driverId = "42";
  m->GetLog()->SaveLastRace();
  {
    // A new tree is read each time, because the one above holds the contents from before the
    // second save.
    QInfo last("short_term.ini", QInfo::QUIET);
    EXPECT_STREQ(last.GetStringDirect("lastrace.car1.cid", ""), "42");
    EXPECT_STREQ(last.GetStringDirect("lastrace.car1.name", ""), "Ann");
  }
  // The cars are taken out while the manager and its scene still exist; they were made with new
  // because the scene deletes them.
  m->GetScene()->RemoveCar(local);  // deletes them
  m->GetScene()->RemoveCar(remote);
  delete m;
}
