// VSuspension: the vertical link between a car's body and one wheel: a
// spring (a linear rate or a force curve), bump and rebound stops near the
// ends of the travel, a damper (one of five damper functions per direction,
// or a force curve) and an optional anti-roll bar to a partner suspension.
// It also carries the wheel's geometry that other parts read (attachment
// point, roll centre, geometry rods, caster, kingpin, camber and toe
// changes, anti-pitch).
//
// Lengths in m (the suspension's length shrinks under compression), speeds
// in m/s with the compression speed positive while the suspension
// shortens, rates in N/m and N·s/m, forces in N; positions in car
// coordinates (x sideways, y up, z forward).
//
// The car hands in: construction with the car; Load(car.ini, "susp<i>") for
// each wheel in use, then LoadAntiRollBars over all of them; SetWheel when
// the wheel is attached; each step ClearForces in the pre-step, CalcForces
// in the force phase; the wheel moves it (ApplyWheelMotion) in its
// integration. Used on the thread that steps the car.
#pragma once

#include <marl/dvector3.h>

#include <cstddef>

class PLut;
class QByteReader;
class QByteWriter;
class QInfo;
class VCarContext;
class VWheelBase;

class VSuspension {
 public:
  enum DamperFunction { LINEAR = 0, EXPONENTIAL = 1, DIGRESSIVE = 2, SQRT = 3, LUT = 4 };
  static constexpr int GEOMETRY_RODS = 5;
  // Values of the spring and damper tables made from curve files.
  static constexpr int CURVE_STEPS = 128;
  // Length (float), then the velocity, body force, wheel force, spring
  // force and damper force vectors (three floats each); little-endian.
  static constexpr size_t STATE_BYTES = 4 + 5 * 3 * 4;

  // A geometry rod: from and to points, and a working copy of "to".
  struct Rod {
    DVector3 from;
    DVector3 to;
    DVector3 toWork;
  };

  explicit VSuspension(VCarContext* car);
  ~VSuspension();
  VSuspension(const VSuspension&) = delete;
  VSuspension& operator=(const VSuspension&) = delete;

  // Keys under prefix ("susp<i>"), curve files from the car folder, then
  // Setup. True.
  bool Load(QInfo* info, const char* prefix);
  // Starting length, anti-pitch point and the limit checks (warnings). True.
  bool Setup();
  // Links the anti-roll bars of car.ini (antirollbar.count, arb<i>.
  // susp_left, susp_right, k) between the first `count` suspensions; a bar
  // naming a suspension out of range is skipped with a warning.
  static void LoadAntiRollBars(QInfo* info, VSuspension* const* suspensions, int count);

  void CalcForces();
  // The wheel moves the suspension; nothing to do here.
  void Integrate() {}
  // length -= displacement.y; compression speed = velocity_.y. True.
  bool ApplyWheelMotion(const DVector3& displacement, const DVector3& velocity_);
  float GetSpringRate() const;
  float GetDampingRate() const;
  float GetDampingSlope() const;
  void SetKFactor(float f) { kFactor = f; }
  void SetDamperFactor(float f) { damperFactor = f; }
  static const char* DamperFunctionName(int code);

  // Length to warplen; velocity and forces to 0 (the car's warp).
  void Reset();
  // Body and wheel force to 0 (the car's pre-step).
  void ClearForces();
  void Scale(float factor);
  // Frees the spring and damper tables.
  void Destroy();

  // State record (STATE_BYTES); a value that is not finite, or a length or
  // speed beyond any a car file may set, makes the record refused
  // (reported, not applied).
  bool LoadState(QByteReader* in);
  bool SaveState(QByteWriter* out) const;
  // The five rods back into the tree as "%s.geometry.rod%d.from"/".to".
  void SaveGeometry(QInfo* info, const char* prefix) const;
  void ResetGeometry();
  // Instant centre from rods 0 and 1; false when the lines are parallel.
  bool CalcInstantCentre();
  // Roll centre: the line from the instant centre towards the wheel's
  // point (x, y) meets the vertical through the centre of gravity.
  bool CalcRollCentre(const DVector3& wheelPoint);
  float GetSpringEnergy() const;
  float GetWheelEnergy(float wheelMass) const;
  float GetEnergy(float wheelMass) const { return GetSpringEnergy() + GetWheelEnergy(wheelMass); }

  void SetWheel(VWheelBase* w) { wheel = w; }
  VWheelBase* GetWheel() const { return wheel; }
  void SetAntiRoll(VSuspension* partner, float rate);
  VSuspension* GetAntiRollPartner() const { return arbPartner; }
  float GetAntiRollRate() const { return arbRate; }
  int GetIndex() const { return index; }
  const DVector3& GetPosition() const { return position; }
  void SetY(float y) { position.y = y; }
  float GetRestLength() const { return restLength; }
  float GetMinLength() const { return minLength; }
  float GetMaxLength() const { return maxLength; }
  float GetWarpLength() const { return warpLength; }
  float GetLength() const { return length; }
  void SetLength(float l) { length = l; }
  float GetCompressionSpeed() const { return velocity.y; }
  float GetK() const { return k; }
  float GetKFactor() const { return kFactor; }
  float GetDamperFactor() const { return damperFactor; }
  int GetBumpFunction() const { return bumpFunction; }
  int GetReboundFunction() const { return reboundFunction; }
  float GetBumpRate() const { return bumpRate; }
  float GetReboundRate() const { return reboundRate; }
  float GetBumpMax() const { return bumpMax; }
  float GetReboundMax() const { return reboundMax; }
  bool HasSpringCurve() const { return springCurve != nullptr; }
  bool HasDamperCurve() const { return damperCurve != nullptr; }
  const DVector3& GetRollCentre() const { return rollCentre; }
  const DVector3& GetInstantCentre() const { return instantCentre; }
  const DVector3& GetAntiPitchPoint() const { return antiPitchPoint; }
  const Rod& GetRod(int i) const { return rods[i < 0 ? 0 : i >= GEOMETRY_RODS ? GEOMETRY_RODS - 1 : i]; }
  float GetAntiPitch() const { return antiPitch; }
  float GetToeChangePerM() const { return toeChangePerM; }
  float GetCamberChangePerM() const { return camberChangePerM; }
  float GetCamberChangeSteering() const { return camberChangeSteering; }
  float GetCasterAngle() const { return casterAngle; }
  float GetCasterOffset() const { return casterOffset; }
  float GetKingpinAngle() const { return kingpinAngle; }
  float GetKingpinOffset() const { return kingpinOffset; }
  // Element forces of the last step (the y component of each).
  float GetSpringForce() const { return springForce.y; }
  float GetBumpStopForce() const { return bumpStopForce.y; }
  float GetReboundStopForce() const { return reboundStopForce.y; }
  float GetDamperForce() const { return damperForce.y; }
  float GetAntiRollForce() const { return antiRollForce.y; }
  const DVector3& GetBodyForce() const { return bodyForce; }
  const DVector3& GetWheelForce() const { return wheelForce; }

 private:
  float DampingRateFor(float s, bool rebound) const;

  VCarContext* car;
  VWheelBase* wheel = nullptr;
  int index = 0;
  DVector3 position;
  float restLength = 0, minLength = 0, maxLength = 0, warpLength = 0;
  float k = 0;
  float kFactor = 1;
  PLut* springCurve = nullptr;
  PLut* springCurveDerivative = nullptr;
  float bumpStopLength = 0, bumpStopK = 0, bumpStopDamping = 0;
  float reboundStopLength = 0, reboundStopK = 0, reboundStopDamping = 0;
  float bumpRate = 0, reboundRate = 0;
  int bumpFunction = SQRT, reboundFunction = SQRT;
  float bumpMax = 0, reboundMax = 0;
  PLut* damperCurve = nullptr;
  PLut* damperCurveDerivative = nullptr;
  VSuspension* arbPartner = nullptr;
  float arbRate = 0;
  float antiPitch = 0;
  Rod rods[GEOMETRY_RODS];
  DVector3 rollCentre;
  DVector3 instantCentre;
  DVector3 antiPitchPoint;
  float toeChangePerM = 0, camberChangePerM = 0, camberChangeSteering = 0;
  float casterAngle = 0, casterOffset = 0, kingpinAngle = 0, kingpinOffset = 0;
  float damperFactor = 1;
  // The wheel's radius from car.ini (wheel<i>.radius), for Setup while no
  // wheel is attached.
  float treeWheelRadius = 0;
  float length = 0;
  DVector3 velocity;
  DVector3 springForce, bumpStopForce, reboundStopForce, damperForce, antiRollForce;
  DVector3 bodyForce, wheelForce;
};
