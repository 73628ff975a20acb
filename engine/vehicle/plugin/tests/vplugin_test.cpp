// Plug-in libraries: the version check and "Init", types, the motion
// plug-in's step and the plug-in group, over the small test libraries.
#include <engine/vehicle/vmotionplugin.h>
#include <engine/vehicle/vplugin.h>
#include <engine/vehicle/vplugingroup.h>
#include <platform/os_library.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

namespace {

// Builds the path of a test library from the directory that the build passes in as a macro.
std::string Lib(const char* name) {
  return std::string(VT_TEST_PLUGIN_DIR "/") + name + ".so";
}

// An exported variable of a test library (the library stays loaded while
// the plug-in object holds it; this takes one more reference).
template <typename T>
T* Var(const std::string& path, const char* name) {
  void* h = platform::OpenLibrary(path);
  // Null means that the library could not be opened or that it lacks the symbol, so the tests
  // assert on the pointer before they read through it.
  if (!h) return nullptr;
  T* p = static_cast<T*>(platform::LibrarySymbol(h, name));
  platform::CloseLibrary(h);
  return p;
}

// The two long names mark the length limit: 26 letters and 6 digits make 32 characters and pass,
// one digit more makes 33 and fails.
TEST(VPlugin, PlainNamesAreIdentifiersOnly) {
  struct Case {
    const char* name;
    bool plain;
  } cases[] = {{"spinner", true}, {"Flag_2", true}, {"abcdefghijklmnopqrstuvwxyz012345", true},
               {"", false},       {nullptr, false}, {"abcdefghijklmnopqrstuvwxyz0123456", false},
               {"a.b", false},    {"a-b", false},   {"../x", false},
               {"/abs", false},   {"a\\b", false},  {"x.dll", false}};
  for (const Case& c : cases) EXPECT_EQ(VPlugin::IsPlainName(c.name), c.plain) << (c.name ? c.name : "null");
}

// Each case names the library, the expected result and flags, how often Init ran and the warning
// text. Both rejected libraries export Init, so a count of 0 shows that the version check comes
// before it.
TEST(VPlugin, VersionDecidesTheLoadAndInitRunsOnce) {
  struct Case {
    const char* lib;
    bool ok;
    uint32_t flags;
    int initCalls;
    const char* warning;
  } cases[] = {
      {"motion_good", true, 0, 1, nullptr},
      {"motion_old", false, VPlugin::FLAG_VERSION_TOO_OLD, 0,
       "VPlugin [obj]: plugin version (100) older than required (200)"},
      {"motion_noversion", false, 0, 0, "VPlugin [obj]: no version function in plugin"},
  };
  for (const Case& c : cases) {
    ReportCapture rc;
    // Built anew for each case, so flags start at 0 and the library is released at the end of the
    // pass. The exact count of 1 for the good library relies on its counter starting from zero.
    VMotionPlugin p("obj");
    EXPECT_EQ(p.Load(Lib(c.lib).c_str()), c.ok) << c.lib;
    EXPECT_TRUE(p.IsLoaded()) << c.lib;  // kept even after a failed check
    EXPECT_EQ(p.GetFlags(), c.flags) << c.lib;
    int* init = Var<int>(Lib(c.lib), "initCalls");
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(*init, c.initCalls) << c.lib;
    if (c.warning)
      EXPECT_TRUE(rc.Warned(c.warning)) << rc.All();
    else
      EXPECT_EQ(rc.Total(), 0) << rc.All();
  }
}

TEST(VPlugin, AMissingLibraryIsNamedAndResolvesNothing) {
  ReportCapture rc;
  VMotionPlugin p("obj");
  EXPECT_FALSE(p.Load("data/plugins/motion/none.so"));
  EXPECT_TRUE(rc.Warned("VPlugin: can't open 'data/plugins/motion/none.so'"));
  rc.Clear();
  // With no library open the lookup returns before its own warning, so the failed load is reported
  // once and not a second time here.
  EXPECT_FALSE(p.ResolveFunctions());
  EXPECT_EQ(rc.Total(), 0);
  EXPECT_FALSE(p.IsValid());
  EXPECT_STREQ(p.ClassName(), "VPlugin");
}

TEST(VPlugin, TypeIsComparedExactly) {
  VMotionPlugin good("a"), plain("b");
  ASSERT_TRUE(good.Load(Lib("motion_good").c_str()));
  EXPECT_TRUE(good.IsType("motion"));
  EXPECT_FALSE(good.IsType("Motion"));
  EXPECT_FALSE(good.IsType(nullptr));
  ReportCapture rc;
  ASSERT_TRUE(plain.Load(Lib("motion_noexecute").c_str()));
  // motion.c exports Type only in its good variant, so this library loads but has no type text to
  // compare.
  EXPECT_FALSE(plain.IsType("motion"));
}

// Steps one record twice and checks the time fields on both sides: in the object, and in the
// variables where the library stored what it saw.
TEST(VMotionPlugin, ExecuteAdvancesTheTimeFieldsAndHandsOverTheRecord) {
  VMotionPlugin p("track_obj");
  ASSERT_TRUE(p.Load(Lib("motion_good").c_str()));
  ASSERT_TRUE(p.ResolveFunctions());
  ASSERT_TRUE(p.IsValid());
  int* calls = Var<int>(Lib("motion_good"), "executeCalls");
  int* time = Var<int>(Lib("motion_good"), "lastTime");
  int* diff = Var<int>(Lib("motion_good"), "lastDifference");
  char* name = Var<char>(Lib("motion_good"), "lastName");
  ASSERT_TRUE(calls && time && diff && name);
  // The counter lives in the library, not in the plug-in object, so the test compares against this
  // starting value.
  const int before = *calls;
  int model = 0;
  VortaMotionRecord record{};
  record.model = &model;
  p.Execute(&record, 5000);
  EXPECT_EQ(p.GetTime(), 5000);
  // The header starts at time 0, so the first step gives 0 - 5000.
  EXPECT_EQ(p.GetTimeDifference(), -5000);
  EXPECT_EQ(*time, 5000);
  EXPECT_EQ(*diff, -5000);
  EXPECT_STREQ(name, "track_obj");
  EXPECT_EQ(record.plugin, p.GetHeader());
  EXPECT_EQ(record.plugin->engine, static_cast<void*>(&p));
  p.Execute(&record, 5001);
  EXPECT_EQ(p.GetTime(), 5001);
  EXPECT_EQ(p.GetTimeDifference(), -1);
  EXPECT_EQ(*calls - before, 2);
  // Execute in the library adds one to this word on each call. Reaching 2 shows that both steps
  // passed the caller's own record and not a copy.
  EXPECT_EQ(record.user, 2u);
}

TEST(VMotionPlugin, WithoutExecuteTheLookupFailsAndTheStepOnlyKeepsTime) {
  ReportCapture rc;
  VMotionPlugin p("x");
  ASSERT_TRUE(p.Load(Lib("motion_noexecute").c_str()));
  EXPECT_FALSE(p.ResolveFunctions());
  EXPECT_TRUE(rc.Warned("VMotionPlugin: no Execute() function found"));
  VortaMotionRecord record{};
  p.Execute(&record, 7);
  EXPECT_EQ(p.GetTime(), 7);
  // Still 0 because no library function ran, although the time above moved to 7.
  EXPECT_EQ(record.user, 0u);
  p.Unload();
  EXPECT_FALSE(p.IsValid());
}

TEST(VPluginGroup, HoldsFiftyFindsByExactNameAndNeverRemoves) {
  VPluginGroup g("motion");
  EXPECT_EQ(g.Find("a"), nullptr);
  // Declared after the group, so the plug-ins are destroyed first. That is fine because the group
  // does not own them and has no destructor that touches them.
  std::vector<std::unique_ptr<VMotionPlugin>> ps;
  // Makes one more than the group holds: p0 to p49 fill it and p50 is the one it must refuse.
  for (int i = 0; i < 51; i++)
    ps.push_back(std::make_unique<VMotionPlugin>(("p" + std::to_string(i)).c_str()));
  for (int i = 0; i < 50; i++) ASSERT_TRUE(g.Add(ps[i].get()));
  ReportCapture rc;
  EXPECT_FALSE(g.Add(ps[50].get()));
  EXPECT_TRUE(rc.Warned("VPluginGroup motion: out of plugin space (max=50)"));
  EXPECT_EQ(g.GetCount(), 50);
  EXPECT_EQ(g.Find("p7"), ps[7].get());
  EXPECT_EQ(g.Find("P7"), nullptr);
  EXPECT_FALSE(g.Remove(ps[7].get()));
  EXPECT_TRUE(rc.Warned("VPluginGroup:Remove() NYI"));
  EXPECT_EQ(g.GetCount(), 50);
}

}  // namespace
