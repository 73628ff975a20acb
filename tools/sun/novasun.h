// libnova's sun in the horizon frame, as the sun's test table and the solar
// position benchmark compare it with ours: libnova gives the solar position
// for the equinox of J2000, so it is precessed to the date and turned into
// the horizon at the apparent sidereal time. No refraction. Header only,
// for the programs that link libnova (never the engine).
#pragma once

#include <libnova/julian_day.h>
#include <libnova/ln_types.h>
#include <libnova/precession.h>
#include <libnova/sidereal_time.h>
#include <libnova/solar.h>
#include <libnova/transform.h>

#include <cmath>

namespace novasun {

// Local date and time with the time zone (hours east); degrees. Zenith
// angle, and azimuth eastward from north (0..360).
inline void Position(int year, int month, int day, int hour, int minute, int second, double timezone,
                     double latitude, double longitude, double* zenith, double* azimuth) {
  ln_date date;
  date.years = year;
  date.months = month;
  date.days = day;
  date.hours = hour;
  date.minutes = minute;
  date.seconds = second;
  const double jd = ln_get_julian_day(&date) - timezone / 24.0;
  ln_equ_posn j2000, equ;
  ln_get_solar_equ_coords(jd, &j2000);
  ln_get_equ_prec(&j2000, jd, &equ);
  ln_lnlat_posn observer;
  observer.lng = longitude;
  observer.lat = latitude;
  ln_hrz_posn hrz;
  ln_get_hrz_from_equ_sidereal_time(&equ, &observer, ln_get_apparent_sidereal_time(jd), &hrz);
  *zenith = 90.0 - hrz.alt;
  // libnova counts the azimuth from the south, westward.
  *azimuth = std::fmod(hrz.az + 180.0, 360.0);
}

}  // namespace novasun
