// A car of the race host loaded again with other brakes (the console's car
// reload after its car.ini changed): its computer driver brakes for what
// the car now has, not for what it had.
#include "support/racefixture.h"

#include <racehost/racehost.h>

#include <engine/session/vrobot.h>
#include <engine/session/vrobotcar.h>
#include <engine/vehicle/vcar.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <string>

namespace {

const char* kCarReloadSettings =
    "physics\n{\n  async=0\n}\n"
    "graphics\n{\n  default_font=din14\n}\n"
    "audio\n{\n  enable=0\n}\n";

float CarReloadEstimate(VCar* car) {
  return car && car->robot && car->robot->GetCar() ? car->robot->GetCar()->GetMaxBraking() : -1;
}

}  // namespace

TEST(RaceHostCarReload, TheDriversBrakingEstimateFollowsTheReloadedCarsBrakes) {
  testkit::TempDir dir(true);
  racehosttest::LinkSampleDataWithOwnTrackAndCars();
  testkit::WriteFile("vorta.ini", kCarReloadSettings);
  ASSERT_NO_FATAL_FAILURE(racehosttest::OpenWithTestClock("Race host car reload", 160, 160));
  {
    ReportCapture quiet;
    RaceHost host(racehosttest::SampleCars(1));
    ASSERT_TRUE(host.IsOk()) << quiet.All();
    VCar* car = host.GetVehicle(0);
    ASSERT_NE(car, nullptr);
    // The sample car's brakes lock its wheels: its tyres' grip bounds it.
    const float before = CarReloadEstimate(car);
    ASSERT_GT(before, 5.0f);
    // Weak brakes on every wheel: 200 N m each.
    std::string ini = testkit::ReadFile("data/cars/sample/car.ini");
    for (const char* wheel : {"wheel0\n{\n", "wheel1\n{\n", "wheel2\n{\n", "wheel3\n{\n"}) {
      const size_t at = ini.find(wheel);
      ASSERT_NE(at, std::string::npos) << wheel;
      ini.insert(at + std::string(wheel).size(), "  max_braking=200\n");
    }
    testkit::WriteFile("data/cars/sample/car.ini", ini);
    ASSERT_TRUE(car->Reload(nullptr)) << quiet.All();
    // The brakes' torque at the wheels' radius over the car's mass.
    float force = 0;
    for (int i = 0; i < car->GetWheelCount(); i++) force += 200 / car->GetWheelPart(i)->radius;
    const float after = CarReloadEstimate(car);
    EXPECT_NEAR(after, force / car->GetMass(), 0.01f * after) << "before the reload " << before;
    EXPECT_LT(after, before);
  }
  racehosttest::CloseWithTestClock();
}
