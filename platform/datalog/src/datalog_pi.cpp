#include <platform/datalog_pi.h>

#include <ctime>

namespace platform {

int32_t CreatePIDataLogCreator(std::unique_ptr<PIDataLogCreator>* creator) {
  if (creator) creator->reset();
  return PI_NOT_INSTALLED;
}

double PIDateNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Days from 1899-12-30 to 1970-01-01, then the local wall time as if UTC.
  const double kEpochDays = 25569.0;
  const std::time_t wall = timegm(&local);
  return kEpochDays + double(wall) / 86400.0;
}

}  // namespace platform
