/*
 * Pins down the byte format in which a script manager sends its shared variables and takes them
 * back. An entry is a 32-bit type number, a 32-bit id and a value, low byte first, and the number
 * -1 ends the list. The tests fill the rig's shared stack, write a message and compare bytes, or
 * build bytes by hand, read them and look at the stack and the captured warnings. Each test has
 * its own ScriptBindRig, so no variable or change mark passes from one to the next.
 */
#include <engine/script/qscriptsharedvariablestack.h>
#include <engine/script/vscriptmanager.h>
#include <testkit/reportcapture.h>
#include <wirra/qnmessage.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "support/scriptbindrig.h"

namespace {

// The bytes a list took in the message.
std::vector<uint8_t> Written(const QNMessage& msg, int from) {
  return std::vector<uint8_t>(msg.GetData() + from, msg.GetData() + msg.GetLength());
}

// A message holding the bytes from its start, ready to read.
void Load(QNMessage* msg, const std::vector<uint8_t>& bytes) {
  msg->Reset(false);
  msg->AddChars(bytes.data(), int(bytes.size()));
  msg->Rewind(false);
}

// Low byte first: 10003 becomes 13 27 00 00. The cast to unsigned comes before the shift so that
// -1 gives four 0xFF bytes.
void AddLE(std::vector<uint8_t>* v, int32_t x) {
  for (int i = 0; i < 4; i++) v->push_back(uint8_t(uint32_t(x) >> (8 * i)));
}

}  // namespace

TEST(VScriptManager_SharedVariables, TheListsExactBytes) {
  ScriptBindRig rig;
  QScriptSharedVariableStack* sv = rig.mgr.GetSharedStack();
  QNMessage msg;
  msg.Reset(false);
  // A full list of no variables still succeeds and holds just the end mark.
  ASSERT_TRUE(rig.mgr.WriteSharedVariables(&msg, false));
  EXPECT_EQ(Written(msg, 0), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  ASSERT_TRUE(sv->Add(QSCRIPT_TYPE_INT, 5));
  ASSERT_TRUE(sv->SetWord(QSCRIPT_TYPE_INT, 5, 42, true));
  msg.Reset(false);
  ASSERT_TRUE(rig.mgr.WriteSharedVariables(&msg, false));
  // 0x2713 is 10003, the number an int travels under; then come id 5 and the value 0x2A, which is
  // 42.
  EXPECT_EQ(Written(msg, 0),
            (std::vector<uint8_t>{0x13, 0x27, 0, 0, 5, 0, 0, 0, 0x2A, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  // A float and a string: 32-bit float, 16-bit length and bytes.
  ASSERT_TRUE(sv->Add(QSCRIPT_TYPE_FLOAT, 6));
  ASSERT_TRUE(sv->SetWord(QSCRIPT_TYPE_FLOAT, 6, std::bit_cast<uint32_t>(1.5f), true));
  ASSERT_TRUE(sv->Add(QSCRIPT_TYPE_STRING, 7));
  ASSERT_TRUE(sv->SetString(7, "ab", 2, true));
  msg.Reset(false);
  ASSERT_TRUE(rig.mgr.WriteSharedVariables(&msg, false));
  std::vector<uint8_t> expect{0x13, 0x27, 0, 0, 5, 0, 0, 0, 0x2A, 0, 0, 0};
  AddLE(&expect, 10002);
  AddLE(&expect, 6);
  AddLE(&expect, int32_t(std::bit_cast<uint32_t>(1.5f)));
  AddLE(&expect, 10004);
  AddLE(&expect, 7);
  // The length takes two bytes, and no terminating zero follows the characters.
  expect.insert(expect.end(), {2, 0, 'a', 'b'});
  AddLE(&expect, -1);
  EXPECT_EQ(Written(msg, 0), expect);
}

TEST(VScriptManager_SharedVariables, ChangedOnlyListsCarryEachChangeOnce) {
  ScriptBindRig rig;
  QScriptSharedVariableStack* sv = rig.mgr.GetSharedStack();
  QNMessage msg;
  msg.Reset(false);
  // Unlike a full list, a changed-only list with nothing to say returns false and writes no end
  // mark either.
  EXPECT_FALSE(rig.mgr.WriteSharedVariables(&msg, true));  // nothing changed
  EXPECT_EQ(msg.GetLength(), 0);
  ASSERT_TRUE(sv->Add(QSCRIPT_TYPE_INT, 1));
  ASSERT_TRUE(sv->Add(QSCRIPT_TYPE_INT, 2));
  // Creating the two variables must not count as a change here, so only the set of variable 2 can
  // show up below.
  sv->ClearChanged();
  ASSERT_TRUE(sv->SetWord(QSCRIPT_TYPE_INT, 2, 9, true));
  ASSERT_TRUE(rig.mgr.WriteSharedVariables(&msg, true));
  EXPECT_EQ(Written(msg, 0),
            (std::vector<uint8_t>{0x13, 0x27, 0, 0, 2, 0, 0, 0, 9, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  // Sent: the flags are clear until the next change.
  msg.Reset(false);
  EXPECT_FALSE(rig.mgr.WriteSharedVariables(&msg, true));
  // A full list still carries everything.
  EXPECT_TRUE(rig.mgr.WriteSharedVariables(&msg, false));
  // Two int entries of 12 bytes each (type, id, value) and 4 bytes of end mark: 28.
  EXPECT_EQ(msg.GetLength(), 2 * 12 + 4);
}

TEST(VScriptManager_SharedVariables, ReadingSkipsWhatCannotBeStored) {
  ScriptBindRig rig;
  QScriptSharedVariableStack* sv = rig.mgr.GetSharedStack();
  ASSERT_TRUE(sv->Add(QSCRIPT_TYPE_INT, 1));
  ASSERT_TRUE(sv->Add(QSCRIPT_TYPE_FLOAT, 2));
  ASSERT_TRUE(sv->Add(QSCRIPT_TYPE_STRING, 3));
  sv->ClearChanged();
  std::vector<uint8_t> bytes;
  // Unknown id 99, then a type mismatch on 2, then good values.
  for (int32_t v : {10003, 99, 7, 10003, 2, 8, 10003, 1, 11, 10002}) AddLE(&bytes, v);
  // The loop ended with 10002, the type of a float entry; its id and bits follow here.
  AddLE(&bytes, 2);
  AddLE(&bytes, int32_t(std::bit_cast<uint32_t>(2.25f)));
  AddLE(&bytes, 10004);
  AddLE(&bytes, 3);
  bytes.insert(bytes.end(), {3, 0, 'x', 'y', 'z'});
  AddLE(&bytes, -1);
  QNMessage msg;
  Load(&msg, bytes);
  ReportCapture rc;
  rig.mgr.ReadSharedVariables(&msg, false);
  // A refused entry costs only itself: its value (7, then 8) is still taken from the message, so
  // the next entry is read from its right place.
  EXPECT_TRUE(rc.Warned("Variable 99 does not exist"));
  EXPECT_TRUE(rc.Warned("Value type mismatch in shared variable stack. Aborting set."));
  uint32_t w = 0;
  ASSERT_TRUE(sv->GetWord(QSCRIPT_TYPE_INT, 1, &w));
  EXPECT_EQ(w, 11u);
  ASSERT_TRUE(sv->GetWord(QSCRIPT_TYPE_FLOAT, 2, &w));
  EXPECT_EQ(std::bit_cast<float>(w), 2.25f);
  std::string s;
  ASSERT_TRUE(sv->GetString(3, &s));
  EXPECT_EQ(s, "xyz");
  // Without mark nothing is changed for the next list.
  EXPECT_FALSE(sv->IsChanged());
}

TEST(VScriptManager_SharedVariables, AnUnknownTypeEndsTheList) {
  ScriptBindRig rig;
  QScriptSharedVariableStack* sv = rig.mgr.GetSharedStack();
  ASSERT_TRUE(sv->Add(QSCRIPT_TYPE_INT, 1));
  std::vector<uint8_t> bytes;
  // A file value carries nothing: what follows cannot be placed.
  for (int32_t v : {10005, 1, 10003, 1, 5, -1}) AddLE(&bytes, v);
  QNMessage msg;
  Load(&msg, bytes);
  ReportCapture rc;
  rig.mgr.ReadSharedVariables(&msg, true);
  EXPECT_TRUE(rc.Warned("unknown type 10005"));
  // Starts at a value the variable never had, so the zero below must come from the stack.
  uint32_t w = 99;
  ASSERT_TRUE(sv->GetWord(QSCRIPT_TYPE_INT, 1, &w));
  EXPECT_EQ(w, 0u);
}

TEST(VScriptManager_SharedVariables, AHostMarksWhatItReceived) {
  ScriptBindRig rig;
  QScriptSharedVariableStack* sv = rig.mgr.GetSharedStack();
  ASSERT_TRUE(sv->Add(QSCRIPT_TYPE_INT, 4));
  sv->ClearChanged();
  std::vector<uint8_t> bytes;
  for (int32_t v : {10003, 4, 77, -1}) AddLE(&bytes, v);
  QNMessage in;
  Load(&in, bytes);
  rig.mgr.ReadSharedVariables(&in, true);
  QNMessage out;
  out.Reset(false);
  ASSERT_TRUE(rig.mgr.WriteSharedVariables(&out, true));
  EXPECT_EQ(Written(out, 0), bytes);
  // A truncated list stops at the end of the message.
  bytes.resize(6);
  Load(&in, bytes);
  rig.mgr.ReadSharedVariables(&in, true);
}
