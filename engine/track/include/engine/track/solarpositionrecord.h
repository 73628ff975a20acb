// SolarPositionRecord: the inputs and outputs of the NREL Solar Position
// Algorithm (Reda and Andreas, 2004) in its form with whole seconds, and
// CalculateSolarPosition, which fills the outputs. Angles are degrees,
// azimuths eastward from north (0..360), heights in metres.
//
// A rejected input (result code above 0) leaves every output as it was.
// Pure arithmetic: any thread.
#pragma once

struct SolarPositionRecord {
  // What the outputs hold beyond zenith and azimuth.
  enum Function {
    ZA = 0,      // zenith and azimuth
    ZA_INC = 1,  // and the incidence angle on the surface
    ZA_RTS = 2,  // and sunrise, transit and sunset (not computed here)
    ALL = 3
  };

  // Inputs; the initial values are 2008-06-15 14:00:00 at pressure 1030
  // mbar and 10 degrees C.
  int year = 2008;
  int month = 6;
  int day = 15;
  int hour = 14;
  int minute = 0;
  int second = 0;
  double deltaT = 0;     // terrestrial minus universal time, s
  double timezone = 0;   // hours, east positive
  double longitude = 0;  // east positive
  double latitude = 0;   // north positive
  double elevation = 0;
  double pressure = 1030;      // mean annual, mbar
  double temperature = 10;     // mean annual, degrees C
  double slope = 0;            // surface slope from horizontal
  double azimuthRotation = 0;  // surface azimuth, from south, eastward negative
  double atmosRefract = 0;     // refraction at sunrise and sunset
  int function = ZA;

  // Outputs.
  double julianDay = 0;
  double zenith = 0;        // topocentric zenith angle
  double azimuth = 0;       // topocentric azimuth, eastward from north
  double azimuthAstro = 0;  // topocentric azimuth, westward from south
  double incidence = 0;     // surface incidence angle (functions 1 and 3)
};

// 0, or the first input out of range: 1 year, 2 month, 3 day, 4 hour,
// 5 minute, 6 second, 7 deltaT, 8 timezone, 9 longitude, 10 latitude,
// 11 elevation, 12 pressure, 13 temperature, 14 slope, 15 surface azimuth
// rotation, 16 refraction.
int CalculateSolarPosition(SolarPositionRecord& r);
