// QDate: a calendar date as seconds since 1 January 1970 (64-bit), with text
// forms, year-month-day parsing and week arithmetic; and the current local
// date and time as texts and numbers. Dates made from texts or
// day/month/year fall on 01:00:00 local time of their day.
//
// The text functions return pointers into a buffer of their own per thread;
// the next call of the same function on that thread overwrites it.
#pragma once

#include <cstdint>

class QDate {
 public:
  QDate() = default;
  explicit QDate(int64_t t_) : t(t_) {}

  bool operator==(const QDate& o) const { return t == o.t; }
  bool operator>(const QDate& o) const { return t > o.t; }
  bool operator<(const QDate& o) const { return t < o.t; }
  bool operator>=(const QDate& o) const { return t >= o.t; }
  bool operator<=(const QDate& o) const { return t <= o.t; }

  int64_t GetTime() const { return t; }
  void SetTime(int64_t t_) { t = t_; }

  // Form 0 "%d-%m", 1 "%d", 2 "%Y-%m-%d", 3 "%d-%m-%Y", 4 "%d-%m-%y",
  // 5 "%Y%m%d", 6 "%d-%b-%y", 7 "%m-%d-%Y"; others give "<QDate bad fmt>";
  // a value the local breakdown refuses gives "".
  const char* ToString(int form) const;
  // "YYYY-MM-DD" (four-digit year); returns the new value, -1 when the
  // calendar refuses it.
  int64_t SetFromText(const char* text);
  int64_t SetDate(int day, int month, int year);
  int64_t SetToday();
  // Whole days from this date to the other (truncated toward zero).
  int DaysUntil(const QDate& other) const;
  void AddDays(int n);
  int GetDay() const;
  int GetMonth() const;  // 1..12
  int GetYear() const;   // four digits
  // Week of the year: kind 0 Sunday-based ("%U"), 1 ISO 8601 ("%V"), other
  // Monday-based ("%W").
  int GetWeek(int kind) const;
  int GetWeekday() const;  // 0 Sunday .. 6 Saturday
  bool IsWeekend() const;
  // Step back a day at a time until a Monday / Saturday / first of month.
  void GoToMonday();
  void GoToSaturday();
  void GoToFirstOfMonth();
  // Not available: fatal "QDate:Subtract NYI".
  [[noreturn]] void Subtract(const QDate& other);

 private:
  int64_t t = 0;
};

// Today's local date with the strftime pattern (default "%d-%m-%Y").
const char* QGetDateString(const char* pattern = nullptr);
// The current local time (default "%H:%M:%S").
const char* QGetTimeString(const char* pattern = nullptr);
// The local date and time of t (of now when t is 0), default
// "%d-%m-%y/%H:%M:%S".
const char* QGetDateTimeString(const char* pattern = nullptr, int64_t t = 0);
int QGetSecond();
int QGetMinute();
int QGetHour();
int QGetDay();
int QGetMonth();
int QGetYear();  // two-digit year + 2000
// The current UTC time as "[%d/%b/%Y:%H:%M:%S +0000]".
const char* QGetLogTimeStamp();
bool QIsValidDate(int day, int month, int year);
