// Runs one compiled script (".vcx"). Each running script of the engine has
// its own machine; the compiler keeps one more for its type probes. A
// machine owns its code (the file's bytes), its operand stack, its variable
// stack and the files its scripts open; it borrows the type registry, whose
// type objects carry out nearly every instruction, and the external
// functions' callbacks.
//
// A run executes instructions until the end instruction (1: the next run
// starts again at the code start), an "interrupt" (2: the next run goes on
// after it, with both stacks as they were) or a failure (7). A failed
// instruction empties both stacks (file variables close their files, shared
// variables drop their references) and the machine answers 7 until the next
// load.
//
// Compiled files are outside input. Loading checks the name and the header;
// running refuses bad code instead of trusting it: an undefined opcode, an
// operand or constant that runs past the end, code that ends without the
// end instruction, a jump target outside the code, an offset, depth or jump
// target that is not an int, a depth below the bottom of the stack, a stack
// that would overflow, and a variable read as another type all fail the
// instruction (runtime error, reported once with its code position). An
// array index outside its array fails the index check that the compiler
// writes before the element's access (QScriptCodeWriter::IndexCheck, in
// the format's own instructions); the machine runs the check as one
// instruction, "check index", whose report names the index and the array's
// size, and the variable beside the array is never reached.
//
// States (GetState), and what Run answers in each:
//
// | state                | after                          | Run          |
// |----------------------|--------------------------------|--------------|
// | 3 no file            | construction, unreadable file  | 3, runs nothing |
// | 4, 5, 6 refused      | a refused load                 | that code    |
// | 0 loaded             | a good load (also after 1, 2)  | 1, 2 or 7    |
// | 7 runtime error      | a failed instruction           | 7            |
//
// Loading decodes the code once into the form the machine runs: operands
// read, common int and float instructions and sequences of them run in one
// step, variables found again only when frames or variables change. It
// behaves exactly as running the file's instructions one by one.
//
// An external function may not load into, run or delete the machine that
// calls it: loading and running are refused (reported) while it runs, and
// its owner must defer deleting it until the run has returned.
//
// Thread: one thread drives a machine. Machines that share a type registry
// must not run at the same time (the type objects hold the stacks of the
// machine that runs); the engine runs them all on the thread that steps the
// simulation.
#pragma once

#include <engine/script/qscriptdefs.h>
#include <engine/script/qscriptfiletable.h>
#include <engine/script/qscriptheader.h>
#include <engine/script/qscriptlinetable.h>
#include <engine/script/qscriptstack.h>
#include <engine/script/qscriptvariablestack.h>
#include <tessel/qbytereader.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QScriptExFuncCallbacks;
class QScriptMachineCode;
class QScriptStackTypeBase;
class QScriptTypeRegistry;

class QScriptVirtualMachine {
 public:
  // Copies the expected header; binds the registry's types to the new
  // stacks; the registry must hold the int type. hostData is handed to every
  // external function (the engine's script manager passes itself).
  QScriptVirtualMachine(const QScriptHeader& expectedHeader, QScriptExFuncCallbacks* callbacks,
                        QScriptTypeRegistry* types, void* hostData);
  ~QScriptVirtualMachine();
  QScriptVirtualMachine(const QScriptVirtualMachine&) = delete;
  QScriptVirtualMachine& operator=(const QScriptVirtualMachine&) = delete;

  // Loads a compiled file (removing the previous one's values and variables
  // first): 0 loaded; 3 no name or unreadable; 4 the name does not end in
  // ".vcx" or the header text differs; 5 older; 6 newer version. The answer
  // is also the new state.
  int LoadFile(const char* path);
  // The same from bytes in memory; name stands for the file name.
  int LoadMemory(const char* name, const uint8_t* data, size_t size);
  // Runs until end (1), interrupt (2) or failure (7); in a state other than 0
  // answers the state without running.
  int Run();
  // Empties both stacks (the compiler's probe holder between probes).
  void Reset();
  void ClearStack();
  // Removes every variable of a variable stack, newest first, through its
  // type's RemoveVar (files close, shared references drop).
  static void ClearVarStack(QScriptTypeRegistry* types, QScriptVariableStack* vars);

  int GetState() const { return state; }
  void SetState(int code) { state = code; }
  static bool IsErrorCode(int code) { return code >= QSCRIPT_NO_FILE && code <= QSCRIPT_RUNTIME_ERROR; }
  // Header text and version read from the loaded file; "" and 0 without one.
  QScriptHeader GetFileHeader() const;
  // The program counter (byte offset of the next instruction).
  int GetPosition() const { return static_cast<int>(code.Pos()); }
  int GetCodeStart() const { return static_cast<int>(codeStart); }

  QScriptStack* GetStack() { return &stack; }
  QScriptVariableStack* GetVariableStack() { return &vars; }
  QScriptFileTable* GetFiles() { return &files; }

  // At most this many instructions per run (0, the default: no limit); a run
  // that reaches it ends as a runtime error. Bounds runs of untrusted code
  // (tests, fuzzing, a host's watchdog).
  void SetStepLimit(int64_t maxInstructions) { stepLimit = maxInstructions; }
  int64_t GetStepLimit() const { return stepLimit; }
  // The statement lines of the loaded code (the compiler's line table of
  // the same compile); a runtime error then names the script's file and
  // line. A load forgets them.
  void SetLineTable(const QScriptLineTable& table) { lines = table; }
  // A quiet machine reports no runtime error (the compiler's type probes,
  // whose failures answer a question and are no fault).
  void SetQuiet(bool quiet_) { quiet = quiet_; }
  // The name the code was loaded under ("" before a load).
  const std::string& GetName() const { return name; }

  // Debug dump through qdbg: read position, current opcode, both stacks.
  void dbgPrintVM() const;

 private:
  // Frees the code and empties the stacks.
  void Unload();
  // True (reported) while a run is in progress.
  bool Busy(const char* what) const;
  // The fetch loop of Run: the loaded code's records (QScriptMachineCode),
  // dispatched by their handlers.
  int FetchLoop();
  // Ends the run as a runtime error at the record's instruction because the
  // step limit is reached.
  int StepLimitReached(int opcode, int offset);
  // Ends the run as a runtime error at a "killvar" whose variable is not
  // there.
  int NoVariableToRemove(int opcode, int offset);
  // Ends the run as a runtime error (reported) at the instruction at pc.
  int RuntimeError(size_t pc);
  // " In '<file>' line <n>." for the instruction at pc (" In '<name>'."
  // without a line table, "" without a name).
  std::string WhereAt(size_t pc) const;
  // That of the instruction running now ("" between runs): for the reports
  // of external functions.
  std::string Where() const;
  // Marks the instruction as refused bad code, with the reason for the
  // report; answers false.
  bool Refuse(const char* reason) {
    refusal = reason;
    return false;
  }
  // Whether the registry's int and float are the standard types, whose
  // common cases the machine runs inline.
  bool StandardNumbers() const;
  // One instruction with its operand words, the general path of every
  // instruction; pc is the offset after them (a constant is read from
  // there, a jump moves it).
  bool Execute(int op, int32_t a, int32_t b, int32_t c, size_t* pc, bool inlineNumbers);
  // The type object of a type operand (also sets the type register).
  QScriptStackTypeBase* TypeOperand(int32_t typeId);
  QScriptStackTypeBase* TopType();
  // Pops an int offset, depth or target; refuses another type.
  bool PopIndex(int32_t* v);
  // Closes the file a file variable holds (an "open" of the variable).
  void CloseFileOf(int32_t varId);
  // Before a file on top is stored to a variable: a file that an "open"
  // of an array element opened waits until the element's old file is
  // closed, and is created now.
  void CreateOpenedFileFor(int32_t varId);
  // The reason of an external function that failed; answers false.
  bool ExternalRefused(int32_t id);
  // The index check: the int on top lies in 0 to size - 1; refuses, naming
  // the index and the size, otherwise.
  bool CheckIndex(int32_t size);
  bool Operator(int op, bool inlineNumbers);
  // The operator's operation of the type of the left operand.
  bool OperatorOn(QScriptStackTypeBase* type, int op);
  // Whether the failing instruction has its reason: its own, or the
  // stack's or the string check's refusal (then set as the reason).
  bool HasReason();
  // The failing instruction's reason unless it has one (HasReason); answers
  // false.
  bool Fail(const char* reason) {
    if (!HasReason()) refusal = reason;
    return false;
  }
  // The registry's name of a type ("type <id>" for one it does not hold).
  std::string TypeName(int typeId) const;
  // The reason of a store that failed; answers false.
  bool StoreRefused(int32_t typeId);
  bool Logical(bool isAnd);
  bool Goto(size_t* pc, bool inlineNumbers);

  QScriptExFuncCallbacks* callbacks;
  QScriptTypeRegistry* types;
  std::vector<uint8_t> image;  // the loaded file
  bool loaded = false;
  // The code of image decoded for running (built at load, rebuilt when the
  // registry's int and float change kind).
  std::unique_ptr<QScriptMachineCode> machine;
  QByteReader code{nullptr, 0};  // over image; its position is the program counter between runs
  QScriptStack stack;
  QScriptVariableStack vars;
  QScriptFileTable files;
  QScriptHeader expected;
  int state = QSCRIPT_NO_FILE;
  int currentOpcode = -1;
  int32_t currentOffset = 0;  // of the instruction that calls out (external functions)
  bool interrupt = false;
  void* hostData;
  size_t codeStart = 0;
  int32_t typeRegister = 0;
  const char* refusal = nullptr;
  std::string refusalText;  // a refusal composed for the instruction at hand
  int64_t stepLimit = 0;
  bool running = false;
  bool quiet = false;
  std::string name;
  QScriptLineTable lines;
};
