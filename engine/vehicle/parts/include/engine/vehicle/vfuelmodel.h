// VFuelModel: the car's fuel tank and consumption. The consumption rate
// follows the engine's brake-specific fuel consumption (bsfc) shaped by two
// quadratics, one over the torque share and one over the rpm share:
//
//   rate = bsfc (a1 + b1 L + c1 L²)(a2 + b2 R + c2 R²) T rpm 2π/60
//
// with T the positive engine torque (N·m), L = T / torque limit and R = rpm
// / maximum rpm. The tank (kg) drains by rate × 0.001 per second of
// simulated time. The consumption figure is rate / rof / speed × 100000 (0
// below 0.1 m/s), averaged over the last 1000 steps for the statistics.
#pragma once

#include <tessel/qaverage.h>

class QInfo;

class VFuelModel {
 public:
  static constexpr int AVERAGE_SAMPLES = 1000;

  VFuelModel();

  // Keys under prefix ("fuel"): type, bsfc, max (litres, 40), a1 .. c2, rof
  // (kg/m³, 700); then the tank is filled. The capacity is worked out with
  // the file's rof.
  void Load(const QInfo* info, const char* prefix = "fuel");
  // Capacity (kg) = rof × litres × 0.001.
  void SetCapacity(float litres);
  void Refill() { fuel = capacity; }
  // The engine's values and the car's speed (m/s), every step.
  void Update(float torque, float torqueLimit, float rpm, float maxRpm, float speed);
  // dt (s): fuel -= dt × rate × 0.001, not below 0.
  void Step(float dt);

  float GetFuel() const { return fuel; }
  void SetFuel(float kg) { fuel = kg; }
  float GetCapacity() const { return capacity; }
  float GetRate() const { return rate; }
  float GetConsumption() const { return consumption; }
  float GetAverageConsumption() const { return averageConsumption; }
  bool IsEmpty() const { return !(fuel > 0); }

  int type = 0;
  float bsfc = 0;
  float rof = 700;
  float a1 = 2.04f, a2 = 0.76f, b1 = -2.81f, b2 = 0.58f, c1 = 1.82f, c2 = 0;

 private:
  float capacity = 50;
  float fuel = 50;
  float rate = 0;
  float consumption = 0;
  float averageConsumption = 0;
  QAverage average{AVERAGE_SAMPLES};
};
