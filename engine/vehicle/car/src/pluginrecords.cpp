/*
 * Formats one debug line, then hands it to the given text, else the car's console, else nowhere.
 */
#include "pluginrecords.h"

#include <engine/vehicle/vcar.h>
#include <tessel/qstring.h>

#include <cstdarg>
#include <cstdio>

void PluginPrint(const VCar* car, qstring* text, const char* fmt, ...) {
  char buf[1100];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  if (text)
    *text += buf;
  else if (car)
    const_cast<VCar*>(car)->ConsolePrint(buf);
}
