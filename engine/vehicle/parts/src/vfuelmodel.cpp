/*
 * Works out fuel flow from engine load and revs and drains the tank by it. Update sets the flow
 * and Step then spends it, so a Step uses the flow of the latest Update.
 */
#include <engine/vehicle/vfuelmodel.h>

#include <cmath>

#include "vpartkeys.h"

VFuelModel::VFuelModel() = default;

void VFuelModel::Load(const QInfo* info, const char* prefix) {
  VPartKeys keys(info, prefix);
  type = keys.Int("type", 0) == 0 ? 0 : 1;
  bsfc = keys.Float("bsfc", 0);
  a1 = keys.Float("a1", 2.04f);
  b1 = keys.Float("b1", -2.81f);
  c1 = keys.Float("c1", 1.82f);
  a2 = keys.Float("a2", 0.76f);
  b2 = keys.Float("b2", 0.58f);
  c2 = keys.Float("c2", 0);
  // The density is read before the tank is sized: a tank of a denser fuel
  // holds more kilograms.
  rof = keys.Float("rof", 700);
  if (!(rof > 0.001f)) rof = 700;
  SetCapacity(keys.Float("max", 40));
  Refill();
}

void VFuelModel::SetCapacity(float litres) {
  // Litres become kilograms: 40 litres at density 700 make 28 kg.
  capacity = rof * litres * 0.001f;
  if (!(capacity >= 0)) capacity = 0;
}

void VFuelModel::Update(float torque, float torqueLimit, float rpm, float maxRpm, float speed) {
  const float T = torque > 0 ? torque : 0;
  const float L = std::fabs(torqueLimit) > 0.00001f ? T / torqueLimit : 0;
  const float R = std::fabs(maxRpm) > 0.00001f ? rpm / maxRpm : 0;
  // Two quadratics, in load and in revs, scale bsfc; the rest is engine power in watts.
  rate = bsfc * (a1 + b1 * L + c1 * L * L) * (a2 + b2 * R + c2 * R * R) * T * rpm * 2 * 3.14159265f / 60;
  if (!std::isfinite(rate)) rate = 0;
  // Grams per second become litres per 100 km: 2 g/s at 20 m/s and density 700 give about 14.3.
  consumption = speed >= 0.1f ? rate / rof / speed * 100000 : 0;
  if (!std::isfinite(consumption)) consumption = 0;
}

void VFuelModel::Step(float dt) {
  fuel -= dt * rate * 0.001f;
  if (!(fuel > 0)) fuel = 0;
  averageConsumption = average.Add(consumption);
}
