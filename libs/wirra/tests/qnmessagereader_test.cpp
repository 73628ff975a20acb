/*
 * Checks that a QNMessageReader gives the same results as the getters of the QNMessage it reads:
 * values, failure reports, buffer contents and final read index. The tests build a message, rewind
 * it, read it through a reader in an inner block, and look at the message's index once that block
 * has ended. Some compare against fixed values, others against a second, identical message read
 * through the getters. In these messages a stamp takes the first 4 bytes if Reset(true) asked for
 * one, and a string is a 2-byte length followed by its text without a terminator.
 */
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
  // Set before the first Add, so that the whole content is written in one byte order.
  if (swapped) m.SetSwapped();
  m.AddChar('c');
  m.AddInt(-123456);
  m.AddString("engine");
  // These values survive the trip bit for bit, so the tests can compare with ==; 3e9 also lies
  // beyond the range of a 32-bit signed int.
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
      // g has no initial values, so a failed read must end the test here before they are compared.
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
         // A failed float read leaves the caller's array as it was, unlike a failed string read,
         // which empties the buffer.
         EXPECT_EQ(f[0], 7.0f);
       },
       "GetFloats(); get overflow"},
      {"negative float count", [](QNMessageReader& r) { EXPECT_FALSE(r.GetFloats(nullptr, -1)); },
       "GetFloats"},
      {"string",
       [](QNMessageReader& r) {
         char s[8] = "canary";
         // The length is read first, as a short, so with nothing left it is GetShort that reports.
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
    // Neither the failed read nor the GetChar after it moved the index: 4 stamp bytes and 2 chars
    // make 6.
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
  // The length took bytes 0 and 1, the failed text nothing, and 'x' was byte 2.
  EXPECT_EQ(m.GetReadIndex(), 3);
}

TEST(QNMessageReader, RewindingReaderReadsAsRewindAndTheGetters) {
  struct Case {
    const char* name;
    bool swapped;
    bool readTimeStamp;
    int length;  // bytes of the filled message kept (0: all)
  };
  // Length 3 is less than the 4-byte stamp. Length 20 keeps stamp, char, int and string (4 + 1 + 4
  // + 8 = 17 bytes) and only 3 of the 12 float bytes, so GetFloats fails and the short and bool
  // are then read from those 3 bytes.
  const Case cases[] = {
      {"host order, stamp", false, true, 0},     {"host order, no stamp", false, false, 0},
      {"swapped, stamp", true, true, 0},         {"swapped, no stamp", true, false, 0},
      {"too short for a stamp", false, true, 3}, {"cut inside the floats", false, true, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QNMessage a, b;
    Fill(a, c.swapped);
    Fill(b, c.swapped);
    if (c.length) {
      a.SetLength(c.length);
      b.SetLength(c.length);
    }
    // A stamp in the data that the message does not know yet: the rewind
    // reads it.
    a.GetDataWritable()[1] = 0x12;
    b.GetDataWritable()[1] = 0x12;
    ReportCapture expected;
    a.Rewind(c.readTimeStamp);
    const char ca = a.GetChar();
    const int32_t ia = a.GetInt();
    char sa[8] = "canary";
    const int la = a.GetString(sa, sizeof(sa));
    float fa[3] = {7, 7, 7};
    const bool oka = a.GetFloats(fa, 3);
    const uint16_t ha = a.GetShort();
    const bool ba = a.GetBool();
    // Copied before the second capture starts, so it holds only what reading a reported.
    const std::string reportsA = expected.All();

    ReportCapture got;
    char sb[8] = "canary";
    float fb[3] = {7, 7, 7};
    {
      QNMessageReader r(b, c.readTimeStamp);
      EXPECT_EQ(r.GetChar(), ca);
      EXPECT_EQ(r.GetInt(), ia);
      EXPECT_EQ(r.GetString(sb, sizeof(sb)), la);
      EXPECT_EQ(r.GetFloats(fb, 3), oka);
      EXPECT_EQ(r.GetShort(), ha);
      EXPECT_EQ(r.GetBool(), ba);
    }
    EXPECT_EQ(got.All(), reportsA);
    // Both buffers began with the same content, so comparing them whole also shows that the reader
    // leaves the same bytes untouched. For the floats, memcmp compares bits rather than values.
    EXPECT_EQ(std::memcmp(sa, sb, sizeof(sa)), 0);
    EXPECT_EQ(std::memcmp(fa, fb, sizeof(fa)), 0);
    EXPECT_EQ(b.GetTime(), a.GetTime());
    EXPECT_EQ(b.GetReadIndex(), a.GetReadIndex());
  }
}

TEST(QNMessageReader, ReadsOnAfterAFailedReadAndLongTexts) {
  // A failed read, a text longer than the reader copies itself and the
  // values after each: the same values and read index as the getters.
  const std::string longText(40, 'x');
  QNMessage a, b;
  for (QNMessage* m : {&a, &b}) {
    m->Reset(true);
    m->AddChar('a');
    m->AddString(longText.c_str());
    m->AddInt(42);
    m->AddString("abcdefghijklmnopq");  // 17: two overlapping 16-byte moves
    m->AddShort(9);
    m->Rewind(true);
  }
  ReportCapture reports;
  float f[600];
  // 600 floats need 2400 bytes, far more than the message has. The index must stay just behind the
  // stamp, or the next read would not find 'a'.
  EXPECT_FALSE(a.GetFloats(f, 600));
  EXPECT_EQ(a.GetChar(), 'a');
  char s[64];
  EXPECT_EQ(a.GetString(s, sizeof(s)), 40);
  EXPECT_EQ(a.GetInt(), 42);
  {
    QNMessageReader r(b);
    EXPECT_FALSE(r.GetFloats(f, 600));
    EXPECT_EQ(r.GetChar(), 'a');
    char t[64];
    EXPECT_EQ(r.GetString(t, sizeof(t)), 40);
    EXPECT_EQ(std::string(t), longText);
    EXPECT_EQ(r.GetInt(), 42);
  }
  EXPECT_EQ(b.GetReadIndex(), a.GetReadIndex());
  // Texts of every short length, cut to buffers of every size.
  for (int len = 0; len <= 33; len++) {
    for (int size : {1, 2, 5, 9, 17, 34}) {
      SCOPED_TRACE("length " + std::to_string(len) + ", buffer " + std::to_string(size));
      const std::string text(size_t(len), 'k');
      QNMessage m;
      m.Reset(false);
      m.AddString((text + "").c_str());
      m.AddChar('z');
      m.Rewind(false);
      char buf[34];
      // The filler shows up any write behind the terminator, including one that stays inside buf
      // but goes past size.
      std::memset(buf, '#', sizeof(buf));
      {
        QNMessageReader r(m);
        EXPECT_EQ(r.GetString(buf, size), len);
        EXPECT_EQ(r.GetChar(), 'z');
      }
      // Characters that fit beside the terminator: length 17 in a buffer of 9 gives k = 8, so
      // buf[8] is 0 and buf[9] to buf[33] stay '#'. With size 1 only the terminator is written.
      const int k = len < size - 1 ? len : size - 1;
      EXPECT_EQ(std::string(buf, size_t(k)), text.substr(0, size_t(k)));
      EXPECT_EQ(buf[k], 0);
      for (int i = k + 1; i < int(sizeof(buf)); i++) EXPECT_EQ(buf[i], '#') << i;
      // The full text is passed even when cut: length 33 in a buffer of 1 still ends at 2 + 33 + 1
      // = 36.
      EXPECT_EQ(m.GetReadIndex(), 2 + len + 1);
    }
  }
}
