// VLevel: one driving level of the main tree ("levels.level<n>"): a car
// scales its grip and engine torque by it.
#pragma once

#include <tessel/qstring.h>

class QInfo;

class VLevel {
 public:
  explicit VLevel(int number_) : number(number_) {}
  bool Load(QInfo* info);

  int number;
  qstring name = "<level>";
  float grip = 1.0f;
  float torque = 1.0f;
  int systemModelSwitch = 1;
};
