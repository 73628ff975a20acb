// Signal sets: adding and finding signals and properties, the race logs'
// storage, .vtd files (save, load, save byte for byte; the file cases and
// damaged counts), and the DARAB export against committed files.
#include <dynel/psignal.h>
#include <dynel/psignals.h>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <tessel/qbytewriter.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// True when a debug line holding part was printed.
inline bool SignalsDebugged(const ReportCapture& reports, const std::string& part) {
  // The match is by substring, so callers can pass a fragment and leave out text such as a file
  // name; it must sit within a single debug line.
  for (const std::string& line : reports.Debug())
    if (line.find(part) != std::string::npos) return true;
  return false;
}

// VT_TEST_DATA comes from the build as a string; the tests append names that start with a slash.
const std::string kSignalsData = VT_TEST_DATA;

// A .vtd made by hand: header, properties, then the given blocks.
struct VtdBuilder {
  std::vector<uint8_t> bytes;
  // The writer is given the address of bytes, so bytes has to be declared before it. The cases
  // copy b.bytes out of the builder and not the builder itself.
  QByteWriter w{&bytes};
  // Both counts go into the header exactly as given and are never compared with the blocks added
  // later, which lets a case promise more, fewer or a negative number of them.
  VtdBuilder(int32_t signals, float timeStep, int32_t props) {
    w.Write("RTD0", 4);
    w.S32LE(signals);
    w.F32LE(timeStep);
    w.Write("PROP", 4);
    w.S32LE(props);
  }
  // Each text is a 16-bit little-endian length followed by its characters without a closing zero:
  // car and kart take 2 + 3 + 2 + 4 = 11 bytes.
  void Prop(const char* name, const char* value) {
    for (const char* t : {name, value}) {
      w.U16LE(uint16_t(std::strlen(t)));
      w.Write(t, std::strlen(t));
    }
  }
  // count is what the file claims and samplesPresent is how many floats really follow; they differ
  // in the damaged cases. A nonzero nameBytes copies exactly that many bytes, so 32 fills the
  // field and leaves no closing zero. The name must not exceed 32 bytes.
  void Signal(int32_t type, const char* name, int32_t count, int samplesPresent, size_t nameBytes = 0) {
    w.Write("SGNL", 4);
    w.S32LE(type);
    w.S32LE(count);
    char field[32] = {};
    std::memcpy(field, name, nameBytes ? nameBytes : std::strlen(name));
    w.Write(field, 32);
    for (int i = 0; i < samplesPresent; i++) w.F32LE(float(i));
  }
};

// Changes the first occurrence alone and returns the text as it was when from is absent.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

}  // namespace

TEST(PSignals, AddFindAndTheSignalLimit) {
  ReportCapture reports;
  PSignals set;
  PSignal* v = set.AddSignal("velocity", PSignal::VELOCITY, 10);
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v->GetName(), "velocity");
  EXPECT_EQ(v->GetCapacity(), 10);
  set.AddSignal("distance", PSignal::DISTANCE, 10);
  set.AddSignal("velocity2", PSignal::VELOCITY, 10);
  // Two signals have this type by now; the one added first has to win.
  EXPECT_EQ(set.FindSignal(PSignal::VELOCITY), v);
  EXPECT_EQ(set.FindSignal(PSignal::LAP), nullptr);
  // Three signals exist already, so starting at 3 adds 97 and fills the set to exactly 100. The
  // next AddSignal must then return null and leave the count alone.
  for (int i = 3; i < PSignals::MAX_SIGNAL; i++) ASSERT_NE(set.AddSignal("x", PSignal::CUSTOM, 1), nullptr);
  EXPECT_EQ(set.AddSignal("x", PSignal::CUSTOM, 1), nullptr);
  EXPECT_TRUE(reports.Erred("PSignals:AddSignal(); out of signals (max=100)"));
  EXPECT_EQ(set.GetSignalCount(), 100);
}

TEST(PSignals, CreateStorageMakesTheRaceLogSignals) {
  ReportCapture reports;
  PSignals set;
  EXPECT_TRUE(set.CreateStorage(0.1f, 36000));
  const char* names[] = {"velocity", "throttle", "brakes", "clutch", "acc_x", "acc_y", "acc_z",
                         "gear",     "distance", "u",      "pos_x",  "pos_y", "pos_z"};
  // The types are spelled as numbers because a .vtd stores them as integers: renumbering the enum
  // would change what existing files mean. Entry i belongs to names[i], in the order the signals
  // are created.
  const int types[] = {8, 0, 1, 2, 5, 6, 7, 10, 11, 17, 18, 19, 20};
  ASSERT_EQ(set.GetSignalCount(), 13);
  for (int i = 0; i < 13; i++) {
    EXPECT_STREQ(set.GetSignal(i)->GetName(), names[i]);
    EXPECT_EQ(set.GetSignal(i)->GetType(), types[i]);
    // The capacity is the duration divided by the step: 36000 / 0.1 = 360000 samples for each
    // signal.
    EXPECT_EQ(set.GetSignal(i)->GetCapacity(), 360000);
    EXPECT_FLOAT_EQ(set.GetSignal(i)->GetTimeStep(), 0.1f);
  }
  EXPECT_TRUE(SignalsDebugged(reports, "CreateStorage: count 360000"));

  // A step that is 0 or not a number gives empty signals, not a huge buffer.
  PSignals zero;
  zero.CreateStorage(0, 10);
  EXPECT_EQ(zero.GetSignal(0)->GetCapacity(), 0);
  PSignals nan;
  // NaN compares false with everything, so a plain test for step <= 0 would let it through; it
  // needs its own case.
  nan.CreateStorage(NAN, 10);
  EXPECT_EQ(nan.GetSignal(0)->GetCapacity(), 0);
}

TEST(PSignals, PropertiesAndTheirLimits) {
  ReportCapture reports;
  PSignals set;
  for (int i = 0; i < 20; i++) set.AddProperty(("p" + std::to_string(i)).c_str(), "v");
  set.AddProperty("car", "kart");
  EXPECT_TRUE(reports.Warned("PSignals::AddProperty(car,kart) out of space"));
  EXPECT_EQ(set.GetPropertyCount(), 20);
  qstring name, value;
  EXPECT_TRUE(set.GetProperty(3, name, value));
  EXPECT_STREQ(name.cstr(), "p3");
  // Valid indices are 0 to 19, so 20 is the first one past the end. name and value still hold p3
  // and v from the call before, which makes the empty strings below proof that a failed lookup
  // clears both.
  EXPECT_FALSE(set.GetProperty(20, name, value));
  EXPECT_TRUE(reports.Warned("PSignals:GetProperty(20); only 20 properties"));
  EXPECT_STREQ(name.cstr(), "");
  EXPECT_STREQ(value.cstr(), "");
  EXPECT_TRUE(set.FindProperty("p7", value));
  // Property names are matched with their case.
  EXPECT_FALSE(set.FindProperty("P7", value));
  set.ResetProperties();
  EXPECT_EQ(set.GetPropertyCount(), 0);
}

TEST(PSignals, FixtureLoadsAndSavesByteForByte) {
  PSignals set;
  const std::string path = kSignalsData + "/run.vtd";
  ASSERT_TRUE(set.Load(path.c_str()));
  EXPECT_STREQ(set.GetFileName(), path.c_str());
  ASSERT_EQ(set.GetSignalCount(), 3);
  const PSignal* v = set.GetSignal(0);
  EXPECT_STREQ(v->GetName(), "velocity");
  EXPECT_EQ(v->GetType(), PSignal::VELOCITY);
  EXPECT_EQ(v->GetCount(), 4);
  EXPECT_EQ(v->GetSample(3), 30);
  EXPECT_FLOAT_EQ(v->GetTimeStep(), 0.1f);
  EXPECT_EQ(v->GetStartTime(), 0);
  EXPECT_EQ(set.GetSignal(2)->GetCount(), 2);
  qstring value;
  EXPECT_TRUE(set.FindProperty("track", value));
  EXPECT_STREQ(value.cstr(), "ring");

  testkit::TempDir dir;
  const std::string out = dir.file("again.vtd");
  ASSERT_TRUE(set.Save(out.c_str()));
  // Comparing whole files also covers what the getters don't show, such as the padding behind the
  // names.
  EXPECT_EQ(testkit::ReadFileBytes(out), testkit::ReadFileBytes(path));
  // A second round starts from the file just written, so the writer's output has to be readable
  // and must not drift from one save to the next.
  PSignals again;
  ASSERT_TRUE(again.Load(out.c_str()));
  const std::string out2 = dir.file("third.vtd");
  ASSERT_TRUE(again.Save(out2.c_str()));
  EXPECT_EQ(testkit::ReadFileBytes(out2), testkit::ReadFileBytes(path));
}

TEST(PSignals, SaveCountsEmptySignalsButWritesNoBlock) {
  PSignals set;
  // The empty signal goes first because the header takes its time step from the first signal, even
  // when that one has no samples.
  set.AddSignal("empty", PSignal::CUSTOM, 4)->SetTimeStep(0.02f);
  PSignal* s = set.AddSignal("a_name_that_is_longer_than_thirty_one", PSignal::GEAR, 5);
  for (int i = 0; i < 5; i++) s->Sample(float(i), 100 * (i + 1));
  set.AddProperty("car", "kart");
  const std::vector<uint8_t> bytes = set.SaveBytes();
  // An assert and not an expect, since the next lines read bytes 4 to 11 directly.
  ASSERT_GE(bytes.size(), 12u);
  EXPECT_EQ(bytes[4], 2);                                       // both signals counted
  EXPECT_EQ(std::memcmp(&bytes[8], "\x0a\xd7\xa3\x3c", 4), 0);  // 0.02: the first signal's step
  PSignals back;
  ASSERT_TRUE(back.LoadBytes(bytes.data(), bytes.size(), "mem"));
  // The header promises two signals but one block follows; loading ends there, still succeeds and
  // yields the one signal with samples.
  ASSERT_EQ(back.GetSignalCount(), 1);
  EXPECT_EQ(back.GetSignal(0)->GetCount(), 5);
  // The 32-byte field holds 31 characters and a closing zero, so the name is cut after 31.
  EXPECT_STREQ(back.GetSignal(0)->GetName(), "a_name_that_is_longer_than_thir");
  PSignals none;
  const std::vector<uint8_t> empty = none.SaveBytes();
  // With no first signal to take it from, the time step is written as 0. The whole file is five
  // 4-byte fields, 20 bytes.
  const uint8_t want[] = {'R', 'T', 'D', '0', 0, 0, 0, 0, 0, 0, 0, 0, 'P', 'R', 'O', 'P', 0, 0, 0, 0};
  EXPECT_EQ(empty, std::vector<uint8_t>(want, want + sizeof(want)));
}

TEST(PSignals, LoadFileCases) {
  // step is compared just when signals is above 0, and a null report means that no message is
  // checked. what labels a failing case.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
    int signals;
    int props;
    float step;
    const char* report;
  };
  std::vector<Case> cases;
  {
    VtdBuilder b(1, 0.01f, 0);
    b.Signal(8, "velocity", 3, 3);
    cases.push_back({"step 0.01 kept", b.bytes, true, 1, 0, 0.01f, "PSignals:Load() timestep 0.010000"});
  }
  {
    VtdBuilder b(1, 0, 0);
    b.Signal(8, "velocity", 3, 3);
    cases.push_back({"step 0 becomes 0.1", b.bytes, true, 1, 0, 0.1f, nullptr});
  }
  for (float bad : {NAN, INFINITY, -0.5f}) {
    VtdBuilder b(1, bad, 0);
    b.Signal(8, "velocity", 3, 3);
    cases.push_back({"bad step becomes 0.1", b.bytes, true, 1, 0, 0.1f, "bad time step"});
  }
  {
    VtdBuilder b(0, 0.1f, 20);
    // All twenty share one name and still count as twenty: loading doesn't merge duplicates.
    for (int i = 0; i < 20; i++) b.Prop("n", "v");
    cases.push_back({"20 properties", b.bytes, true, 0, 20, 0, "Prop 19: n=v"});
  }
  {
    // No property data follows, so the refusal has to come from the count itself.
    VtdBuilder b(0, 0.1f, 21);
    cases.push_back({"21 properties", b.bytes, false, 0, 0, 0,
                     "PSignals:Load(mem): too many properties defined (21 defined, max 20)"});
  }
  {
    VtdBuilder b(0, 0.1f, -4);
    cases.push_back({"negative property count", b.bytes, true, 0, 0, 0, nullptr});
  }
  {
    VtdBuilder b(150, 0.1f, 0);
    // 120 blocks are really there, more than the limit of 100, so it is the limit that stops
    // loading and not the end of the data.
    for (int i = 0; i < 120; i++) b.Signal(0, "s", 1, 1);
    cases.push_back({"150 signals", b.bytes, true, 100, 0, 0.1f,
                     "PSignals:Load(); too many signals in file (mem, max=100, file has 150)"});
  }
  {
    VtdBuilder b(-3, 0.1f, 0);
    // A complete block follows, yet a negative count must be treated as no signals and leave it
    // unread.
    b.Signal(0, "s", 1, 1);
    cases.push_back({"negative signal count", b.bytes, true, 0, 0, 0, nullptr});
  }
  {
    VtdBuilder b(3, 0.1f, 1);
    b.Prop("car", "kart");
    cases.push_back({"ends after the properties", b.bytes, true, 0, 1, 0, nullptr});
  }
  {
    VtdBuilder b(2, 0.1f, 0);
    b.Signal(0, "s", 2, 2);
    // The second block has a wrong tag: loading stops there but keeps the first signal and returns
    // true.
    b.w.Write("XXXX", 4);
    cases.push_back(
        {"no SGNL", b.bytes, true, 1, 0, 0.1f, "PSignals:Load(); no SGNL found - aborting load (mem)"});
  }
  {
    VtdBuilder b(1, 0.1f, 0);
    // 32 characters reach the file with no closing zero. The loader keeps 31, and the space that
    // ends the expected message shows the name stops there.
    b.Signal(0, "0123456789012345678901234567890123", 1, 1, 32);
    cases.push_back(
        {"name without zero", b.bytes, true, 1, 0, 0.1f, "Load signal 0123456789012345678901234567890 "});
  }
  {
    VtdBuilder b(2, 0.1f, 0);
    // The claimed count would need about 8 GB of floats, while three are present; the signal must
    // be kept with what the data holds.
    b.Signal(0, "huge", 0x7fffffff, 3);
    cases.push_back(
        {"huge sample count", b.bytes, true, 1, 0, 0.1f, "signal huge ends early (3 of 2147483647 samples)"});
  }
  {
    VtdBuilder b(2, 0.1f, 0);
    b.Signal(0, "minus", -5, 3);
    cases.push_back(
        {"negative sample count", b.bytes, true, 0, 0, 0, "bad sample count (-5) in signal minus"});
  }
  {
    VtdBuilder b(1, 0.1f, 2);
    b.Prop("car", "kart");
    // A length of 9000 with nothing behind it: the property before it survives and loading still
    // succeeds.
    b.w.U16LE(9000);
    cases.push_back({"property cut short", b.bytes, true, 0, 1, 0, nullptr});
  }
  cases.push_back({"wrong magic",
                   {'R', 'T', 'D', '1', 0, 0, 0, 0},
                   false,
                   0,
                   0,
                   0,
                   "PSignals:Load(); unknown file header (mem)"});
  {
    std::vector<uint8_t> noProp = {'R', 'T', 'D', '0', 1, 0, 0, 0, 0, 0, 0, 0, 'P', 'R', 'O', 'X'};
    cases.push_back({"no PROP", noProp, false, 0, 0, 0, "PSignals:Load(); no properties found"});
  }
  // An empty vector may hand over a null pointer with size 0.
  cases.push_back({"empty", {}, false, 0, 0, 0, "unknown file header"});

  for (const Case& c : cases) {
    // A fresh capture and set for every case, so that a message or signal left by an earlier one
    // can't satisfy a later check.
    ReportCapture reports;
    PSignals set;
    EXPECT_EQ(set.LoadBytes(c.bytes.data(), c.bytes.size(), "mem"), c.ok) << c.what;
    EXPECT_EQ(set.GetSignalCount(), c.signals) << c.what;
    EXPECT_EQ(set.GetPropertyCount(), c.props) << c.what;
    if (c.signals) {
      EXPECT_FLOAT_EQ(set.GetSignal(0)->GetTimeStep(), c.step) << c.what;
    }
    if (c.report) {
      EXPECT_TRUE(reports.Reported(c.report) || SignalsDebugged(reports, c.report)) << c.what;
    }
  }
}

TEST(PSignals, LoadAndSaveReportFilesThatCannotBeOpened) {
  ReportCapture reports;
  testkit::TempDir dir;
  PSignals set;
  const std::string missing = dir.file("missing.vtd");
  EXPECT_FALSE(set.Load(missing.c_str()));
  EXPECT_TRUE(reports.Warned("PSignals:Load(); can't open file (" + missing + ")"));
  const std::string noDir = dir.file("no/such/dir.vtd");
  EXPECT_FALSE(set.Save(noDir.c_str()));
  EXPECT_TRUE(reports.Warned("PSignals:Save(); can't open file (" + noDir + ")"));
  EXPECT_FALSE(set.ExportDARAB(noDir.c_str()));
  EXPECT_TRUE(reports.Warned("PSignals::ExportDARAB(" + noDir + ") failed - can't open file"));
  // A device that takes no bytes: the write fails and says so.
  if (std::filesystem::exists("/dev/full")) {
    set.AddSignal("v", PSignal::VELOCITY, 1)->Sample(1, 100);
    // Opening /dev/full works and writing to it fails, so this reaches the write error where the
    // path above stops at the open.
    EXPECT_FALSE(set.Save("/dev/full"));
    EXPECT_TRUE(reports.Warned("PSignals:Save(); can't write file (/dev/full)"));
  }
}

TEST(PSignals, DarabExportMatchesCommittedFiles) {
  testkit::TempDir dir;
  PSignals set;
  ASSERT_TRUE(set.Load((kSignalsData + "/run.vtd").c_str()));
  const std::string out = dir.file("run.txt");
  ASSERT_TRUE(set.ExportDARAB(out.c_str()));
  EXPECT_EQ(testkit::ReadFile(out), testkit::ReadFile(kSignalsData + "/run_darab.txt"));

  ReportCapture reports;
  PSignals noDist;
  PSignal* t = noDist.AddSignal("throttle", PSignal::THROTTLE, 3);
  t->SetTimeStep(0.1f);
  for (int i = 0; i < 3; i++) t->Sample(0.5f, 100 * i);
  const std::string bad = dir.file("nodist.txt");
  // Without a distance signal the export returns false but still leaves a file, whose text is
  // compared next.
  EXPECT_FALSE(noDist.ExportDARAB(bad.c_str()));
  // The committed text has %s where the output path belongs, because the temporary directory
  // differs between runs.
  EXPECT_EQ(testkit::ReadFile(bad),
            Replace(testkit::ReadFile(kSignalsData + "/run_nodist_darab.txt"), "%s", bad));
}

TEST(PSignals, DarabRowsFollowTheFirstSignal) {
  PSignals set;
  PSignal* first = set.AddSignal("throttle", PSignal::THROTTLE, 3);
  first->SetTimeStep(0.1f);
  for (int i = 0; i < 3; i++) first->Sample(float(i) / 4, 100 * i);
  set.AddSignal("empty", PSignal::CUSTOM, 3);
  PSignal* d = set.AddSignal("distance", PSignal::DISTANCE, 3);
  d->SetTimeStep(0.1f);
  d->Sample(5, 0);
  testkit::TempDir dir;
  const std::string out = dir.file("rows.txt");
  ASSERT_TRUE(set.ExportDARAB(out.c_str()));
  const std::string text = testkit::ReadFile(out);
  // Distance was added last but moves to the second column, right after time; the others keep
  // their order in the set.
  EXPECT_NE(text.find("xTime [s] xDist [m] throttle [-] empty [-]\n"), std::string::npos);
  // Distance holds its one sample, the empty signal gives 0.
  EXPECT_NE(text.find(" 0.000000 5.000000 0.000000 0.000000\n 0.100000 5.000000 0.250000 0.000000\n"
                      " 0.200000 5.000000 0.500000 0.000000\n"),
            std::string::npos);
}

TEST(PSignals, ClearAllZeroesEverySignal) {
  PSignals set;
  ASSERT_TRUE(set.Load((kSignalsData + "/run.vtd").c_str()));
  set.ClearAll();
  for (int i = 0; i < set.GetSignalCount(); i++) {
    // Clearing keeps the sample counts and zeroes the values: velocity still has its samples, but
    // its maximum drops from at least 30 to 0.
    EXPECT_GT(set.GetSignal(i)->GetCount(), 0);
    float lo, hi;
    set.GetSignal(i)->GetMinMax(&lo, &hi);
    EXPECT_EQ(hi, 0) << i;
  }
}
