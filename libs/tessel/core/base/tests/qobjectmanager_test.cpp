/*
 * Exercises QObjectManager, which hands out integer references to objects shared by name and
 * counts the holders of each. TextManager supplies the hooks: GetOrLoad() sends the requested name
 * through AdjustName(), calls MakeObject() when nothing can be shared, and the last Release() ends
 * in DestroyObject(). References start at 1, so 0 means no object. Tests that look at reports
 * declare the ReportCapture before the manager, so a manager on the stack dies while its reports
 * are still collected.
 */
#include <tessel/qobjectmanager.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <tessel/qstring.h>
#include <testkit/reportcapture.h>

namespace {

// A kind that makes small heap strings, can be told to fail, and counts what
// it makes and destroys.
class TextManager : public QObjectManager {
 public:
  // The prefix makes the adjusted name differ from the requested one, so a test can tell which of
  // the two the manager works with.
  void AdjustName(const char* name, qstring& adjusted) override {
    adjusted = "data/";
    adjusted += name;
  }
  void* MakeObject(const char* name) override {
    // Recorded before the failure check, so a refused request counts as an attempt too.
    made.push_back(name);
    if (fail) return nullptr;
    return new std::string(name);
  }
  void DestroyObject(void* object) override {
    destroyed.push_back(*static_cast<std::string*>(object));
    delete static_cast<std::string*>(object);
  }
  // This has to happen here: once the base destructor runs, virtual calls no longer reach this
  // class. All slots are walked, not just the used ones, because Reset() can leave objects behind
  // in slots it no longer counts.
  ~TextManager() override {
    // Clean up what the test left (the base only reports it).
    for (int i = 0; i < capacity; ++i)
      if (objects[i]) {
        delete static_cast<std::string*>(objects[i]);
        objects[i] = nullptr;
      }
  }
  std::vector<std::string> made, destroyed;
  bool fail = false;
};

TEST(QObjectManager, SharesOneObjectPerNameAndDestroysAtTheLastRelease) {
  TextManager m;
  int a1 = m.GetOrLoad("a");
  int a2 = m.GetOrLoad("a");
  EXPECT_EQ(a1, 1);
  EXPECT_EQ(a1, a2);
  EXPECT_EQ(m.made, std::vector<std::string>{"data/a"}) << "made once, from the adjusted name";
  EXPECT_EQ(m.GetRefCount(a1), 2);
  EXPECT_EQ(m.FindName("data/a"), a1);
  // Lookup does not adjust the name itself; it wants the stored form.
  EXPECT_EQ(m.FindName("a"), 0);
  m.Release(a2);
  EXPECT_EQ(a2, 1) << "the caller's variable keeps its value while others hold it";
  EXPECT_TRUE(m.destroyed.empty());
  // The count falls from 1 to 0, so the object goes and the variable, passed by reference, becomes
  // 0.
  m.Release(a1);
  EXPECT_EQ(a1, 0);
  EXPECT_EQ(m.destroyed, std::vector<std::string>{"data/a"});
  EXPECT_EQ(m.FindName("data/a"), 0);
  int zero = 0;
  m.Release(zero);  // harmless
}

TEST(QObjectManager, SharingKeyAndAttach) {
  TextManager m;
  int r1 = m.GetOrLoad("wheel.dof", "skin1/wheel");
  int r2 = m.GetOrLoad("other.dof", "skin1/wheel");
  EXPECT_EQ(r1, r2) << "the key decides sharing";
  EXPECT_EQ(*static_cast<std::string*>(m.GetObject(r1)), "data/wheel.dof");
  // Two loads and one Attach() make three holders, so three releases must follow. r1 can be
  // released twice because it keeps its value until the last one.
  m.Attach(r1);
  EXPECT_EQ(m.GetRefCount(r1), 3);
  m.Release(r1);
  m.Release(r1);
  m.Release(r2);
  EXPECT_EQ(m.destroyed.size(), 1u);
}

TEST(QObjectManager, DisabledSharingMakesEveryRequestNew) {
  TextManager m;
  m.DisableSharing();
  int r1 = m.GetOrLoad("a");
  int r2 = m.GetOrLoad("a");
  EXPECT_NE(r1, r2);
  EXPECT_EQ(m.made.size(), 2u);
  m.Release(r1);
  m.Release(r2);
}

TEST(QObjectManager, FreedSlotsAreReusedLowestFirst) {
  TextManager m;
  int a = m.GetOrLoad("a");
  int b = m.GetOrLoad("b");
  EXPECT_EQ(b, 2);
  m.Release(a);
  EXPECT_EQ(m.GetOrLoad("c"), 1) << "slot 1 again";
  EXPECT_EQ(m.GetUsed(), 2);
}

TEST(QObjectManager, AFailedMakeLeavesTheSlotFree) {
  TextManager m;
  m.fail = true;
  EXPECT_EQ(m.GetOrLoad("broken"), 0);
  m.fail = false;
  EXPECT_EQ(m.GetOrLoad("fine"), 1);
  EXPECT_EQ(m.GetObjectName(1), std::string("data/fine"));
}

TEST(QObjectManager, TheRegistryRefusesTheFiveThousandFirstName) {
  ReportCapture cap;
  QObjectManager m;  // the base makes markers, destroys nothing
  for (int i = 0; i < QObjectManager::MAX_OBJECTS; ++i)
    ASSERT_EQ(m.GetOrLoad(("n" + std::to_string(i)).c_str()), i + 1);
  EXPECT_EQ(m.GetOrLoad("one-too-many"), 0);
  EXPECT_TRUE(cap.Reported("QObjectManager:FindOrMake() out of space"));
  // n17 was the 18th name, hence reference 18; its count is now 2.
  EXPECT_EQ(m.GetOrLoad("n17"), 18) << "existing names are still shared";
  for (int r = 1; r <= QObjectManager::MAX_OBJECTS; ++r) {
    int ref = r;
    m.Release(ref);
    // The first release only lowered the count from 2 to 1, so ref still holds 18 here.
    if (r == 18) m.Release(ref);
  }
}

TEST(QObjectManager, OutOfRangeReferencesAreReportedNotFollowed) {
  ReportCapture cap;
  TextManager m;
  int a = m.GetOrLoad("a");
  int bad = -3;
  m.Release(bad);
  EXPECT_TRUE(cap.Reported("QObjectManager:Release(ref -3) out of range"));
  int beyond = 4999;  // never handed out
  m.Release(beyond);
  EXPECT_TRUE(cap.Reported("QObjectManager:Release(ref 4999) out of range"));
  m.Attach(0);
  EXPECT_TRUE(cap.Reported("QObjectManager:Attach(ref 0) out of range"));
  m.Attach(100000);  // would index past the arrays
  EXPECT_TRUE(cap.Reported("QObjectManager:Attach(ref 100000) out of range"));
  EXPECT_EQ(m.GetRefCount(0), 0);
  EXPECT_EQ(m.GetRefCount(a), 1);
  m.Release(a);
  // a was set to 0 by its release, so a new variable plays the holder of an outdated copy.
  int stale = 1;
  m.Release(stale);  // already destroyed
  EXPECT_TRUE(cap.Reported("QObjectManager:Release(ref 1) out of range"));
  EXPECT_EQ(m.destroyed.size(), 1u);
}

TEST(QObjectManager, DestroyingWithObjectsLeftWarnsPerObjectAndDestroysNone) {
  ReportCapture cap;
  // The base kind: its objects are markers, its DestroyObject does nothing.
  struct Counting : QObjectManager {
    void DestroyObject(void*) override { ++destroyed; }
    int destroyed = 0;
  };
  // On the heap, so that the destructor's reports can be read after it has run.
  auto* m = new Counting;
  m->GetOrLoad("p");
  m->GetOrLoad("p");
  m->GetOrLoad("q");
  delete m;
  EXPECT_EQ(cap.Count("QObjMgr: object '"), 2);
  EXPECT_TRUE(cap.Reported("QObjMgr: object 'p' still around with 2 reference(s)"));
  EXPECT_TRUE(cap.Reported("QObjMgr: object 'q' still around with 1 reference(s)"));
}

TEST(QObjectManager, ResetForgetsNames) {
  TextManager m;
  int a = m.GetOrLoad("a");
  // Names and the used count are cleared but the object stays in its slot, which is why the next
  // load gets 2.
  m.Reset();
  EXPECT_EQ(m.GetUsed(), 0);
  EXPECT_EQ(m.FindName("data/a"), 0);
  EXPECT_EQ(m.GetOrLoad("a"), 2) << "slot 1 still holds the old object";
  (void)a;
}

TEST(QObjectManager, DbgPrintListsHeldObjects) {
  ReportCapture cap;
  TextManager m;
  int a = m.GetOrLoad("a");
  m.DbgPrint("textures");
  ASSERT_EQ(cap.Debug().size(), 2u);
  EXPECT_EQ(cap.Debug()[0], "QObjectManager (textures); 1 potential references\n");
  EXPECT_NE(cap.Debug()[1].find(": 'data/a' (refCount 1)\n"), std::string::npos);
  // With position 0, rfind() is a prefix test. Reference 1 is printed as slot index 0.
  EXPECT_EQ(cap.Debug()[1].rfind("  ref[0]=", 0), 0u);
  m.Release(a);
}

}  // namespace
