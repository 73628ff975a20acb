/*
 * Checks how script values stand for engine objects: the stack word is a handle given out by
 * VScriptHandles, and zero means no object. The fixture binds the car type to a bare stack and
 * variable store, so a test can push operands, call one operator and look at what is left. A
 * handle resolves until its object is forgotten, and truth and equality follow from that. The last
 * test takes the same rules through a compiled script.
 */
#include <engine/script/qscriptstack.h>
#include <engine/script/qscripttyperegistry.h>
#include <engine/script/qscriptvariablestack.h>
#include <engine/script/vscriptenginetypes.h>
#include <engine/script/vscripthandles.h>
#include <engine/script/vscriptstacktypepointer.h>

#include <gtest/gtest.h>

#include "support/scriptbindrig.h"

TEST(VScriptStackTypePointer, RegisteredInOrderWithNamesAndComments) {
  QScriptTypeRegistry types(true);
  VScriptRegisterEngineTypes(&types);
  // Position i belongs to type id i + 1, so the order of both tables is the order of registration.
  const char* const names[] = {"pbody", "vcar", "vmovable", "vnode", "vtex", "vcarmodel"};
  const char* const comments[] = {"Physics body.",
                                  "Holds car and all its data.",
                                  "Animated body. (skinned meshes with skeletons for example)",
                                  "Vorta node.",
                                  "Vorta Texture.",
                                  "Car model, can be a spoiler or something similar."};
  for (int id = 1; id <= 6; id++) {
    QScriptStackTypeBase* t = types.Find(id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetName(), names[id - 1]);
    EXPECT_EQ(t->GetComment(), comments[id - 1]);
    EXPECT_FALSE(t->IsShareable());
  }
}

class VScriptStackTypePointer_Values : public ::testing::Test {
 protected:
  void SetUp() override {
    VScriptRegisterEngineTypes(&types, &handles);
    car = types.Find(VSCRIPT_TYPE_VCAR);
    car->BindStacks(&stack, &vars);
    // The comparisons put ints and cars on one stack, so the int type is bound to it as well.
    types.Find(QSCRIPT_TYPE_INT)->BindStacks(&stack, &vars);
  }
  QScriptTypeRegistry types{true};
  VScriptHandles handles;
  QScriptStack stack;
  QScriptVariableStack vars;
  QScriptStackTypeBase* car = nullptr;
  // The tests need two distinct addresses to get handles for, not real cars.
  int objectA = 0, objectB = 0;
};

TEST_F(VScriptStackTypePointer_Values, AFreshVariableIsNoneAndFalse) {
  ASSERT_TRUE(car->AddVar(7, QSCRIPT_SECTION_LOCAL));
  ASSERT_TRUE(car->PushVar(7));
  EXPECT_EQ(stack.Top()->word, 0u);
  // Begins as the opposite of the expected answer, so the call must have written it.
  bool cond = true;
  ASSERT_TRUE(car->PopCondition(&cond));
  EXPECT_FALSE(cond);
}

TEST_F(VScriptStackTypePointer_Values, EqualityByObjectAndAgainstIntZero) {
  const uint32_t a = handles.Get(VSCRIPT_TYPE_VCAR, &objectA), b = handles.Get(VSCRIPT_TYPE_VCAR, &objectB);
  EXPECT_EQ(handles.Get(VSCRIPT_TYPE_VCAR, &objectA), a);  // one handle per object
  const struct {
    int rightType;
    uint32_t right, left;
    bool notEqual;
    int32_t expect;
  } cases[] = {
      {VSCRIPT_TYPE_VCAR, a, a, false, 1}, {VSCRIPT_TYPE_VCAR, b, a, false, 0},
      {VSCRIPT_TYPE_VCAR, b, a, true, 1},  {QSCRIPT_TYPE_INT, 0, 0, false, 1},
      {QSCRIPT_TYPE_INT, 0, a, false, 0},  {QSCRIPT_TYPE_INT, 0, a, true, 1},
  };
  for (const auto& c : cases) {
    stack.Clear();
    // The right operand goes in first, so the left one is on top when the operator runs. The last
    // row is a != 0 for a live car, which gives 1.
    stack.PushWord(c.rightType, c.right);
    stack.PushWord(VSCRIPT_TYPE_VCAR, c.left);
    ASSERT_TRUE(c.notEqual ? car->OpNotEqual() : car->OpEqual());
    int32_t r = -1;
    ASSERT_TRUE(stack.PopInt(&r));
    EXPECT_EQ(r, c.expect);
    // Both operands are gone and the result was the only value put in their place.
    EXPECT_TRUE(stack.IsEmpty());
  }
}

TEST_F(VScriptStackTypePointer_Values, WrongAssignmentsArithmeticAndMixedTypesFailAndKeepTheStack) {
  const uint32_t a = handles.Get(VSCRIPT_TYPE_VCAR, &objectA);
  ASSERT_TRUE(car->AddVar(3, QSCRIPT_SECTION_LOCAL));
  stack.PushInt(1);
  EXPECT_FALSE(car->Assign(3));
  EXPECT_EQ(stack.Count(), 1);
  stack.Clear();
  stack.PushWord(VSCRIPT_TYPE_VCAR, a);
  stack.PushWord(VSCRIPT_TYPE_VCAR, a);
  // Even two operands of the right type are refused, and the first failure leaves them in place
  // for the second call.
  EXPECT_FALSE(car->OpAdd());
  EXPECT_FALSE(car->OpLess());
  EXPECT_EQ(stack.Count(), 2);
  stack.Clear();
  // Only an int zero can be compared with a car; a float zero is a type mismatch.
  stack.PushFloat(0);
  stack.PushWord(VSCRIPT_TYPE_VCAR, a);
  EXPECT_FALSE(car->OpEqual());
  EXPECT_EQ(stack.Count(), 2);
  // A good assignment stores and leaves the value.
  stack.Clear();
  stack.PushWord(VSCRIPT_TYPE_VCAR, a);
  ASSERT_TRUE(car->Assign(3));
  EXPECT_EQ(stack.Count(), 1);
  uint32_t w = 0;
  ASSERT_TRUE(vars.GetWord(3, VSCRIPT_TYPE_VCAR, &w));
  EXPECT_EQ(w, a);
}

TEST_F(VScriptStackTypePointer_Values, CopyAtLeavesTheValueAndAForgottenObjectIsFalse) {
  const uint32_t a = handles.Get(VSCRIPT_TYPE_VCAR, &objectA);
  stack.PushWord(VSCRIPT_TYPE_VCAR, a);
  stack.PushInt(5);
  // Reaches past the int on top to the car below it and pushes a copy, so the count goes from 2 to
  // 3.
  ASSERT_TRUE(car->CopyAt(1));
  ASSERT_EQ(stack.Count(), 3);
  EXPECT_EQ(stack.Top()->type, VSCRIPT_TYPE_VCAR);
  EXPECT_EQ(stack.At(2)->word, a);
  // The word on the stack is still the old, nonzero handle. The condition is false because the
  // handle no longer resolves, not because the word changed.
  handles.Forget(&objectA);
  bool cond = true;
  ASSERT_TRUE(car->PopCondition(&cond));
  EXPECT_FALSE(cond);
  EXPECT_EQ(handles.Resolve(VSCRIPT_TYPE_VCAR, a), nullptr);
  // The object seen again gets a new handle.
  EXPECT_NE(handles.Get(VSCRIPT_TYPE_VCAR, &objectA), a);
}

TEST(VScriptStackTypePointer, ScriptsTestValuesAsConditionsAndAgainstZero) {
  ScriptBindRig rig;
  rig.mgr.AddList(2);
  // A fresh $c takes the else branch (0), equals zero (1), and a fresh local car equals car 0 (1).
  ASSERT_NE(
      rig.Add(2,
              "vcar $c\nif $c { keep 1 } else { keep 0 }\nkeep $c == 0\nkeep get local car == get car 0\n"),
      nullptr)
      << rig.mgr.GetCompileMessage().cstr();
  rig.Tick(2, 0);
  EXPECT_EQ(rig.Kept(), "0, 1, 1");
}
