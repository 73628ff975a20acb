// The reports of the machine's parts, word for word: stacks, the shared
// variable stack, the external functions and the machine itself each give
// the language's own text for what went wrong, first in the report.
#include <engine/script/qscriptbuiltins.h>
#include <engine/script/qscriptexfuncinterpreter.h>
#include <engine/script/qscriptsharedvariablestack.h>
#include <engine/script/qscriptstack.h>
#include <engine/script/qscripttyperegistry.h>
#include <engine/script/qscriptvariablestack.h>
#include <engine/script/qscriptvirtualmachine.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

#include "support/scriptasm.h"

// Runs a table of faults, each row provoking one and naming the report it must give. A row passes
// when at least one captured warning or error begins with its text, so further reports, or more
// words after the text, do not fail it. Return values from the calls are ignored; only the reports
// are judged.
TEST(QScriptMachine_QuotedMessages, EachFaultIsReportedInTheLanguagesOwnWords) {
  struct Row {
    const char* fault;
    // Each cause builds its own objects and captures nothing, so no row depends on what another
    // left behind.
    std::function<void()> cause;
    std::string text;  // a warning or error begins with it
  };
  const Row rows[] = {
      {"an operand stack full",
       [] {
         QScriptStack s;
         // The bound is inclusive, so this pushes MAX_ENTRIES + 1 values, one more than the limit.
         for (int i = 0; i <= QScriptStack::MAX_ENTRIES; i++) s.PushInt(i);
       },
       "Maximum stack size reached (640 bytes)."},
      {"a variable stack full",
       [] {
         QScriptVariableStack v;
         // Ids 0 to 16000 make 16001 variables. At 4 bytes each that is the 64004 in the message,
         // one variable over the 64000 maximum.
         for (int i = 0; i <= 16000; i++) v.Add(i, QSCRIPT_TYPE_INT, QSCRIPT_SECTION_GLOBAL);
       },
       "QScriptStackBase::CheckStackSize Maximum stack size reached (size: 64004 MAX: 64000 bytes)."},
      {"a variable removed below the top",
       [] {
         QScriptVariableStack v;
         v.Add(1, QSCRIPT_TYPE_INT, QSCRIPT_SECTION_GLOBAL);
         v.Add(2, QSCRIPT_TYPE_INT, QSCRIPT_SECTION_GLOBAL);
         // Variable 2 was added after 1 and still lies above it, which is what makes this removal
         // out of order.
         v.RemoveStackSection(1);
       },
       "QScriptVariableStack::RemoveStackSection: removed variable that is not in top of stack, unwanted "
       "behaviour."},
      {"a shared variable added as another type",
       [] {
         QScriptSharedVariableStack s;
         s.Add(QSCRIPT_TYPE_INT, 5);
         s.Add(QSCRIPT_TYPE_FLOAT, 5);
       },
       "Value type mismatch in shared variable stack. Aborting Add."},
      {"a shared variable read as another type",
       [] {
         QScriptSharedVariableStack s;
         s.Add(QSCRIPT_TYPE_INT, 5);
         uint32_t w;
         // The word read is of no interest here, so w is neither set beforehand nor looked at
         // afterwards.
         s.GetWord(QSCRIPT_TYPE_FLOAT, 5, &w);
       },
       "Value type mismatch in shared variable stack. Aborting stackpush."},
      {"a shared variable set that does not exist",
       [] {
         QScriptSharedVariableStack s;
         // Nothing was added first, so id 7 cannot be found whatever type is asked for.
         s.SetWord(QSCRIPT_TYPE_INT, 7, 1, true);
       },
       "Variablestack::Set() Variable 7 does not exist, skipping set."},
      {"a shared variable set as another type",
       [] {
         QScriptSharedVariableStack s;
         s.Add(QSCRIPT_TYPE_INT, 5);
         s.SetWord(QSCRIPT_TYPE_FLOAT, 5, 1, true);
       },
       "Value type mismatch in shared variable stack. Aborting set."},
      {"a shared variable removed as another type",
       [] {
         QScriptSharedVariableStack s;
         s.Add(QSCRIPT_TYPE_INT, 5);
         s.Remove(QSCRIPT_TYPE_STRING, 5);
       },
       "Value type mismatch in shared variable stack. Aborting remove."},
      {"an external function whose pattern begins with a parameter",
       [] {
         QScriptExFuncInterpreter f(false);
         // The pattern opens with the parameter mark, and the expected message ends by quoting it
         // whole.
         f.AddExtFunc(7, nullptr, "$.twice");
       },
       "QScriptExFuncInterpreter::AddExtFunc External functions can not start with a parameter. $.twice"},
      {"a built-in that does not exist",
       [] {
         QScriptExFuncInterpreter f(false);
         QScriptRegisterBuiltInFunction(&f, 1000000099);
       },
       "Function with id 1000000099 does not exist"},
      {"a variable of a type the registry does not hold",
       [] {
         QScriptTypeRegistry types;
         QScriptVariableStack v;
         // The id is 3 and the type 77; the report names the type, and comes when the stack is
         // cleared against the registry.
         v.Add(3, 77, QSCRIPT_SECTION_GLOBAL);
         QScriptVirtualMachine::ClearVarStack(&types, &v);
       },
       "QScriptVirtualMachine::ClearVarStack: Type 77 does not exist"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fault);
    // Made afresh for each row and before the cause runs, so that it is in place for the fault and
    // an earlier row's reports cannot satisfy this one.
    ReportCapture reports;
    row.cause();
    bool found = false;
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    for (const std::string& r : reports.Warnings()) found = found || r.rfind(row.text, 0) == 0;
    // Errors come with the reporter's "** Error: " before the text.
    for (const std::string& r : reports.Errors()) found = found || r.rfind("** Error: " + row.text, 0) == 0;
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, with the trace naming
    // the row that failed.
    EXPECT_TRUE(found) << "wanted a report beginning: " << row.text << "\ngot: " << reports.All();
  }
}
