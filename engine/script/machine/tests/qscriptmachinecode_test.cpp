// The machine runs its loaded code as decoded records: common int and float
// instructions run inline, common sequences joined into one record, and
// variables found once per change of the frames. These tests hold it to the
// general path, where every instruction goes to the type objects: a
// registry whose int and float are not the standard classes (though they
// compute alike) makes a machine that runs everything that way. Both must
// leave the same stacks, variables, positions, results and reports, also
// when a step limit, a full stack or a failing instruction stops a joined
// sequence part way.
#include <engine/script/qscriptexfunccallbacks.h>
#include <engine/script/qscriptsharedvariablestack.h>
#include <engine/script/qscriptstacktypefile.h>
#include <engine/script/qscriptstacktypefloat.h>
#include <engine/script/qscriptstacktypeint.h>
#include <engine/script/qscriptstacktypestring.h>
#include <engine/script/qscripttyperegistry.h>
#include <engine/script/qscriptvirtualmachine.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

#include "qscriptmachinecode.h"
#include "support/compilerig.h"
#include "support/scriptasm.h"
#include "support/scriptprograms.h"

namespace {

// The same types under other classes: the machine runs them through their
// operations only.
class GeneralInt : public QScriptStackTypeInt {};
class GeneralFloat : public QScriptStackTypeFloat {};

struct Machine {
  explicit Machine(bool general) : types(!general) {
    if (general) {
      types.Add(std::make_unique<GeneralInt>());
      types.Add(std::make_unique<GeneralFloat>());
      types.Add(std::make_unique<QScriptStackTypeString>());
      types.Add(std::make_unique<QScriptStackTypeFile>());
    }
    vm = std::make_unique<QScriptVirtualMachine>(scriptasm::DefaultHeader(), &callbacks, &types, nullptr);
  }
  int Load(const std::vector<uint8_t>& bytes) { return vm->LoadMemory("t.vcx", bytes.data(), bytes.size()); }

  QScriptTypeRegistry types;
  QScriptExFuncCallbacks callbacks;
  std::unique_ptr<QScriptVirtualMachine> vm;
};

// The int on top of a machine's operand stack.
int TopInt(const Machine& m) {
  return static_cast<int>(m.vm->GetStack()->Top()->word);
}

std::string Value(int type, uint32_t word, const std::string& text) {
  return type == QSCRIPT_TYPE_STRING ? "'" + text + "'" : std::to_string(type) + ":" + std::to_string(word);
}

// Everything a run leaves that others can see.
std::string Snapshot(QScriptVirtualMachine& vm, int result) {
  std::ostringstream o;
  o << "result " << result << " state " << vm.GetState() << " position " << vm.GetPosition() << "\nstack";
  QScriptStack* s = vm.GetStack();
  for (int d = s->Count() - 1; d >= 0; d--) {
    const QScriptStack::Entry* e = s->At(d);
    o << " " << Value(e->type, e->word, e->type == QSCRIPT_TYPE_STRING ? s->StringOf(*e) : "");
  }
  o << " (" << s->GetUsed() << " bytes)\nvariables";
  QScriptVariableStack* v = vm.GetVariableStack();
  for (int section = 0; section < 3; section++)
    for (const QScriptVariableStack::Entry& e : v->Section(section))
      o << " " << section << "/" << e.varId << "@" << e.location << "="
        << Value(e.type, e.word, e.type == QSCRIPT_TYPE_STRING ? v->StringOf(e) : "");
  o << " (" << v->GetUsed() << " bytes) found " << v->GetFoundSection() << "/" << v->GetFoundIndex()
    << " locks";
  for (int lock : v->GetLocks()) o << " " << lock;
  o << "\nfiles " << vm.GetFiles()->OpenCount() << "\n";
  return o.str();
}

// The reports of a run. A runtime error's reason may be worded by the path
// that refused the instruction; where and in which instruction it happened
// must agree. (An index check stops at its last instruction, "-", which
// the machine that runs the check as one names "check index".)
std::string Reports(const ReportCapture& reports) {
  std::string all;
  for (std::string w : reports.Warnings()) {
    const size_t op = w.find("(op '");
    if (op != std::string::npos && w.compare(op, 18, "(op 'check index')") == 0)
      w.replace(op, 18, "(op '-')");
    all += (op == std::string::npos ? w : w.substr(0, w.find(')', op) + 1)) + "\n";
  }
  for (const std::string& e : reports.Errors()) all += e + "\n";
  return all;
}

// Runs a program on both machines (with a step limit when given) up to
// three times and answers the differences, "" when there are none.
std::string Differences(const std::vector<uint8_t>& bytes, int64_t limit) {
  // Declared first: also what the machines report when they go.
  ReportCapture reports;
  Machine fast(false), general(true);
  fast.vm->SetStepLimit(limit);
  general.vm->SetStepLimit(limit);
  if (fast.Load(bytes) != QSCRIPT_LOADED || general.Load(bytes) != QSCRIPT_LOADED) return "not loaded";
  for (int run = 0; run < 3; run++) {
    reports.Clear();
    const std::string a = Snapshot(*fast.vm, fast.vm->Run()) + Reports(reports);
    reports.Clear();
    const std::string b = Snapshot(*general.vm, general.vm->Run()) + Reports(reports);
    if (a != b)
      return "run " + std::to_string(run) + " limit " + std::to_string(limit) + "\n-- decoded --\n" + a +
             "-- general --\n" + b;
  }
  return "";
}

// The programs run side by side: each joined form, with the operand types,
// operators and values where the arithmetic has its corner cases, and the
// ways its instructions can fail.
const char* const kPrograms[] = {
    // Statements $z = $y op $x over ints and floats, constants and
    // variables.
    "addvar int 0 global\naddvar int 1 global\naddvar float 2 global\naddvar float 3 global\n"
    "pushconst int 7\n= int 0\npop\npushconst int -2\n= int 1\npop\n"
    "pushconst float 2.5\n= float 2\npop\npushconst float -0.0\n= float 3\npop\n"
    "pushvar int 1\npushvar int 0\n+\n= int 0\npop\n"
    "pushvar int 1\npushvar int 0\n/\n= int 0\npop\n"
    "pushconst int 0\npushvar int 0\n%\n= int 1\npop\n"
    "pushvar int 0\npushvar float 2\n*\n= float 2\npop\n"
    "pushvar float 2\npushvar int 0\n-\n= int 0\npop\n"
    "pushvar float 3\npushvar float 2\n/\n= float 3\npop\n"
    "pushvar float 3\npushvar float 2\n<\n= int 1\npop\n"
    "pushconst int 3\npushvar float 2\n%\n= float 2\npop\n"
    "pushvar int 1\npushvar int 0\n!=\n= int 1\npop\n"
    "pushvar int 0\npushvar int 1\npushvar float 2\npushvar float 3\nend\n",
    // Wrapping and the pinned quirks of int division.
    "addvar int 0 global\naddvar int 1 global\n"
    "pushconst int 2147483647\n= int 0\npop\n"
    "pushconst int 1\npushvar int 0\n+\n= int 1\npop\n"
    "pushconst int -1\npushvar int 1\n%\npushconst int -1\npushvar int 1\n/\n"
    "pushvar int 0\npushvar int 0\n*\npushconst int 16777217\npushconst int 1\n/\n"
    "pushconst int 0\npushconst int 7\n/\npushconst int 0\npushconst int 7\n%\n"
    "killvar int 1\nkillvar int 0\nend\n",
    // Results of another type than the variable: converted by the general
    // path.
    "addvar int 0 global\naddvar float 1 global\n"
    "pushconst float 2.75\npushconst float 1.0\n+\n= int 0\npop\n"
    "pushconst int 3\npushconst int 4\n*\n= float 1\npop\n"
    "pushvar float 1\npushvar int 0\n+\n= float 1\npop\n"
    "pushvar int 0\npushvar float 1\nend\n",
    // A string on the stack meets the one-push form; a string variable the
    // store.
    "addvar string 0 global\npushconst string 'a'\npushconst int 1\n+\n"
    "pushconst int 2\npushconst int 3\n+\n= string 0\npop\npushvar string 0\nend\n",
    "addvar string 0 global\npushconst int 2\npushconst int 3\n+\n= int 0\npop\nend\n",
    "pushconst string 'x'\npushconst int 3\n-\nend\n",
    // Variables that are missing or of another type, inside sequences.
    "addvar int 1 global\npushvar int 1\npushvar int 7\n+\n= int 1\npop\nend\n",
    "addvar float 1 global\npushvar int 1\npushconst int 1\n+\nend\n",
    "pushconst int 1\npushconst int 2\n+\n= int 9\npop\npushconst int 4\nend\n",
    "addvar int 0 global\npushconst float 1.5\n= int 0\npop\npushvar int 0\nend\n",
    // Conditions: int and float results, -0.0 false, NaN true, and a jump
    // target kept on the stack.
    "addvar float 0 global\npushconst float -1.0\nextfunc sqrt\n= float 0\npop\n"
    "pushconst int @a\npushconst float 0.0\npushvar float 0\n+\ngoto\npushconst int 1\n"
    "a:\npushconst int @b\npushconst float 0.0\npushconst float -0.0\n*\ngoto\npushconst int 2\n"
    "b:\npushconst int @c\npushconst float 1.0\npushconst float 2.0\n<\ngoto\npushconst int 3\n"
    "c:\npushconst int @d\npushconst int 5\npushvar float 0\n-\ngoto\npushconst int 4\nd:\nend\n",
    "pushconst int @x\npushconst string ''\ngoto\nx:\nend\n",
    "pushconst int 13\npushconst float 2.0\ngoto\nend\n",
    "pushconst int 1\npushconst int 0\ngoto\nend\n",
    "pushconst int 9999\npushconst int 1\npushconst int 2\n<\ngoto\nend\n",
    // Calls: the return sequence with every kind of value and address.
    "pushconst int @back\npushconst string 'result'\n"
    "pushconst int 1\ncopyat\npushconst int 2\npopat\npushconst int 0\ngoto\n"
    "back:\nend\n",
    "pushconst float 25.0\npushconst int 5\n"
    "pushconst int 1\ncopyat\npushconst int 2\npopat\npushconst int 0\ngoto\nend\n",
    "pushconst int 5000\npushconst int 5\n"
    "pushconst int 1\ncopyat\npushconst int 2\npopat\npushconst int 0\ngoto\nend\n",
    "pushconst int 5\npushconst int 1\ncopyat\npushconst int 2\npopat\npushconst int 0\ngoto\nend\n",
    // Shared variables (no shared stack attached here: kept as entries).
    "addvar int 4 shared\npushconst int 2\npushvar int 4\n+\n= int 4\npop\npushvar int 4\nend\n",
};

// A loop with an interrupt: runs resume inside it.
const char* const kLoop =
    "addvar int 0 global\naddvar int 1 global\n"
    "loop:\npushconst int @done\npushconst int 6\npushvar int 0\n<\ngoto\n"
    "pushvar int 0\npushvar int 1\n+\n= int 1\npop\ninterrupt\n"
    "pushconst int 1\npushvar int 0\n+\n= int 0\npop\njump @loop\n"
    "done:\npushvar int 1\nkillvar int 1\nkillvar int 0\nend\n";

// Frames: locals of one id in nested frames, and a global of that id.
const char* const kFrames =
    "addvar int 3 global\npushconst int 100\n= int 3\npop\n"
    "lock\naddvar int 3 local\npushconst int 1\npushvar int 3\n+\n= int 3\npop\n"
    "lock\npushconst int 1\npushvar int 3\n+\n= int 3\npop\naddvar int 3 local\n"
    "pushconst int 5\npushvar int 3\n+\n= int 3\npop\npushvar int 3\nkillvar int 3\nunlock\n"
    "pushvar int 3\nkillvar int 3\nunlock\npushvar int 3\nkillvar int 3\nend\n";

// The factorial the compiler makes of a recursive function (as in the
// machine's own tests).
const char* const kFactorial =
    "  jump @main\n"
    "fact:\n  lock\n  addvar int 0 local\n  = int 0\n  pop\n"
    "  pushconst int @endif\n  pushconst int 2\n  pushvar int 0\n  <\n  goto\n"
    "  pushconst int 1\n  killvar int 0\n  jump @fact_end\n"
    "endif:\n  pushconst int @back\n  pushconst int 1\n  pushvar int 0\n  -\n  jump @fact\n"
    "back:\n  pushvar int 0\n  *\n  killvar int 0\n  jump @fact_end\n"
    "fact_end:\n  unlock\n  pushconst int 1\n  copyat\n  pushconst int 2\n  popat\n  pushconst int 0\n  "
    "goto\n"
    "main:\n  pushconst int @done\n  pushconst int 6\n  jump @fact\n"
    "done:\n  interrupt\n  end\n";

// Two functions: f(a) keeps a and 3a in locals 1 and 2, declares a second
// local 2 (the first stays the one found), and calls g(3a + $7) with the
// global $7; g keeps its argument in a local 7 that hides the global. The
// main code calls f from a loop and from inside a frame of its own.
const char* const kTwoFunctions =
    "  jump @main\n"
    "f:\n  lock\n  addvar int 1 local\n  = int 1\n  pop\n"
    "  addvar int 2 local\n  pushconst int 3\n  pushvar int 1\n  *\n  = int 2\n  pop\n"
    "  pushconst int @fret\n  pushvar int 7\n  pushvar int 2\n  +\n  jump @g\n"
    "fret:\n  pushvar int 2\n  +\n"
    "  addvar int 2 local\n  pushconst int 100\n  = int 2\n  pop\n  pushvar int 2\n  +\n"
    "  killvar int 2\n  killvar int 2\n  killvar int 1\n  unlock\n"
    "  pushconst int 1\n  copyat\n  pushconst int 2\n  popat\n  pushconst int 0\n  goto\n"
    "g:\n  lock\n  addvar int 7 local\n  = int 7\n  pop\n"
    "  pushconst int 1\n  pushvar int 7\n  +\n  = int 7\n  pop\n  pushvar int 7\n  killvar int 7\n  unlock\n"
    "  pushconst int 1\n  copyat\n  pushconst int 2\n  popat\n  pushconst int 0\n  goto\n"
    "main:\n  addvar int 7 global\n  pushconst int 1000\n  = int 7\n  pop\n"
    "  addvar int 8 global\n"
    "loop:\n  pushconst int @out\n  pushconst int 3\n  pushvar int 8\n  <\n  goto\n"
    "  pushconst int @back\n  pushvar int 8\n  jump @f\n"
    "back:\n  pushconst int 1\n  pushvar int 8\n  +\n  = int 8\n  pop\n  jump @loop\n"
    "out:\n  lock\n  addvar int 1 local\n  addvar int 2 local\n"
    "  pushconst int @back2\n  pushconst int 5\n  jump @f\n"
    "back2:\n  killvar int 2\n  killvar int 1\n  unlock\n  interrupt\n  end\n";

// Array elements by index: ints and floats, values converted on the way in,
// an element hidden by a local of its id in a frame, indices that miss, lie
// beyond the kept places, are negative or not ints; and a loop whose
// variables change while it reads its elements again.
const char* const kArrays[] = {
    "addvar int 10 global\naddvar int 11 global\naddvar int 12 global\n"
    "addvar float 20 global\naddvar float 21 global\n"
    "pushconst int 5\npushconst int 0\nassignoffset int 10\npop\n"
    "pushconst int 7\npushconst int 2\nassignoffset int 10\npop\n"
    "pushconst float 2.5\npushconst int 1\nassignoffset int 10\npop\n"
    "pushconst int 3\npushconst int 1\nassignoffset float 20\npop\n"
    "pushconst int 0\npushvaroffset int 10\npushconst int 2\npushvaroffset int 10\n+\n"
    "pushconst int 1\npushvaroffset float 20\npushconst int 1\npushvaroffset int 10\n"
    "lock\naddvar int 11 local\npushconst int 99\npushconst int 1\nassignoffset int 10\npop\n"
    "pushconst int 1\npushvaroffset int 10\nkillvar int 11\nunlock\n"
    "pushconst int 1\npushvaroffset int 10\npushconst int -1\npushvaroffset int 11\nend\n",
    "addvar int 10 global\npushconst int 3\npushvaroffset int 10\nend\n",
    "addvar int 10 global\npushconst int 1\npushconst int 200\nassignoffset int 10\nend\n",
    "addvar int 10 global\npushconst float 0.0\npushvaroffset int 10\nend\n",
    "addvar float 10 global\npushconst int 0\npushvaroffset int 10\nend\n",
    "addvar int 10 global\npushconst int 4\npushconst string 'x'\nassignoffset int 10\nend\n",
    "addvar int 10 global\naddvar int 11 global\naddvar int 12 global\naddvar int 0 global\n"
    "loop:\npushconst int @done\npushconst int 30\npushvar int 0\n<\ngoto\n"
    "pushvar int 0\npushconst int 3\npushvar int 0\n%\nassignoffset int 10\npop\n"
    "addvar int 11 global\npushconst int 1\npushconst int 1\nassignoffset int 10\npop\n"
    "pushconst int 1\npushvaroffset int 10\npushconst int 2\npushvaroffset int 10\n+\npop\n"
    "killvar int 11\npushconst int 1\npushvar int 0\n+\n= int 0\npop\ninterrupt\njump @loop\n"
    "done:\npushconst int 0\npushvaroffset int 10\npushconst int 1\npushvaroffset int 10\n"
    "pushconst int 2\npushvaroffset int 10\nend\n",
    // The compiler's forms: an index pushed right before its element, the
    // value brought to the top before it is stored, for a number and a
    // string.
    "addvar int 10 global\naddvar int 11 global\naddvar int 0 global\npushconst int 1\n= int 0\npop\n"
    "pushconst int 42\npushconst int 0\ncopyat\npushconst int 1\npopat\n"
    "pushvar int 0\nassignoffset int 10\npop\n"
    "pushconst float 2.5\npushconst int 0\nassignoffset int 10\npop\n"
    "pushvar int 0\npushvaroffset int 10\npushconst int 0\npushvaroffset int 10\n"
    "pushconst int 5\npushvaroffset int 10\n"
    "pushconst string 'q'\npushconst int 0\ncopyat\npushconst int 1\npopat\nend\n",
    // A sum over elements into a variable, of ints and of floats (into an
    // int: converted, so not joined), and with an index that misses.
    "addvar int 10 global\naddvar int 11 global\naddvar int 0 global\naddvar float 20 global\n"
    "addvar float 21 global\naddvar int 1 global\n"
    "pushconst int 4\npushconst int 0\ncopyat\npushconst int 1\npopat\npushconst int 1\nassignoffset int "
    "10\npop\n"
    "pushconst float 1.5\npushconst int 0\ncopyat\npushconst int 1\npopat\npushvar int 1\n"
    "assignoffset float 20\npop\n"
    "pushconst int 1\npushvaroffset int 10\npushvar int 0\n+\n= int 0\npop\n"
    "pushvar int 1\npushvaroffset float 20\npushvar float 21\n*\n= float 21\npop\n"
    "pushvar int 1\npushvaroffset float 20\npushvar int 0\n+\n= int 0\npop\n"
    "pushconst int 1\npushvaroffset int 10\npushvar int 0\n+\n= int 0\npop\n"
    "pushconst int 7\npushvaroffset int 10\npushvar int 0\n+\n= int 0\npop\nend\n",
    // The compiler's forms with an index check between the index and its
    // element: within the array, then past its end (a store), negative (a
    // read), and a value that is no int.
    "addvar int 10 global\naddvar int 11 global\naddvar int 12 global\naddvar int 0 global\n"
    "addvar float 20 global\naddvar float 21 global\npushconst int 2\n= int 0\npop\n"
    "pushconst int 7\npushvar int 0\ncheckindex 3\nassignoffset int 10\npop\n"
    "pushconst int 8\npushconst int 0\ncopyat\npushconst int 1\npopat\npushconst int 1\ncheckindex 3\n"
    "assignoffset int 10\npop\n"
    "pushconst float 1.5\npushconst int 0\ncopyat\npushconst int 1\npopat\npushconst int 1\ncheckindex 2\n"
    "assignoffset float 20\npop\n"
    "pushvar int 0\ncheckindex 3\npushvaroffset int 10\n"
    "pushvar int 0\ncheckindex 3\npushvaroffset int 10\npushvar int 0\n+\n= int 0\npop\n"
    "pushconst int 1\ncheckindex 2\npushvaroffset float 20\npushconst int 1\ncheckindex 2\npop\n"
    "pushconst int 5\npushconst int 0\ncopyat\npushconst int 1\npopat\npushvar int 0\ncheckindex 3\n"
    "assignoffset int 10\npop\n"
    "pushconst int 9\npushconst int 3\ncheckindex 3\nassignoffset int 10\npop\nend\n",
    "addvar int 10 global\naddvar int 11 global\npushconst int -1\ncheckindex 2\npushvaroffset int 10\nend\n",
    ("addvar int 10 global\naddvar int 11 global\npushconst int 1\npushconst int 2\ncheckindex 2\n"
     "pushvaroffset int 10\npushvar int 10\n+\n= int 11\npop\nend\n"),
    "addvar int 10 global\npushconst float 0.0\ncheckindex 2\npushvaroffset int 10\nend\n",
    // An operator's result stored to an element as the compiler writes it:
    // checked and not, ints and floats, by a constant and by a variable, a
    // divisor of 0, a float result into an int element (converted, so not
    // joined), then an index past the end.
    "addvar int 10 global\naddvar int 11 global\naddvar int 12 global\naddvar int 0 global\n"
    "addvar float 20 global\naddvar float 21 global\npushconst int 2\n= int 0\npop\n"
    "pushconst int 5\npushvar int 0\n+\npushconst int 0\ncopyat\npushconst int 1\npopat\n"
    "pushvar int 0\ncheckindex 3\nassignoffset int 10\npop\n"
    "pushvar int 0\npushconst int 7\n*\npushconst int 0\ncopyat\npushconst int 1\npopat\n"
    "pushconst int 1\nassignoffset int 10\npop\n"
    "pushconst int 0\npushvar int 0\n/\npushconst int 0\ncopyat\npushconst int 1\npopat\n"
    "pushconst int 0\ncheckindex 3\nassignoffset int 10\npop\n"
    "pushconst float 0.5\npushconst float 3.0\n*\npushconst int 0\ncopyat\npushconst int 1\npopat\n"
    "pushconst int 1\ncheckindex 2\nassignoffset float 20\npop\n"
    "pushconst int 1\npushconst float 2.5\n+\npushconst int 0\ncopyat\npushconst int 1\npopat\n"
    "pushconst int 1\ncheckindex 3\nassignoffset int 10\npop\n"
    "pushconst int 0\npushvaroffset int 10\npushconst int 1\npushvaroffset int 10\n"
    "pushconst int 2\npushvaroffset int 10\npushconst int 1\npushvaroffset float 20\n"
    "pushconst int 1\npushconst int 2\n+\npushconst int 0\ncopyat\npushconst int 1\npopat\n"
    "pushvar int 0\npushvar int 0\n+\ncheckindex 3\nassignoffset int 10\npop\n"
    "pushconst int 1\npushconst int 2\n+\npushconst int 0\ncopyat\npushconst int 1\npopat\n"
    "pushconst int 3\ncheckindex 3\nassignoffset int 10\npop\nend\n",
};

// Three values and two operators in a row, of ints and floats, with a
// divisor of 0 and a comparison.
const char* const kThreeOperands =
    "addvar int 0 global\naddvar float 1 global\npushconst int 7\n= int 0\npop\n"
    "pushconst float 2.5\n= float 1\npop\n"
    "pushvar float 1\npushvar int 0\npushconst int 3\n-\n*\n"
    "pushconst int 0\npushvar float 1\npushvar int 0\n/\n<\n"
    "pushconst float 0.0\npushconst int 5\npushvar int 0\n%\n/\n"
    "pushvar int 0\npushconst float 0.5\npushvar float 1\n+\n-\n= int 0\npop\nend\n";

TEST(QScriptMachineCode, DecodedRunsLeaveWhatTheGeneralPathLeaves) {
  std::vector<std::string> programs(std::begin(kPrograms), std::end(kPrograms));
  for (const char* p : {kLoop, kFrames, kFactorial, kTwoFunctions}) programs.push_back(p);
  for (const char* p : kArrays) programs.push_back(p);
  programs.push_back(kThreeOperands);
  programs.push_back(scriptprograms::FloatSeries(5));
  programs.push_back(scriptprograms::Fibonacci(7));
  programs.push_back(scriptprograms::SqrtSum(4));
  for (const std::string& program : programs) {
    const std::vector<uint8_t> bytes = scriptasm::Asm(program);
    ASSERT_FALSE(bytes.empty()) << program;
    EXPECT_EQ(Differences(bytes, 0), "") << program;
  }
}

TEST(QScriptMachineCode, AStepLimitStopsAJoinedSequenceAtTheSameInstruction) {
  for (const std::string& program :
       {std::string(kFactorial), scriptprograms::FloatSeries(5), std::string(kLoop), std::string(kFrames),
        std::string(kTwoFunctions), std::string(kPrograms[0]), scriptprograms::Fibonacci(4),
        std::string(kArrays[0]), std::string(kArrays[6]), std::string(kArrays[9])}) {
    const std::vector<uint8_t> bytes = scriptasm::Asm(program);
    // Every limit up to past the end of the first run.
    for (int64_t limit = 1; limit <= 300; limit++) {
      const std::string d = Differences(bytes, limit);
      ASSERT_EQ(d, "") << program;
    }
  }
}

TEST(QScriptMachineCode, AFullOperandStackStopsAJoinedSequenceAtTheSameInstruction) {
  // Each joined form after n values: the 640 bytes run out at one of its
  // pushes.
  const char* const bodies[] = {
      "pushvar int 0\npushconst int 1\n+\n= int 0\npop\n",
      "pushvar int 0\npushconst int 1\n+\n",
      "pushconst int 1\n+\n= int 0\npop\n",
      "pushconst int @x\npushvar int 0\npushconst int 1\n<\ngoto\nx:\n",
      "pushconst int @x\npushconst int 0\ngoto\nx:\n",
      ("pushconst int @x\npushconst int 7\npushconst int 1\ncopyat\npushconst int 2\npopat\n"
       "pushconst int 0\ngoto\nx:\n"),
  };
  for (const char* body : bodies) {
    for (int n = 154; n <= 160; n++) {
      std::string program = "addvar int 0 global\n";
      for (int i = 0; i < n; i++) program += "pushconst int 1\n";
      const std::vector<uint8_t> bytes = scriptasm::Asm(program + body + "end\n");
      EXPECT_EQ(Differences(bytes, 0), "") << body << n;
    }
  }
}

TEST(QScriptMachineCode, ErrorsInsideAJoinedSequenceNameTheirInstruction) {
  struct Row {
    const char* program;
    int position;  // of the failing instruction
    const char* report;
  };
  // Code starts at 13; addvar takes 16 bytes, pushvar 12, an operator 4.
  const Row rows[] = {
      {"addvar int 0 global\npushvar int 0\npushvar int 5\n+\n= int 0\npop\nend", 41,
       "(op 'pushvar val'): no variable of that id and type."},
      {"addvar string 0 global\npushconst int 1\npushconst int 2\n+\n= int 0\npop\nend", 57,
       "(op '='): variable of another type."},
      {"addvar int 0 global\npushvar int 0\npushconst string 'x'\n-\nend", 29 + 12 + 11,
       "(op '-'): '-' does not take string on its left and int on its right."},
      {"pushconst int 7\npushconst int 5\npushconst int 1\ncopyat\npushconst int 2\npopat\npushconst int "
       "0\ngoto\nend",
       81, "(op 'goto'): jump target outside the code."},
  };
  for (const Row& row : rows) {
    ReportCapture reports;
    Machine m(false);
    ASSERT_EQ(m.Load(scriptasm::Asm(row.program)), QSCRIPT_LOADED);
    EXPECT_EQ(m.vm->Run(), QSCRIPT_RUNTIME_ERROR) << row.program;
    const std::string where =
        "Runtime error at code position " + std::to_string(row.position) + " " + row.report;
    EXPECT_TRUE(reports.Warned(where)) << row.program << "\n" << reports.All();
  }
}

TEST(QScriptMachineCode, AJumpIntoTheMiddleOfASequenceRunsFromThere) {
  Machine m(false);
  // The jump skips the head of "$1 = $0 + $1": only "+ $1" runs on the 40.
  ASSERT_EQ(m.Load(scriptasm::Asm("addvar int 1 global\npushconst int 2\n= int 1\npop\n"
                                  "pushconst int 40\npushconst int @mid\npushconst int 0\ngoto\n"
                                  "pushvar int 0\nmid:\npushvar int 1\n+\n= int 1\npop\npushvar int 1\nend")),
            QSCRIPT_LOADED);
  ASSERT_EQ(m.vm->Run(), QSCRIPT_FINISHED);
  EXPECT_EQ(TopInt(m), 42);
  EXPECT_EQ(m.vm->GetStack()->Count(), 1);
}

TEST(QScriptMachineCode, AJumpIntoAnInstructionsOperandsRunsTheWordsThere) {
  // 13: pushconst int 26 -- its constant, at 21, reads as "unlock"
  // 25: pop
  // 29: addvar int 0 global
  // 45: loop: pushconst int 1; pushvar int 0; +; = int 0; pop   (45..84)
  // 85: pushconst int @done; pushconst int 3; pushvar int 0; <; goto   (85..128)
  // 129: pushconst int 21; pushconst int 0; goto   -> 21: unlock, then 25: pop
  const std::string program =
      "pushconst int 26\npop\naddvar int 0 global\n"
      "loop:\npushconst int 1\npushvar int 0\n+\n= int 0\npop\n"
      "pushconst int @done\npushconst int 3\npushvar int 0\n<\ngoto\n"
      "pushconst int 7\npushconst int 21\npushconst int 0\ngoto\n"
      "done:\npushvar int 0\nend\n";
  std::vector<uint8_t> bytes = scriptasm::Asm(program);
  ASSERT_EQ(bytes[21], QSCRIPT_OP_UNLOCK_VARS);
  ASSERT_EQ(bytes[25], QSCRIPT_OP_POP);
  EXPECT_EQ(Differences(bytes, 0), "");
  Machine m(false);
  ASSERT_EQ(m.Load(bytes), QSCRIPT_LOADED);
  // Each pass pushes a 7 that the pop at 25 removes again, and addvar adds
  // one more variable 0 (the oldest one is counted).
  ReportCapture reports;
  ASSERT_EQ(m.vm->Run(), QSCRIPT_FINISHED);
  EXPECT_EQ(TopInt(m), 3);
  EXPECT_EQ(m.vm->GetStack()->Count(), 1);
  EXPECT_EQ(m.vm->GetVariableStack()->Count(), 3);
}

TEST(QScriptMachineCode, CachedVariablesFollowFramesAndRecursion) {
  // A loop reads and writes $5 through the same records; between passes a
  // frame with a local $5 comes and goes, so the records must find the
  // global, then the local, then the global again.
  const char* program =
      "addvar int 5 global\naddvar int 6 global\n"
      "loop:\n"
      "pushconst int 10\npushvar int 5\n+\n= int 5\npop\n"
      "pushconst int @out\npushconst int 2\npushvar int 6\n<\ngoto\n"
      "pushconst int 1\npushvar int 6\n+\n= int 6\npop\n"
      "lock\naddvar int 5 local\njump @loop\n"
      "out:\n"
      "pushvar int 5\nkillvar int 5\nunlock\npushvar int 5\nkillvar int 5\nunlock\npushvar int 5\nend\n";
  Machine m(false);
  ASSERT_EQ(m.Load(scriptasm::Asm(program)), QSCRIPT_LOADED);
  ASSERT_EQ(m.vm->Run(), QSCRIPT_FINISHED);
  QScriptStack* s = m.vm->GetStack();
  ASSERT_EQ(s->Count(), 3);
  // Inner local 10, outer local 10, global 10.
  EXPECT_EQ(static_cast<int>(s->At(2)->word), 10);
  EXPECT_EQ(static_cast<int>(s->At(1)->word), 10);
  EXPECT_EQ(static_cast<int>(s->At(0)->word), 10);
  EXPECT_EQ(Differences(scriptasm::Asm(program), 0), "");
  // Deep recursion: every level's records see that level's local.
  Machine r(false);
  std::string fact = kFactorial;
  fact.replace(fact.find("int 6\n  jump @fact"), 5, "int 12");
  ASSERT_EQ(r.Load(scriptasm::Asm(fact)), QSCRIPT_LOADED);
  ASSERT_EQ(r.vm->Run(), QSCRIPT_INTERRUPTED);
  EXPECT_EQ(TopInt(r), 479001600);
  // Functions with several locals, a second local of one id (the first one
  // stays the one found), and a local that hides a global: f(a) gives
  // 6a + 1101 (its second local 2 is set to 100 through the first).
  ReportCapture reports;
  Machine t(false);
  ASSERT_EQ(t.Load(scriptasm::Asm(kTwoFunctions)), QSCRIPT_LOADED);
  ASSERT_EQ(t.vm->Run(), QSCRIPT_INTERRUPTED);
  std::vector<int> results;
  for (int d = t.vm->GetStack()->Count() - 1; d >= 0; d--)
    results.push_back(static_cast<int>(t.vm->GetStack()->At(d)->word));
  EXPECT_EQ(results, (std::vector<int>{1101, 1107, 1113, 1131}));
}

TEST(QScriptMachineCode, AttachingTheSharedStackMovesCachedReadsThere) {
  QScriptSharedVariableStack shared;
  Machine m(false);
  ASSERT_EQ(m.Load(scriptasm::Asm("addvar int 9 shared\n"
                                  "loop:\npushconst int 1\npushvar int 9\n+\n= int 9\npop\n"
                                  "pushvar int 9\ninterrupt\npop\njump @loop\nend")),
            QSCRIPT_LOADED);
  // Not attached yet: the machine's own entry counts.
  ASSERT_EQ(m.vm->Run(), QSCRIPT_INTERRUPTED);
  EXPECT_EQ(TopInt(m), 1);
  ASSERT_EQ(m.vm->Run(), QSCRIPT_INTERRUPTED);
  EXPECT_EQ(TopInt(m), 2);
  // Attached: the variable's value lives in the shared stack, where it was
  // never declared (the machine's declaration came first).
  ReportCapture reports;
  shared.Add(QSCRIPT_TYPE_INT, 9);
  uint32_t w = 40;
  shared.SetWord(QSCRIPT_TYPE_INT, 9, w, false);
  m.vm->GetVariableStack()->SetSharedStack(&shared);
  ASSERT_EQ(m.vm->Run(), QSCRIPT_INTERRUPTED);
  EXPECT_EQ(TopInt(m), 41);
  ASSERT_TRUE(shared.GetWord(QSCRIPT_TYPE_INT, 9, &w));
  EXPECT_EQ(w, 41u);
  EXPECT_TRUE(shared.IsChanged());
  m.vm->GetVariableStack()->SetSharedStack(nullptr);
}

TEST(QScriptMachineCode, ASecondLoadStartsFromItsOwnCode) {
  Machine m(false);
  // The first program's records find $0 and $1 as globals; the second has
  // other variables under those ids and another layout.
  ASSERT_EQ(m.Load(scriptasm::Asm(
                "addvar int 0 global\naddvar int 1 global\n"
                "loop:\npushvar int 0\npushvar int 1\n+\n= int 1\npop\ninterrupt\njump @loop\nend")),
            QSCRIPT_LOADED);
  ASSERT_EQ(m.vm->Run(), QSCRIPT_INTERRUPTED);
  ASSERT_EQ(m.vm->Run(), QSCRIPT_INTERRUPTED);
  ASSERT_EQ(m.Load(scriptasm::Asm(
                "addvar float 1 global\naddvar float 0 global\npushconst float 0.5\n= float 1\n"
                "pop\npushvar float 1\npushvar float 1\n+\n= float 0\npop\npushvar float 0\nend")),
            QSCRIPT_LOADED);
  ASSERT_EQ(m.vm->Run(), QSCRIPT_FINISHED);
  EXPECT_EQ(m.vm->GetStack()->Top()->type, QSCRIPT_TYPE_FLOAT);
  EXPECT_EQ(std::bit_cast<float>(m.vm->GetStack()->Top()->word), 1.0f);
  // Loading the same bytes again after a runtime error starts afresh too.
  const std::vector<uint8_t> failing =
      scriptasm::Asm("addvar int 0 global\npushvar int 0\npushvar int 3\n+\nend");
  ReportCapture reports;
  ASSERT_EQ(m.Load(failing), QSCRIPT_LOADED);
  EXPECT_EQ(m.vm->Run(), QSCRIPT_RUNTIME_ERROR);
  ASSERT_EQ(m.Load(failing), QSCRIPT_LOADED);
  EXPECT_EQ(m.vm->Run(), QSCRIPT_RUNTIME_ERROR);
  EXPECT_EQ(reports.Count("Runtime error at code position 41"), 2);
}

TEST(QScriptMachineCode, ARegistryThatGainsItsFloatTypeLaterIsFollowed) {
  // Without a float type the machine cannot run float code itself; once
  // the standard float is registered it does, from the next run on.
  QScriptTypeRegistry types(false);
  types.Add(std::make_unique<QScriptStackTypeInt>());
  QScriptExFuncCallbacks callbacks;
  QScriptVirtualMachine vm(scriptasm::DefaultHeader(), &callbacks, &types, nullptr);
  const std::vector<uint8_t> bytes = scriptasm::Asm(
      "pushconst int 2\npushconst int 3\n+\ninterrupt\npushconst float 1.5\npushconst float 2.0\n*\nend");
  ASSERT_EQ(vm.LoadMemory("t.vcx", bytes.data(), bytes.size()), QSCRIPT_LOADED);
  ASSERT_EQ(vm.Run(), QSCRIPT_INTERRUPTED);
  EXPECT_EQ(static_cast<int>(vm.GetStack()->Top()->word), 5);
  types.Add(std::make_unique<QScriptStackTypeFloat>());
  ASSERT_EQ(vm.Run(), QSCRIPT_FINISHED);
  EXPECT_EQ(std::bit_cast<float>(vm.GetStack()->Top()->word), 3.0f);
}

}  // namespace

namespace {

TEST(QScriptMachineCode, CodeTooLongToDecodeRunsOneInstructionAtATime) {
  // 70,000 pushes and pops (1.1 MiB of code) before the interrupted loop.
  std::string program;
  for (int i = 0; i < 70000; i++) program += "pushconst int 1\npop\n";
  const std::vector<uint8_t> bytes = scriptasm::Asm(program + kLoop);
  ASSERT_GT(bytes.size(), QScriptMachineCode::MAX_DECODED_BYTES);
  EXPECT_EQ(Differences(bytes, 0), "");
  Machine m(false);
  ASSERT_EQ(m.Load(bytes), QSCRIPT_LOADED);
  int interrupts = 0;
  int result;
  while ((result = m.vm->Run()) == QSCRIPT_INTERRUPTED) interrupts++;
  EXPECT_EQ(result, QSCRIPT_FINISHED);
  EXPECT_EQ(interrupts, 6);
  EXPECT_EQ(TopInt(m), 15);
}

}  // namespace

TEST(QScriptMachineCode, ChangedWordsInTheJoinedFormsRunAsTheGeneralPathRunsThem) {
  // Programs with every joined form, each word of their code changed in
  // turn to values that make indices, types, ids, depths and jump targets
  // go astray: the decoded machine must still do what the general path does.
  std::vector<std::string> programs(std::begin(kArrays), std::end(kArrays));
  programs.push_back(kThreeOperands);
  programs.push_back(kFactorial);
  programs.push_back(scriptprograms::Fibonacci(3));
  const int32_t values[] = {0, 1, 2, 3, -1, 10, 11, 20, 127, 128, QSCRIPT_TYPE_INT, QSCRIPT_TYPE_FLOAT};
  const size_t start = scriptasm::Asm("end\n").size() - 4;
  for (const std::string& program : programs) {
    const std::vector<uint8_t> bytes = scriptasm::Asm(program);
    ASSERT_FALSE(bytes.empty()) << program;
    for (size_t at = start; at + 4 <= bytes.size(); at += 4) {
      for (int32_t v : values) {
        std::vector<uint8_t> changed = bytes;
        for (int b = 0; b < 4; b++) changed[at + size_t(b)] = uint8_t(uint32_t(v) >> (8 * b));
        const std::string d = Differences(changed, 400);
        ASSERT_EQ(d, "") << program << "\nword at " << at << " = " << v;
      }
    }
  }
}

TEST(QScriptMachineCode, LessOrEqualOnTheGeneralPathIncludesEquality) {
  // Host-registered number types: the comparison goes to the type objects.
  // "<=" answers 1 for equal operands, where "<" answers 0, and as "<" for
  // unequal ones (one order true, the other false).
  auto run = [](const std::string& type, const std::string& x, const std::string& y, const char* op) {
    Machine m(true);
    const std::vector<uint8_t> bytes = scriptasm::Asm("pushconst " + type + " " + x + "\npushconst " + type +
                                                      " " + y + "\n" + op + "\nend\n");
    EXPECT_EQ(m.Load(bytes), QSCRIPT_LOADED);
    m.vm->Run();
    EXPECT_EQ(m.vm->GetStack()->Top()->type, QSCRIPT_TYPE_INT);
    return TopInt(m);
  };
  struct Row {
    const char *type, *low, *high;
  } rows[] = {{"int", "2", "3"}, {"int", "-5", "0"}, {"float", "2.5", "2.75"}, {"float", "-1.0", "0.0"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.type) + " " + r.low + " " + r.high);
    EXPECT_EQ(run(r.type, r.low, r.low, "<="), 1);
    EXPECT_EQ(run(r.type, r.high, r.high, "<="), 1);
    EXPECT_EQ(run(r.type, r.low, r.low, "<"), 0);
    const int a = run(r.type, r.low, r.high, "<="), b = run(r.type, r.high, r.low, "<=");
    EXPECT_EQ(a + b, 1);
    EXPECT_EQ(a, run(r.type, r.low, r.high, "<"));
    EXPECT_EQ(b, run(r.type, r.high, r.low, "<"));
  }
}

namespace {

// A recursive function of one parameter $0 of type t, as the compiler makes
// it (scriptprograms::Fibonacci), with its test, its early return and the
// main code given: fib(n) = n when the test holds, else fib(n - 2) +
// fib(n - 1).
std::string Recursive(const std::string& t, const std::string& test, const std::string& early,
                      const std::string& main) {
  return "  jump @main\nfib:\n  lock\n  addvar " + t + " 0 local\n  = " + t + " 0\n  pop\n" + test + early +
         "endif:\n  pushconst int @r2\n  pushconst int 2\n  pushvar " + t + " 0\n  -\n  jump @fib\n" +
         "r2:\n  pushconst int @r1\n  pushconst int 1\n  pushvar " + t + " 0\n  -\n  jump @fib\n" +
         "r1:\n  +\n  killvar " + t + " 0\n  jump @fib_end\n" +
         "fib_end:\n  unlock\n  pushconst int 1\n  copyat\n  pushconst int 2\n  popat\n  pushconst int 0\n" +
         "  goto\nmain:\n" + main + "  end\n";
}

std::string LessThanTwo(const std::string& t) {
  return "  pushconst int @endif\n  pushconst int 2\n  pushvar " + t + " 0\n  <\n  goto\n";
}

std::string ReturnParameter(const std::string& t) {
  return "  pushvar " + t + " 0\n  killvar " + t + " 0\n  jump @fib_end\n";
}

std::string Call(const std::string& argument) {
  return "  pushconst int @done\n  pushconst " + argument + "\n  jump @fib\ndone:\n";
}

// The calls of a script function in their joined forms, and each way they
// must step aside for the single instructions.
std::vector<std::string> CallPrograms() {
  const std::string i = "int", f = "float";
  return {
      // The joined forms: a call straight into the entry and its test; a
      // call whose test holds returns its argument without a frame; the
      // one local returned and the frame closed at once.
      Recursive(i, LessThanTwo(i), ReturnParameter(i), Call("int 9")),
      Recursive(f, LessThanTwo(f), ReturnParameter(f), Call("float 7.5")),
      // An argument of another type than the parameter: converted on entry.
      Recursive(i, LessThanTwo(i), ReturnParameter(i), Call("float 6.75")),
      Recursive(f, LessThanTwo(f), ReturnParameter(f), Call("int 6")),
      // The parameter on the other side of the test.
      Recursive(i, "  pushconst int @endif\n  pushvar int 0\n  pushconst int 2\n  >\n  goto\n",
                ReturnParameter(i), Call("int 8")),
      // A test that reads a global too.
      Recursive(i, "  pushconst int @endif\n  pushvar int 9\n  pushvar int 0\n  <\n  goto\n",
                ReturnParameter(i),
                "  addvar int 9 global\n  pushconst int 3\n  = int 9\n  pop\n" + Call("int 8")),
      // Early returns that are not the parameter: a constant, a global, the
      // parameter of another type.
      Recursive(i, LessThanTwo(i), "  pushconst int 1\n  killvar int 0\n  jump @fib_end\n", Call("int 8")),
      Recursive(i, LessThanTwo(i), "  pushvar int 9\n  killvar int 0\n  jump @fib_end\n",
                "  addvar int 9 global\n  pushconst int 5\n  = int 9\n  pop\n" + Call("int 7")),
      Recursive(i, LessThanTwo(i), "  pushvar float 0\n  killvar int 0\n  jump @fib_end\n", Call("int 5")),
      // A second local in the frame when the function leaves (removed out
      // of order, with its warning, and left behind).
      Recursive(i, LessThanTwo(i), "  addvar int 5 local\n" + ReturnParameter(i), Call("int 5")),
      // The frame's local is a string.
      Recursive("string", "", "  pushvar string 0\n  killvar string 0\n  jump @fib_end\n",
                "  pushconst int @done\n  pushconst string 'ab'\n  jump @fib\ndone:\n"),
      // An interrupt before the early return: runs resume inside the frame.
      Recursive(i, LessThanTwo(i), "  interrupt\n" + ReturnParameter(i), Call("int 4")),
      // Return addresses outside the code, and one that is not an int.
      Recursive(i, LessThanTwo(i), ReturnParameter(i),
                "  pushconst int 99999\n  pushconst int 1\n  jump @fib\n"),
      Recursive(i, LessThanTwo(i), ReturnParameter(i),
                "  pushconst int 99999\n  pushconst int 5\n  jump @fib\n"),
      Recursive(
          i, LessThanTwo(i), ReturnParameter(i),
          "  pushconst float 3.0\n  pushconst int 1\n  pushconst int @fib\n  pushconst int 0\n  goto\n"),
      // Runs that stop right after a call returns (what the call left is
      // seen).
      Recursive(i, LessThanTwo(i), ReturnParameter(i),
                "  addvar int 9 global\n  pushvar int 9\n  pop\n" + Call("int 1") + "  interrupt\n"),
      Recursive(i, LessThanTwo(i), ReturnParameter(i), Call("int 3") + "  interrupt\n"),
      // A call from inside a frame of the main code, whose local has the
      // parameter's id.
      Recursive(i, LessThanTwo(i), ReturnParameter(i),
                "  lock\n  addvar int 0 local\n  pushconst int 40\n  = int 0\n  pop\n" + Call("int 6") +
                    "  pushvar int 0\n  killvar int 0\n  unlock\n"),
  };
}

// Deep recursion: f(n) = n + f(n - 1), f(0) = 0. Past 100 frames the
// variable stack grows its lists; past 160 the operand stack is full.
std::string Countdown(int n) {
  return "  jump @main\nf:\n  lock\n  addvar int 0 local\n  = int 0\n  pop\n"
         "  pushconst int @rec\n  pushconst int 1\n  pushvar int 0\n  <\n  goto\n"
         "  pushvar int 0\n  killvar int 0\n  jump @f_end\n"
         "rec:\n  pushconst int @back\n  pushconst int 1\n  pushvar int 0\n  -\n  jump @f\n"
         "back:\n  pushvar int 0\n  +\n  killvar int 0\n  jump @f_end\n"
         "f_end:\n  unlock\n  pushconst int 1\n  copyat\n  pushconst int 2\n  popat\n  pushconst int 0\n  "
         "goto\n"
         "main:\n  pushconst int @done\n  pushconst int " +
         std::to_string(n) + "\n  jump @f\ndone:\n  end\n";
}

}  // namespace

TEST(QScriptMachineCode, CallsInTheirJoinedFormsRunAsTheGeneralPathRunsThem) {
  std::vector<std::string> programs = CallPrograms();
  for (int n : {0, 1, 99, 100, 101, 150, 158, 159, 170}) programs.push_back(Countdown(n));
  for (const std::string& program : programs) {
    const std::vector<uint8_t> bytes = scriptasm::Asm(program);
    ASSERT_FALSE(bytes.empty()) << program;
    EXPECT_EQ(Differences(bytes, 0), "") << program;
  }
  // The fast forms are the ones that ran: the first program's entry goes
  // on to its test and, when the test holds, to its early return.
  const std::vector<uint8_t> bytes = scriptasm::Asm(programs[0]);
  QScriptMachineCode code;
  code.Build(bytes.data(), bytes.size(), scriptasm::Asm("end\n").size() - 4, true);
  int leaves = 0, returns = 0, exits = 0;
  for (size_t k = 0; k < code.Count(); k++) {
    const QScriptMachineCode::Insn& insn = code.Base()[k];
    leaves += insn.handler == QScriptMachineCode::H_ENTER && insn.enterBranch && insn.leaf;
    returns += insn.handler == QScriptMachineCode::H_PUSH_KILL_LEAVE;
    exits += insn.handler == QScriptMachineCode::H_KILL_LEAVE;
  }
  EXPECT_EQ(leaves, 1);
  EXPECT_EQ(returns, 1);
  EXPECT_EQ(exits, 2);
  Machine m(false);
  ASSERT_EQ(m.Load(bytes), QSCRIPT_LOADED);
  ASSERT_EQ(m.vm->Run(), QSCRIPT_FINISHED);
  EXPECT_EQ(TopInt(m), 34);
  EXPECT_EQ(m.vm->GetVariableStack()->Count(), 0);
  EXPECT_TRUE(m.vm->GetVariableStack()->GetLocks().empty());
}

TEST(QScriptMachineCode, AStepLimitStopsAJoinedCallAtTheSameInstruction) {
  std::vector<std::string> programs = CallPrograms();
  programs.push_back(Countdown(3));
  for (const std::string& program : programs) {
    const std::vector<uint8_t> bytes = scriptasm::Asm(program);
    for (int64_t limit = 1; limit <= 160; limit++) ASSERT_EQ(Differences(bytes, limit), "") << program;
  }
}

TEST(QScriptMachineCode, ChangedWordsInAJoinedCallRunAsTheGeneralPathRunsThem) {
  const std::string i = "int", f = "float";
  const int32_t values[] = {0, 1, 2, 3, -1, 5, 9, 13, QSCRIPT_TYPE_INT, QSCRIPT_TYPE_FLOAT};
  const size_t start = scriptasm::Asm("end\n").size() - 4;
  for (const std::string& program : {Recursive(i, LessThanTwo(i), ReturnParameter(i), Call("int 3")),
                                     Recursive(f, LessThanTwo(f), ReturnParameter(f), Call("float 2.5"))}) {
    const std::vector<uint8_t> bytes = scriptasm::Asm(program);
    for (size_t at = start; at + 4 <= bytes.size(); at += 4) {
      for (int32_t v : values) {
        std::vector<uint8_t> changed = bytes;
        for (int b = 0; b < 4; b++) changed[at + size_t(b)] = uint8_t(uint32_t(v) >> (8 * b));
        ASSERT_EQ(Differences(changed, 400), "") << program << "\nword at " << at << " = " << v;
      }
    }
  }
}

TEST(QScriptMachineCode, TheCompilersRecursiveFunctionRunsInTheJoinedCallForms) {
  CompileRig rig;
  ASSERT_TRUE(
      rig.Compile("func int fib(int $n) { if $n < 2 { return $n } return fib($n - 1) + fib($n - 2) }\n"
                  "keep fib(12)\n"))
      << rig.Messages();
  QScriptMachineCode code;
  code.Build(rig.code.data(), rig.code.size(), scriptasm::Asm("end\n").size() - 4, true);
  int leaves = 0, returns = 0, calls = 0;
  for (size_t k = 0; k < code.Count(); k++) {
    const QScriptMachineCode::Insn& insn = code.Base()[k];
    leaves += insn.handler == QScriptMachineCode::H_ENTER && insn.leaf;
    returns += insn.handler == QScriptMachineCode::H_PUSH_KILL_LEAVE;
    calls += insn.handler == QScriptMachineCode::H_CALL2_ENTER;
  }
  EXPECT_EQ(leaves, 1) << rig.Listing();
  EXPECT_EQ(returns, 1) << rig.Listing();
  EXPECT_EQ(calls, 2) << rig.Listing();
  ASSERT_EQ(rig.Run(), QSCRIPT_FINISHED);
  EXPECT_EQ(rig.Kept(), "144");
}
