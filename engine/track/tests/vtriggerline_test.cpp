// Trigger lines: which commands a track may run, and that a crossing hands
// exactly those to the command sink.
#include <engine/track/vcommandsink.h>
#include <engine/track/vtrack.h>
#include <engine/track/vtriggerline.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

namespace {

class RecordingSink : public VCommandSink {
 public:
  void RunCommand(const char* line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

// Connects a recording sink for the life of a test.
class VTriggerLineTest : public ::testing::Test {
 protected:
  void SetUp() override { VTriggerLine::SetCommandSink(&sink); }
  void TearDown() override { VTriggerLine::SetCommandSink(nullptr); }
  RecordingSink sink;
  const DVector3 before{0, 0, -0.1f}, after{0, 0, 0.1f};
};

TEST(VTriggerLine, CommandAllowListTable) {
  struct Case {
    const char* line;
    bool allowed;
  } cases[] = {
      {"", true},
      {"anicmd 3 play", true},
      {"anicmd reset", true},
      {"trigger lights", true},
      {"lights on", true},
      {"info Welcome to the tunnel", true},
      {"rain 0.5", true},
      {"fog density 0.01", true},
      {"time 1830", true},
      {"flag wrongdir", true},
      {"particles spawn smoke 1 2 3", true},
      {"sound reverb 3", true},
      // Whole-line words must be the whole line.
      {"lights on now", false},
      {"trigger lights ", false},
      // Matching is byte-exact, as in the console.
      {"Rain 0.5", false},
      {" rain 0.5", false},
      {"rain", false},
      // Files, programs, network, devices, blocking, program lifetime.
      {"exit", false},
      {"run evil", false},
      {"run evil.vcx", false},
      {"ini vorta.ini a.b 1", false},
      {"image ../../secret.tga", false},
      {"playwav /dev/zero", false},
      {"start slaves", false},
      {"track load other", false},
      {"spline save", false},
      {"ghost save", false},
      {"wait 100000", false},
      {"motion heave 1", false},
      {"camber 0 5", false},
      {"pause", false},
      // A line may not smuggle in a second one.
      {"info hi\nexit", false},
      {"info hi\rexit", false},
      // Nor carry any other control character, DEL (0x7F) included.
      {"info hi\x7F", false},
      {"rain 0.5\x7F", false},
      {"info \x1B[2J", false},
      {"info hi\x7E", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VTriggerLine::IsCommandAllowed(c.line), c.allowed) << '"' << c.line << '"';
}

TEST_F(VTriggerLineTest, ACrossingRunsTheCommandOnce) {
  VTriggerLine l(DVector3(-5, 0, 0), DVector3(5, 0, 0));
  l.SetCommand("rain 0.8");
  EXPECT_FALSE(l.Check(before, before));
  EXPECT_TRUE(sink.lines.empty());
  EXPECT_TRUE(l.Check(before, after));
  EXPECT_TRUE(l.Check(after, before));
  EXPECT_EQ(sink.lines, (std::vector<std::string>{"rain 0.8", "rain 0.8"}));
}

TEST_F(VTriggerLineTest, AnEmptyCommandReachesTheInterpreterAsEmptyText) {
  VTriggerLine l(DVector3(-5, 0, 0), DVector3(5, 0, 0));
  EXPECT_TRUE(l.Check(before, after));
  EXPECT_EQ(sink.lines, (std::vector<std::string>{""}));
}

TEST_F(VTriggerLineTest, ARefusedCommandWarnsAndRunsNothing) {
  VTriggerLine l(DVector3(-5, 0, 0), DVector3(5, 0, 0));
  l.name = "gate";
  l.SetCommand("exit");
  ReportCapture rc;
  EXPECT_TRUE(l.Check(before, after));  // still a crossing
  EXPECT_TRUE(sink.lines.empty());
  EXPECT_TRUE(
      rc.Warned("VTriggerLine:Check(); command 'exit' of trigger line 'gate' is not one a track may run"))
      << rc.All();
}

TEST(VTriggerLine, WithoutASinkACrossingRunsNothing) {
  VTriggerLine::SetCommandSink(nullptr);
  VTriggerLine l(DVector3(-5, 0, 0), DVector3(5, 0, 0));
  l.SetCommand("rain 1");
  ReportCapture rc;
  EXPECT_TRUE(l.Check(DVector3(0, 0, -1), DVector3(0, 0, 1)));
  EXPECT_EQ(rc.Total(), 0) << rc.All();
}

TEST_F(VTriggerLineTest, TheTrackChecksEveryLineInOrderAlsoAfterAHit) {
  VTrack t;
  // Two lines crossed by the same step, one beside them that is not, and
  // the first one again last in the list.
  const char* commands[] = {"info first", "info missed", "info second", "info first again"};
  const float z[] = {0, 50, 0.05f, 0};
  for (int i = 0; i < 4; i++) {
    VTriggerLine l(DVector3(-5, 0, z[i]), DVector3(5, 0, z[i]));
    l.SetCommand(commands[i]);
    t.triggerLines.push_back(l);
  }
  EXPECT_EQ(t.CheckTriggerLines(before, after), 3);
  EXPECT_EQ(sink.lines, (std::vector<std::string>{"info first", "info second", "info first again"}));
  sink.lines.clear();
  EXPECT_EQ(t.CheckTriggerLines(after, DVector3(0, 0, 0.2f)), 0);
  EXPECT_TRUE(sink.lines.empty());
}

}  // namespace
