// The console words of cars and drivers on a stand-in car: every word as a
// line and its reply and effect, the local car (first non-network car) for
// the set-up and the aids, the focused car for flags, penalty, visibility and
// the centre of gravity, the index rules of the set-up words, the replies
// without a car, and each word's sources.
#include <engine/session/execcommand.h>
#include <engine/session/vcarcommandtarget.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/track/vtrack.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

namespace {

// Holds the text printed since the last clear. It lives at file level because the print hook is a
// plain function that receives nothing but the text, so it has no fixture to write into.
std::string g_carWordsConsole;

// Appends instead of assigning, so a word that prints its reply in several pieces still yields one
// string. Run empties the buffer before it executes a line.
void CarWordsPrint(const char* text) {
  g_carWordsConsole += text;
}

// A four-wheeled car with two differentials (viscous, LSD), two wings and
// six gears that writes down what the words set.
class CarWordsCar : public VSceneCar, public VCarCommandTarget {
 public:
  // The car is its own command target, so what a word does through this interface lands in the
  // recording fields below, where a test can read it.
  VCarCommandTarget* GetCommandTarget() override { return this; }
  // These counts are what the range replies are built on: four suspensions give "0-3", two
  // differentials "0-1", two wings "0-1", while six gears give "0-6" because the gear word accepts
  // the count itself. Changing a number here changes the expected replies.
  int GetPartCount(Part part) const override {
    switch (part) {
      case PART_WHEEL:
      case PART_SUSPENSION:
        return 4;
      case PART_DIFFERENTIAL:
        return 2;
      case PART_WING:
        return 2;
      case PART_GEAR:
        return 6;
    }
    return 0;
  }
  // Records the value under the combined key and reports success. A second write to the same
  // setting and index replaces the first, so tests clear the map where they need to know that a
  // line wrote something.
  bool SetPartValue(Setting setting, int index, float value) override {
    values[key(setting, index)] = value;
    return true;
  }
  // One differential of each type lets a single car show both outcomes of the type check: locking
  // is accepted on 0 and refused on 1, the power ratio the other way round.
  int GetDifferentialType(int index) const override { return index == 0 ? DIFF_VISCOUS : DIFF_LSD; }
  const char* GetDifferentialTypeName(int index) const override { return index == 0 ? "Viscous" : "LSD"; }
  void SetAid(Aid aid, bool on) override { aids[aid] = on; }
  bool GetAid(Aid aid) const override { return aids[aid]; }
  void EnableAI() override { ai = 1; }
  void DisableAI() override { ai = 0; }
  DVector3 GetCenterOfGravity() const override { return cg; }
  void SetCenterOfGravity(const DVector3& c) override { cg = c; }
  void SetGrip(float f) override { grip = f; }
  void Scale(float f) override { scale = f; }
  // Spares share the map with the gear ratios. The offset of 100 keeps them apart: spare 5 is
  // stored as gear index 105, well clear of the gear indexes 0 to 6.
  bool SetSpare(int index, float value) override {
    values[key(SET_GEAR_RATIO, 100 + index)] = value;
    return true;
  }
  void SetLights(bool on) override { lights = on; }
  void StartEngine() override { engine = 1; }
  void StopEngine() override { engine = 0; }
  void Hide() override { hidden = 1; }
  void Show() override { hidden = 0; }
  // A null folder means a reload of the same car. It is written down as "(same)", so the list
  // tells it from a reload with a name and keeps the order of the calls.
  bool Reload(const char* folder) override {
    reloads.push_back(folder ? folder : "(same)");
    return true;
  }
  // Returns the new total, not the amount added; the penalty reply prints both, as in "increased
  // with 10 to 15".
  int AddPenalty(int n) override { return penalty += n; }
  // Sets or clears just the bits in the mask and keeps the others, so flags given by separate
  // words add up.
  void SetRaceFlag(uint32_t mask, bool on) override { raceFlags = on ? raceFlags | mask : raceFlags & ~mask; }

  // Packs setting and index into one number: setting 2 with index 3 becomes 2003. This stays
  // unique while indexes are 0 to 999, which covers the spares at 100 and up.
  static int key(Setting s, int index) { return int(s) * 1000 + index; }
  bool Has(Setting s, int index) const { return values.count(key(s, index)) != 0; }
  // Throws when the entry is missing, so a test either checks Has first or lets the exception fail
  // it.
  float Value(Setting s, int index) const { return values.at(key(s, index)); }

  std::map<int, float> values;
  bool aids[4] = {};
  // The -1 means that no word has touched the field; on and off leave 1 and 0. That way a test can
  // tell a car that was switched off from one that was left alone.
  int ai = -1, engine = -1, hidden = -1, penalty = 0;
  bool lights = false;
  // Three different values, so a word that changes one coordinate can be seen to leave the other
  // two as they were.
  DVector3 cg{0.1f, 0.2f, 0.3f};
  float grip = 0, scale = 0;
  std::vector<std::string> reloads;
};

class CarWordsTest : public ::testing::Test {
 protected:
  // The word table is reset and the hook installed before the manager is created, and the buffer
  // is emptied at the end to drop what start-up printed. A failed ASSERT here keeps the test body
  // from running.
  void SetUp() override {
    g_carWordsConsole.clear();
    VCommandWords::ResetDefaults();
    VManager::SetConsolePrintHook(CarWordsPrint);
    testkit::WriteFile("vorta.ini", "");
    manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
    manager->GetScene()->SetTrack(&track);
    g_carWordsConsole.clear();
  }
  // The manager goes first, while the hook and the word table are still in place. Both are shared
  // by the whole process, so they are put back for the next test.
  void TearDown() override {
    manager.reset();
    VManager::SetConsolePrintHook(nullptr);
    VCommandWords::ResetDefaults();
  }
  // A car in the scene; a network car is never the local car.
  CarWordsCar* AddCar(bool network = false) {
    // The scene takes over the car, so the fixture does not delete it. The network flag is set
    // before the car is added, so the scene has it from the start.
    auto* car = new CarWordsCar();
    if (network) car->flags |= VSceneCar::FLAG_NETWORK;
    manager->GetScene()->AddCar(car);
    return car;
  }
  // Returns what this one line printed, since the buffer is emptied first. An empty result means
  // the word was silent, not that it was unknown or had no effect.
  std::string Run(const char* line, VCommandSource source = VCMD_CONSOLE) {
    g_carWordsConsole.clear();
    ExecCommand(line, source);
    return g_carWordsConsole;
  }

  // Members are destroyed in reverse order, so the folder declared first outlives the track and
  // the manager that use it.
  testkit::TempDir dir{true};
  VTrack track;
  std::unique_ptr<VManager> manager;
};

}  // namespace

TEST_F(CarWordsTest, AidsGearboxAndDriverSwitchTheLocalCar) {
  CarWordsCar* remote = AddCar(true);
  CarWordsCar* local = AddCar();
  // The network car is both first in the scene and focused. A word that took the first car or the
  // focused car would change the wrong one and fail the checks below.
  manager->GetScene()->SetFocusCar(remote);
  const struct {
    const char* line;
    const char* reply;
  } cases[] = {
      {"abs on", "?drive_aids.abs_on?"},
      {"asl on", "?drive_aids.asl_on?"},
      {"tc on", "?drive_aids.tc_on?"},
      {"ai on", "?ai.enable?"},
      {"hover on", ""},
      {"lights on", ""},
      {"start engine", ""},
      {"automatic", "?gearbox.switch_to_automatic?"},
  };
  // Hover, lights and engine reply with nothing, so for them the fields checked after the loop are
  // the proof that the word ran.
  for (const auto& c : cases) EXPECT_EQ(Run(c.line), c.reply) << c.line;
  EXPECT_TRUE(local->aids[VCarCommandTarget::AID_ABS]);
  EXPECT_TRUE(local->aids[VCarCommandTarget::AID_ASL]);
  EXPECT_TRUE(local->aids[VCarCommandTarget::AID_TRACTION_CONTROL]);
  EXPECT_TRUE(local->aids[VCarCommandTarget::AID_HOVER]);
  EXPECT_EQ(local->ai, 1);
  EXPECT_TRUE(local->lights);
  EXPECT_EQ(local->engine, 1);
  // The gearbox words change a flag of the manager and not of the car, which is why "automatic"
  // also works in the test without a local car.
  EXPECT_TRUE(manager->GetFlags() & VManager::AUTO_SHIFT);
  EXPECT_EQ(remote->ai, -1) << "the focused network car is not the local car";

  EXPECT_EQ(Run("abs off"), "?drive_aids.abs_off?");
  EXPECT_EQ(Run("asl off"), "?drive_aids.asl_off?");
  EXPECT_EQ(Run("tc off"), "?drive_aids.tc_off?");
  EXPECT_EQ(Run("ai off"), "?ai.disable?");
  EXPECT_EQ(Run("hover off"), "");
  EXPECT_EQ(Run("lights off"), "");
  EXPECT_EQ(Run("stop engine"), "");
  EXPECT_EQ(Run("manual"), "?gearbox.switch_to_manual?");
  // The array has four entries and the four aids abs, asl, tc and hover were switched on above, so
  // this loop shows that each off word cleared its own.
  for (bool a : local->aids) EXPECT_FALSE(a);
  EXPECT_EQ(local->ai, 0);
  EXPECT_FALSE(local->lights);
  EXPECT_EQ(local->engine, 0);
  EXPECT_FALSE(manager->GetFlags() & VManager::AUTO_SHIFT);
}

TEST_F(CarWordsTest, WithoutACarWordsReplyAsTheirTableSays) {
  AddCar(true);  // only a network car: no local car
  // Without a local car the words fall into groups: the aids and the lights reply with an error
  // key, the set-up words stay silent, and a few print a text of their own. "arbrate 9 1" is
  // silent here although it gives a range error with a car, as there is no part count to check
  // against.
  const struct {
    const char* line;
    const char* reply;
  } cases[] = {
      {"abs on", "?errors.no_car?"},
      {"tc off", "?errors.no_car?"},
      {"ai on", "?errors.no_car?"},
      {"lights on", "?errors.no_car?"},
      {"automatic", "?gearbox.switch_to_automatic?"},  // needs no car
      {"camber 0 1", ""},
      {"arbrate 9 1", ""},
      {"grip 0.5", ""},
      {"etorvix spare 1 2", "** etorvix spare: no car found\n"},
      {"reset car", "No local car found.\n"},
      {"hover on", ""},
      {"start engine", ""},
      {"etorvix aux0 7", "Set etorvix aux0 to 7\n"},
      {"etorvix motionnoisegain 0.5", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.line), c.reply) << c.line;
  // Nothing focused: penalty says so, the others stay silent.
  manager->GetScene()->SetFocusCar(nullptr);
  EXPECT_EQ(Run("penalty 3"), "No car.\n");
  for (const char* line : {"flag disqualify", "car hide", "reload car", "cg x 1", "ai learn on"})
    EXPECT_EQ(Run(line), "") << line;
}

TEST_F(CarWordsTest, IndexedSetUpReadsIndexAndValueAtTheirPlaces) {
  CarWordsCar* car = AddCar();
  // Degrees per radian. Camber, toe and wing angle are typed in degrees and reach the car in
  // radians: 2.5 becomes 2.5 / 57.29578, about 0.0436. The other settings pass through unchanged.
  const float kDeg = 57.29578f;
  // A refused line has index -1, and then its setting and value are not looked at; what counts is
  // that the car received nothing.
  const struct {
    const char* line;
    const char* reply;
    VCarCommandTarget::Setting setting;
    int index;  // -1: nothing set
    float value;
  } cases[] = {
      {"camber 1 2.5", "", VCarCommandTarget::SET_CAMBER, 1, 2.5f / kDeg},
      {"camber 9 1", "", VCarCommandTarget::SET_CAMBER, -1, 0},   // silently ignored
      {"camber 12 1", "", VCarCommandTarget::SET_CAMBER, -1, 0},  // index 12, value 1
      {"toe 3 -0.5", "", VCarCommandTarget::SET_TOE, 3, -0.5f / kDeg},
      {"arbrate 2 15000", "", VCarCommandTarget::SET_ARB_RATE, 2, 15000},
      {"arbrate 9 1", "Suspension index 9 out of range, 0-3.", VCarCommandTarget::SET_ARB_RATE, -1, 0},
      {"arbrate -1 1", "Suspension index -1 out of range, 0-3.", VCarCommandTarget::SET_ARB_RATE, -1, 0},
      {"suspstifffactor 0 1.2", "", VCarCommandTarget::SET_STIFFNESS_FACTOR, 0, 1.2f},
      {"suspdampfactor 1 0.8", "", VCarCommandTarget::SET_DAMPING_FACTOR, 1, 0.8f},
      {"suspheight 3 0.25", "", VCarCommandTarget::SET_HEIGHT, 3, 0.25f},
      {"suspheight 4 0.25", "Suspension index 4 out of range, 0-3.", VCarCommandTarget::SET_HEIGHT, -1, 0},
      {"difflockcoeff 0 40", "", VCarCommandTarget::SET_DIFF_LOCKING, 0, 40},
      {"difflockcoeff 1 40",
       "Setting the diff-LockingCoefficent is only valid for viscous differentials (current type for diff 1: "
       "LSD.",
       VCarCommandTarget::SET_DIFF_LOCKING, -1, 0},
      {"diffpowerratio 0 0.5",
       "Setting the diff-PowerRatio is only valid for LSD differentials (current type for diff 0: Viscous.",
       VCarCommandTarget::SET_DIFF_POWER_RATIO, -1, 0},
      {"diffpowerratio 1 0.5", "", VCarCommandTarget::SET_DIFF_POWER_RATIO, 1, 0.5f},
      {"diffpreloadtorque 1 80", "", VCarCommandTarget::SET_DIFF_PRELOAD, 1, 80},
      {"diffcoastratio 1 0.3", "", VCarCommandTarget::SET_DIFF_COAST_RATIO, 1, 0.3f},
      {"diffcoastratio 2 0.3", "Differential index 2 out of range, 0-1.",
       VCarCommandTarget::SET_DIFF_COAST_RATIO, -1, 0},
      {"gearratio 6 0.9", "", VCarCommandTarget::SET_GEAR_RATIO, 6, 0.9f},  // the count itself is accepted
      {"gearratio 7 0.9", "Gear index 7 out of range, 0-6.", VCarCommandTarget::SET_GEAR_RATIO, -1, 0},
      {"wingangle 1 3", "", VCarCommandTarget::SET_WING_ANGLE, 1, 3 / kDeg},
      {"wingangle 2 3", "Wing index 2 out of range, 0-1.", VCarCommandTarget::SET_WING_ANGLE, -1, 0},
  };
  for (const auto& c : cases) {
    // Emptied for each case, as a value left by an earlier line would hide a word that stored
    // nothing or stored in the wrong place.
    car->values.clear();
    EXPECT_EQ(Run(c.line), c.reply) << c.line;
    if (c.index < 0) {
      EXPECT_TRUE(car->values.empty()) << c.line;
    } else {
      // Fatal on purpose: Value throws for a missing entry, so the test stops here with the
      // offending line in the message.
      ASSERT_TRUE(car->Has(c.setting, c.index)) << c.line;
      EXPECT_NEAR(car->Value(c.setting, c.index), c.value, 1e-6f) << c.line;
    }
  }
  // A three-digit index: the value is read from inside it (its last digit).
  car->values.clear();
  Run("camber 123 9");
  // An index of 123 is out of range for four wheels, so the misread value does not reach the car.
  EXPECT_TRUE(car->values.empty());
  // A line that ends right behind the index reads the value 0, never past
  // the line's end.
  Run("camber 1");
  // The value is really written and not skipped: a line without a value sets the camber to 0, and
  // a missing entry would throw here.
  EXPECT_FLOAT_EQ(car->Value(VCarCommandTarget::SET_CAMBER, 1), 0);
}

TEST_F(CarWordsTest, BrakeBalanceCgGripScaleAndSpare) {
  CarWordsCar* car = AddCar();
  CarWordsCar* other = AddCar();
  // Both cars are non-network, so the first one added is the local car while the second has the
  // focus. Each check below thus shows which of the two a word picked.
  manager->GetScene()->SetFocusCar(other);
  // One number sets four shares: wheels 0 and 1 get the value, wheels 2 and 3 get 1 minus it, so
  // 0.6 gives 0.6 and 0.4.
  EXPECT_EQ(Run("brakebalance 0.6"), "");
  for (int i = 0; i < 4; i++)
    EXPECT_FLOAT_EQ(car->Value(VCarCommandTarget::SET_BRAKE_SHARE, i), i < 2 ? 0.6f : 0.4f) << i;
  // Shares outside 0..1 would push a wheel on: refused.
  car->values.clear();
  // With 1.5 the second pair would get 1 - 1.5 = -0.5. The line is refused as a whole, so the
  // first pair is not written either.
  EXPECT_EQ(Run("brakebalance 1.5"), "** Brake balance 1.50 outside 0..1\n");
  EXPECT_TRUE(car->values.empty());
  // The centre of gravity is the focused car's, one coordinate at a time.
  Run("cg x 0.5");
  Run("cg z -1");
  EXPECT_FLOAT_EQ(other->cg.x, 0.5f);
  EXPECT_FLOAT_EQ(other->cg.y, 0.2f);
  EXPECT_FLOAT_EQ(other->cg.z, -1);
  EXPECT_FLOAT_EQ(car->cg.x, 0.1f);
  // Grip, scale and the spare go to the local car although the other car has the focus.
  EXPECT_EQ(Run("grip 1.25"), "Setting player grip to 1.25.\n");
  EXPECT_FLOAT_EQ(car->grip, 1.25f);
  Run("scale car 2");
  EXPECT_FLOAT_EQ(car->scale, 2);
  EXPECT_EQ(Run("etorvix spare 5 1.5"), "Set eTorvix spare 5 to 1.500\n");
  EXPECT_FLOAT_EQ(car->values.at(CarWordsCar::key(VCarCommandTarget::SET_GEAR_RATIO, 105)), 1.5f);
}

TEST_F(CarWordsTest, FocusedCarFlagsPenaltyVisibilityAndReload) {
  AddCar();
  // The focused car is a network car here, which shows that these words follow the focus and do
  // not look for the local car.
  CarWordsCar* focus = AddCar(true);
  manager->GetScene()->SetFocusCar(focus);
  EXPECT_EQ(Run("flag disqualify"), "");
  EXPECT_EQ(Run("flag wrongdir"), "");
  // The flag words add up: disqualify is bit 1 and wrongdir bit 4, so together 5. Clearing the
  // first with "!" leaves 4, and carproblem then adds 2 to make 6.
  EXPECT_EQ(focus->raceFlags, 5u);
  EXPECT_EQ(Run("flag !disqualify"), "");
  EXPECT_EQ(focus->raceFlags, 4u);
  EXPECT_EQ(Run("flag carproblem"), "");
  EXPECT_EQ(focus->raceFlags, 6u);
  EXPECT_EQ(Run("flag yellow"), "** Flag not recognized (yellow)");
  EXPECT_EQ(Run("penalty 5"), "Penalty increased with 5 to 5.\n");
  EXPECT_EQ(Run("penalty 10"), "Penalty increased with 10 to 15.\n");
  Run("car hide");
  EXPECT_EQ(focus->hidden, 1);
  Run("car show");
  EXPECT_EQ(focus->hidden, 0);
  Run("reload car");
  EXPECT_EQ(focus->reloads, std::vector<std::string>{"(same)"});
  // Another folder: a plain name of an installed car only.
  testkit::WriteFile("data/cars/other/car.ini", "car\n{\n}\n");
  Run("reload car other");
  EXPECT_EQ(Run("reload car ../../etc"), "** Car '../../etc' is not installed\n");
  EXPECT_EQ(Run("reload car missing"), "** Car 'missing' is not installed\n");
  // Two entries for four lines: the refused names were turned away before the car was asked to
  // reload.
  EXPECT_EQ(focus->reloads, (std::vector<std::string>{"(same)", "other"}));
}

TEST_F(CarWordsTest, ResetCarPutsTheFocusedCarBackAlongTheRoad) {
  AddCar();
  EXPECT_EQ(Run("reset car"), "Car reset\n");
  // The number is optional, and the reply is the same with and without it. The test reads just the
  // reply, not where the car ends up.
  EXPECT_EQ(Run("reset car 250"), "Car reset\n");
  EXPECT_EQ(Run("reset carx"), "Car reset\n");  // a prefix word without a blank
}

TEST_F(CarWordsTest, EachWordRunsFromItsSources) {
  // A trailing blank is part of the word. "reload car" may come from the network, while "reload
  // car " with a name after it may not, so the two are separate entries with their own masks.
  AddCar();
  // C console, F file, T trigger, S script, N network, E engine.
  const struct {
    const char* word;
    int pass;
    const char* mask;
  } cases[] = {
      {"abs on", 3, "CF--NE"},         {"tc off", 3, "CF--NE"},        {"automatic", 3, "CF--NE"},
      {"manual", 3, "CF--NE"},         {"ai on", 3, "CF--NE"},         {"ai off", 3, "CF--NE"},
      {"ai learn on", 3, "CF---E"},    {"ai smooth ", 3, "CF---E"},    {"ai performance ", 3, "CF---E"},
      {"camber ", 3, "CF---E"},        {"gearratio ", 3, "CF---E"},    {"brakebalance ", 3, "CF---E"},
      {"cg x ", 3, "CF---E"},          {"grip ", 3, "CF---E"},         {"scale car ", 3, "CF---E"},
      {"etorvix spare ", 3, "CF---E"}, {"hover on", 3, "CF---E"},      {"lights on", 3, "CFTSNE"},
      {"lights off", 3, "CFTSNE"},     {"start engine", 3, "CF--NE"},  {"stop engine", 3, "CF--NE"},
      {"car hide", 3, "CF-SNE"},       {"car show", 3, "CF-SNE"},      {"reload car", 3, "CF--NE"},
      {"reload car ", 3, "CF---E"},    {"reset car", 3, "CF--NE"},     {"penalty ", 1, "CF-SNE"},
      {"flag ", 3, "CFTSNE"},          {"etorvix aux0 ", 3, "CF---E"},
  };
  const char kLetters[] = "CFTSNE";
  for (const auto& c : cases) {
    // The pass is part of the lookup; in this table "penalty " is found in pass 1 and the others
    // in pass 3.
    const VCommandWord* w = VCommandWords::Find(c.word, c.pass);
    ASSERT_NE(w, nullptr) << c.word;
    EXPECT_NE(w->handler, nullptr) << c.word;
    std::string mask;
    // Builds one character per source in the order of the source numbers, with a dash for a
    // refused one. The letters must therefore stay in the same order as the enumeration.
    for (int s = 0; s < VCMD_SOURCES; s++)
      mask += (w->sources & VCommandSourceBit(VCommandSource(s))) ? kLetters[s] : '-';
    EXPECT_EQ(mask, c.mask) << c.word;
  }
  // A refused source is named and the car is left alone.
  EXPECT_EQ(Run("grip 3", VCMD_NETWORK), "** 'grip 3' may not be run from a network\n");
  EXPECT_EQ(Run("grip 3", VCMD_SCRIPT), "** 'grip 3' may not be run from a script\n");
  EXPECT_EQ(Run("abs on", VCMD_SCRIPT), "** 'abs on' may not be run from a script\n");
  EXPECT_EQ(Run("abs on", VCMD_NETWORK), "?drive_aids.abs_on?");
}

TEST_F(CarWordsTest, AILearningNeedsADriverAndAiSmoothASplineTrack) {
  // A local car is present, yet "ai learn on" is as silent as it is without one, so this test
  // shows that the lines print nothing and not which check stopped them.
  AddCar();
  // The stand-in car has no computer driver: the words do nothing.
  for (const char* line : {"ai learn on", "ai learn off", "ai learn save", "ai save", "ai smooth 5",
                           "ai performance 0.9", "ai uoffset 0.1"})
    EXPECT_EQ(Run(line), "") << line;
}
