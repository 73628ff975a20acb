// The state recorder without a display: states and their registration,
// recording, playing back and forward, branches, saving and loading tapes
// (also damaged ones, byte by byte), the keys and buttons that drive it and
// its place in the frame's Step as the last receiver of an event.
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qevent.h>
#include <tessel/qeventqueue.h>
#include <tessel/qfile.h>
#include <tessel/qshell.h>
#include <tessel/qstate.h>
#include <tessel/qstatemanager.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include "support/appfixture.h"
#include "support/widgetfixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {
using appfix::Push;
using widgetfix::Chord;

// A report as the capture holds it.
std::string E(const std::string& s) {
  return "** Error: " + s + (s.empty() || s.back() != '\n' ? "\n" : "");
}
std::string W(const std::string& s) {
  return s + (s.empty() || s.back() != '\n' ? "\n" : "");
}

std::vector<std::string> g_calls;
int32_t g_data = 0;       // what the program writes with each record
std::vector<int> g_read;  // what the read procedure got back

void Note(const char* what) {
  g_calls.push_back(what);
}
void EnterA() {
  Note("enter A");
}
void StartA() {
  Note("start A");
}
void LeaveA() {
  Note("leave A");
}
void EnterB() {
  Note("enter B");
}
void StartB() {
  Note("start B");
}
void LeaveB() {
  Note("leave B");
}
void EnterC() {
  Note("enter C");
}
void StartC() {
  Note("start C");
}

void WriteData(QFile* f) {
  f->Write(g_data);
}
void ReadData(QFile* f) {
  int32_t v = -1;
  f->Read(&v);
  g_read.push_back(v);
}

std::vector<int> g_keysSeen;
bool TakeKeyF2(QEvent* e) {
  if (e->type != QEvent::KEYPRESS) return false;
  g_keysSeen.push_back(e->n);
  return e->n == 113;
}
bool SeeKeys(QEvent* e) {
  if (e->type == QEvent::KEYPRESS) g_keysSeen.push_back(-e->n);
  return false;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A record as the tape holds it.
std::string Record(const std::string& name, int32_t start, const std::string& data = "") {
  std::string r(QStateManager::NAME_SIZE, '\0');
  std::memcpy(r.data(), name.data(), std::min<size_t>(name.size(), QStateManager::NAME_SIZE));
  r += data;
  for (int i = 0; i < 4; i++) r += char((uint32_t(start) >> (8 * i)) & 0xFF);
  return r;
}

// The headless frame of appfixture.h, but with the state recorder, working
// in a scratch folder (the tapes live in the working folder).
class QStateManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    appfix::NoDisplay();
    QEventFree();
    dir = std::make_unique<testkit::TempDir>(true);
    reports = std::make_unique<ReportCapture>();
    frame = new QApp("statetest", "State test");
    frame->SetWindowRect(QRect(0, 0, 800, 700));
    frame->PrefNoBC();
    frame->PrefStateManager();
    frame->Create();
    sm = frame->GetStateManager();
    reports->Clear();  // those of the surface-less shell
    g_calls.clear();
    g_read.clear();
    g_keysSeen.clear();
    g_data = 0;
  }
  void TearDown() override {
    DropStates();
    delete app;
    QEventFree();
    reports.reset();
    dir.reset();
  }
  QState* Make(const char* name, QState::Proc enter = nullptr, QState::Proc start = nullptr,
               QState::Proc leave = nullptr, QState::EventProc ev = nullptr) {
    states.push_back(std::make_unique<QState>(name, ev, start, enter, leave));
    return states.back().get();
  }
  // States A, B and C recorded in that order, each with its data (1, 2, 3).
  void RecordABC() {
    sm->SetTapeProcs(ReadData, WriteData);
    a = Make("A", EnterA, StartA, LeaveA);
    b = Make("B", EnterB, StartB, LeaveB);
    c = Make("C", EnterC, StartC);
    g_data = 1;
    sm->GotoState(a);
    g_data = 2;
    sm->GotoState(b);
    g_data = 3;
    sm->GotoState(c);
    g_calls.clear();
  }
  // The states end in the reverse order of their making.
  void DropStates() {
    while (!states.empty()) states.pop_back();
  }
  void Run() {
    for (int i = 0; i < 1000 && QEventCount() > 0; i++) app->Step();
  }
  std::string File(const char* name) const { return dir->file(name); }

  std::unique_ptr<testkit::TempDir> dir;
  std::unique_ptr<ReportCapture> reports;
  QApp* frame = nullptr;
  QStateManager* sm = nullptr;
  std::vector<std::unique_ptr<QState>> states;
  QState *a = nullptr, *b = nullptr, *c = nullptr;
};
}  // namespace

TEST_F(QStateManagerTest, TheFrameMakesTheRecorderOnlyWhenAskedAndPlacesItAndItsButtons) {
  ASSERT_NE(sm, nullptr);
  EXPECT_STREQ(sm->ClassName(), "QStateManager");
  EXPECT_EQ(sm->GetRect(), QRect(45, 634, 150, 40));
  EXPECT_EQ(sm->GetParent(), app->GetShell());
  EXPECT_TRUE(sm->HasTape());
  EXPECT_TRUE(std::filesystem::exists(File("temptape.vcr")));
  sm->Paint();
  const char* icons[4] = {"$REWIND", "$REVERSE", "$PLAY", "$FORWARD"};
  for (int i = 0; i < 4; i++) {
    QButton* bt = sm->GetButton(i);
    ASSERT_NE(bt, nullptr);
    EXPECT_STREQ(bt->GetText(), icons[i]);
    EXPECT_EQ(bt->GetParent(), app->GetShell());
    EXPECT_EQ(bt->GetRect(), QRect(45 + 37 * i, 634, 37, 40)) << i;
  }
  EXPECT_EQ(sm->GetButton(QStateManager::BUTTON_PLAY)->GetShortcut(), 0x40027);
  EXPECT_EQ(sm->GetButton(QStateManager::BUTTON_REVERSE)->GetShortcut(), 0x40025);

  // The default frame has none, and a state made there is only a holder.
  delete app;
  QApp plain("plain");
  plain.PrefNoBC();
  plain.Create();
  EXPECT_EQ(plain.GetStateManager(), nullptr);
  QState lone("lone", nullptr, StartA, EnterA);
  lone.Enter();
  lone.Start();
  plain.GotoState(&lone);  // nothing to enter it through
  EXPECT_EQ(g_calls, (std::vector<std::string>{"enter A", "start A"}));
}

TEST_F(QStateManagerTest, StatesRegisterByNameAndLeaveInReverseOrder) {
  QState* s1 = Make("menu");
  QState* s2 = Make("race");
  EXPECT_EQ(sm->GetStateCount(), 2);
  EXPECT_EQ(sm->FindState("race"), s2);
  EXPECT_EQ(sm->FindState("Race"), nullptr);  // exact case
  EXPECT_EQ(sm->FindState("menu"), s1);
  EXPECT_EQ(sm->FindState(nullptr), nullptr);

  // Removing one that is not the last is refused and keeps the table.
  EXPECT_FALSE(sm->Remove(s1));
  EXPECT_EQ(reports->Errors(),
            (std::vector<std::string>{E("QStateManager:Remove: state must be the last added")}));
  EXPECT_EQ(sm->GetStateCount(), 2);
  EXPECT_TRUE(sm->Remove(s2));
  EXPECT_EQ(sm->GetStateCount(), 1);
  EXPECT_TRUE(sm->Remove(s1));
  reports->Clear();
  EXPECT_FALSE(sm->Remove(s1));
  EXPECT_EQ(reports->Errors(), (std::vector<std::string>{E("QStateManager:Remove without states")}));
  // Those two were taken out by hand: their end has nothing to take back.
  DropStates();
  EXPECT_EQ(reports->Errors().size(), 1u);
}

TEST_F(QStateManagerTest, AStateThatDiesOutOfOrderIsReportedAndNeverNamedAgain) {
  Make("first");
  QState* second = Make("second");
  sm->GotoState(states[0].get(), true);
  states.erase(states.begin());  // "first" dies before "second"
  EXPECT_EQ(reports->Errors(),
            (std::vector<std::string>{E("QStateManager:Remove: state must be the last added")}));
  EXPECT_EQ(sm->GetStateCount(), 1);
  EXPECT_EQ(sm->FindState("first"), nullptr);
  EXPECT_EQ(sm->FindState("second"), second);
  EXPECT_EQ(sm->GetCurrentState(), nullptr);
}

TEST_F(QStateManagerTest, TheTableRefusesTheHundredAndFirstState) {
  std::vector<std::string> names;
  for (int i = 0; i < 101; i++) names.push_back("s" + std::to_string(i));
  for (int i = 0; i < 101; i++) Make(names[size_t(i)].c_str());
  EXPECT_EQ(sm->GetStateCount(), 100);
  EXPECT_EQ(sm->FindState("s100"), nullptr);
  EXPECT_EQ(
      reports->Errors(),
      (std::vector<std::string>{E("QStateManager:Add: no room for state 's100' (at most 100 states)")}));
  reports->Clear();
  DropStates();  // the refused one leaves quietly, the others in order
  EXPECT_TRUE(reports->Errors().empty());
  EXPECT_EQ(sm->GetStateCount(), 0);
}

TEST_F(QStateManagerTest, ADuplicateStateNameEndsTheProgramWithAFailureCode) {
  Make("menu");
  EXPECT_EXIT(QState("menu"), ::testing::ExitedWithCode(1), "");
}

TEST_F(QStateManagerTest, GotoStateLeavesEntersAndRecordsNameDataAndStart) {
  sm->SetTapeProcs(ReadData, WriteData);
  a = Make("A", EnterA, StartA, LeaveA);
  b = Make("B", EnterB, StartB, LeaveB);
  g_data = 0x11223344;
  sm->GotoState(a);
  g_data = 7;
  sm->GotoState(b);
  sm->GotoState(a, true);  // not recorded
  EXPECT_EQ(g_calls, (std::vector<std::string>{"enter A", "leave A", "enter B", "leave B", "enter A"}));
  EXPECT_EQ(sm->GetCurrentState(), a);
  EXPECT_EQ(sm->GetRecordCount(), 2);
  EXPECT_EQ(sm->GetRecordIndex(), 2);
  EXPECT_TRUE(sm->Save("out.vcr"));
  EXPECT_EQ(ReadFileBytes(File("out.vcr")), Record("A", 0, std::string("\x44\x33\x22\x11", 4)) +
                                                Record("B", 40, std::string("\x07\0\0\0", 4)));
}

TEST_F(QStateManagerTest, ReversePlaysThePreviousStateAndForwardTheNext) {
  RecordABC();
  sm->ReverseOne();
  EXPECT_EQ(sm->GetCurrentState(), b);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"enter B", "start B"}));  // no leave of C
  EXPECT_EQ(g_read, (std::vector<int>{2}));
  EXPECT_EQ(sm->GetRecordIndex(), 2);
  EXPECT_TRUE(sm->HasMore());
  sm->ReverseOne();
  EXPECT_EQ(sm->GetCurrentState(), a);
  EXPECT_EQ(sm->GetRecordIndex(), 1);
  // At the first record, reverse plays it again.
  sm->ReverseOne();
  EXPECT_EQ(sm->GetCurrentState(), a);
  sm->ForwardOne();
  EXPECT_EQ(sm->GetCurrentState(), b);
  sm->ForwardOne();
  EXPECT_EQ(sm->GetCurrentState(), c);
  EXPECT_FALSE(sm->HasMore());
  g_calls.clear();
  sm->ForwardOne();  // at the end: nothing
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(g_read, (std::vector<int>{2, 1, 1, 2, 3}));
  EXPECT_EQ(sm->GetRecordCount(), 3);
}

TEST_F(QStateManagerTest, PlayWithStayKeepsThePositionAndStepBackStopsAtTheStart) {
  RecordABC();
  ASSERT_TRUE(sm->StepBack());
  const int at = sm->GetPosition();
  EXPECT_EQ(at, 80);
  EXPECT_TRUE(sm->PlayState(true));
  EXPECT_EQ(sm->GetPosition(), at);
  EXPECT_EQ(sm->GetRecordIndex(), 2);
  EXPECT_EQ(sm->GetCurrentState(), c);
  EXPECT_TRUE(sm->StepBack());
  EXPECT_TRUE(sm->StepBack());
  EXPECT_EQ(sm->GetPosition(), 0);
  EXPECT_EQ(sm->GetRecordIndex(), 0);
  EXPECT_FALSE(sm->StepBack());
}

TEST_F(QStateManagerTest, RecordingAfterReversingStartsABranchThatEndsTheTape) {
  RecordABC();
  sm->ReverseOne();
  sm->ReverseOne();  // at A, the position after its record
  QState* d = Make("D");
  g_data = 9;
  sm->GotoState(d);
  EXPECT_EQ(sm->GetRecordIndex(), 2);
  EXPECT_EQ(sm->GetRecordCount(), 2);
  // The rest of the old branch is still in the file, but counts as gone.
  EXPECT_FALSE(sm->HasMore());
  g_calls.clear();
  sm->ForwardOne();
  EXPECT_TRUE(g_calls.empty());
  EXPECT_TRUE(sm->Save("branch.vcr"));
  EXPECT_EQ(ReadFileBytes(File("branch.vcr")),
            Record("A", 0, std::string("\x01\0\0\0", 4)) + Record("D", 40, std::string("\x09\0\0\0", 4)));
  // A save writes only what lies before the position.
  sm->ReverseOne();
  EXPECT_TRUE(sm->Save("half.vcr"));
  EXPECT_EQ(ReadFileBytes(File("half.vcr")), Record("A", 0, std::string("\x01\0\0\0", 4)));
}

TEST_F(QStateManagerTest, ALongNameKeepsItsFirstThirtyOneCharacters) {
  const char* longName = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";  // 40 characters
  QState* s = Make(longName);
  sm->GotoState(s);
  ASSERT_TRUE(sm->Save("long.vcr"));
  const std::string bytes = ReadFileBytes(File("long.vcr"));
  ASSERT_EQ(bytes.size(), 36u);
  EXPECT_EQ(bytes.substr(0, 32), std::string(longName, 31) + '\0');
  // Played back, such a name is not the state's (the tape kept only 31).
  EXPECT_TRUE(sm->StepBack());
  EXPECT_FALSE(sm->PlayState());
  EXPECT_EQ(reports->Errors(),
            (std::vector<std::string>{
                E("State 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcde' was not found in this application.")}));
  EXPECT_EQ(sm->GetPosition(), 0);  // stays at the record
}

TEST_F(QStateManagerTest, SavedTapesLoadCountTheirRecordsAndPlayTheLastAgain) {
  RecordABC();
  ASSERT_TRUE(sm->Save("saved.vcr"));
  sm->ResetTape();
  EXPECT_EQ(sm->GetRecordCount(), 0);
  EXPECT_EQ(sm->GetPosition(), 0);
  g_read.clear();
  ASSERT_TRUE(sm->UseFile("saved.vcr"));
  EXPECT_EQ(sm->GetRecordCount(), 3);
  EXPECT_EQ(sm->GetRecordIndex(), 3);
  EXPECT_EQ(sm->GetCurrentState(), c);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"enter C", "start C"}));
  EXPECT_EQ(g_read, (std::vector<int>{3}));
  EXPECT_FALSE(sm->HasMore());
  sm->ReverseOne();
  EXPECT_EQ(sm->GetCurrentState(), b);

  // Through the free function, as a program calls it.
  EXPECT_TRUE(VCR_UseFile("saved.vcr"));
  EXPECT_EQ(sm->GetCurrentState(), c);
}

TEST_F(QStateManagerTest, AnEmptyTapeLoadsWithNoRecordsAndPlaysNothing) {
  RecordABC();
  WriteFileBytes(File("empty.vcr"), "");
  ASSERT_TRUE(sm->UseFile("empty.vcr"));
  EXPECT_EQ(sm->GetRecordCount(), 0);
  EXPECT_EQ(sm->GetRecordIndex(), 0);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(sm->GetCurrentState(), c);  // what was current stays
  EXPECT_FALSE(sm->HasMore());
}

TEST_F(QStateManagerTest, AMissingTapeIsReportedAndTheOldOneStays) {
  RecordABC();
  EXPECT_FALSE(sm->UseFile("nothere.vcr"));
  EXPECT_FALSE(VCR_UseFile(nullptr));
  EXPECT_EQ(reports->Warnings(),
            (std::vector<std::string>{W("VCR file not found"), W("VCR file not found")}));
  EXPECT_EQ(sm->GetRecordCount(), 3);
  sm->ReverseOne();
  EXPECT_EQ(sm->GetCurrentState(), b);
}

// Tapes whose trailing offsets do not lead back record by record: each is
// refused at once (no endless walk, no seek outside the file), and the tape
// in use stays.
TEST_F(QStateManagerTest, DamagedTapesAreRefusedAndTheTapeInUseStays) {
  RecordABC();
  const std::string good = Record("A", 0) + Record("B", 36);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"an offset naming its own end", Record("A", 0) + Record("B", 72)},
      {"an offset naming the record itself from inside", Record("A", 0) + Record("B", 40)},
      {"an offset past the end of the file", Record("A", 0) + Record("B", 100000)},
      {"a negative offset", Record("A", 0) + Record("B", -36)},
      {"a file shorter than one record", std::string(10, 'x')},
      {"a tail that is no record", good + "xyz"},
      {"the maximum offset", Record("A", 0x7FFFFFFF)},
      // One byte less than a name and an offset: no record.
      {"a first record one byte short", Record("A", 0).substr(1)},
      {"a last record one byte short", good + Record("C", 72).substr(1)},
  };
  for (const Case& k : cases) {
    reports->Clear();
    WriteFileBytes(File("bad.vcr"), k.bytes);
    EXPECT_FALSE(sm->UseFile("bad.vcr")) << k.what;
    ASSERT_EQ(reports->Warnings().size(), 2u) << k.what;
    EXPECT_EQ(reports->Warnings()[1], W("VCR_UseFile: 'bad.vcr' is damaged; the tape in use stays"))
        << k.what;
    EXPECT_EQ(sm->GetRecordCount(), 3) << k.what;
  }
  sm->ReverseOne();
  EXPECT_EQ(sm->GetCurrentState(), b);
  // A stored offset that skips back over a record is still a walk to 0.
  WriteFileBytes(File("skip.vcr"), Record("A", 0) + Record("B", 0));
  EXPECT_TRUE(sm->UseFile("skip.vcr"));
  EXPECT_EQ(sm->GetRecordCount(), 1);
}

TEST_F(QStateManagerTest, AnUnwritableSaveAndAnUnopenableWorkingTapeAreReported) {
  RecordABC();
  EXPECT_FALSE(sm->Save("no/such/folder/x.vcr"));
  EXPECT_EQ(reports->Warnings(), (std::vector<std::string>{W("** VCR Save failed")}));
  // A folder where the working tape should be: no usable tape.
  std::filesystem::remove(File("temptape.vcr"));
  std::filesystem::create_directory(File("temptape.vcr"));
  reports->Clear();
  sm->ResetTape();
  EXPECT_EQ(reports->Errors(), (std::vector<std::string>{E("Can't open VCR file\n")}));
  EXPECT_FALSE(sm->HasTape());
  sm->GotoState(a);  // records nothing, harms nothing
  EXPECT_FALSE(sm->PlayState());
  EXPECT_FALSE(sm->StepBack());
  EXPECT_FALSE(sm->HasMore());
  EXPECT_FALSE(sm->Save("y.vcr"));
  EXPECT_EQ(sm->GetCurrentState(), a);
}

TEST_F(QStateManagerTest, CtrlSSavesAndCtrlLLoadsACopySoThatTheSavedTapeStaysAsItWas) {
  RecordABC();
  Chord('S', QK_CTRL);
  Run();
  const std::string saved = ReadFileBytes(File("bc.vcr"));
  EXPECT_EQ(saved.size(), 3u * 40u);
  sm->ReverseOne();
  sm->ReverseOne();
  g_calls.clear();
  Chord('L', QK_CTRL);
  Run();
  EXPECT_EQ(sm->GetCurrentState(), c);
  EXPECT_EQ(sm->GetRecordCount(), 3);
  // Played once from the saved tape and once more from the working copy.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"enter C", "start C", "enter C", "start C"}));
  // Recording on changes the working copy only.
  sm->GotoState(a);
  EXPECT_EQ(sm->GetRecordCount(), 4);
  EXPECT_EQ(ReadFileBytes(File("bc.vcr")), saved);
  EXPECT_EQ(ReadFileBytes(File("temptape.vcr")).size(), 4u * 40u);
}

TEST_F(QStateManagerTest, ItsButtonsAndShortcutsReverseAndPlay) {
  RecordABC();
  // Reverse twice, by a click and by its shortcut Ctrl+Left.
  Push(QEvent::CLICK, sm->GetButton(QStateManager::BUTTON_REVERSE));
  Run();
  EXPECT_EQ(sm->GetCurrentState(), b);
  Chord(37, QK_CTRL);
  Run();
  EXPECT_EQ(sm->GetCurrentState(), a);
  // Play (Ctrl+Right) steps forward; rewind and forward do nothing.
  Chord(39, QK_CTRL);
  Run();
  EXPECT_EQ(sm->GetCurrentState(), b);
  Push(QEvent::CLICK, sm->GetButton(QStateManager::BUTTON_REWIND));
  Push(QEvent::CLICK, sm->GetButton(QStateManager::BUTTON_FORWARD));
  Run();
  EXPECT_EQ(sm->GetCurrentState(), b);
}

TEST_F(QStateManagerTest, TheRecorderIsTheLastReceiverAndItsGlobalStateComesFirst) {
  QState* global = Make("global", nullptr, nullptr, nullptr, TakeKeyF2);
  QState* s = Make("S", EnterA, StartA, nullptr, SeeKeys);
  // ProcessPending with states: the global state is set, the state entered,
  // recorded and started.
  app->ProcessPending(s, global);
  EXPECT_EQ(sm->GetGlobalState(), global);
  EXPECT_EQ(sm->GetCurrentState(), s);
  EXPECT_EQ(sm->GetRecordCount(), 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"enter A", "start A"}));
  // Without states a nested loop keeps them.
  app->ProcessPending();
  EXPECT_EQ(sm->GetGlobalState(), global);

  Push(QEvent::KEYPRESS, app->GetShell(), 113);  // F2: the global state takes it
  Push(QEvent::KEYPRESS, app->GetShell(), 65);   // A: the global state, then the current one
  Run();
  EXPECT_EQ(g_keysSeen, (std::vector<int>{113, 65, -65}));

  // What the program's event procedure takes never reaches the recorder.
  g_keysSeen.clear();
  app->SetEventProc([](QEvent* e) { return e->type == QEvent::KEYPRESS; });
  Push(QEvent::KEYPRESS, app->GetShell(), 66);
  Run();
  EXPECT_TRUE(g_keysSeen.empty());
  app->SetEventProc(nullptr);

  app->GotoState(global);  // through the recorder: recorded
  EXPECT_EQ(sm->GetRecordCount(), 2);
  EXPECT_EQ(sm->GetCurrentState(), global);
}
