// Integers read with their range: a value outside it, or beyond an int as
// written, is refused with a warning that names the key, and the default
// stays.
#include <gtest/gtest.h>

#include <tessel/qinfo.h>
#include <testkit/reportcapture.h>

#include <cstring>
#include <string>

TEST(QInfo, IntInRangeRefusesWhatLiesOutsideAndNamesTheKey) {
  struct Case {
    const char* value;  // null: the key is absent
    int expected;
    bool warned;
  } cases[] = {
      {nullptr, 7, false},      {"0", 0, false},
      {"100", 100, false},      {"-1", 7, true},
      {"101", 7, true},         {"2147483647", 7, true},
      {"-2147483648", 7, true}, {"4294967296", 7, true},
      {"4294967306", 7, true},  {"99999999999999999999", 7, true},
      {"0x20", 32, false},      {"10*10", 100, false},
      {"1000*1000", 7, true},
  };
  for (const Case& c : cases) {
    QInfo info("", QInfo::QUIET);
    std::string text = "race\n{\n";
    if (c.value) text += std::string("  laps=") + c.value + "\n";
    text += "}\n";
    info.ReadText(text.c_str(), text.size());
    ReportCapture capture;
    EXPECT_EQ(info.GetIntInRange("race.laps", 0, 100, 7), c.expected) << (c.value ? c.value : "(absent)");
    EXPECT_EQ(capture.Warned("race.laps"), c.warned) << (c.value ? c.value : "(absent)") << capture.All();
    EXPECT_EQ(capture.Total(), c.warned ? 1 : 0) << capture.All();
  }
}
