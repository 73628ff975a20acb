#include <tessel/qdate.h>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <testkit/tempdir.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Runs a test body under a given time zone and restores the old one.
class TimeZone {
 public:
  explicit TimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) {
      had = true;
      previous = old;
    }
    setenv("TZ", tz, 1);
    tzset();
  }
  ~TimeZone() {
    if (had)
      setenv("TZ", previous.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool had = false;
  std::string previous;
};

TEST(QDate, TextsMakeDatesAtOneInTheMorning) {
  TimeZone tz("UTC0");
  QDate d;
  EXPECT_EQ(d.GetTime(), 0);
  d.SetFromText("2010-12-05");
  EXPECT_EQ(d.GetTime(), 1291510800) << "5 December 2010, 01:00:00";
  EXPECT_STREQ(d.ToString(2), "2010-12-05");
  EXPECT_STREQ(d.ToString(6), "05-Dec-10");
  const struct {
    int form;
    const char* text;
  } forms[] = {{0, "05-12"},    {1, "05"},         {3, "05-12-2010"},      {4, "05-12-10"},
               {5, "20101205"}, {7, "12-05-2010"}, {8, "<QDate bad fmt>"}, {-1, "<QDate bad fmt>"}};
  for (auto& f : forms) EXPECT_STREQ(d.ToString(f.form), f.text) << f.form;
  QDate e;
  e.SetDate(5, 12, 2010);
  EXPECT_TRUE(e == d);
  EXPECT_EQ(d.GetDay(), 5);
  EXPECT_EQ(d.GetMonth(), 12);
  EXPECT_EQ(d.GetYear(), 2010);
}

TEST(QDate, ParsingStopsAtNonDigitsAndNeverReadsPastTwelveCharacters) {
  TimeZone tz("UTC0");
  QDate d;
  d.SetFromText("2008-02-29T12:00 trailing text that is ignored");
  EXPECT_STREQ(d.ToString(2), "2008-02-29");
  d.SetFromText("2008-1");  // a short text: the missing fields read as 0
  EXPECT_STREQ(d.ToString(2), "2007-12-31") << "day 0 of January is the last of December";
  d.SetFromText("");
  EXPECT_NE(d.GetTime(), 0);
  // The fields sit in fixed columns: a text without hyphens reads the year
  // from the first four characters and the month from the sixth and seventh
  // ("20": August of the next year; day 0 is the last of July).
  d.SetFromText("20101205");
  EXPECT_STREQ(d.ToString(2), "2011-07-31");
  d.SetFromText("2010/12/05");
  EXPECT_STREQ(d.ToString(2), "2010-12-05") << "any separator";
}

TEST(QDate, DayArithmetic) {
  TimeZone tz("UTC0");
  QDate a, b, c;
  a.SetDate(1, 1, 2008);
  b.SetDate(1, 1, 2009);
  c.SetDate(31, 12, 2008);
  EXPECT_EQ(a.DaysUntil(b), 366);
  EXPECT_EQ(a.DaysUntil(c), 365);
  EXPECT_EQ(b.DaysUntil(a), -366);
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(b > c);
  EXPECT_TRUE(a <= a);
  EXPECT_TRUE(b >= c);
  a.AddDays(365);
  EXPECT_TRUE(a == c);
  a.AddDays(-365);
  EXPECT_STREQ(a.ToString(2), "2008-01-01");
}

TEST(QDate, WeeksAndWeekdays) {
  TimeZone tz("UTC0");
  QDate d;
  d.SetFromText("2010-12-05");  // a Sunday
  EXPECT_EQ(d.GetWeekday(), 0);
  EXPECT_TRUE(d.IsWeekend());
  EXPECT_EQ(d.GetWeek(0), 49);  // %U
  EXPECT_EQ(d.GetWeek(1), 48);  // ISO
  EXPECT_EQ(d.GetWeek(2), 48);  // %W
  QDate m = d;
  m.GoToMonday();
  EXPECT_EQ(m.DaysUntil(d), 6) << "a Sunday moves six days back";
  EXPECT_STREQ(m.ToString(2), "2010-11-29");
  QDate again = m;
  again.GoToMonday();
  EXPECT_TRUE(again == m) << "already a Monday";
  EXPECT_FALSE(m.IsWeekend());
  QDate s = d;
  s.GoToSaturday();
  EXPECT_STREQ(s.ToString(2), "2010-12-04");
  QDate f = d;
  f.GoToFirstOfMonth();
  EXPECT_STREQ(f.ToString(2), "2010-12-01");
}

TEST(QDate, DaysAcrossSummerTimeStayWhole) {
  // Both dates are made with the same summer-time flag, so the difference
  // is a whole number of days whatever the season.
  TimeZone tz("Europe/Berlin");
  QDate jan, jul;
  jan.SetDate(1, 1, 2010);
  jul.SetDate(1, 7, 2010);
  EXPECT_EQ(jan.DaysUntil(jul), 181);
  EXPECT_STREQ(jul.ToString(2), "2010-07-01");
  EXPECT_STREQ(jan.ToString(2), "2010-01-01");
}

TEST(QDate, Validity) {
  TimeZone tz("UTC0");
  const struct {
    int d, m, y;
    bool valid;
  } cases[] = {{29, 2, 2008, true}, {29, 2, 2009, false}, {31, 4, 2010, false}, {31, 13, 2010, false},
               {0, 1, 2010, false}, {31, 1, 2010, true},  {30, 2, 2008, false}, {28, 2, 2009, true},
               {29, 2, 2000, true}, {29, 2, 1900, false}, {30, 6, 2010, true},  {1, 0, 2010, false}};
  for (auto& c : cases) EXPECT_EQ(QIsValidDate(c.d, c.m, c.y), c.valid) << c.d << "." << c.m << "." << c.y;
}

// True when the text is the UTC moment of some second from 'from' to 'to'
// in the strftime form (a second, or a day, may turn while a test reads).
bool NamesAMomentBetween(const std::string& text, const char* form, std::time_t from, std::time_t to) {
  for (std::time_t t = from; t <= to; ++t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[128];
    if (std::strftime(buf, sizeof(buf), form, &tm) > 0 && text == buf) return true;
  }
  return false;
}

TEST(QDate, CurrentDateAndTimeTexts) {
  TimeZone tz("UTC0");
  const std::time_t before = std::time(nullptr);
  const std::string date = QGetDateString();
  const std::string time = QGetTimeString();
  const std::string both = QGetDateTimeString();
  const std::string iso = QGetDateString("%Y-%m-%d");
  const std::string stamp = QGetLogTimeStamp();
  const std::string numbers = std::to_string(QGetYear()) + "-" + std::to_string(QGetMonth()) + "-" +
                              std::to_string(QGetDay()) + " " + std::to_string(QGetHour()) + ":" +
                              std::to_string(QGetMinute()) + ":" + std::to_string(QGetSecond());
  QDate today;
  today.SetToday();
  const std::time_t after = std::time(nullptr);
  EXPECT_TRUE(NamesAMomentBetween(date, "%d-%m-%Y", before, after)) << date;
  EXPECT_TRUE(NamesAMomentBetween(time, "%H:%M:%S", before, after)) << time;
  EXPECT_TRUE(NamesAMomentBetween(both, "%d-%m-%y/%H:%M:%S", before, after)) << both;
  EXPECT_TRUE(NamesAMomentBetween(iso, "%Y-%m-%d", before, after)) << iso;
  EXPECT_TRUE(NamesAMomentBetween(stamp, "[%d/%b/%Y:%H:%M:%S +0000]", before, after)) << stamp;
  // The numbers are read one by one, so only their ranges are fixed; the
  // year is the two-digit year plus 2000.
  char year[16];
  std::snprintf(year, sizeof(year), "%02d", QGetYear() - 2000);
  EXPECT_TRUE(NamesAMomentBetween(year, "%y", before, after)) << QGetYear();
  EXPECT_TRUE(QGetMonth() >= 1 && QGetMonth() <= 12 && QGetDay() >= 1 && QGetDay() <= 31) << numbers;
  EXPECT_TRUE(QGetHour() <= 23 && QGetMinute() <= 59 && QGetSecond() <= 60) << numbers;
  EXPECT_TRUE(NamesAMomentBetween(today.ToString(2), "%Y-%m-%d", before, after)) << today.ToString(2);
  EXPECT_STREQ(QGetDateTimeString(nullptr, 1291510800), "05-12-10/01:00:00");
  EXPECT_STREQ(QGetDateTimeString("%Y", 1291510800), "2010");
}

TEST(QDateDeathTest, SubtractIsFatal) {
  testkit::TempDir dir(true);  // the fatal report goes to QLOG.txt
  EXPECT_EXIT(
      {
        QDate a;
        QDate b;
        a.Subtract(b);
      },
      [](int st) { return WIFEXITED(st) && WEXITSTATUS(st) != 0; }, "QDate:Subtract NYI");
}

}  // namespace
