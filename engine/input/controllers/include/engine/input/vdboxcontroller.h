// VDBoxController: the motion-seat kind ("dbox"). It takes no settings, so
// an entry of this kind is always dropped at load; it sends nothing. Its
// type name stays the base's "controller".
#pragma once

#include <engine/input/vcontroller.h>

class VDBoxController : public VController {
 public:
  bool LoadSettings(const QInfo*, const char*) override { return false; }
  void Output() override {}
};
