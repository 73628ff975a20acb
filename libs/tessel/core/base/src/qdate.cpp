/*
 * Converts between calendar dates and a time value in seconds, and formats a stored date or the
 * current moment. Text and day, month, year values both enter through SetFromText, which stores
 * 01:00 local time; the getters break the value down again through LocalField. Day steps are 86400
 * seconds. Functions that return text use one buffer per function and thread, so the next call of
 * the same function overwrites the earlier result.
 */
#include <tessel/qdate.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include <tessel/qdebug.h>

namespace {

constexpr int64_t kDay = 86400;

bool Local(int64_t t, std::tm* out) {
  const std::time_t tt = std::time_t(t);
  return localtime_r(&tt, out) != nullptr;
}

// strftime into a buffer; "" when the value has no local breakdown.
const char* Format(char* buf, size_t size, const char* pattern, int64_t t, bool utc = false) {
  std::tm tm{};
  const std::time_t tt = std::time_t(t);
  buf[0] = 0;
  if ((utc ? gmtime_r(&tt, &tm) : localtime_r(&tt, &tm)) == nullptr) return buf;
  // strftime returns 0 when the result does not fit and leaves the buffer undefined, so it is
  // emptied here.
  if (std::strftime(buf, size, pattern, &tm) == 0) buf[0] = 0;
  return buf;
}

int64_t Now() {
  return int64_t(std::time(nullptr));
}

// Decimal digits from s, at most max_chars of them, stopping at the first
// non-digit.
int Digits(const char* s, int maxChars = 9) {
  int v = 0;
  for (int i = 0; i < maxChars && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

// Gives the raw tm field, or 0 when there is no local breakdown; callers add the offsets for month
// and year.
int LocalField(int64_t t, int std::tm::*field) {
  std::tm tm{};
  return Local(t, &tm) ? tm.*field : 0;
}

}  // namespace

const char* QDate::ToString(int form) const {
  static const char* const kForms[] = {"%d-%m",    "%d",     "%Y-%m-%d", "%d-%m-%Y",
                                       "%d-%m-%y", "%Y%m%d", "%d-%b-%y", "%m-%d-%Y"};
  thread_local char buf[256];
  if (form < 0 || form > 7) {
    std::snprintf(buf, sizeof(buf), "<QDate bad fmt>");
    return buf;
  }
  return Format(buf, sizeof(buf), kForms[form], t);
}

int64_t QDate::SetFromText(const char* text) {
  std::tm tm{};
  Local(Now(), &tm);
  // Today's daylight saving flag is used for whatever date is set. Dates set under the same flag
  // therefore lie whole days apart, and with 01:00 as the hour a one-hour correction by mktime
  // stays on the same day.
  const int dst = tm.tm_isdst;
  char s[13] = {};
  if (text) std::strncpy(s, text, 12);
  tm = std::tm{};
  tm.tm_isdst = dst;
  tm.tm_hour = 1;
  tm.tm_min = 0;
  tm.tm_sec = 0;
  const size_t len = std::strlen(s);
  // Fixed columns: the year in characters 0 to 3, the month in 5 and 6, the
  // day from 8 on.
  tm.tm_year = Digits(s, 4) - 1900;
  // "2024-03-07" gives tm_year 124, tm_mon 2 and tm_mday 7. mktime carries over values out of
  // range, so day 32 of January becomes 1 February.
  tm.tm_mon = (len > 5 ? Digits(s + 5, 2) : 0) - 1;
  tm.tm_mday = len > 8 ? Digits(s + 8) : 0;
  t = int64_t(std::mktime(&tm));
  return t;
}

// The month is padded to two digits to keep the day at column 8. The day needs no padding as it
// comes last, but the year must have four digits.
int64_t QDate::SetDate(int day, int month, int year) {
  char s[48];
  std::snprintf(s, sizeof(s), "%d-%s%d-%d", year, month < 10 ? "0" : "", month, day);
  return SetFromText(s);
}

// Goes through text to drop the time of day, so that today compares evenly with other dates set
// from text.
int64_t QDate::SetToday() {
  return SetFromText(QGetDateString("%Y-%m-%d"));
}

int QDate::DaysUntil(const QDate& other) const {
  // Negative when other is earlier; a part of a day is cut off towards zero.
  return int((other.t - t) / kDay);
}

void QDate::AddDays(int n) {
  t += int64_t(n) * kDay;
}

int QDate::GetDay() const {
  return LocalField(t, &std::tm::tm_mday);
}
int QDate::GetMonth() const {
  return LocalField(t, &std::tm::tm_mon) + 1;
}
int QDate::GetYear() const {
  return LocalField(t, &std::tm::tm_year) + 1900;
}
int QDate::GetWeekday() const {
  return LocalField(t, &std::tm::tm_wday);
}

int QDate::GetWeek(int kind) const {
  char buf[16];
  // Kind 0 counts weeks from the first Sunday, 1 gives the ISO week, and others count from the
  // first Monday. Digits turns a text such as "07" into 7.
  Format(buf, sizeof(buf), kind == 0 ? "%U" : (kind == 1 ? "%V" : "%W"), t);
  return Digits(buf);
}

bool QDate::IsWeekend() const {
  const int d = GetWeekday();
  return d == 0 || d == 6;
}

// Each walk ends within a month of days; the bound only guards against a
// value the local breakdown refuses (every field reads 0 then).
void QDate::GoToMonday() {
  // Goes back at most six days, as from a Sunday, and stays put on a Monday.
  for (int i = 0; i < 7 && GetWeekday() != 1; ++i) t -= kDay;
}

void QDate::GoToSaturday() {
  for (int i = 0; i < 7 && GetWeekday() != 6; ++i) t -= kDay;
}

void QDate::GoToFirstOfMonth() {
  for (int i = 0; i < 31 && GetDay() != 1; ++i) t -= kDay;
}

void QDate::Subtract(const QDate&) {
  qfatal("QDate:Subtract NYI");
}

const char* QGetDateString(const char* pattern) {
  thread_local char buf[40];
  return Format(buf, sizeof(buf), pattern ? pattern : "%d-%m-%Y", Now());
}

const char* QGetTimeString(const char* pattern) {
  thread_local char buf[40];
  return Format(buf, sizeof(buf), pattern ? pattern : "%H:%M:%S", Now());
}

const char* QGetDateTimeString(const char* pattern, int64_t t) {
  thread_local char buf[80];
  // A t of 0 stands for the current time.
  return Format(buf, sizeof(buf), pattern ? pattern : "%d-%m-%y/%H:%M:%S", t ? t : Now());
}

int QGetSecond() {
  return LocalField(Now(), &std::tm::tm_sec);
}
int QGetMinute() {
  return LocalField(Now(), &std::tm::tm_min);
}
int QGetHour() {
  return LocalField(Now(), &std::tm::tm_hour);
}
int QGetDay() {
  return LocalField(Now(), &std::tm::tm_mday);
}
int QGetMonth() {
  return LocalField(Now(), &std::tm::tm_mon) + 1;
}
int QGetYear() {
  // Keeps the last two digits: tm_year 124 gives 24 + 2000 = 2024.
  return LocalField(Now(), &std::tm::tm_year) % 100 + 2000;
}

const char* QGetLogTimeStamp() {
  thread_local char buf[128];
  // Formatted in UTC to agree with the fixed +0000 in the pattern.
  return Format(buf, sizeof(buf), "[%d/%b/%Y:%H:%M:%S +0000]", Now(), true);
}

bool QIsValidDate(int day, int month, int year) {
  if (day <= 0) return false;
  switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
      return day <= 31;
    case 4:
    case 6:
    case 9:
    case 11:
      return day <= 30;
    case 2: {
      if (day <= 28) return true;
      if (day >= 30) return false;
      // Only 29 February gets here. The year is a leap year if its 1 January lies 366 days before
      // the next, as in 2024; for 2023 the distance is 365.
      QDate a, b;
      a.SetDate(1, 1, year);
      b.SetDate(1, 1, year + 1);
      return a.DaysUntil(b) == 366;
    }
    default:
      return false;
  }
}
