// Fuzz target: date text (QDate::SetFromText, "YYYY-MM-DD"). Whatever the
// text, the date it gives is then taken apart, printed in every form and
// moved by days; a date read back from its own text must be the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <tessel/qdate.h>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);  // NUL-terminated copy
  QDate d;
  const int64_t t = d.SetFromText(text.c_str());
  if (t < 0) return 0;
  (void)d.GetDay();
  (void)d.GetMonth();
  (void)d.GetYear();
  (void)d.GetWeekday();
  (void)d.IsWeekend();
  for (int kind = 0; kind < 3; kind++) (void)d.GetWeek(kind);
  for (int form = -1; form < 8; form++) (void)d.ToString(form);
  // The "YYYY-MM-DD" form of a date within four-digit years reads back.
  if (d.GetYear() >= 1970 && d.GetYear() <= 9999) {
    char again[32];
    std::snprintf(again, sizeof(again), "%04d-%02d-%02d", d.GetYear(), d.GetMonth(), d.GetDay());
    QDate e;
    e.SetFromText(again);
    if (e.GetYear() != d.GetYear() || e.GetMonth() != d.GetMonth() || e.GetDay() != d.GetDay()) std::abort();
  }
  QDate m = d;
  m.GoToMonday();
  m.GoToSaturday();
  m.GoToFirstOfMonth();
  m.AddDays(size > 0 ? static_cast<int>(data[0]) - 128 : 1);
  (void)d.DaysUntil(m);
  return 0;
}
