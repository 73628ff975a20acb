// VGenericModel: one of a car's generic models ("graphics.generic.model<n>",
// up to 50), loaded with the generic load flag and placed every step; the
// scripts see it as "vcarmodel".
#pragma once

#include <engine/vehicle/vmodel.h>

class VGenericModel : public VModel {
 public:
  explicit VGenericModel(VModelCar* car_, uint32_t flags_ = 0) : VModel(car_, flags_) {}
};
