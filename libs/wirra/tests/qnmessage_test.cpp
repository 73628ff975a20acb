// Byte layouts of every typed value, the time stamp, the size limits and the
// reads past the end of a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <tessel/qstring.h>
#include <wirra/qnmessage.h>

#include <testkit/reportcapture.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Needs a message begun with Reset(true), which puts the 4 stamp bytes first; with nothing added
// the result is empty.
Bytes Payload(const QNMessage& m) {
  // The bytes after the reserved time stamp.
  return Bytes(m.GetData() + 4, m.GetData() + m.GetLength());
}

// One value with its writer, its exact bytes in both byte orders and its reader. The test runs
// each case twice, once per order.
struct LayoutCase {
  const char* name;
  std::function<void(QNMessage&)> add;
  Bytes normal;                              // little-endian form
  Bytes swapped;                             // with the swapped flag
  std::function<void(QNMessage&)> readBack;  // checks the value (gtest asserts)
};

// Only shorts, ints, floats and the 2-byte length in front of a string change with the swapped
// flag. Single bytes, string characters and raw runs have the same form in both columns.
std::vector<LayoutCase> LayoutCases() {
  return {
      {"char",
       [](QNMessage& m) { m.AddChar('A'); },
       {0x41},
       {0x41},
       [](QNMessage& m) { EXPECT_EQ(m.GetChar(), 'A'); }},
      {"char negative",
       [](QNMessage& m) { m.AddChar(char(-2)); },
       {0xFE},
       {0xFE},
       [](QNMessage& m) { EXPECT_EQ(m.GetChar(), char(-2)); }},
      {"bool true",
       [](QNMessage& m) { m.AddBool(true); },
       {0x01},
       {0x01},
       [](QNMessage& m) { EXPECT_TRUE(m.GetBool()); }},
      {"bool false",
       [](QNMessage& m) { m.AddBool(false); },
       {0x00},
       {0x00},
       [](QNMessage& m) { EXPECT_FALSE(m.GetBool()); }},
      {"short",
       [](QNMessage& m) { m.AddShort(0x1234); },
       {0x34, 0x12},
       {0x12, 0x34},
       [](QNMessage& m) { EXPECT_EQ(m.GetShort(), 0x1234); }},
      {"short negative reads back unsigned",
       [](QNMessage& m) { m.AddShort(-2); },
       {0xFE, 0xFF},
       {0xFF, 0xFE},
       [](QNMessage& m) { EXPECT_EQ(m.GetShort(), 0xFFFE); }},
      {"int",
       [](QNMessage& m) { m.AddInt(0x12345678); },
       {0x78, 0x56, 0x34, 0x12},
       {0x12, 0x34, 0x56, 0x78},
       [](QNMessage& m) { EXPECT_EQ(m.GetInt(), 0x12345678); }},
      {"int one",
       [](QNMessage& m) { m.AddInt(1); },
       {0x01, 0, 0, 0},
       {0, 0, 0, 0x01},
       [](QNMessage& m) { EXPECT_EQ(m.GetInt(), 1); }},
      {"int minus one",
       [](QNMessage& m) { m.AddInt(-1); },
       {0xFF, 0xFF, 0xFF, 0xFF},
       {0xFF, 0xFF, 0xFF, 0xFF},
       [](QNMessage& m) { EXPECT_EQ(m.GetInt(), -1); }},
      {"float",
       [](QNMessage& m) { m.AddFloat(1.0f); },
       {0, 0, 0x80, 0x3F},
       {0x3F, 0x80, 0, 0},
       [](QNMessage& m) { EXPECT_EQ(m.GetFloat(), 1.0f); }},
      {"floats run has no count",
       [](QNMessage& m) {
         // 1.0f has the bits 0x3F800000 and -2.0f 0xC0000000, which gives 00 00 80 3F and 00 00 00
         // C0 in little-endian order.
         const float v[2] = {1.0f, -2.0f};
         m.AddFloats(v, 2);
       },
       {0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0},
       {0x3F, 0x80, 0, 0, 0xC0, 0, 0, 0},
       [](QNMessage& m) {
         // The message holds no count, so the reader must ask for the same number that was
         // written.
         float v[2] = {0, 0};
         EXPECT_TRUE(m.GetFloats(v, 2));
         EXPECT_EQ(v[0], 1.0f);
         EXPECT_EQ(v[1], -2.0f);
       }},
      {"string",
       [](QNMessage& m) { m.AddString("abc"); },
       {0x03, 0x00, 'a', 'b', 'c'},
       {0x00, 0x03, 'a', 'b', 'c'},
       [](QNMessage& m) {
         // The result is the number of characters without the terminator, which GetString() adds
         // in the buffer.
         char buf[16];
         EXPECT_EQ(m.GetString(buf, sizeof(buf)), 3);
         EXPECT_STREQ(buf, "abc");
       }},
      {"empty string",
       [](QNMessage& m) { m.AddString(""); },
       {0x00, 0x00},
       {0x00, 0x00},
       [](QNMessage& m) {
         // Starts with other text, so a reader that left the buffer alone would be noticed.
         char buf[4] = "zz";
         EXPECT_EQ(m.GetString(buf, sizeof(buf)), 0);
         EXPECT_STREQ(buf, "");
       }},
      {"qstring",
       [](QNMessage& m) { m.AddString(qstring("hi")); },
       {0x02, 0x00, 'h', 'i'},
       {0x00, 0x02, 'h', 'i'},
       [](QNMessage& m) {
         qstring s;
         EXPECT_EQ(m.GetString(s), 2);
         EXPECT_STREQ(s.cstr(), "hi");
       }},
      {"chars are raw",
       [](QNMessage& m) { m.AddChars("xy", 2); },
       {'x', 'y'},
       {'x', 'y'},
       [](QNMessage& m) {
         // Room for just the two characters: GetChars() adds no terminator, so the check compares
         // bytes and not strings.
         char b[2];
         EXPECT_TRUE(m.GetChars(b, 2));
         EXPECT_EQ(std::memcmp(b, "xy", 2), 0);
       }},
      {"object is raw",
       [](QNMessage& m) {
         const uint8_t o[3] = {1, 2, 3};
         m.AddObject(o, 3);
       },
       {1, 2, 3},
       {1, 2, 3},
       [](QNMessage& m) {
         uint8_t o[3] = {0, 0, 0};
         EXPECT_TRUE(m.GetObject(o, 3));
         EXPECT_EQ(o[2], 3);
       }},
  };
}

// Wherever a message lives (the stack, the heap, a clone), its data area
// lies within one 4 KB page.
TEST(QNMessage, DataAreaNeverStraddlesAPage) {
  // Compares the page numbers of the first and the last byte. An area that began 4000 bytes into a
  // page, for example, would have only 96 bytes before the next one.
  auto inOnePage = [](const QNMessage& m) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(m.GetData());
    return first / 4096 == (first + QNMessage::MAX_LEN - 1) / 4096;
  };
  QNMessage onStack;
  EXPECT_TRUE(inOnePage(onStack));
  // Holds all eight messages at once, so the allocator cannot hand out the same address again and
  // pass the check eight times with it.
  std::vector<std::unique_ptr<QNMessage>> onHeap;
  for (int i = 0; i < 8; i++) {
    onHeap.push_back(std::make_unique<QNMessage>());
    EXPECT_TRUE(inOnePage(*onHeap.back())) << i;
  }
  std::unique_ptr<QNMessage> clone(onStack.Clone());
  EXPECT_TRUE(inOnePage(*clone));
}

TEST(QNMessage, TypedValuesHaveTheirByteLayoutAndReadBackInBothByteOrders) {
  for (const LayoutCase& c : LayoutCases()) {
    for (bool swapped : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (swapped ? " (swapped)" : ""));
      ReportCapture reports;
      QNMessage m;
      m.Reset(true);
      // Comes after Reset(), which clears the flag, and before the add, which writes in the order
      // set at that moment.
      if (swapped) m.SetSwapped();
      c.add(m);
      EXPECT_EQ(Payload(m), swapped ? c.swapped : c.normal);
      m.Rewind(true);
      c.readBack(m);
      // The reader must consume exactly the bytes that the writer produced.
      EXPECT_EQ(m.GetReadIndex(), m.GetLength());
      EXPECT_EQ(reports.Total(), 0) << reports.All();
    }
  }
}

TEST(QNMessage, ValuesInSequenceReadBackInOrder) {
  QNMessage m;
  m.Reset(true);
  m.AddInt(-123456);
  m.AddString("engine");
  m.AddShort(7);
  m.AddBool(true);
  const float f[3] = {0.5f, -1.25f, 3e9f};
  m.AddFloats(f, 3);
  m.AddChar('z');
  m.SetTime(99);
  // Stamp 4, int 4, string 2 + 6, short 2, bool 1, three floats 12, char 1: 32 bytes together.
  EXPECT_EQ(m.GetLength(), 4 + 4 + 8 + 2 + 1 + 12 + 1);

  m.Rewind(true);
  EXPECT_EQ(m.GetTime(), 99);
  EXPECT_EQ(m.GetInt(), -123456);
  char s[32];
  EXPECT_EQ(m.GetString(s, sizeof(s)), 6);
  EXPECT_STREQ(s, "engine");
  EXPECT_EQ(m.GetShort(), 7);
  EXPECT_TRUE(m.GetBool());
  float g[3];
  ASSERT_TRUE(m.GetFloats(g, 3));
  EXPECT_EQ(g[0], 0.5f);
  EXPECT_EQ(g[1], -1.25f);
  EXPECT_EQ(g[2], 3e9f);
  EXPECT_EQ(m.GetChar(), 'z');
}

TEST(QNMessage, TimeStampIsLittleEndianInTheFirstFourBytesEvenWhenSwapped) {
  for (bool swapped : {false, true}) {
    QNMessage m;
    m.Reset(true);
    EXPECT_EQ(m.GetLength(), 4);
    EXPECT_EQ(Bytes(m.GetData(), m.GetData() + 4), (Bytes{0, 0, 0, 0}));
    if (swapped) m.SetSwapped();
    m.AddInt(5);
    // The int before it follows the swapped flag, the stamp does not: 0x01020304 is stored as 04
    // 03 02 01 in both passes.
    m.SetTime(0x01020304);
    EXPECT_EQ(Bytes(m.GetData(), m.GetData() + 4), (Bytes{0x04, 0x03, 0x02, 0x01}));
    // Adds to the present stamp: 0x01020304 - 0x01020300 = 4.
    m.AddTime(-0x01020300);
    EXPECT_EQ(m.GetTime(), 4);
    EXPECT_EQ(Bytes(m.GetData(), m.GetData() + 4), (Bytes{4, 0, 0, 0}));
    EXPECT_EQ(m.GetLength(), 8) << "stamping does not change the length";
    m.Rewind(true);
    EXPECT_EQ(m.GetTime(), 4) << "the stamp reads back as written";
    EXPECT_EQ(m.GetInt(), 5);
  }
  // Rewind with the flag reads the stamp through the normal int reader.
  QNMessage m;
  m.Reset(true);
  m.SetTime(-5);
  m.Rewind(true);
  EXPECT_EQ(m.GetTime(), -5);
  EXPECT_EQ(m.GetReadIndex(), 4);
}

TEST(QNMessage, ResetClearsFlagsAndLengthButNotReadIndexStampOrId) {
  QNMessage m;
  m.SetID(77);
  m.Reset(true);
  m.AddInt(1);
  m.SetTime(50);
  m.SetReliable();
  m.SetSwapped();
  m.Rewind(true);
  // Unlike Reset(true), this reserves no stamp, so the length is 0. The read index stays at 4,
  // beyond the end, until a Rewind() or enough new data.
  m.Reset(false);
  EXPECT_EQ(m.GetLength(), 0);
  EXPECT_FALSE(m.IsReliable());
  EXPECT_FALSE(m.IsSwapped());
  EXPECT_EQ(m.GetReadIndex(), 4);
  EXPECT_EQ(m.GetTime(), 50);
  EXPECT_EQ(m.GetID(), 77);
}

struct LimitCase {
  const char* name;
  std::function<bool(QNMessage&)> add;
  // Worked out from a start of 4 bytes and adds that stop short of 2000. Chars: 4 + 1995 = 1999.
  // Shorts: 4 + 997 x 2 = 1998, and one more would make 2000. Strings of 8 take 10 bytes with
  // their length: 4 + 199 x 10 = 1994.
  int fits;         // how many fit after the reserved stamp
  int finalLength;  // the length when full
};

TEST(QNMessage, AddsStopAtTheirLimitAndRefuseTheRestWithAReport) {
  const LimitCase cases[] = {
      {"char", [](QNMessage& m) { return m.AddChar('c'); }, 1995, 1999},
      {"bool", [](QNMessage& m) { return m.AddBool(true); }, 1995, 1999},
      {"short", [](QNMessage& m) { return m.AddShort(1); }, 997, 1998},
      {"int", [](QNMessage& m) { return m.AddInt(1); }, 498, 1996},
      {"float", [](QNMessage& m) { return m.AddFloat(1.0f); }, 498, 1996},
      {"string of 8", [](QNMessage& m) { return m.AddString("12345678"); }, 199, 1994},
      {"object of 100",
       [](QNMessage& m) {
         static const uint8_t o[100] = {};
         return m.AddObject(o, 100);
       },
       19, 1904},
      {"chars of 100",
       [](QNMessage& m) {
         static const uint8_t o[100] = {};
         return m.AddChars(o, 100);
       },
       19, 1904},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReportCapture reports;
    QNMessage m;
    m.Reset(true);
    // The 5000 below is more than any case can fit; it ends the loop if an add should fail to
    // refuse.
    int n = 0;
    while (n < 5000 && c.add(m)) n++;
    EXPECT_EQ(n, c.fits);
    // A refused add leaves the length as it was, with no part of the value written.
    EXPECT_EQ(m.GetLength(), c.finalLength);
    EXPECT_LE(m.GetLength(), QNMessage::MAX_LEN);
    EXPECT_TRUE(reports.Reported("overflow")) << reports.All();
  }
}

TEST(QNMessage, OverlongStringKeepsOnlyItsFirstCharacter) {
  ReportCapture reports;
  // Over 32,767, the largest length that 15 bits can hold.
  std::string big(40000, 'q');
  QNMessage m;
  m.Reset(true);
  // The add still succeeds, so the message stays readable: a length of 1, then the one character.
  EXPECT_TRUE(m.AddString(big.c_str()));
  EXPECT_EQ(Payload(m), (Bytes{1, 0, 'q'}));
  EXPECT_TRUE(reports.Reported("can't add strings of len>32767"));
}

TEST(QNMessage, WideStringAddsTheNotSupportedText) {
  const uint16_t wide[] = {'w', 'i', 0};
  qstring text;
  text = wide;
  ASSERT_TRUE(text.IsWide());
  QNMessage m;
  // Reset(false) and Rewind(false) belong together: with no stamp reserved, the string starts at
  // byte 0.
  m.Reset(false);
  EXPECT_TRUE(m.AddString(text));
  m.Rewind(false);
  char buf[32];
  // 16 is the length of the replacement text; the two wide characters are not sent.
  EXPECT_EQ(m.GetString(buf, sizeof(buf)), 16);
  EXPECT_STREQ(buf, "<unicodestr-nyi>");
}

TEST(QNMessage, NullStringAddsThePlaceholderText) {
  ReportCapture reports;
  QNMessage m;
  m.Reset(false);
  // The cast names the overload, as AddString() also takes a qstring.
  EXPECT_TRUE(m.AddString(static_cast<const char*>(nullptr)));
  m.Rewind(false);
  char buf[64];
  m.GetString(buf, sizeof(buf));
  EXPECT_STREQ(buf, "<QNMessage:AddString(badptr)>");
  EXPECT_TRUE(reports.Reported("bad pointer"));
}

TEST(QNMessage, NaNAndInfinityGoOutAsZeroAndTheCallersArrayIsUntouched) {
  for (bool swapped : {false, true}) {
    ReportCapture reports;
    float v[3] = {1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    float before[3];
    // Bytes are copied and compared because a NaN is not equal to itself, so == would fail on an
    // untouched array.
    std::memcpy(before, v, sizeof(v));
    QNMessage m;
    m.Reset(true);
    if (swapped) m.SetSwapped();
    ASSERT_TRUE(m.AddFloats(v, 3));
    EXPECT_EQ(std::memcmp(v, before, sizeof(v)), 0) << "the caller's array must stay as it was";
    m.Rewind(true);
    float got[3];
    ASSERT_TRUE(m.GetFloats(got, 3));
    // Bad values are replaced, not left out, so the run keeps its count and the values after them
    // their place.
    EXPECT_EQ(got[0], 1.0f);
    EXPECT_EQ(got[1], 0.0f);
    EXPECT_EQ(got[2], 0.0f);
    EXPECT_TRUE(reports.Reported("float 1 is NaN"));
    // Infinity is reported with the same "is NaN" text, under its own index in the array.
    EXPECT_TRUE(reports.Reported("float 2 is NaN"));
  }
}

TEST(QNMessage, NaNIsNamedEvenWhenTheFloatsDoNotFit) {
  ReportCapture reports;
  QNMessage m;
  m.Reset(true);
  // Fills the message up to 1996 bytes, where not even one more float fits.
  while (m.AddInt(0)) {
  }
  const float v[2] = {1.0f, std::numeric_limits<float>::quiet_NaN()};
  // The bad value is reported although the add is refused for lack of room, so the faulty caller
  // can still be found.
  EXPECT_FALSE(m.AddFloats(v, 2));
  EXPECT_EQ(m.GetLength(), 1996);
  EXPECT_TRUE(reports.Warned("QNMessage:AddFloats(n=2); float 1 is NaN")) << reports.All();
}

TEST(QNMessage, SameArrayAddedTwiceInSwappedModeSendsTheSameBytesTwice) {
  QNMessage m;
  m.Reset(false);
  m.SetSwapped();
  // 2.0f is 0x40000000, sent swapped as 40 00 00 00. If the first add turned the caller's array
  // around in place, the second would send 00 00 00 40.
  const float v[1] = {2.0f};
  m.AddFloats(v, 1);
  m.AddFloats(v, 1);
  EXPECT_EQ(Bytes(m.GetData(), m.GetData() + 8), (Bytes{0x40, 0, 0, 0, 0x40, 0, 0, 0}));
}

// A message of a few bytes, then every reader asked for more than is left.
struct PastEndCase {
  const char* name;
  // Checks the result and, where there is an output buffer, mostly that it kept its old content.
  std::function<void(QNMessage&)> read;
  const char* report;
};

TEST(QNMessage, ReadsPastTheEndReturnZeroKeepTheIndexAndAreReported) {
  const PastEndCase cases[] = {
      {"char", [](QNMessage& m) { EXPECT_EQ(m.GetChar(), 0); }, "GetChar(); get overflow"},
      {"bool", [](QNMessage& m) { EXPECT_FALSE(m.GetBool()); }, "GetBool(); get overflow"},
      {"short", [](QNMessage& m) { EXPECT_EQ(m.GetShort(), 0); }, "GetShort(); get overflow"},
      {"int", [](QNMessage& m) { EXPECT_EQ(m.GetInt(), 0); }, "GetInt(); get overflow"},
      {"float", [](QNMessage& m) { EXPECT_EQ(m.GetFloat(), 0.0f); }, "GetFloats(); get overflow"},
      {"floats",
       [](QNMessage& m) {
         float f[4] = {7, 7, 7, 7};
         EXPECT_FALSE(m.GetFloats(f, 4));
         // A run that does not fit is refused as a whole; the floats are not filled in part.
         EXPECT_EQ(f[0], 7.0f);
       },
       "GetFloats(); get overflow"},
      {"negative float count", [](QNMessage& m) { EXPECT_FALSE(m.GetFloats(nullptr, -1)); }, "GetFloats"},
      {"chars",
       [](QNMessage& m) {
         char b[8] = "canary";
         EXPECT_FALSE(m.GetChars(b, 8));
         EXPECT_STREQ(b, "canary");
       },
       "GetChars(); get overflow"},
      {"object",
       [](QNMessage& m) {
         uint8_t b[64];
         std::memset(b, 0xAB, sizeof(b));
         EXPECT_FALSE(m.GetObject(b, 64));
         // ASSERT stops at the first changed byte, where EXPECT could print up to 64 failures.
         for (uint8_t x : b) ASSERT_EQ(x, 0xAB);
       },
       "GetObject(); get overflow"},
      {"object of negative size",
       [](QNMessage& m) {
         uint8_t b[4];
         EXPECT_FALSE(m.GetObject(b, -4));
       },
       "GetObject(); get overflow"},
      {"object far beyond the data area",
       [](QNMessage& m) {
         static uint8_t b[100000];
         EXPECT_FALSE(m.GetObject(b, 100000));
       },
       "GetObject(); get overflow"},
  };
  for (const PastEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReportCapture reports;
    QNMessage m;
    m.Reset(true);
    m.AddChar(1);
    m.Rewind(true);
    m.GetChar();  // now at the end: index 5 of 5
    c.read(m);
    // The refused read does not move the index, so a later, smaller read would still start at the
    // right place.
    EXPECT_EQ(m.GetReadIndex(), 5);
    EXPECT_TRUE(reports.Reported(c.report)) << reports.All();
  }
}

TEST(QNMessage, FloatCountsWhoseByteSizeWrapsAreRefused) {
  // Counts whose byte size (4 x n) wraps 32 bits to a size the message does
  // hold: refused before a single float is written.
  for (int n : {0x40000001, 0x40000002, std::numeric_limits<int>::max()}) {
    // 4 x 0x40000001 is 0x100000004, of which 32 bits keep 4; 4 x 0x40000002 keeps 8. Both would
    // seem to fit the 8 bytes of floats here. The largest int keeps 0xFFFFFFFC, which is -4 as a
    // signed number.
    SCOPED_TRACE(n);
    ReportCapture reports;
    QNMessage m;
    m.Reset(true);
    m.AddFloat(1.0f);
    m.AddFloat(2.0f);
    m.Rewind(true);
    float out[2] = {7.0f, 7.0f};
    EXPECT_FALSE(m.GetFloats(out, n));
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(m.GetReadIndex(), 4);
    EXPECT_TRUE(reports.Reported("GetFloats(); get overflow"));
  }
}

TEST(QNMessage, StringLengthBeyondTheMessageGivesTheEmptyTextAndConsumesOnlyTheLength) {
  ReportCapture reports;
  // The length bytes FF 7F are 0x7FFF in little-endian order.
  const uint8_t packet[] = {0, 0, 0, 0, 0xFF, 0x7F, 'a', 'b'};  // claims 32,767 bytes
  QNMessage m;
  m.MakeFrom(packet, sizeof(packet));
  m.Rewind(true);
  char buf[8] = "canary";
  EXPECT_EQ(m.GetString(buf, sizeof(buf)), 0);
  EXPECT_STREQ(buf, "");
  // 4 bytes of stamp and 2 of length. The index stays behind the length, so the next read would
  // start at the 'a'.
  EXPECT_EQ(m.GetReadIndex(), 6);
  EXPECT_TRUE(reports.Reported("GetString(); get overflow (len=8, slen=32767, getIndex=6)")) << reports.All();
}

TEST(QNMessage, AStringCutShortByOneByteAtTheEndIsRefusedAndOneThatFitsIsRead) {
  // The length claims three bytes; the message ends after two of them, or
  // holds all three exactly.
  const uint8_t cut[] = {0, 0, 0, 0, 0x03, 0x00, 'a', 'b'};
  // Here 6 + 3 = 9 is exactly the message length and passes; in the cut packet the same 9 is one
  // more than its 8 bytes.
  const uint8_t whole[] = {0, 0, 0, 0, 0x03, 0x00, 'a', 'b', 'c'};
  {
    ReportCapture reports;
    QNMessage m;
    m.MakeFrom(cut, sizeof(cut));
    m.Rewind(true);
    char buf[8] = "canary";
    EXPECT_EQ(m.GetString(buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(m.GetReadIndex(), 6);
    EXPECT_TRUE(reports.Reported("GetString(); get overflow (len=8, slen=3, getIndex=6)")) << reports.All();
    // The same packet again through the qstring reader, which must also replace the old text by an
    // empty one.
    m.Rewind(true);
    qstring s("canary");
    EXPECT_EQ(m.GetString(s), 0);
    EXPECT_STREQ(s.cstr(), "");
  }
  QNMessage m;
  m.MakeFrom(whole, sizeof(whole));
  m.Rewind(true);
  char buf[8];
  EXPECT_EQ(m.GetString(buf, sizeof(buf)), 3);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(m.GetReadIndex(), 9);
}

TEST(QNMessage, StringLengthKeepsOnlyItsLow15Bits) {
  // Without its top bit 0x8002 is 2, so the two characters that follow are the whole string.
  const uint8_t packet[] = {0x02, 0x80, 'o', 'k'};  // 0x8002: the top bit is ignored
  QNMessage m;
  m.MakeFrom(packet, sizeof(packet));
  m.Rewind(false);
  char buf[8];
  EXPECT_EQ(m.GetString(buf, sizeof(buf)), 2);
  EXPECT_STREQ(buf, "ok");
}

TEST(QNMessage, StringIntoSmallBufferIsCutButTheWholeStringIsConsumed) {
  QNMessage m;
  m.Reset(true);
  m.AddString("0123456789");
  m.AddChar('!');
  m.Rewind(true);
  char buf[4];
  // Returns the full length in the message, not the 3 characters kept, so a result of at least the
  // buffer size tells the caller that the text was cut.
  EXPECT_EQ(m.GetString(buf, sizeof(buf)), 10);
  EXPECT_STREQ(buf, "012");
  EXPECT_EQ(m.GetReadIndex(), 4 + 2 + 10);
  // Reading on works because the index moved past all 10 characters; after only 3 it would now
  // return '3'.
  EXPECT_EQ(m.GetChar(), '!');
}

TEST(QNMessage, MakeFromKeepsAtMost1999BytesOfAnOversizedPacket) {
  ReportCapture reports;
  std::vector<uint8_t> big(2001);
  for (size_t i = 0; i < big.size(); i++) big[i] = uint8_t(i);
  QNMessage m;
  m.MakeFrom(big.data(), int(big.size()));
  // One byte too many cuts the packet to 1999, not to 2000, although a packet of exactly 2000 is
  // kept whole, as shown below.
  EXPECT_EQ(m.GetLength(), 1999);
  // Byte i holds i modulo 256, here 206, so the check shows that the last kept byte came from its
  // own place.
  EXPECT_EQ(m.GetData()[1998], uint8_t(1998));
  EXPECT_TRUE(reports.Reported("MakeFrom() length too big; len=2001, max=2000"));

  m.MakeFrom(big.data(), 2000);
  EXPECT_EQ(m.GetLength(), 2000);
}

TEST(QNMessage, CloneCopiesEveryField) {
  QNMessage m;
  m.SetID(71);
  m.GetAddress()->GetByName("127.0.0.1");
  m.GetAddress()->SetPort(4000);
  m.Reset(true);
  m.SetReliable();
  m.SetSwapped();
  m.AddInt(42);
  m.SetTime(1234);
  // Moves the read index to 4, so that the copy has something other than a fresh index to take
  // over.
  m.Rewind(true);
  QNMessage* c = m.Clone();
  EXPECT_EQ(c->GetID(), 71);
  EXPECT_EQ(c->GetLength(), m.GetLength());
  EXPECT_EQ(c->GetReadIndex(), 4);
  EXPECT_EQ(c->GetTime(), 1234);
  EXPECT_TRUE(c->IsReliable());
  EXPECT_TRUE(c->IsSwapped());
  EXPECT_STREQ(c->GetAddress()->GetHostName(), "127.0.0.1");
  EXPECT_EQ(c->GetAddress()->GetPort(), 4000);
  // Compares the whole data area, not just the part in use.
  EXPECT_EQ(std::memcmp(c->GetData(), m.GetData(), QNMessage::MAX_LEN), 0);
  // The int was written swapped and reads back as 42 only if the clone has both the bytes and the
  // flag.
  EXPECT_EQ(c->GetInt(), 42);
  // Clone() gives a new object that the caller owns.
  delete c;
}

// What happened to the message since the last read: each step leaves a
// message whose next reads must see its present length and byte order.
struct ChangeCase {
  const char* name;
  std::function<void(QNMessage&)> change;  // after Rewind and one GetInt
  std::function<void(QNMessage&)> check;   // the reads that follow
};

TEST(QNMessage, ReadsFollowTheLengthAndOrderTheMessageHasNow) {
  const ChangeCase cases[] = {
      {"shortened by Reset",
       [](QNMessage& m) {
         m.Reset(false);
         // Without a stamp, 5, 6 and 7 lie at bytes 0, 4 and 8, so the read at index 8 finds the 7
         // and ends at 12.
         m.AddInt(5);
         m.AddInt(6);
         m.AddInt(7);
       },
       // The index (8) stays; one value is left behind it.
       [](QNMessage& m) {
         EXPECT_EQ(m.GetInt(), 7);
         EXPECT_EQ(m.GetChar(), 0);
         EXPECT_EQ(m.GetReadIndex(), 12);
       }},
      {"shortened by SetLength", [](QNMessage& m) { m.SetLength(10); },
       [](QNMessage& m) {
         // Two bytes are left from index 8, too few for an int. The short then reads the low half
         // of the old value 2, the bytes 02 00.
         EXPECT_EQ(m.GetInt(), 0);
         EXPECT_EQ(m.GetShort(), 2);
         EXPECT_EQ(m.GetBool(), false);
         EXPECT_EQ(m.GetReadIndex(), 10);
       }},
      {"replaced by a shorter packet",
       [](QNMessage& m) {
         // MakeFrom() replaces the bytes but leaves the index at 8, so only the last two of the
         // ten bytes are still to be read.
         const uint8_t packet[] = {0, 0, 0, 0, 0, 0, 0, 0, 9, 0};
         m.MakeFrom(packet, sizeof(packet));
       },
       [](QNMessage& m) {
         float f[1] = {1.0f};
         EXPECT_FALSE(m.GetFloats(f, 1));
         EXPECT_EQ(f[0], 1.0f);
         EXPECT_EQ(m.GetShort(), 9);
         EXPECT_EQ(m.GetChar(), 0);
       }},
      {"swapped", [](QNMessage& m) { m.SetSwapped(); },
       [](QNMessage& m) {
         // The bytes stay the same and only their reading changes: 02 00 00 00 is now 0x02000000,
         // and 03 00 is 0x0300.
         EXPECT_EQ(m.GetInt(), 0x02000000);
         EXPECT_EQ(m.GetShort(), 0x0300);
       }},
      {"grown",
       [](QNMessage& m) {
         // Cuts the message at the read index, so the new values follow directly and are the next
         // ones read.
         m.SetLength(8);
         m.AddInt(11);
         m.AddString("more");
         m.AddChar('x');
       },
       [](QNMessage& m) {
         EXPECT_EQ(m.GetInt(), 11);
         char buf[8];
         EXPECT_EQ(m.GetString(buf, sizeof(buf)), 4);
         EXPECT_STREQ(buf, "more");
         EXPECT_EQ(m.GetChar(), 'x');
         EXPECT_EQ(m.GetChar(), 0);
       }},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReportCapture reports;
    QNMessage m;
    // The start for each case: stamp at 0, 1 at byte 4, 2 at 8 and the short 3 at 12, 14 bytes in
    // all. After the first GetInt() the index is 8.
    m.Reset(true);
    m.AddInt(1);
    m.AddInt(2);
    m.AddShort(3);
    m.Rewind(true);
    EXPECT_EQ(m.GetInt(), 1);
    c.change(m);
    c.check(m);
  }
}

TEST(QNMessage, TextsOfEveryShortLengthReadIntoBuffersOfEverySize) {
  const std::string all = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ";
  for (int len = 0; len <= 40; len++) {
    // Many sizes sit at or beside 8, 16 and 32, where a copy in blocks would be most likely to go
    // one byte too far.
    for (int size : {1, 2, 3, 5, 8, 9, 16, 17, 31, 32, 33, 48}) {
      SCOPED_TRACE("len " + std::to_string(len) + " size " + std::to_string(size));
      const std::string text = all.substr(0, size_t(len));
      QNMessage m;
      m.Reset(true);
      m.AddString(text.c_str());
      m.AddChar('!');
      m.Rewind(true);
      // A guard on both sides of the buffer: nothing is written outside it.
      std::vector<char> area(size_t(size) + 32, '#');
      char* buf = area.data() + 16;
      EXPECT_EQ(m.GetString(buf, size), len);
      // One place goes to the terminator: a text of 10 in a buffer of 8 keeps 7 characters.
      const size_t kept = std::min(size_t(len), size_t(size - 1));
      EXPECT_EQ(std::string(buf), text.substr(0, kept));
      // Runs from behind the terminator through the unused rest of the buffer into the 16 guard
      // bytes after it; none of them may change.
      for (size_t i = kept + 1; i < area.size() - 16; i++) EXPECT_EQ(buf[i], '#') << i;
      for (int i = 0; i < 16; i++) EXPECT_EQ(area[size_t(i)], '#');
      EXPECT_EQ(m.GetReadIndex(), 4 + 2 + len);
      EXPECT_EQ(m.GetChar(), '!');
    }
  }
}

TEST(QNMessage, FloatRunsOfEveryCountReadBackAndStopAtTheirEnd) {
  for (int n = 1; n <= 13; n++) {
    SCOPED_TRACE(n);
    float v[13];
    // Halves are exact in a float, so == is a fair comparison after the round trip.
    for (int i = 0; i < n; i++) v[i] = 0.5f + float(i);
    QNMessage m;
    m.Reset(true);
    m.AddFloats(v, n);
    m.AddChar('!');
    m.Rewind(true);
    // Longer than the largest run of 13, so a copy that goes past its count lands in places the
    // test looks at. -1 is not among the values sent.
    float out[16];
    for (float& f : out) f = -1.0f;
    EXPECT_TRUE(m.GetFloats(out, n));
    for (int i = 0; i < n; i++) EXPECT_EQ(out[i], v[i]);
    for (int i = n; i < 16; i++) EXPECT_EQ(out[i], -1.0f);
    EXPECT_EQ(m.GetChar(), '!');
  }
}

}  // namespace
