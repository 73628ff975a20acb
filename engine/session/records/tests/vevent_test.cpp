// The race event record: what each type packs, how the receiver reads it
// back, and the type names.
#include <engine/session/vevent.h>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

#include <wirra/qnmessage.h>

TEST(VEvent, PacksAndUnpacksEachType) {
  struct {
    uint8_t type;
    int32_t first, second;
    int bytes;  // packed
    int32_t readFirst, readSecond;
    const char* error;  // reported on both sides, or null
  } cases[] = {
      {0, 7, 9, 5, 0, 0, "unkown type 0"},
      {1, 40000, 200, 8, -25536, 200, nullptr},
      {2, -3, 300, 8, -3, 44, nullptr},  // the second value travels as one byte
      {9, 1, 1, 5, 0, 0, "unkown type 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.type));
    ReportCapture rc;
    VEvent e(c.first, c.second);
    e.type = c.type;
    QNMessage msg;
    msg.Reset(false);
    e.Pack(&msg);
    EXPECT_EQ(msg.GetLength(), c.bytes);
    VEvent got;
    msg.Rewind(false);
    got.Unpack(&msg);
    EXPECT_EQ(msg.GetReadIndex(), c.bytes);
    EXPECT_EQ(got.type, c.type);
    EXPECT_EQ(got.time, 0);  // no clock: simulated time 0
    EXPECT_EQ(got.value1, c.readFirst);
    EXPECT_EQ(got.value2, c.readSecond);
    if (c.error) {
      EXPECT_TRUE(rc.Erred(std::string("VEvent:Pack(); ") + c.error));
      EXPECT_TRUE(rc.Erred(std::string("VEvent:Unpack(); ") + c.error));
    } else {
      EXPECT_EQ(rc.Total(), 0) << rc.All();
    }
  }
}

TEST(VEvent, ANewEventIsOfTypeOneAndTypesHaveNames) {
  VEvent e(1, 2);
  EXPECT_EQ(e.type, 1);
  EXPECT_STREQ(EventTypeName(0), "Qualifying");
  EXPECT_STREQ(EventTypeName(1), "Qualifying+Racing");
  EXPECT_STREQ(EventTypeName(2), "Racing");
  EXPECT_STREQ(EventTypeName(3), "<?eventType?>");
  EXPECT_STREQ(EventTypeName(-1), "<?eventType?>");
  OnRaceEvent();
}
