// GPU counters over a stand-in counter library that records what it was
// asked, and without any library (this platform).
#include <marl/dnvidia.h>
#include <testkit/reportcapture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
using platform::GpuCounterLibrary;

// The two results let a test make init or addCounterByName fail. The list of calls keeps their
// order across functions, while added keeps the names asked for, even when adding them fails.
struct Fake {
  int initResult = 0;
  int addResult = 0;
  std::vector<std::string> calls;
  std::vector<std::string> added;
};
Fake* g_fake = nullptr;
bool NvidiaTraced(const ReportCapture& r, const std::string& text) {
  for (const std::string& s : r.Debug())
    if (s.find(text) != std::string::npos) return true;
  return false;
}

// The functions look up g_fake when they are called, not when the table is built, so the fixture
// can fill its table before SetUp has set the pointer.
GpuCounterLibrary FakeLibrary() {
  GpuCounterLibrary l{};
  l.init = [] {
    g_fake->calls.push_back("init");
    return g_fake->initResult;
  };
  l.shutdown = [] {
    g_fake->calls.push_back("shutdown");
    return 0;
  };
  l.getNumCounters = [](int* n) {
    *n = 2;
    return 0;
  };
  // Reports as many counters as getNumCounters answers; the two must be changed together.
  l.enumerateCounters = [](GpuCounterLibrary::EnumCallback cb, void* user) {
    cb(1, "gpu_busy", user);
    cb(2, "GPU Bottleneck", user);
    return 0;
  };
  l.addCounterByName = [](const char* name) {
    g_fake->added.push_back(name);
    return g_fake->addResult;
  };
  l.sample = [] {
    g_fake->calls.push_back("sample");
    return 0;
  };
  // The value is the length of the name, so a test can work out what each counter must hold: "GPU
  // Bottleneck" gives 14.
  l.getCounterValueByName = [](const char* name, uint64_t* v, uint64_t* c) {
    *v = std::strlen(name);
    *c = 1000;
    return 0;
  };
  l.getGpuBottleneckName = [](uint64_t v, char* out, int size) {
    snprintf(out, size_t(size), "unit%d", int(v));
    return 0;
  };
  l.beginExperiment = [](int* passes) {
    *passes = 3;
    g_fake->calls.push_back("begin");
    return 0;
  };
  l.endExperiment = [] {
    g_fake->calls.push_back("end");
    return 0;
  };
  l.beginPass = [](int) {
    g_fake->calls.push_back("pass");
    return 0;
  };
  l.endPass = [](int) {
    g_fake->calls.push_back("endpass");
    return 0;
  };
  return l;
}

// A test's local DNVidia objects end with the test body, before TearDown clears g_fake, so the
// shutdown call from a destructor still finds the record.
class DNVidiaFake : public ::testing::Test {
 protected:
  void SetUp() override { g_fake = &fake; }
  void TearDown() override { g_fake = nullptr; }
  Fake fake;
  GpuCounterLibrary lib = FakeLibrary();
};
}  // namespace

TEST(DNVidia, ResultTextsPerCode) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {2, "Error: driver mismatch"},
      {3, "Error: not initialized"},
      {-1, "Failure"},
      {-2, "Library not found (nvpmapi.dll)"},
      {-3, "No implementation"},
      {-4, "Failure: 32bit on 64-bit unsupported"},
      {-5, "Failure: performance disabled in registry"},
      {1, "NVPM_???"},
      {-6, "NVPM_???"},
  };
  // The codes 1 and -6 stand for values without a text of their own, one on each side of the known
  // negative range.
  for (const auto& c : cases) EXPECT_STREQ(DNVidia::ResultText(c.code), c.text) << c.code;
}

TEST(DNVidia, WithoutTheLibraryItReportsAndStaysDisabled) {
  ReportCapture reports;
  DNVidia nv(true);
  EXPECT_FALSE(nv.IsEnabled());
  EXPECT_TRUE(NvidiaTraced(reports, "DNVidia ctor"));
  // The code is printed as unsigned 32-bit hex, so -2 appears as 0xfffffffe.
  EXPECT_TRUE(reports.Warned("DNVidia: NVPMInit: Library not found (nvpmapi.dll) (0xfffffffe)"));
  nv.AddDefaultCounters();
  EXPECT_EQ(nv.GetCounterCount(), 0);
  EXPECT_EQ(nv.BeginExperiment(), 0);
  nv.Update();
}

TEST_F(DNVidiaFake, DisabledObjectIsInertAndNeverCallsTheLibrary) {
  ReportCapture reports;
  {
    // The inner block ends the object before the checks below, so a shutdown call from its
    // destructor would be noticed too.
    DNVidia nv(false, &lib);
    nv.Update();
    EXPECT_EQ(nv.BeginExperiment(), 0);
    nv.EndExperiment();
    nv.BeginPass(0);
    nv.EndPass(0);
    nv.AddDefaultCounters();
    EXPECT_EQ(nv.GetCounterCount(), 0);
    nv.AddCounter("gpu_busy");  // kept by name, the library is not asked
    EXPECT_EQ(nv.GetCounterCount(), 1);
  }
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_TRUE(fake.added.empty());
  EXPECT_EQ(reports.Total(), 0);
}

TEST_F(DNVidiaFake, EnabledListsCountersSamplesAndNamesTheBottleneck) {
  ReportCapture reports;
  {
    DNVidia nv(true, &lib);
    ASSERT_TRUE(nv.IsEnabled());
    EXPECT_TRUE(NvidiaTraced(reports, "2 available counters:"));
    nv.AddDefaultCounters();
    ASSERT_EQ(nv.GetCounterCount(), 11);
    EXPECT_EQ(fake.added.front(), "OGL FPS");
    EXPECT_EQ(fake.added[7], "GPU Bottleneck");
    EXPECT_EQ(fake.added.back(), "pixel_shader_busy");
    nv.Update();
    EXPECT_EQ(nv.GetCounter(0).value, 7u);  // strlen("OGL FPS") from the stand-in
    EXPECT_EQ(nv.GetCounter(0).cycles, 1000u);
    // Counter 7 is "GPU Bottleneck": its value 14 goes through getGpuBottleneckName and comes back
    // as "unit14". The next counter is an ordinary one and has no text.
    EXPECT_EQ(nv.GetCounter(7).text, "unit14");
    EXPECT_EQ(nv.GetCounter(8).text, "");
    EXPECT_EQ(nv.BeginExperiment(), 3);
    nv.BeginPass(0);
    nv.EndPass(0);
    nv.EndExperiment();
  }
  // The whole sequence is compared, so an extra, missing or misplaced call fails, including the
  // shutdown made when the block above ended.
  const std::vector<std::string> want = {"init", "sample", "begin", "pass", "endpass", "end", "shutdown"};
  EXPECT_EQ(fake.calls, want);
  EXPECT_EQ(reports.Warnings().size(), 0u);
}

TEST_F(DNVidiaFake, HundredCountersFitTheHundredFirstIsRefused) {
  DNVidia nv(true, &lib);
  for (int i = 0; i < DNVidia::MAX_COUNTERS; i++) nv.AddCounter(("c" + std::to_string(i)).c_str());
  // Capturing starts only after the hundred counters are in, so the warning found below belongs to
  // the one that was refused.
  ReportCapture reports;
  nv.AddCounter("one more");
  EXPECT_EQ(nv.GetCounterCount(), 100);
  EXPECT_EQ(fake.added.size(), 100u);
  EXPECT_TRUE(reports.Warned("DNVidia:AddCounter(one more) out of space"));
}

TEST_F(DNVidiaFake, FailedCallsAreReportedWithTheirOperation) {
  fake.initResult = 2;
  ReportCapture reports;
  DNVidia refused(true, &lib);
  EXPECT_FALSE(refused.IsEnabled());
  EXPECT_TRUE(reports.Warned("DNVidia: NVPMInit: Error: driver mismatch (0x2)"));
  // The refused object stays disabled, since the result is changed after it was built. The second
  // object starts normally, and only its addCounterByName call fails, with -3 printed as
  // 0xfffffffd.
  fake.initResult = 0;
  fake.addResult = -3;
  DNVidia nv(true, &lib);
  nv.AddCounter("gpu_busy");
  EXPECT_TRUE(reports.Warned("DNVidia: AddCounter: No implementation (0xfffffffd)"));
}
