/*
 * Runs small assembled scripts through the whole virtual machine and checks the run codes, the
 * stacks and the reports. A script is loaded once and then run; an interrupt hands control back
 * with the stacks kept, and the next Run carries on behind it. A runtime error empties the stacks
 * and sticks until another load. Outside functions are registered by number and called in the
 * middle of a run, and machines can share variables through an attached shared stack.
 */
#include <engine/script/qscriptsharedvariablestack.h>
#include <engine/script/qscriptvirtualmachine.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include "support/scriptrig.h"

namespace {

// Builds a file header that differs from the assembler's default, for files the machine must
// refuse.
QScriptHeader VmHeader(const char* text, int version) {
  QScriptHeader h;
  h.text = text;
  h.version = version;
  return h;
}

TEST(QScriptVirtualMachine, LoadResultsAndRunsOfARefusedMachine) {
  testkit::TempDir dir;
  const std::vector<uint8_t> good = scriptasm::Asm("end");
  const std::vector<uint8_t> older = scriptasm::Asm("end", VmHeader("VScript", 949));
  const std::vector<uint8_t> newer = scriptasm::Asm("end", VmHeader("VScript", 952));
  const std::vector<uint8_t> other = scriptasm::Asm("end", VmHeader("VSCRIPT", 950));
  // Writes the file and returns its path, so the table below creates its files while it is being
  // built.
  auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
    testkit::WriteFile(dir.file(name), std::string(bytes.begin(), bytes.end()));
    return dir.file(name);
  };
  struct Row {
    std::string path;
    int result;
  };
  // The name and the content are checked separately. A wrong extension, even one in capitals, is
  // refused with valid bytes inside, and the header text must match in case as well. Version 949
  // counts as older, 952 as newer, and the default header loads.
  const Row rows[] = {
      {"", QSCRIPT_NO_FILE},
      {dir.file("missing.vcx"), QSCRIPT_NO_FILE},
      {dir.path().string(), QSCRIPT_NO_FILE},
      {write("good.txt", good), QSCRIPT_NOT_SUPPORTED},
      {write("good.VCX", good), QSCRIPT_NOT_SUPPORTED},
      {write("other.vcx", other), QSCRIPT_NOT_SUPPORTED},
      {write("empty.vcx", {}), QSCRIPT_NOT_SUPPORTED},
      {write("older.vcx", older), QSCRIPT_OLDER},
      {write("newer.vcx", newer), QSCRIPT_NEWER},
      {write("good.vcx", good), QSCRIPT_LOADED},
  };
  for (const Row& row : rows) {
    ScriptRig rig;
    // Before any load the machine answers as if the file were missing.
    EXPECT_EQ(rig.vm.Run(), QSCRIPT_NO_FILE);
    EXPECT_EQ(rig.vm.LoadFile(row.path.c_str()), row.result) << row.path;
    EXPECT_EQ(rig.vm.GetState(), row.result);
    // A refused machine returns its load result from Run and executes nothing. The second Run
    // shows that this doesn't wear off, and that a loaded script can finish more than once.
    const int expectRun = row.result == QSCRIPT_LOADED ? QSCRIPT_FINISHED : row.result;
    EXPECT_EQ(rig.vm.Run(), expectRun) << row.path;
    EXPECT_EQ(rig.vm.Run(), expectRun) << row.path;
    EXPECT_EQ(QScriptVirtualMachine::IsErrorCode(row.result), row.result >= QSCRIPT_NO_FILE);
  }
  EXPECT_FALSE(QScriptVirtualMachine::IsErrorCode(QSCRIPT_INTERRUPTED));
  EXPECT_TRUE(QScriptVirtualMachine::IsErrorCode(QSCRIPT_RUNTIME_ERROR));
  EXPECT_FALSE(QScriptVirtualMachine::IsErrorCode(8));
}

TEST(QScriptVirtualMachine, FileHeaderOfTheLoadedFile) {
  ScriptRig rig;
  EXPECT_STREQ(rig.vm.GetFileHeader().text.cstr(), "");
  EXPECT_EQ(rig.vm.GetFileHeader().version, 0);
  const std::vector<uint8_t> newer = scriptasm::Asm("end", VmHeader("VScript", 952));
  // The load is refused, but the header that was read is kept, so a caller can tell which version
  // the file had.
  ASSERT_EQ(rig.vm.LoadMemory("n.vcx", newer.data(), newer.size()), QSCRIPT_NEWER);
  EXPECT_STREQ(rig.vm.GetFileHeader().text.cstr(), "VScript");
  EXPECT_EQ(rig.vm.GetFileHeader().version, 952);
  ASSERT_EQ(rig.Load("pushconst int 1\nend"), QSCRIPT_LOADED);
  EXPECT_EQ(rig.vm.GetFileHeader().version, 950);
  // The header takes 13 bytes, so the code starts at position 13 and jump targets count from the
  // start of the file.
  EXPECT_EQ(rig.vm.GetPosition(), 13);
}

TEST(QScriptVirtualMachine, HeaderAndEndOnlyFinishesWithEmptyStacks) {
  ScriptRig rig;
  EXPECT_EQ(rig.LoadAndRun("end"), QSCRIPT_FINISHED);
  EXPECT_EQ(rig.Stack().Count(), 0);
  EXPECT_EQ(rig.Vars().Count(), 0);
  EXPECT_EQ(rig.vm.Run(), QSCRIPT_FINISHED);
  // Finishing is the result of a run and not a state; the machine stays loaded and can run again.
  EXPECT_EQ(rig.vm.GetState(), QSCRIPT_LOADED);
}

TEST(QScriptVirtualMachine, AFinishedScriptRunsAgainFromItsStart) {
  ScriptRig rig;
  ASSERT_EQ(rig.Load("pushconst int 2\npushconst int 7\n-\nend"), QSCRIPT_LOADED);
  EXPECT_EQ(rig.vm.Run(), QSCRIPT_FINISHED);
  EXPECT_EQ(rig.TopInt(), 5);
  // The stacks stay as the run left them.
  EXPECT_EQ(rig.vm.Run(), QSCRIPT_FINISHED);
  // Run doesn't clear what the run before left behind: each one adds its own 5.
  EXPECT_EQ(rig.Stack().Count(), 2);
}

TEST(QScriptVirtualMachine, StackInstructions) {
  struct Row {
    const char* program;
    std::vector<int> stack;  // bottom to top, all ints
  };
  // popat and copyat first take the depth off the top and then count from what is left. With 1, 2,
  // 3 below, depth 1 removes the 2, and -7 counts as 0 and removes the 3.
  const Row rows[] = {
      {"pushconst int 4\ncopytop", {4, 4}},
      {"pushconst int 1\npushconst int 2\npushconst int 3\npushconst int 0\npopat", {1, 2}},
      {"pushconst int 1\npushconst int 2\npushconst int 3\npushconst int 1\npopat", {1, 3}},
      {"pushconst int 1\npushconst int 2\npushconst int 3\npushconst int -7\npopat", {1, 2}},
      {"pushconst int 1\npushconst int 2\npushconst int 3\npushconst int 2\ncopyat", {1, 2, 3, 1}},
      // goto with a true condition does not jump but removes the target.
      {"pushconst int 9\npushconst int 99\npushconst int 1\ngoto", {9}},
      {"pushconst int 0\npushconst int 1\n||\npushconst int 1\npushconst int 0\n&&", {1, 0}},
      // Copy top copies with the type register's type after a pop of
      // another type: the copy keeps the copied value's own type.
      {"pushconst int 5\npushconst float 1.0\npop\ncopytop", {5, 5}},
  };
  for (const Row& row : rows) {
    ScriptRig rig;
    ASSERT_EQ(rig.LoadAndRun(std::string(row.program) + "\nend"), QSCRIPT_FINISHED) << row.program;
    std::vector<int> got;
    // Walks from the deepest value up to the top, to match the bottom-to-top order of the rows.
    for (int d = rig.Stack().Count() - 1; d >= 0; d--) {
      EXPECT_EQ(rig.Stack().TypeAt(d), QSCRIPT_TYPE_INT) << row.program;
      got.push_back(static_cast<int>(rig.Stack().At(d)->word));
    }
    EXPECT_EQ(got, row.stack) << row.program;
  }
}

TEST(QScriptVirtualMachine, GotoJumpsWhenTheConditionIsFalse) {
  ScriptRig rig;
  // A while loop: the target is pushed first and the condition above it, and goto leaves the loop
  // once 0 < 5, 1 < 5 and so on turns false at 5. The variable is pushed last because the left
  // operand lies on top. Assignment keeps its value on the stack, so each pass needs the pop, or
  // the stack would grow by one int per turn.
  const char* program =
      "addvar int 0 global\n"
      "loop:\n"
      "pushconst int @done\n"
      "pushconst int 5\npushvar int 0\n<\n"
      "goto\n"
      "pushconst int 1\npushvar int 0\n+\n= int 0\npop\n"
      "jump @loop\n"
      "done:\n"
      "pushvar int 0\n"
      "killvar int 0\n"
      "end\n";
  ASSERT_EQ(rig.LoadAndRun(program), QSCRIPT_FINISHED);
  EXPECT_EQ(rig.TopInt(), 5);
  EXPECT_EQ(rig.Stack().Count(), 1);
  EXPECT_EQ(rig.Vars().Count(), 0);
}

TEST(QScriptVirtualMachine, InterruptTwiceNeedsThreeRunsWithTheStacksKept) {
  ScriptRig rig;
  ASSERT_EQ(rig.Load("addvar int 0 global\npushconst int 1\ninterrupt\npushconst int 2\ninterrupt\n"
                     "pushconst int 3\nkillvar int 0\nend"),
            QSCRIPT_LOADED);
  // The first run stops with one value and the variable in place. The second adds a value, and the
  // third reaches the end and removes the variable.
  EXPECT_EQ(rig.vm.Run(), QSCRIPT_INTERRUPTED);
  EXPECT_EQ(rig.Stack().Count(), 1);
  EXPECT_EQ(rig.Vars().Count(), 1);
  EXPECT_EQ(rig.vm.GetState(), QSCRIPT_LOADED);
  EXPECT_EQ(rig.vm.Run(), QSCRIPT_INTERRUPTED);
  EXPECT_EQ(rig.Stack().Count(), 2);
  EXPECT_EQ(rig.TopInt(), 2);
  EXPECT_EQ(rig.vm.Run(), QSCRIPT_FINISHED);
  EXPECT_EQ(rig.TopInt(), 3);
  EXPECT_EQ(rig.Vars().Count(), 0);
}

TEST(QScriptVirtualMachine, AnInterruptInALoopResumesAfterIt) {
  ScriptRig rig;
  // Counts in a global, interrupting after every step.
  const char* program =
      "addvar int 0 global\n"
      "loop:\n"
      "pushconst int @done\npushconst int 3\npushvar int 0\n<\ngoto\n"
      "pushconst int 1\npushvar int 0\n+\n= int 0\npop\n"
      "interrupt\n"
      "jump @loop\n"
      "done:\nkillvar int 0\nend\n";
  ASSERT_EQ(rig.Load(program), QSCRIPT_LOADED);
  // Three passes of the loop mean three interrupts. The fourth run tests 3 < 3, jumps to the end
  // and finishes.
  for (int i = 1; i <= 3; i++) {
    ASSERT_EQ(rig.vm.Run(), QSCRIPT_INTERRUPTED) << i;
    uint32_t v;
    ASSERT_TRUE(rig.Vars().GetWord(0, QSCRIPT_TYPE_INT, &v));
    EXPECT_EQ(static_cast<int>(v), i);
    EXPECT_EQ(rig.Stack().Count(), 0);
  }
  EXPECT_EQ(rig.vm.Run(), QSCRIPT_FINISHED);
}

// Counts how often the script reached its outside function. It is global because the function is
// passed as a plain pointer, so a test must reset it before its run.
int g_calls = 0;
bool Count(QScriptStack*, void*) {
  g_calls++;
  return true;
}

TEST(QScriptVirtualMachine, ARuntimeErrorEmptiesTheStacksAndSticks) {
  testkit::TempDir dir;
  ReportCapture reports;
  ScriptRig rig;
  rig.vm.GetFiles()->SetFolder(dir.file("files"));
  rig.callbacks.Add(77, Count);
  g_calls = 0;
  // Before the failing '-', a string variable, an open file and the value 'left' exist, so the
  // cleanup has something of each kind to remove. The handle is still on the stack too, since the
  // assignment doesn't take it off.
  ASSERT_EQ(rig.Load("extfunc 77\n"
                     "addvar string 0 global\naddvar file 1 local\n"
                     "pushconst string 'f.txt'\nextfunc open\n= file 1\n"
                     "pushconst string 'left'\n"
                     "pushconst int 3\npushconst string 'x'\n-\n"
                     "end"),
            QSCRIPT_LOADED);
  EXPECT_EQ(rig.vm.Run(), QSCRIPT_RUNTIME_ERROR);
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(rig.Stack().Count(), 0);
  EXPECT_EQ(rig.Vars().Count(), 0);
  // Removing the file variable during the cleanup also closes its file.
  EXPECT_EQ(rig.vm.GetFiles()->OpenCount(), 0);
  EXPECT_EQ(rig.vm.GetState(), QSCRIPT_RUNTIME_ERROR);
  EXPECT_TRUE(reports.Warned("Runtime error at code position")) << reports.All();
  EXPECT_TRUE(reports.Warned("(op '-')"));
  // Nothing runs any more until a new load.
  EXPECT_EQ(rig.vm.Run(), QSCRIPT_RUNTIME_ERROR);
  // The second Run returned the error without executing anything: the function wasn't called again
  // and no second report was made.
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(reports.Count("Runtime error"), 1);
  EXPECT_EQ(rig.LoadAndRun("end"), QSCRIPT_FINISHED);
}

// The first script stops at an interrupt before any killvar, so its variables and its string are
// still there when the next file comes. The load itself has to clear them, or old values would mix
// with the new script's.
TEST(QScriptVirtualMachine, ASecondLoadRemovesTheFirstFilesValuesAndVariables) {
  QScriptSharedVariableStack shared;
  ScriptRig rig;
  ASSERT_EQ(rig.Load("addvar int 0 global\naddvar string 1 local\naddvar float 5 shared\n"
                     "pushconst string 'left over'\ninterrupt\nend"),
            QSCRIPT_LOADED);
  rig.Vars().SetSharedStack(&shared);
  // Declared before the shared stack was attached: only the section entry.
  EXPECT_EQ(rig.vm.Run(), QSCRIPT_INTERRUPTED);
  // The shared stack stays attached across loads, so the new script's variable reaches it without
  // another SetSharedStack.
  ASSERT_EQ(rig.Load("addvar float 5 shared\ninterrupt\nend"), QSCRIPT_LOADED);
  EXPECT_EQ(rig.Vars().Count(), 0);
  EXPECT_EQ(rig.Stack().Count(), 0);
  EXPECT_EQ(rig.vm.Run(), QSCRIPT_INTERRUPTED);
  EXPECT_EQ(shared.Count(), 1);
  // A failed load clears as well, and the shared reference goes.
  EXPECT_EQ(rig.vm.LoadFile("missing.vcx"), QSCRIPT_NO_FILE);
  EXPECT_EQ(rig.Vars().Count(), 0);
  EXPECT_EQ(shared.Count(), 0);
}

TEST(QScriptVirtualMachine, BadCodeFailsTheInstructionInsteadOfRunningOn) {
  struct Row {
    const char* program;
    const char* report;
  };
  // Each report is a part of the expected message. "word" lines place raw numbers in the code, for
  // damage the assembler wouldn't produce by itself. Targets count from the start of the file: 5
  // lies in the 13-byte header, and two pushes of 12 bytes and a goto of 4 put the end word at 41.
  // A true condition still needs an int target below it, so a lone 1 before goto fails although
  // nothing would jump.
  const Row rows[] = {
      {"pushconst int 1", "the code ends without the end instruction"},
      // The last word reads as opcode 0, whose operands are missing.
      {"word 18\nword 10003\nword 0\nword 0\npop", "operand runs past the end of the code"},
      {"word 18\nword 10003", "op 'pushconst'"},
      {"word 32\nend", "undefined opcode"},
      {"word -1\nend", "undefined opcode"},
      {"pushconst int 5\npushconst int 0\ngoto\nend", "jump target outside the code"},
      {"pushconst int 100000\npushconst int 0\ngoto\nend", "jump target outside the code"},
      {"pushconst int -1\npushconst int 0\ngoto\nend", "jump target outside the code"},
      // The end word starts at 41: 42 leaves less than a word to read.
      {"pushconst int 42\npushconst int 0\ngoto\nend", "jump target outside the code"},
      {"pushconst float 13.0\npushconst int 0\ngoto\nend", "target is not an int"},
      {"pushconst int 13\npushconst string ''\ngoto\nend", "value without a truth value"},
      {"goto\nend", "the operand stack is empty"},
      {"pushconst int 1\ngoto\nend", "target is not an int"},
      {"addvar int 0 local\npushconst float 0.0\npushvaroffset int 0\nend", "is not an int"},
      {"addvar int 0 local\npushconst string '0'\nassignoffset int 0\nend", "is not an int"},
      {"pushconst int 1\npushconst int 1\npopat\nend", "depth below the bottom of the stack"},
      {"pushconst int 1\npushconst int 5\ncopyat\nend", "depth below the bottom of the stack"},
      {"pushconst int 1\npushconst string '0'\ncopyat\nend", "is not an int"},
      {"copytop\nend", "no type in the type register"},
      {"pop\nend", "the operand stack is empty"},
      {"+\nend", "the operand stack is empty"},
      {"pushconst int 1\n+\nend", "op '+'"},
      {"pushconst int 1\n||\nend", "needs two values with a truth value"},
      {"addvar 12345 0 0\nend", "type not registered"},
      {"addvar file 0 shared\nend", "type cannot be shared"},
      {"addvar int 0 3\nend", "op 'addvar'"},
      {"killvar int 0\nend", "op 'killvar'"},
      {"pushvar int 0\nend", "op 'pushvar val'"},
      {"addvar string 0 local\npushvar int 0\nend", "op 'pushvar val'"},
      {"word 18\nword 10005\nend", "op 'pushconst'"},
      {"extfunc 1\nend", "no such external function"},
      // An index check without an int index runs its instructions one by one.
      {"checkindex 3\nend", "(op 'Copy offset'): depth below the bottom of the stack"},
      {"addvar int 0 local\npushconst float 1.0\ncheckindex 3\npushvaroffset int 0\nend",
       "(op 'pushvar offset'): offset, depth or target is not an int"},
      {"pushconst int 3\ncheckindex 3\nend", "index 3 is outside the array of 3 elements (0 to 2)"},
      {"pushconst int -2\ncheckindex 2\nend", "index -2 is outside the array of 2 elements (0 to 1)"},
      {"pushconst int 0\ncheckindex 0\nend", "index 0 is outside the array: it has no elements"},
      {"pushconst int 0\ncheckindex -5\nend", "index 0 is outside the array: it has no elements"},
  };
  for (const Row& row : rows) {
    ReportCapture reports;
    ScriptRig rig;
    EXPECT_EQ(rig.LoadAndRun(row.program), QSCRIPT_RUNTIME_ERROR) << row.program;
    EXPECT_TRUE(reports.Warned(row.report)) << row.program << ":\n" << reports.All();
  }
}

// The check only looks at the index and leaves it for the access that follows. Valid values run
// from 0 to one less than the size: 0 for size 1 and 2 for size 3.
TEST(QScriptVirtualMachine, AnIndexWithinItsArrayPassesItsCheckAndStays) {
  ScriptRig rig;
  EXPECT_EQ(rig.LoadAndRun("pushconst int 0\ncheckindex 1\npushconst int 2\ncheckindex 3\nend"),
            QSCRIPT_FINISHED);
  ASSERT_EQ(rig.Stack().Count(), 2);
  EXPECT_EQ(rig.TopInt(), 2);
}

TEST(QScriptVirtualMachine, TheOneHundredSixtyFirstValueEndsTheRun) {
  ReportCapture reports;
  ScriptRig rig;
  std::string program;
  for (int i = 0; i < 160; i++) program += "pushconst int " + std::to_string(i) + "\n";
  // 160 ints of 4 bytes fill the 640 exactly and the script still finishes, so the limit itself is
  // allowed.
  ASSERT_EQ(rig.LoadAndRun(program + "end"), QSCRIPT_FINISHED);
  EXPECT_EQ(rig.Stack().GetUsed(), 640);
  EXPECT_EQ(rig.LoadAndRun(program + "pushconst int 160\nend"), QSCRIPT_RUNTIME_ERROR);
  EXPECT_TRUE(reports.Warned("Maximum stack size reached (640 bytes)."));
  EXPECT_EQ(rig.Stack().Count(), 0);
  // A loop that only pushes fails the same way.
  EXPECT_EQ(rig.LoadAndRun("top:\npushconst string 's'\njump @top\nend"), QSCRIPT_RUNTIME_ERROR);
}

TEST(QScriptVirtualMachine, AStepLimitBoundsARun) {
  ReportCapture reports;
  ScriptRig rig;
  // Without a limit the first script would jump to itself forever.
  rig.vm.SetStepLimit(1000);
  EXPECT_EQ(rig.LoadAndRun("top:\njump @top\nend"), QSCRIPT_RUNTIME_ERROR);
  EXPECT_TRUE(reports.Warned("step limit reached"));
  // Each run has its own budget.
  ASSERT_EQ(rig.Load("top:\npushconst int 0\npop\ninterrupt\njump @top\nend"), QSCRIPT_LOADED);
  // Each run takes about four steps, so 2000 runs take nearly 8000, well above the limit of 1000.
  // They pass because the count starts afresh with every Run.
  for (int i = 0; i < 2000; i++) ASSERT_EQ(rig.vm.Run(), QSCRIPT_INTERRUPTED);
}

// What the compiler makes of
//   func int fact(int $n) { if $n < 2 { return 1 } return $n * fact($n - 1) }
//   fact(5)
// : a call pushes its return address and arguments and jumps to the entry;
// the function locks the caller's locals away, takes its parameter, and at
// its end unlocks, brings the return address above the result and jumps.
const char* kVmFactorial =
    "  jump @main\n"
    "fact:\n"
    "  lock\n"
    "  addvar int 0 local\n"
    "  = int 0\n"
    "  pop\n"
    "  pushconst int @endif\n"
    "  pushconst int 2\n"
    "  pushvar int 0\n"
    "  <\n"
    "  goto\n"
    "  pushconst int 1\n"
    "  killvar int 0\n"
    "  jump @fact_end\n"
    "endif:\n"
    "  pushconst int @back\n"
    "  pushconst int 1\n"
    "  pushvar int 0\n"
    "  -\n"
    "  jump @fact\n"
    "back:\n"
    "  pushvar int 0\n"
    "  *\n"
    "  killvar int 0\n"
    "  jump @fact_end\n"
    "  pushconst int 0\n"
    "  killvar int 0\n"
    "fact_end:\n"
    "  unlock\n"
    "  pushconst int 1\n"
    "  copyat\n"
    "  pushconst int 2\n"
    "  popat\n"
    "  pushconst int 0\n"
    "  goto\n"
    "main:\n"
    "  pushconst int @done\n"
    "  pushconst int ARG\n"
    "  jump @fact\n"
    "done:\n"
    "  end\n";

// Puts the argument into the program text; 3 is the length of "ARG". The marker must stay in the
// text, since replace throws when the position is not found.
std::string Factorial(int n) {
  std::string p = kVmFactorial;
  p.replace(p.find("ARG"), 3, std::to_string(n));
  return p;
}

// At fact_end the stack holds the return address below the result. copyat with depth 1 puts a copy
// of the address on top, popat with depth 2 takes the old one away, and goto with the false
// condition 0 jumps there, leaving just the result. After five levels this gives 5 * 4 * 3 * 2 * 1
// = 120.
TEST(QScriptVirtualMachine, RecursiveCallsKeepEachFramesLocals) {
  ScriptRig rig;
  ASSERT_EQ(rig.LoadAndRun(Factorial(5)), QSCRIPT_FINISHED);
  EXPECT_EQ(rig.Stack().Count(), 1);
  EXPECT_EQ(rig.TopInt(), 120);
  EXPECT_EQ(rig.Vars().Count(), 0);
  // Every lock met its unlock and every local its killvar, so no marks and no bytes are left.
  EXPECT_TRUE(rig.Vars().GetLocks().empty());
  EXPECT_EQ(rig.Vars().GetUsed(), 0);
}

TEST(QScriptVirtualMachine, AnErrorDeepInRecursionRemovesEveryFrameNewestFirst) {
  ReportCapture reports;
  ScriptRig rig;
  // Each level keeps its return address on the operand stack: the stack
  // overflows 160 levels down, with 160 locals of one id.
  EXPECT_EQ(rig.LoadAndRun(Factorial(200)), QSCRIPT_RUNTIME_ERROR);
  EXPECT_TRUE(reports.Warned("Maximum stack size reached"));
  EXPECT_EQ(rig.Vars().Count(), 0);
  EXPECT_EQ(rig.Vars().GetUsed(), 0);
  // Removing the locals oldest first would have made this warning appear for variables below the
  // newest.
  EXPECT_FALSE(reports.Warned("not in top of stack")) << reports.All();
}

TEST(QScriptVirtualMachine, MachinesShareVariablesThroughTheSharedStack) {
  // Declared before the rigs and so destroyed after them; script a ends the test still holding its
  // reference.
  QScriptSharedVariableStack shared;
  ScriptRig a, b;
  ASSERT_EQ(
      a.Load("addvar int 500 shared\npushconst int 42\n= int 500\npop\ninterrupt\nkillvar int 500\nend"),
      QSCRIPT_LOADED);
  ASSERT_EQ(b.Load("addvar int 500 shared\ninterrupt\npushvar int 500\nkillvar int 500\nend"),
            QSCRIPT_LOADED);
  a.Vars().SetSharedStack(&shared);
  b.Vars().SetSharedStack(&shared);
  // The order matters: b creates the variable and stops, then a takes the second reference, stores
  // 42 and stops. When b goes on, it reads a's value and gives up its own reference.
  EXPECT_EQ(b.vm.Run(), QSCRIPT_INTERRUPTED);
  EXPECT_EQ(a.vm.Run(), QSCRIPT_INTERRUPTED);
  EXPECT_EQ(shared.EntryAt(0).refCount, 2);
  EXPECT_TRUE(shared.IsChanged());
  EXPECT_EQ(b.vm.Run(), QSCRIPT_FINISHED);
  EXPECT_EQ(b.TopInt(), 42);
  EXPECT_EQ(shared.EntryAt(0).refCount, 1);
}

TEST(QScriptVirtualMachine, DebugDumpShowsPositionOpcodeAndStacks) {
  ReportCapture reports;
  ScriptRig rig;
  ASSERT_EQ(rig.LoadAndRun("addvar int 3 global\npushconst string 'abc'\nlock\ninterrupt\nend"),
            QSCRIPT_INTERRUPTED);
  rig.vm.dbgPrintVM();
  std::string all;
  // The debug lines are joined first, so the parts are found no matter how the dump splits its
  // lines.
  for (const std::string& line : reports.Debug()) all += line;
  for (const char* part : {"dbgPrintVM Start", "FilePos: 50", "Op 'interrupt'", "--- STACKS ---", ": abc",
                           "-- Vars --", "g 0", "-- VarLocks --", "0 0", "dbgPrintVM End"})
    EXPECT_NE(all.find(part), std::string::npos) << part << "\n" << all;
}

}  // namespace

namespace {

// The machine that Reenter calls back into. The test sets it before the run starts.
QScriptVirtualMachine* g_self = nullptr;

// Called by the script in the middle of a run. It tries to run and to load its own machine and
// pushes 1 if both are refused: Run with the runtime error code, LoadMemory with the no-file code.
bool Reenter(QScriptStack* stack, void*) {
  const std::vector<uint8_t> other = scriptasm::Asm("end");
  // Neither a second run nor a load may pull the code from under the run.
  const bool refused = g_self->Run() == QSCRIPT_RUNTIME_ERROR &&
                       g_self->LoadMemory("x.vcx", other.data(), other.size()) == QSCRIPT_NO_FILE;
  return stack->PushInt(refused ? 1 : 0);
}

TEST(QScriptVirtualMachine, AFunctionCannotReloadOrRerunItsOwnMachine) {
  ReportCapture reports;
  ScriptRig rig;
  g_self = &rig.vm;
  rig.callbacks.Add(90, Reenter);
  // The run must go on after the two refusals. The 2 comes from the instruction behind the call,
  // so finding it above the 1 shows that the code and the position were left alone.
  ASSERT_EQ(rig.LoadAndRun("extfunc 90\npushconst int 2\nend"), QSCRIPT_FINISHED);
  EXPECT_EQ(rig.Stack().Count(), 2);
  EXPECT_EQ(static_cast<int>(rig.Stack().At(1)->word), 1);
  EXPECT_EQ(rig.TopInt(), 2);
  EXPECT_TRUE(reports.Warned("QScriptVirtualMachine::Run: refused while the machine runs"));
  EXPECT_TRUE(reports.Warned("QScriptVirtualMachine::LoadMemory: refused while the machine runs"));
}

}  // namespace
