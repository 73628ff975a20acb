/*
 * Exercises the text channels, the line-end helper, a bounded line queue, a running average and
 * two fixed-size number buffers, mostly at their limits. Channel output is observed in two ways:
 * captured stdout for the console type, and the shared g_lines vector, filled by Collect, for the
 * callback type. g_lines outlives a single test, so tests that use it clear it first. Refused
 * additions are checked through a ReportCapture created ahead of the calls that report.
 */
#include <tessel/qcomm.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tessel/qaverage.h>
#include <tessel/qbufferfloat.h>
#include <tessel/qbufferint.h>
#include <tessel/qcommstack.h>
#include <testkit/reportcapture.h>

namespace {

std::vector<std::string> g_lines;
int Collect(const char* text) {
  g_lines.push_back(text);
  // Differs from the 1 that a NONE channel returns, so a test can tell the writer's result is
  // passed through.
  return 42;
}

TEST(QComm, ConsoleChannelAddsOneLineEnd) {
  QComm c(QComm::CONSOLE);
  EXPECT_TRUE(c.IsEnabled());
  EXPECT_TRUE(c.AddsLineEnd());
  testing::internal::CaptureStdout();
  c.Printf("abc");
  c.Printf("def\n");
  // Empty text gets no line end, so this print leaves no blank line in the captured output.
  c.Printf("%s", "");
  c.Warn("low fuel %d", 3);
  c.Error("no track");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "abc\ndef\nWARN: low fuel 3\nERR: no track\n");
  char line[4] = {};
  EXPECT_FALSE(c.GetLine(line)) << "a plain channel keeps nothing";
}

TEST(QComm, CallbackAndNoneChannels) {
  g_lines.clear();
  QComm cb(&Collect);
  EXPECT_EQ(cb.GetType(), QComm::CALLBACK);
  EXPECT_FALSE(cb.AddsLineEnd());
  EXPECT_EQ(cb.Printf("x=%d", 5), 42) << "the writer's result";
  cb.SetAddLineEnd();
  cb.Printf("y");
  EXPECT_EQ(g_lines, (std::vector<std::string>{"x=5", "y\n"}));
  // From here the callback is no longer called: Printf returns 1 and g_lines stays at two entries.
  cb.SetNone();
  EXPECT_EQ(cb.Printf("dropped"), 1);
  EXPECT_EQ(g_lines.size(), 2u);
  QComm none(QComm::NONE);
  testing::internal::CaptureStdout();
  EXPECT_EQ(none.Printf("quiet"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(QComm, OverlongLinesAreCutNotOverrun) {
  g_lines.clear();
  QComm cb(&Collect);
  cb.SetAddLineEnd();
  const std::string big(3 * QComm::LINE_SIZE, 'z');
  cb.Printf("%s", big.c_str());
  ASSERT_EQ(g_lines.size(), 1u);
  // The terminator takes the last byte of the line buffer, and the line end takes the last
  // character before it.
  EXPECT_EQ(g_lines[0].size(), size_t(QComm::LINE_SIZE - 1));
  EXPECT_EQ(g_lines[0].back(), '\n');
}

TEST(QComm, AddLineEnd) {
  char a[8] = "abc";
  QAddLineEnd(a, sizeof(a));
  EXPECT_STREQ(a, "abc\n");
  QAddLineEnd(a, sizeof(a));
  EXPECT_STREQ(a, "abc\n");
  char e[4] = "";
  QAddLineEnd(e, sizeof(e));
  EXPECT_STREQ(e, "");
  char full[4] = "abc";
  QAddLineEnd(full, sizeof(full));
  EXPECT_STREQ(full, "ab\n") << "no room: the line end replaces the last character";
}

TEST(QCommStack, KeepsTwentyLinesInOrder) {
  ReportCapture cap;
  QCommStack s;
  EXPECT_EQ(s.GetType(), QComm::NONE);
  // Printf obeys the NONE type and stores nothing, while OutLine below queues lines whatever the
  // type.
  EXPECT_EQ(s.Printf("dropped by type"), 1);
  EXPECT_EQ(s.GetCount(), 0);
  for (int i = 0; i < QCommStack::MAX_LINES; ++i)
    EXPECT_EQ(s.OutLine(("line " + std::to_string(i)).c_str()), 1);
  EXPECT_EQ(s.OutLine("line 20"), 0);
  EXPECT_TRUE(cap.Reported("QCommStack:OutLine(line 20) failed; too many messsages (max=20)"));
  char out[64];
  ASSERT_TRUE(s.GetLine(out));
  EXPECT_STREQ(out, "line 0");
  EXPECT_EQ(s.OutLine("line 21"), 1) << "room again after one was read";
  for (int i = 1; i < QCommStack::MAX_LINES; ++i) {
    ASSERT_TRUE(s.GetLine(out, sizeof(out)));
    EXPECT_EQ(out, "line " + std::to_string(i));
  }
  ASSERT_TRUE(s.GetLine(out, 5));
  EXPECT_STREQ(out, "line") << "cut to the caller's buffer";
  EXPECT_FALSE(s.GetLine(out));
}

TEST(QAverage, RunningMeanOverTheLastN) {
  QAverage avg(3);
  EXPECT_STREQ(avg.ClassName(), "QAverage");
  const float in[] = {3, 6, 9, 12, 0};
  // With a window of three: 3/1, 9/2, 18/3, then 27/3 once the 3 has dropped out, and 21/3 once
  // the 6 has.
  const float mean[] = {3, 4.5f, 6, 9, 7};
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(avg.Add(in[i]), mean[i]) << i;
  EXPECT_EQ(avg.GetCount(), 3);
  QAverage one(1);
  EXPECT_FLOAT_EQ(one.Add(5), 5);
  EXPECT_FLOAT_EQ(one.Add(7), 7);
  QAverage bad(0);  // treated as one value
  EXPECT_FLOAT_EQ(bad.Add(2), 2);
}

TEST(QBufferFloat, FullBufferRefusesAndKeepsItsValues) {
  ReportCapture cap;
  QBufferFloat f(2);
  f.Add(1.5f);
  f.Add(2.5f);
  f.Add(3.5f);
  EXPECT_TRUE(cap.Reported("QBufferFloat:Add(); buffer is full!"));
  EXPECT_EQ(f.GetCount(), 2);
  EXPECT_FLOAT_EQ(f.Get(0), 1.5f);
  EXPECT_FLOAT_EQ(f.Get(1), 2.5f);
  // Index 2 lies past the stored values and reads as 0.
  EXPECT_FLOAT_EQ(f.Get(2), 0.0f);
}

TEST(QBufferInt, FullBufferRefusesAndKeepsItsValues) {
  ReportCapture cap;
  QBufferInt n(1);
  n.Add(7);
  n.Add(8);
  EXPECT_TRUE(cap.Reported("QBufferInt:Add(); buffer is full!"));
  EXPECT_EQ(n.GetCount(), 1);
  EXPECT_EQ(n.GetValues()[0], 7);
  // With capacity 0 even the first Add is refused.
  QBufferInt empty(0);
  empty.Add(1);
  EXPECT_EQ(empty.GetCount(), 0);
}

}  // namespace
