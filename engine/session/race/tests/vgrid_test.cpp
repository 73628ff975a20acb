// The race grid: free slots, renumbering when a car leaves, the next-grid
// shuffle and a network client's request for its cars.
#include <engine/session/vgrid.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscenehooks.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

namespace {

// The hook lambdas below capture nothing, so what they record has to live at namespace scope.
// SetUp empties it, or one test would read the console text and requests of the test before.
std::string g_gridConsole;
std::vector<std::string> g_requests;
// First object id of the batch the fake network hands out. Below zero the hook reports that there
// is no batch, which is the state each test starts in.
int g_batch = -1;

class VGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_gridConsole.clear();
    g_requests.clear();
    g_batch = -1;
    VManager::SetConsolePrintHook([](const char* t) { g_gridConsole += t; });
    net.objectIdBatch = [](int* start) {
      *start = g_batch;
      return g_batch >= 0;
    };
    net.requestCar = [](const char* car, const char* driver, const char* id, const char* setup, int slot,
                        int objectId) {
      g_requests.push_back(std::string(car) + "|" + driver + "|" + id + "|" + setup + "|" +
                           std::to_string(slot) + "|" + std::to_string(objectId));
    };
    // The grid is given the address of a fixture member, so the pointer has to be withdrawn before
    // the fixture is destroyed.
    VGrid::SetNetHooks(&net);
  }
  void TearDown() override {
    // The manager goes first, while its hooks are still installed. The hooks are static and would
    // otherwise outlast this test, and `net` dies with the fixture.
    manager.reset();
    VGrid::SetNetHooks(nullptr);
    VManager::SetConsolePrintHook(nullptr);
  }
  // The settings file is written before the manager is built, so that creation finds the test's
  // keys. `grid` is borrowed from the manager's race and is valid while that manager lives.
  void Make(const std::string& ini = "") {
    testkit::WriteFile("vorta.ini", ini);
    manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
    grid = manager->GetRace()->GetGrid();
  }
  // The car is handed to the scene and not deleted by the tests. Callers read sceneIndex from it
  // afterwards, because the car gets its index on joining the scene.
  VSceneCar* AddCar(int objectId, int clientId = -1) {
    auto* c = new VSceneCar();
    c->objectId = objectId;
    c->clientId = clientId;
    manager->GetScene()->AddCar(c);
    return c;
  }

  testkit::TempDir dir{true};
  VGridNetHooks net;
  std::unique_ptr<VManager> manager;
  VGrid* grid = nullptr;
};

}  // namespace

TEST_F(VGridTest, PreferredOrFirstFreeSlotAndTheLookUps) {
  Make();
  EXPECT_EQ(grid->FindEmptyGridPosition(-1), 0);
  EXPECT_EQ(grid->FindEmptyGridPosition(7), 7);
  VSceneCar* a = AddCar(100, 1);
  VSceneCar* b = AddCar(101, 2);
  VSceneCar* c = AddCar(102, 2);
  // Slot 3 is still free here, so the preferred slot itself comes back and car a goes there.
  grid->SetGridPosition(grid->FindEmptyGridPosition(3), a->sceneIndex, a->objectId);
  // A preferred slot that is taken gives the first empty slot.
  grid->SetGridPosition(grid->FindEmptyGridPosition(3), b->sceneIndex, b->objectId);
  // -1 asks for no slot in particular. b has just taken slot 0, so c gets slot 1.
  grid->SetGridPosition(grid->FindEmptyGridPosition(-1), c->sceneIndex, c->objectId);
  EXPECT_EQ(grid->FindGridPositionOfCar(a), 3);
  EXPECT_EQ(grid->FindGridPositionOfCar(b), 0);
  EXPECT_EQ(grid->FindGridPositionOfCar(c), 1);
  EXPECT_EQ(grid->FindGridPositionByObjectID(102), 1);
  EXPECT_EQ(grid->FindGridPositionByObjectID(999), -1);
  // Client 2 owns both b in slot 0 and c in slot 1; the lower slot is returned.
  EXPECT_EQ(grid->FindGridPositionByClientID(2), 0);
  EXPECT_EQ(grid->FindGridPositionByClientID(9), -1);
  EXPECT_EQ(grid->GetCarAtGridPosition(3), a);
  EXPECT_EQ(grid->GetCarAtGridPosition(2), nullptr);
  // A slot number beyond the cars gives null, just as the empty slot 2 does, so callers have one
  // case to test for.
  EXPECT_EQ(grid->GetCarAtGridPosition(50), nullptr);
  EXPECT_EQ(grid->NoofPositionsUsedForClient(2, false), 2);
  ReportCapture rc;
  EXPECT_EQ(grid->NoofPositionsUsedForClient(2, true), 0);
  EXPECT_TRUE(rc.Reported("NoofPositionsUsedForClient (countRes=true) NYI!"));
  // The scene's race reset asks the grid through its slot.
  VSceneHooks hooks;
  VGrid::FillSceneHooks(&hooks);
  // The hook is given a car and no grid, yet has to give the same slot as the direct call above.
  EXPECT_EQ(hooks.gridPositionOfCar(a), 3);
  grid->DumpGrid("test");
  // The 19 characters are the 16 of the heading, the newline and the two spaces that indent the
  // first row.
  EXPECT_EQ(g_gridConsole.substr(0, 19), "Race grid (test)\n  ");
  // A carIndex of -1 marks an empty slot. Index 40 belongs to none of the three cars, but it is
  // enough to make a slot count as taken, so the search below finds nothing.
  for (int i = 0; i < VGrid::SLOTS; i++)
    if (grid->GetSlot(i).carIndex == -1) grid->SetGridPosition(i, 40, 0);
  EXPECT_EQ(grid->FindEmptyGridPosition(5), -1);
  EXPECT_TRUE(rc.Warned("VRace:FindEmptyGridPosition(); can't find empty spot!"));
}

TEST_F(VGridTest, SlotsFollowTheScenesRenumberingWhenACarLeaves) {
  Make();
  VSceneCar* cars[5];
  for (int i = 0; i < 5; i++) {
    cars[i] = AddCar(200 + i);
    // Cars are placed in reverse: scene index 0 goes to slot 4, index 3 to slot 1 and index 4 to
    // slot 0. Slot and index therefore differ, and mixing them up would show.
    grid->SetGridPosition(4 - i, cars[i]->sceneIndex, cars[i]->objectId);
  }
  VSceneCar* leaving = cars[3];
  const int slot = grid->FindGridPositionOfCar(leaving);
  ASSERT_EQ(slot, 1);
  // The order matters: the slot is emptied and the grid told while the car is still in the scene
  // with its old index 3. The scene drops the car last, and the pointer is not used after that.
  grid->FreeGridPosition(slot);
  grid->RemoveCarFromGrid(leaving);
  manager->GetScene()->RemoveCar(leaving);
  EXPECT_EQ(grid->GetSlot(1).carIndex, -1);
  EXPECT_EQ(grid->GetSlot(0).carIndex, 3) << "the car of index 4 is now 3";
  // Indices below the leaving car's do not shift, so the car of index 0 keeps it.
  EXPECT_EQ(grid->GetSlot(4).carIndex, 0);
  // Index 3 in slot 0 has to lead back to the same car as before, which holds only if grid and
  // scene have renumbered alike.
  EXPECT_EQ(grid->GetCarAtGridPosition(0), cars[4]);
  EXPECT_EQ(grid->FindGridPositionOfCar(cars[4]), 0);
}

TEST_F(VGridTest, TheShuffleOrdersTheSlotsByTheNextGrid) {
  Make();
  for (int i = 0; i < 3; i++) {
    VSceneCar* c = AddCar(10 + i);
    // Object ids 10, 11 and 12 start in slots 0, 1 and 2, with scene indices equal to their slots.
    grid->SetGridPosition(i, c->sceneIndex, c->objectId);
  }
  // The list holds object ids by new slot: 12 moves from slot 2 to 0, 10 from 0 to 1, and 11 from
  // 1 to 2.
  const int order[] = {12, 10, 11};
  grid->SetNextGrid(order, 3);
  grid->ShuffleGrid();
  EXPECT_EQ(grid->GetSlot(0).objectId, 12);
  EXPECT_EQ(grid->GetSlot(1).objectId, 10);
  EXPECT_EQ(grid->GetSlot(2).objectId, 11);
  // The shuffle moves cars between slots but leaves the scene's order alone, so object 12 keeps
  // scene index 2 in its new slot.
  EXPECT_EQ(grid->GetSlot(0).carIndex, 2);
  EXPECT_NE(g_gridConsole.find("ShuffleGrid: 12 10 11\n"), std::string::npos);
  EXPECT_NE(g_gridConsole.find("Car obj 12 previously on gridpos 2, now on 0\n"), std::string::npos);
  // An id that is not in the scene leaves its slot empty.
  const int bad[] = {11, 99, 12};
  grid->SetNextGrid(bad, 3);
  ReportCapture rc;
  grid->ShuffleGrid();
  EXPECT_TRUE(rc.Reported("Bad shuffle car=0"));
  EXPECT_NE(g_gridConsole.find("** Bad shuffle car=0\n"), std::string::npos);
  EXPECT_EQ(grid->GetSlot(0).objectId, 11);
  // Slot 1 was asked for by id 99. It is emptied rather than left with car 10, which the new list
  // no longer names.
  EXPECT_EQ(grid->GetSlot(1).carIndex, -1);
  EXPECT_EQ(grid->GetSlot(2).objectId, 12);
}

TEST_F(VGridTest, AClientRequestsItsCarAndItsComputerCars) {
  // Three values here need correcting: a space in a car name, more computer cars than the maximum,
  // and a performance of 0.0 in the middle of the list.
  Make(
      "race\n{\n  car=my car\n  driver=Ann\n  cid=c7\n  setup=wet\n  grid_position=4\n  ai_cars=60\n"
      "  ai_car=slow one\n  ai\n  {\n    performance=0.9 0.0 1.2\n  }\n}\n");
  // g_batch is still -1, so the request fails as a whole and not even the player's own car is
  // asked for.
  EXPECT_FALSE(grid->RequestAllCarsToEnter());
  EXPECT_NE(g_gridConsole.find("* Not connected yet or no objectID batch\n"), std::string::npos);
  EXPECT_TRUE(g_requests.empty());
  g_batch = 500;
  ReportCapture rc;
  ASSERT_TRUE(grid->RequestAllCarsToEnter());
  EXPECT_TRUE(rc.Reported(
      "race.car='my car'; no spaces allowed in car directories; replacing with underscores (_)."));
  EXPECT_TRUE(rc.Warned("race.ai_cars set to 60, max=49 (clipped)"));
  EXPECT_TRUE(rc.Warned("0.0 ai performance (car 2) not allowed, defaulting to 1.0"));
  ASSERT_EQ(g_requests.size(), 50u) << "the car and 49 computer cars";
  // The fields are car, driver, id, setup, preferred slot and object id. The player's car takes
  // the first id of the batch and the configured grid position.
  EXPECT_EQ(g_requests[0], "my_car|Ann|c7|wet|4|500");
  // Computer cars follow with consecutive ids: number n gets 500 + n, so the 49th ends at 549.
  EXPECT_EQ(g_requests[1], "slow_one|AI-1|AI||0|501");
  EXPECT_EQ(g_requests[49], "slow_one|AI-49|AI||0|549");
  EXPECT_FLOAT_EQ(grid->GetAIPerformance(0), 0.9f);
  // The second entry was the refused 0.0. The warning counts cars from 1, while this index counts
  // from 0.
  EXPECT_FLOAT_EQ(grid->GetAIPerformance(1), 1.0f);
  EXPECT_FLOAT_EQ(grid->GetAIPerformance(2), 1.2f);
  // The list has three entries; a car past its end also gets 1.0.
  EXPECT_FLOAT_EQ(grid->GetAIPerformance(3), 1.0f);
}

TEST_F(VGridTest, ComputerCarsByNameAndTheDefaults) {
  // The three names decide the number of computer cars, not ai_cars=5, and the double space after
  // alpha makes no empty name.
  Make("race\n{\n  ai_car_multiple=alpha  beta gamma\n  ai_cars=5\n}\n");
  g_batch = 10;
  ASSERT_TRUE(grid->RequestAllCarsToEnter());
  // Without car, driver or cid keys the placeholders are sent as they are, and ids run on from 10
  // to 13.
  EXPECT_EQ(g_requests, (std::vector<std::string>{"devtest|<driverName>|<cid>||0|10", "alpha|AI-1|AI||0|11",
                                                  "beta|AI-2|AI||0|12", "gamma|AI-3|AI||0|13"}));
}
