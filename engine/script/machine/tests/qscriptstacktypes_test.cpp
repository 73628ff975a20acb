// The four basic value types, run through the virtual machine: each case is
// a short program whose last value is compared in the form "int 3",
// "float 3.5", "string 'x3'" or "fails" (a runtime error).
#include <engine/script/qscriptfiletable.h>
#include <engine/script/qscriptstacktypefile.h>
#include <engine/script/qscriptstacktypefloat.h>
#include <engine/script/qscriptstacktypeint.h>
#include <engine/script/qscriptstacktypestring.h>
#include <engine/script/qscripttyperegistry.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

#include "support/scriptrig.h"

namespace {

// One row of a table: a program without its closing end instruction, which RunCases adds, and the
// text that Describe must return for it.
struct StackTypeCase {
  const char* program;  // ends with the value to check on top
  const char* result;
};

// Turns the outcome of a run into one comparable text. The run code is looked at before the stack,
// because a failed run leaves no value to describe.
std::string Describe(ScriptRig& rig, int run) {
  if (run == QSCRIPT_RUNTIME_ERROR) return "fails";
  if (run != QSCRIPT_FINISHED) return "run " + std::to_string(run);
  // Exactly one value may be left. An operator that forgot to take an operand off shows up here as
  // "stack of 2" rather than passing on a correct top value.
  if (rig.Stack().Count() != 1) return "stack of " + std::to_string(rig.Stack().Count());
  char t[80];
  switch (rig.Stack().TopType()) {
    case QSCRIPT_TYPE_INT:
      return "int " + std::to_string(rig.TopInt());
    case QSCRIPT_TYPE_FLOAT:
      // %g drops trailing zeros, which is why the tables say "float 6" for 6.0.
      std::snprintf(t, sizeof(t), "float %g", static_cast<double>(rig.TopFloat()));
      return t;
    case QSCRIPT_TYPE_STRING:
      return "string '" + rig.TopString() + "'";
    default:
      return "type " + std::to_string(rig.Stack().TopType());
  }
}

// Runs every row on a fresh rig, so values or variables left by one program can't reach the next.
// A mismatch doesn't stop the loop; the program text is printed to tell which row failed.
void RunCases(const StackTypeCase* cases, size_t n) {
  for (size_t i = 0; i < n; i++) {
    ReportCapture reports;
    ScriptRig rig;
    const int run = rig.LoadAndRun(std::string(cases[i].program) + "\nend\n");
    EXPECT_EQ(Describe(rig, run), cases[i].result) << cases[i].program;
  }
}

// Operators: the right operand is pushed first, the left one last (on top).
TEST(QScriptStackTypeInt, OperatorsAsTheLanguageComputesThem) {
  // The left operand's type decides the type of the result. With a float on the right the sum is
  // done in floating point and then cut towards zero: 7 % 2.5 leaves 2.0, 2 + 2.7 = 4.7 gives 4,
  // and 2 * -2.7 = -5.4 gives -5. A zero divisor acts like 1, so 7 / 0 is 7 and 7 % 0 is 0. The
  // remainder takes the sign of the left operand. A string on the right can be joined with "+",
  // but it can't be subtracted or compared.
  const StackTypeCase cases[] = {
      {"pushconst int 2\npushconst int 7\n/", "int 3"},
      {"pushconst int 2\npushconst int -7\n/", "int -3"},
      {"pushconst int 0\npushconst int 7\n%", "int 0"},
      {"pushconst int 0\npushconst int 7\n/", "int 7"},
      {"pushconst float 2.0\npushconst int 7\n/", "int 3"},
      {"pushconst float 0.0\npushconst int 7\n/", "int 7"},
      {"pushconst float 2.5\npushconst int 7\n%", "int 2"},
      {"pushconst string 'x'\npushconst int 3\n+", "string '3x'"},
      {"pushconst string 'x'\npushconst int 3\n-", "fails"},
      {"pushconst int 2\npushconst int 7\n-", "int 5"},
      {"pushconst float 2.7\npushconst int 2\n+", "int 4"},
      {"pushconst float -2.7\npushconst int 2\n*", "int -5"},
      {"pushconst int 3\npushconst int -5\n%", "int -2"},
      // Division in single precision: 16777217 is not a float.
      {"pushconst int 1\npushconst int 16777217\n/", "int 16777216"},
      // Wrap-around, and the one remainder the processor would trap on.
      {"pushconst int 1\npushconst int 2147483647\n+", "int -2147483648"},
      {"pushconst int -1\npushconst int -2147483648\n%", "int 0"},
      {"pushconst int -1\npushconst int -2147483648\n/", "int -2147483648"},
      {"pushconst int 3\npushconst int 2\n<", "int 1"},
      {"pushconst float 2.5\npushconst int 2\n>=", "int 0"},
      {"pushconst float 2.0\npushconst int 2\n==", "int 1"},
      {"pushconst int 2\npushconst int 2\n!=", "int 0"},
      {"pushconst int 0\npushconst int 5\n||", "int 1"},
      {"pushconst int 0\npushconst int 5\n&&", "int 0"},
      {"pushconst string '5'\npushconst int 5\n==", "fails"},
  };
  RunCases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(QScriptStackTypeFloat, OperatorsAsTheLanguageComputesThem) {
  // A float on the left gives a float, except for comparisons and logic, which answer an int. A
  // zero divisor acts like 1 here too: 7.5 / 0 stays 7.5 and 7.5 % 0.0 leaves 0.5. Unlike an int,
  // a float can't be joined with a string on its right.
  const StackTypeCase cases[] = {
      {"pushconst int 2\npushconst float 7.0\n/", "float 3.5"},
      {"pushconst int 0\npushconst float 7.5\n/", "float 7.5"},
      {"pushconst float 0.0\npushconst float 7.5\n%", "float 0.5"},
      {"pushconst int 2\npushconst float 5.5\n%", "float 1.5"},
      {"pushconst int 2\npushconst float 1.5\n+", "float 3.5"},
      {"pushconst float 0.25\npushconst float 1.5\n-", "float 1.25"},
      {"pushconst float 4.0\npushconst float 1.5\n*", "float 6"},
      {"pushconst int 3\npushconst float 3.5\n>", "int 1"},
      {"pushconst float 3.5\npushconst float 3.5\n<=", "int 1"},
      {"pushconst float 0.0\npushconst float 1.0\n&&", "int 0"},
      {"pushconst string '1'\npushconst float 1.0\n+", "fails"},
  };
  RunCases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(QScriptStackTypeString, OperatorsAsTheLanguageComputesThem) {
  // With a string on the left, "+" appends the right operand as text, a float with six decimals.
  // "==" and "!=" read the string as a number when the right operand is one. If it can't be read
  // as such, the answer is 0 for "!=" too, as 'abc' != 5 shows, so the two are not opposites.
  // Ordering and logic have no meaning for strings and fail.
  const StackTypeCase cases[] = {
      {"pushconst int 3\npushconst string 'x'\n+", "string 'x3'"},
      {"pushconst float 2.5\npushconst string 'x'\n+", "string 'x2.500000'"},
      {"pushconst string 'cd'\npushconst string 'ab'\n+", "string 'abcd'"},
      {"pushconst int 3\npushconst string 'x'\n-", "fails"},
      {"pushconst int 12\npushconst string '12'\n==", "int 1"},
      // Digits only read as an int: the sign makes it no number.
      {"pushconst int -12\npushconst string '-12'\n==", "int 0"},
      {"pushconst int 5\npushconst string 'abc'\n!=", "int 0"},
      {"pushconst int 6\npushconst string '5'\n!=", "int 1"},
      {"pushconst float 1.5\npushconst string '1.5'\n==", "int 1"},
      {"pushconst float -1.5\npushconst string '-1.5'\n==", "int 1"},
      {"pushconst string 'abc'\npushconst string 'abc'\n==", "int 1"},
      {"pushconst string 'abd'\npushconst string 'abc'\n!=", "int 1"},
      {"pushconst string 'b'\npushconst string 'a'\n<", "fails"},
      {"pushconst string 'b'\npushconst string 'a'\n&&", "fails"},
  };
  RunCases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(QScriptStackTypeInt, ConversionsAndAssignments) {
  // Float to int cuts towards zero, and 3e9, which doesn't fit, gives the lowest int. A string
  // becomes an int just when it is all digits, so '3.25' and '-5' give 0. In the assignment rows
  // that pop and push the variable again, the result is read from the variable itself; the others
  // show the converted value that the assignment leaves on the stack.
  const StackTypeCase cases[] = {
      {"pushconst float 2.9\nconvert int", "int 2"},
      {"pushconst float -2.9\nconvert int", "int -2"},
      {"pushconst float 3e9\nconvert int", "int -2147483648"},
      {"pushconst string '3.25'\nconvert int", "int 0"},
      {"pushconst string '42'\nconvert int", "int 42"},
      {"pushconst string '-5'\nconvert int", "int 0"},
      {"pushconst string '3.25'\nconvert float", "float 3.25"},
      {"pushconst string 'x'\nconvert float", "float 0"},
      {"pushconst int 7\nconvert float", "float 7"},
      {"pushconst int 7\nconvert string", "string '7'"},
      {"pushconst float 2.5\nconvert string", "string '2.500000'"},
      {"pushconst string 'a'\nconvert file", "fails"},
      // Assignment converts what the assigning type accepts and leaves the
      // stored value on the stack.
      {"addvar string 0 local\npushconst float 2.5\n= string 0\npop\npushvar string 0\nkillvar string 0",
       "string '2.500000'"},
      {"addvar int 0 local\npushconst float 2.9\n= int 0", "int 2"},
      {"addvar float 0 local\npushconst int 3\n= float 0\npop\npushvar float 0", "float 3"},
      {"addvar int 0 local\npushconst string '1'\n= int 0", "fails"},
      {"addvar float 0 local\npushconst string '1'\n= float 0", "fails"},
      // Into a variable of another type nothing is stored: the machine
      // refuses instead of writing the wrong kind of value.
      {"addvar string 0 local\npushconst int 1\n= int 0", "fails"},
      // A missing variable stores nothing, and the value stays.
      {"pushconst int 5\n= int 9", "int 5"},
  };
  RunCases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(QScriptStackTypeString, AStringIsNoCondition) {
  // "||", "&&" and "goto" would otherwise take the wrong values off the
  // stack; they fail instead.
  const StackTypeCase cases[] = {
      {"pushconst int 1\npushconst string 'x'\n||", "fails"},
      {"pushconst string 'x'\npushconst int 1\n&&", "fails"},
      {"pushconst int 0\npushconst string ''\ngoto", "fails"},
  };
  // The first two rows put the string on top and then below, since "||" and "&&" must check both
  // operands. In the third it lies where goto looks for its condition, above the target.
  RunCases(cases, sizeof(cases) / sizeof(cases[0]));
}

// Calls the type objects directly, without a machine, because a machine empties its stacks on an
// error and would hide whether a refused operation had already taken an operand.
TEST(QScriptStackTypeInt, ARefusedOperationLeavesTheStackAsItWas) {
  QScriptTypeRegistry types;
  QScriptStack stack;
  QScriptVariableStack vars;
  types.BindStacks(&stack, &vars);
  stack.PushString("right");
  stack.PushInt(3);
  // The stack holds "right" below 3. No type can subtract or order these two: the int type refuses
  // the string on the right, and the others refuse as well.
  for (int id : {QSCRIPT_TYPE_INT, QSCRIPT_TYPE_FLOAT, QSCRIPT_TYPE_STRING, QSCRIPT_TYPE_FILE}) {
    QScriptStackTypeBase* t = types.Find(id);
    EXPECT_FALSE(t->OpSub()) << id;
    EXPECT_FALSE(t->OpLess()) << id;
  }
  // Puts a float in place of the 3, so that the float type meets a left operand of its own kind
  // and has to refuse because of the string below it.
  stack.Drop();
  stack.PushFloat(1.0f);
  EXPECT_FALSE(types.Find(QSCRIPT_TYPE_FLOAT)->OpAdd());
  EXPECT_FALSE(types.Find(QSCRIPT_TYPE_FILE)->Assign(0));
  EXPECT_FALSE(types.Find(QSCRIPT_TYPE_FILE)->Convert());
  ASSERT_EQ(stack.Count(), 2);
  EXPECT_EQ(stack.TopType(), QSCRIPT_TYPE_FLOAT);
  EXPECT_EQ(stack.StringOf(*stack.At(1)), "right");
}

// A type object keeps one popped value of its kind. Pop moves the top of the stack into it and
// PushValue puts that value back, so the string and the int are held side by side in their two
// objects.
TEST(QScriptStackTypeInt, HeldValueIsWhatWasLastPoppedAndPushValuePushesIt) {
  QScriptTypeRegistry types;
  QScriptStack stack;
  QScriptVariableStack vars;
  types.BindStacks(&stack, &vars);
  auto* i = static_cast<QScriptStackTypeInt*>(types.Find(QSCRIPT_TYPE_INT));
  auto* s = static_cast<QScriptStackTypeString*>(types.Find(QSCRIPT_TYPE_STRING));
  stack.PushInt(11);
  stack.PushString("held");
  // The string lies on top, so its type must pop first; the int type could not take it.
  ASSERT_TRUE(s->Pop());
  ASSERT_TRUE(i->Pop());
  EXPECT_EQ(i->GetValue(), 11);
  EXPECT_EQ(s->GetValue(), "held");
  // The string is pushed first this time, so the two values end up in the opposite order from the
  // start.
  ASSERT_TRUE(s->PushValue());
  ASSERT_TRUE(i->PushValue());
  EXPECT_EQ(static_cast<int>(stack.Top()->word), 11);
  EXPECT_EQ(stack.StringOf(*stack.At(1)), "held");
}

TEST(QScriptTypeRegistry, StandardTypesWithTheirNamesAndComments) {
  QScriptTypeRegistry types;
  struct Row {
    int id;
    const char* name;
    bool shareable;
    const char* comment;
  };
  // The rows stand in the order in which Types() is walked, because the iterator below moves on
  // one step per row. A new standard type needs its row in the right place as well as a new count.
  const Row rows[] = {
      {QSCRIPT_TYPE_FLOAT, "float", true, "Basic float type."},
      {QSCRIPT_TYPE_INT, "int", true, "Basic integer type."},
      {QSCRIPT_TYPE_STRING, "string", true, "Basic string type."},
      {QSCRIPT_TYPE_FILE, "file", false, "Read and Write from/to a file."},
  };
  ASSERT_EQ(types.Types().size(), 4u);
  auto it = types.Types().begin();
  for (const Row& r : rows) {
    QScriptStackTypeBase* t = types.Find(r.id);
    ASSERT_NE(t, nullptr) << r.id;
    EXPECT_EQ(it++->first, r.id);
    EXPECT_EQ(t->GetTypeId(), r.id);
    EXPECT_STREQ(t->GetName().cstr(), r.name);
    EXPECT_EQ(t->IsShareable(), r.shareable);
    EXPECT_STREQ(t->GetComment().cstr(), r.comment);
  }
  // The void and none constants are type codes without a type object; like unknown ids, they give
  // null.
  EXPECT_EQ(types.Find(QSCRIPT_TYPE_VOID), nullptr);
  EXPECT_EQ(types.Find(QSCRIPT_TYPE_NONE), nullptr);
  EXPECT_EQ(types.Find(1), nullptr);
  EXPECT_EQ(types.Find(-1), nullptr);
}

// An engine object type in the small: any id, no operations of its own.
class HandleType : public QScriptStackTypeBase {
 public:
  explicit HandleType(int id) : QScriptStackTypeBase(id) {}
  qstring GetName() const override { return "handle"; }
  qstring GetComment() const override { return "A test handle."; }
  // The value is a single 32-bit word, so the overrides hand their work to the word helpers of the
  // base class and pass on just the id, the depth or the held word.
  bool AddVar(int varId, int section) override { return WordAddVar(varId, section); }
  bool RemoveVar(int varId) override { return WordRemoveVar(varId); }
  bool PushVar(int varId) override { return WordPushVar(varId, &held); }
  bool PopAt(int depth) override { return WordPopAt(depth, &held); }
  bool Pop() override { return WordPop(&held); }
  bool CopyAt(int depth) override { return StackCopyAt(depth); }
  bool CopyTop() override { return StackCopyAt(0); }
  bool PushValue() override { return WordPushValue(held); }
  // The word last taken by PushVar, PopAt or Pop, and the one that PushValue pushes.
  uint32_t held = 0;
};

// Add takes over the object it is given. Ids may lie far below the standard ones, as 2 and 700 do,
// but an id in use keeps its first type: after the refusal, the int id still answers "int".
TEST(QScriptTypeRegistry, AddsEngineTypesAndRefusesATakenId) {
  ReportCapture reports;
  QScriptTypeRegistry types;
  ASSERT_TRUE(types.Add(std::make_unique<HandleType>(2)));
  ASSERT_TRUE(types.Add(std::make_unique<HandleType>(700)));
  EXPECT_FALSE(types.Add(std::make_unique<HandleType>(QSCRIPT_TYPE_INT)));
  EXPECT_TRUE(reports.Warned("type 10003 is registered already"));
  EXPECT_STREQ(types.Find(2)->GetName().cstr(), "handle");
  EXPECT_STREQ(types.Find(700)->GetName().cstr(), "handle");
  EXPECT_STREQ(types.Find(QSCRIPT_TYPE_INT)->GetName().cstr(), "int");
  // Binding reaches every type; a null argument keeps that binding.
  QScriptStack a;
  QScriptVariableStack v;
  types.BindStacks(&a, &v);
  types.BindStacks(nullptr, nullptr);
  EXPECT_EQ(types.Find(700)->GetStack(), &a);
  EXPECT_EQ(types.Find(QSCRIPT_TYPE_FILE)->GetVariableStack(), &v);
  // Unbinding names the stacks to let go of. Type objects hold plain pointers to them, so they
  // must be unbound if they are to outlive the stacks.
  types.UnbindStacks(&a, &v);
  EXPECT_EQ(types.Find(2)->GetStack(), nullptr);
}

// The file belongs to the variable and not to the values on the stack: those are handles, which
// can be copied and popped freely and turn false once the variable has gone.
TEST(QScriptStackTypeFile, RemovingTheVariableClosesTheFileAndCopiesGoStale) {
  QScriptTypeRegistry types;
  QScriptStack stack;
  QScriptVariableStack vars;
  QScriptFileTable files;
  // The folder doesn't exist, yet Open below still gives a handle other than 0, so a handle says
  // nothing about a file on disk.
  files.SetFolder("/nonexistent-folder-for-tests");
  stack.SetFiles(&files);
  vars.SetFiles(&files);
  types.BindStacks(&stack, &vars);
  QScriptStackTypeBase* file = types.Find(QSCRIPT_TYPE_FILE);
  ReportCapture reports;
  const uint32_t h = files.Open("a.txt");
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(file->AddVar(1, QSCRIPT_SECTION_LOCAL));
  ASSERT_TRUE(stack.PushWord(QSCRIPT_TYPE_FILE, h));
  // Assign leaves the handle on the stack. With the copy made next there are two; PopCondition
  // takes one and Pop the other.
  ASSERT_TRUE(file->Assign(1));
  ASSERT_TRUE(file->CopyTop());  // a copy on the stack
  bool live;
  ASSERT_TRUE(file->PopCondition(&live));
  EXPECT_TRUE(live);
  // Popping a file value does not close it.
  ASSERT_TRUE(file->Pop());
  EXPECT_TRUE(files.IsLive(h));
  ASSERT_TRUE(file->RemoveVar(1));
  EXPECT_FALSE(files.IsLive(h));
  EXPECT_EQ(files.OpenCount(), 0);
  // A copy of a closed file is false as a condition.
  ASSERT_TRUE(stack.PushWord(QSCRIPT_TYPE_FILE, h));
  ASSERT_TRUE(file->PopCondition(&live));
  EXPECT_FALSE(live);
  // A file variable starts as the null file.
  ASSERT_TRUE(file->AddVar(2, QSCRIPT_SECTION_LOCAL));
  ASSERT_TRUE(file->PushVar(2));
  ASSERT_TRUE(file->PopCondition(&live));
  EXPECT_FALSE(live);
}

}  // namespace
