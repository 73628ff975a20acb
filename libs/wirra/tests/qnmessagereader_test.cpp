#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <testkit/reportcapture.h>
#include <wirra/qnmessage.h>
#include <wirra/qnmessagereader.h>

namespace {

// A car-state-like message: every value kind the reader has.
void Fill(QNMessage& m, bool swapped) {
  m.Reset(true);
  if (swapped) m.SetSwapped();
  m.AddChar('c');
  m.AddInt(-123456);
  m.AddString("engine");
  const float f[3] = {0.5f, -1.25f, 3e9f};
  m.AddFloats(f, 3);
  m.AddShort(7);
  m.AddBool(true);
  m.SetTime(99);
}

}  // namespace

TEST(QNMessageReader, ReadsWhatTheGettersReadAndLeavesTheIndexAfterIt) {
  for (bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "swapped" : "host order");
    QNMessage m;
    Fill(m, swapped);
    m.Rewind(true);
    {
      QNMessageReader r(m);
      EXPECT_EQ(r.GetChar(), 'c');
      EXPECT_EQ(r.GetInt(), -123456);
      char s[4];
      EXPECT_EQ(r.GetString(s, sizeof(s)), 6);  // cut to the buffer, whole string passed
      EXPECT_STREQ(s, "eng");
      float g[3];
      ASSERT_TRUE(r.GetFloats(g, 3));
      EXPECT_EQ(g[0], 0.5f);
      EXPECT_EQ(g[1], -1.25f);
      EXPECT_EQ(g[2], 3e9f);
      EXPECT_EQ(r.GetShort(), 7);
      EXPECT_TRUE(r.GetBool());
    }
    EXPECT_EQ(m.GetTime(), 99);
    EXPECT_EQ(m.GetReadIndex(), m.GetLength());
    // Reads through the message go on from there.
    ReportCapture reports;
    EXPECT_EQ(m.GetChar(), 0);
    EXPECT_TRUE(reports.Reported("GetChar(); get overflow"));
  }
}

TEST(QNMessageReader, ReadsPastTheEndAreTheGettersFailures) {
  struct Case {
    const char* name;
    void (*read)(QNMessageReader& r);
    const char* report;
  };
  const Case cases[] = {
      {"char", [](QNMessageReader& r) { EXPECT_EQ(r.GetChar(), 0); }, "GetChar(); get overflow"},
      {"bool", [](QNMessageReader& r) { EXPECT_FALSE(r.GetBool()); }, "GetBool(); get overflow"},
      {"short", [](QNMessageReader& r) { EXPECT_EQ(r.GetShort(), 0); }, "GetShort(); get overflow"},
      {"int", [](QNMessageReader& r) { EXPECT_EQ(r.GetInt(), 0); }, "GetInt(); get overflow"},
      {"floats",
       [](QNMessageReader& r) {
         float f[2] = {7, 7};
         EXPECT_FALSE(r.GetFloats(f, 2));
         EXPECT_EQ(f[0], 7.0f);
       },
       "GetFloats(); get overflow"},
      {"negative float count", [](QNMessageReader& r) { EXPECT_FALSE(r.GetFloats(nullptr, -1)); },
       "GetFloats"},
      {"string",
       [](QNMessageReader& r) {
         char s[8] = "canary";
         EXPECT_EQ(r.GetString(s, sizeof(s)), 0);
         EXPECT_STREQ(s, "");
       },
       "GetShort(); get overflow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportCapture reports;
    QNMessage m;
    m.Reset(true);
    m.AddChar(1);
    m.AddChar(2);
    m.Rewind(true);
    {
      QNMessageReader r(m);
      EXPECT_EQ(r.GetChar(), 1);
      EXPECT_EQ(r.GetChar(), 2);  // now at the end: index 6 of 6
      c.read(r);
      EXPECT_EQ(r.GetChar(), 0);  // still at the end
    }
    EXPECT_EQ(m.GetReadIndex(), 6);
    EXPECT_TRUE(reports.Reported(c.report)) << reports.All();
  }
  // A string whose length runs past the message consumes only its length,
  // as through the message.
  QNMessage m;
  m.Reset(false);
  m.AddShort(50);
  m.AddChar('x');
  m.Rewind(false);
  ReportCapture reports;
  {
    QNMessageReader r(m);
    char s[8] = "canary";
    EXPECT_EQ(r.GetString(s, sizeof(s)), 0);
    EXPECT_STREQ(s, "");
    EXPECT_EQ(r.GetChar(), 'x');
  }
  EXPECT_TRUE(reports.Reported("GetString(); get overflow"));
  EXPECT_EQ(m.GetReadIndex(), 3);
}
