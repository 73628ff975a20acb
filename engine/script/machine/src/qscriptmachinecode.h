// The loaded code of a virtual machine in the form the machine executes: the
// compiled file's instructions decoded once into records with their
// operands read, the constants of ints and floats read, and common
// instruction sequences joined into one record that does their work at once.
//
// Every instruction of the file keeps its own record, in file order, so a
// run can start, resume or jump at any instruction: a joined record stands
// at the head of its sequence and the records of the following
// instructions stay behind it. A joined record does its work only when it
// can tell beforehand that every instruction of the sequence would succeed
// (room on the operand stack, variables of the right types, the step budget);
// otherwise the machine runs the head instruction alone and goes on one
// instruction at a time, so failures, limits and reports are those of the
// single instructions.
//
// The instructions are read from the start of the code to the end of the
// file. A jump to an offset that is not the start of one of them (inside an
// instruction's operands, or past a string constant of a type whose
// encoding is unknown here) is decoded on its own when it is reached, and
// so is all code longer than MAX_DECODED_BYTES.
//
// Records name variables by id; a record keeps the places it found them at
// together with the variable stack's generation, and looks again when the
// generation has changed (frames entered or left, variables added or
// removed).
//
// Thread: that of the owning machine.
#pragma once

#include <engine/script/qscriptdefs.h>
#include <engine/script/qscriptexfunccallbacks.h>
#include <engine/script/qscriptvariablestack.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "qscriptvalues.h"

// The machine's handlers, in the order of its table of labels.
//   GENERIC          any instruction through the machine's general path
//   FAULT            bytes that do not decode (undefined opcode, operands
//                    past the end, the code ends without the end instruction)
//   END              the end instruction
//   PUSHCONST_NUM .. single instructions on ints and floats
//   PUSHVAR_OFFSET_NUM, ASSIGN_OFFSET_NUM  an array element by index
//                    ("pushvar offset", "= offset" of an int or a float)
//   CHECK_INDEX      the index check the code writer writes (QScriptCodeWriter::
//                    IndexCheck): the int on top is 0 to N - 1, else the
//                    script stops ("check index", naming index and size)
//   PUSH_LOAD        push K; pushvar offset T E      (pushes element E + K)
//   PUSH_STORE_POP   push K; = offset T E; pop       (element E + K = top; pop)
//   SAME_TOP         pushconst int 0; copyat; pushconst int 1; popat
//                    (the top value brought to the top: nothing moves)
//   PUSH3_OP_OP      push X; push Y; push Z; op1; op2  (pushes (Z op1 Y) op2 X)
//   JUMP_BRANCH      a JUMP whose target is a BRANCH (a loop's way back)
//   TOTOP_STORE_POP  SAME_TOP; PUSH_STORE_POP          (an element's assignment)
//   LOAD_OP_STORE    push K; pushvar offset T E; push Y; op; = T Z; pop
//                    (Z = Y op element E + K)
//   PUSH2_OP_TOTOP_STORE  PUSH2_OP; TOTOP_STORE_POP   (element E + K = Y op X:
//                    the value never reaches the stack)
//   CALL1_ENTER, CALL2_ENTER  a CALL1 or CALL2 whose target is an ENTER: the
//                    argument goes straight into the new frame's local
//   KILL_LEAVE       a KILL_JUMP whose target is a LEAVE: the function's last
//                    local removed and the function left at once
//   PUSH_KILL_LEAVE  a PUSHVAR_NUM of the variable that the KILL_LEAVE after it
//                    removes: the function's one local returned as its value
//   ADD .. GREATER_EQUAL  the eleven operators
//   PUSH2_OP         push X; push Y; op                  (pushes Y op X)
//   PUSH2_OP_STORE   push X; push Y; op; = T Z; pop      (Z = Y op X)
//   PUSH1_OP         push Y; op                          (top = Y op top)
//   PUSH1_OP_STORE   push Y; op; = T Z; pop              (Z = Y op top; pop)
//   STORE_POP        = T Z; pop
//   BRANCH           pushconst int L; push X; push Y; op; goto
//   JUMP             pushconst int L; pushconst int 0; goto
//   RETURN           pushconst int 1; copyat; pushconst int 2; popat;
//                    pushconst int 0; goto     (jumps to the int beneath the top)
//   LEAVE            unlock; and the RETURN sequence
//   CALL1            pushconst int R; push X; pushconst int L; pushconst int 0;
//                    goto                      (pushes R and X, jumps to L)
//   CALL2            pushconst int R; push X; push Y; op; pushconst int L;
//                    pushconst int 0; goto     (pushes R and Y op X, jumps to L)
//   ENTER            lock; addvar T Z local; = T Z; pop
//                    (a function's parameter taken from the stack)
//   KILL_JUMP        killvar T Z; pushconst int L; pushconst int 0; goto
// where "push" is a pushconst or pushvar of an int or a float, and T is int
// or float. In the five forms with an element by index (PUSH_LOAD,
// PUSH_STORE_POP, TOTOP_STORE_POP, LOAD_OP_STORE, PUSH2_OP_TOTOP_STORE) an
// index check of N may stand between the push of K and the element's
// instruction; the record then runs only for K below N (limit), and
// otherwise the head alone, so that the check fails on its own.
// The index check's records stay behind its head like those of any joined
// sequence; it stands for 14 records (span) and, with an index within its
// array, 11 instructions run (steps: its jump skips the last three).
// An ENTER record notes whether the BRANCH after it tests nothing but the
// new local (the entry of a joined call runs the test at once), and whether
// the BRANCH goes on, when its condition holds, to a PUSH_KILL_LEAVE of the
// new local: then a joined call whose test holds returns its argument
// without opening the frame.
#define QSCRIPT_HANDLERS(X) \
  X(GENERIC)                \
  X(FAULT)                  \
  X(END)                    \
  X(PUSHCONST_NUM)          \
  X(PUSHVAR_NUM)            \
  X(ASSIGN_NUM)             \
  X(PUSHVAR_OFFSET_NUM)     \
  X(ASSIGN_OFFSET_NUM)      \
  X(ADDVAR_NUM)             \
  X(KILLVAR_NUM)            \
  X(POP)                    \
  X(GOTO)                   \
  X(LOCK)                   \
  X(UNLOCK)                 \
  X(EXTFUNC)                \
  X(ADD)                    \
  X(SUB)                    \
  X(MUL)                    \
  X(DIV)                    \
  X(MOD)                    \
  X(EQUAL)                  \
  X(NOT_EQUAL)              \
  X(LESS)                   \
  X(GREATER)                \
  X(LESS_EQUAL)             \
  X(GREATER_EQUAL)          \
  X(PUSH2_OP)               \
  X(PUSH2_OP_STORE)         \
  X(PUSH1_OP)               \
  X(PUSH1_OP_STORE)         \
  X(STORE_POP)              \
  X(BRANCH)                 \
  X(JUMP)                   \
  X(RETURN)                 \
  X(LEAVE)                  \
  X(CALL1)                  \
  X(CALL2)                  \
  X(ENTER)                  \
  X(KILL_JUMP)              \
  X(PUSH_LOAD)              \
  X(PUSH_STORE_POP)         \
  X(SAME_TOP)               \
  X(TOTOP_STORE_POP)        \
  X(PUSH3_OP_OP)            \
  X(JUMP_BRANCH)            \
  X(LOAD_OP_STORE)          \
  X(CALL1_ENTER)            \
  X(CALL2_ENTER)            \
  X(KILL_LEAVE)             \
  X(PUSH_KILL_LEAVE)        \
  X(CHECK_INDEX)            \
  X(PUSH2_OP_TOTOP_STORE)

#define QSCRIPT_HANDLER_ENUM(name) H_##name,

class QScriptMachineCode {
 public:
  enum Handler : uint16_t { QSCRIPT_HANDLERS(QSCRIPT_HANDLER_ENUM) H_COUNT };

  // A record's operands sit in three slots, each a constant (its word in
  // imm) or a variable (found by id and type, its word's place in slot).
  // A joined record keeps the slots of its head instruction where the head
  // alone would read them, so that the machine can still run the head alone:
  //
  // | handler          | slot 0                 | slot 1     | slot 2           |
  // |------------------|------------------------|------------|------------------|
  // | PUSHCONST_NUM    | the constant           |            |                  |
  // | PUSHVAR_NUM      | the variable           |            |                  |
  // | ASSIGN_NUM       |                        |            | the variable     |
  // | PUSH2_OP(_STORE) | X (right operand)      | Y (left)   | stored to        |
  // | PUSH1_OP(_STORE) | Y (left operand)       |            | stored to        |
  // | STORE_POP        |                        |            | stored to        |
  // | BRANCH           | L (the jump target)    | X (right)  | Y (left)         |
  // | JUMP             | L                      |            |                  |
  // | CALL1            | R (the return address) | X          |                  |
  // | CALL2            | R                      | X (right)  | Y (left)         |
  // | ENTER            |                        |            | the new local    |
  // | PUSH_LOAD        | K (the index, an int)  |            |                  |
  // | PUSH_STORE_POP   | K                      |            |                  |
  // | TOTOP_STORE_POP  | (the head's 0)         | K          |                  |
  // | LOAD_OP_STORE    | K                      | Y (left)   | stored to        |
  // | PUSH2_OP_TOTOP_STORE | X (right operand)  | Y (left)   | K                |
  // | PUSH3_OP_OP      | X                      | Y          | Z                |
  // (ENTER keeps only the new local's id and type: it is not looked up.)
  static constexpr int SLOTS = 3;
  // The c of an "extfunc" record of "open" whose file is assigned to the
  // variable b: the machine closes that variable's file first.
  static constexpr int32_t REOPENS = 1;
  // The c of an "extfunc" record of "open" whose file goes to an array
  // element, whose index the code computes after the call: the file is
  // created when it is stored, after the element's file is closed.
  static constexpr int32_t DEFERS = 2;

  struct Insn {
    const void* address;  // of the handler's label, where the machine dispatches by address
    uint16_t handler;
    uint16_t single;    // handler of the head instruction alone
    uint8_t steps;      // instructions a joined record runs (for the step limit)
    uint8_t span;       // records it stands for: the next one is this + span
    uint8_t checkRoom;  // stack values an index check inside a joined form adds
    uint8_t kernel;     // of a joined operator: Kernel()
    uint8_t kernel2;    // of PUSH3_OP_OP's second operator
    uint8_t varMask;    // bit k: slot k is a variable
    uint8_t varCount;   // the variable slots, in the order the sequence looks them up
    uint8_t varSlots[SLOTS];
    int8_t lastVar;     // the slot of the sequence's last variable lookup, -1 none
    bool bound;         // slots valid for generation gen (false: a variable cannot be kept)
    bool quick;         // bound to one local, the first of its frame
    bool enterBranch;   // an ENTER followed by a BRANCH on nothing but the new local
    bool leaf;          // and the BRANCH, when it holds, goes on to a PUSH_KILL_LEAVE of it
    int32_t opcode;     // of the head, as read
    int32_t offset;     // of the head
    int32_t next;       // offset after the head's opcode and operand words
    int32_t a, b, c;    // the head's operand words (an "open" call: b, c see REOPENS)
    int32_t typeAfter;  // type register after a joined sequence
    int32_t target;     // record index of a constant jump target
    uint32_t condMask;  // truth of a BRANCH result: word & mask != 0
    uint64_t gen;       // of the variable stack when the slots were found
    uint64_t outerGen;  // its outer generation then
    int32_t mark;       // the innermost frame's first local then
    uint32_t* slot[SLOTS];
    uint32_t imm[SLOTS];
    int32_t id[SLOTS];    // variable ids
    int32_t type[SLOTS];  // value types
    // Where the lookup of each variable ended (the variable stack's found
    // section and entry).
    int32_t foundSection[SLOTS];
    int32_t foundIndex[SLOTS];
    const char* fault;       // reason of a FAULT record
    QScriptExFunc callback;  // an external function, once found
    uint32_t limit;          // of an indexed form: the indices it runs for are below it
    int32_t checkSize;       // of an index check: the array's size as written
    int32_t places;          // of an indexed record: its element places (-1 none yet)
    int32_t elemType;        // of an indexed record: the elements' type
    int32_t elemId;          // and the id of element 0
  };

  // Where an indexed record ("pushvar offset", "= offset") found the
  // element of index k (below OFFSET_PLACES): the variable's word and the
  // lookup's end, valid for the variable stack's generation it was found in.
  // So a loop over an array looks each element up once, not at every access.
  static constexpr uint32_t OFFSET_PLACES = 128;
  struct OffsetPlace {
    uint64_t gen = UINT64_MAX;
    uint32_t* word = nullptr;
    int32_t section = -1;
    int32_t index = -1;
  };
  // The place of element k of an indexed record (variable elemId + k of
  // type elemType), looked up when it is not known for this generation; null when the
  // general path must run (no such variable, another type, a shared one,
  // a pinned lookup).
  OffsetPlace* Place(Insn* insn, uint32_t k, QScriptVariableStack& vars) {
    if (insn->places >= 0) {
      OffsetPlace* p = &places[static_cast<size_t>(insn->places)][k];
      if (p->gen == vars.generation) return p;
    }
    return FindPlace(insn, k, vars);
  }

  // An index check (QScriptCodeWriter::IndexCheck): its records, the
  // instructions that run when the index is within its array, and the most
  // values it holds above the index.
  static constexpr uint8_t INDEX_CHECK_RECORDS = 14;
  static constexpr uint8_t INDEX_CHECK_STEPS = 11;
  static constexpr int INDEX_CHECK_ROOM = 4;

  // Longest code decoded whole (1 MiB; compiled scripts are a few KiB).
  static constexpr size_t MAX_DECODED_BYTES = size_t{1} << 20;

  // Decodes the code of a loaded file. numbers: the registry's int and float
  // are the standard types, whose instructions the machine may run itself.
  void Build(const uint8_t* image, size_t size, size_t codeStart, bool numbers);
  void Clear();
  bool Built() const { return built; }
  bool Numbers() const { return numbers; }

  Insn* Base() { return insns.data(); }
  size_t Count() const { return insns.size(); }
  // Sets each record's address from a table of handler addresses by
  // handler (also for records decoded later); until the next Build.
  void Thread(const void* const* labels);
  const void* const* Labels() const { return labels; }
  // The record of the instruction at a byte offset: its own record when the
  // offset starts one, else a record decoded for the moment (valid until
  // the next call).
  Insn* At(size_t offset) {
    if (offset < indexAt.size() && indexAt[offset] >= 0) return &insns[static_cast<size_t>(indexAt[offset])];
    return Scratch(offset);
  }

  // Kernel of an operator (2 to 12) by its operands' types: the cases of
  // Arith.
  static uint8_t Kernel(int opcode, int leftType, int rightType) {
    return static_cast<uint8_t>((opcode - QSCRIPT_OP_ADD) * 4 + (leftType == QSCRIPT_TYPE_FLOAT) * 2 +
                                (rightType == QSCRIPT_TYPE_FLOAT));
  }
  // The type of an operator's result: an int left operand gives ints, a
  // float one floats for + - * / % and ints for comparisons.
  static int ResultType(int opcode, int leftType) {
    return leftType == QSCRIPT_TYPE_FLOAT && opcode <= QSCRIPT_OP_MOD ? QSCRIPT_TYPE_FLOAT : QSCRIPT_TYPE_INT;
  }

  // Finds the variables of a record in the variable stack and keeps their
  // places for its generation; bound stays false when one of them cannot be
  // kept (absent, of another type, or shared, whose value lives in the
  // shared stack). The lookups leave the stack's found place as the single
  // instructions would.
  static void Bind(Insn* insn, QScriptVariableStack& vars);
  // After the generation changed: the places again, found cheaply where the
  // variables are where they were relative to the innermost frame (a call
  // of the same function) and no local of the same id has come before them,
  // else by Bind. Answers bound.
  static bool Rebind(Insn* insn, QScriptVariableStack& vars) {
    // Inline, the case of every call of a function: its one variable is
    // the first local of the new frame, as it was of the frame before.
    if (insn->quick && vars.pinSection < 0) {
      const int k = insn->varSlots[0];
      const ptrdiff_t mark = vars.frameStart;
      if (mark < vars.local.end() - vars.local.begin()) {
        QScriptVariableStack::Entry& e = vars.local.begin()[mark];
        if (e.varId == insn->id[k] && e.type == insn->type[k]) {
          insn->slot[k] = &e.word;
          insn->foundIndex[k] = insn->mark = static_cast<int32_t>(mark);
          insn->gen = vars.generation;
          return true;
        }
      }
    }
    return RebindFrame(insn, vars);
  }
  static bool RebindFrame(Insn* insn, QScriptVariableStack& vars);
  // Opens a frame with a local of the record's slot 2 holding word, as
  // "lock; addvar T Z local; = T Z" do (the frame's only local is the one
  // the assignment finds); false, with nothing done, when that cannot be
  // done in place.
  static bool Enter(const Insn* insn, QScriptVariableStack& vars, uint32_t word) {
    return vars.EnterFrame(insn->id[2], insn->type[2], word);
  }

  // Closes the frame of a function whose one local is the record's
  // variable (operands a, b: its type, or 0 for any, and its id), as
  // "killvar; unlock" do; false, with nothing done, when that cannot be
  // done in place. word: the local's last value.
  static bool Leave(int typeId, int varId, QScriptVariableStack& vars, uint32_t* word) {
    return vars.LeaveFrame(varId, typeId, word);
  }

  // Whether a frame with one 4-byte local could be opened and closed again
  // at once, as "lock; addvar T Z local; ...; killvar T Z; unlock" do, with
  // nothing but the new local read between; when so, leaves the variable
  // stack as those leave it: as it was, with no found place. (Nothing
  // moves, so the places kept by records stay valid.)
  static bool PassFrame(QScriptVariableStack& vars) {
    if (vars.pinSection >= 0 || vars.used + QSCRIPT_WORD_SIZE > QScriptVariableStack::MAX_BYTES) return false;
    vars.foundSection = -1;
    vars.foundIndex = -1;
    return true;
  }

  // Leaves the variable stack's found place where an element's lookup ends.
  static void Found(const OffsetPlace* p, QScriptVariableStack& vars) {
    vars.foundSection = p->section;
    vars.foundIndex = p->index;
  }
  // Leaves the variable stack's found place where the lookup of slot k ends.
  static void Found(const Insn* insn, int k, QScriptVariableStack& vars) {
    vars.foundSection = insn->foundSection[k];
    vars.foundIndex = insn->foundIndex[k];
  }

 private:
  // Decodes the instruction at offset into a record; answers the offset of
  // the instruction after it, or 0 when nothing can follow (the file ends).
  // Without fast, the record runs through the general path only.
  size_t Decode(size_t offset, Insn* insn, bool fast) const;
  Insn* Scratch(size_t offset);
  OffsetPlace* FindPlace(Insn* insn, uint32_t k, QScriptVariableStack& vars);
  // The list of a record's variable slots from its mask.
  static void ListVariables(Insn* insn);
  // Joins the sequence that starts at record i, where one does.
  void JoinAt(size_t i);
  // Whether record i is of the kind named.
  bool IsPush(size_t i) const;
  bool IsIntConst(size_t i, int32_t* value) const;
  bool IsOperator(size_t i) const;
  bool IsStorePop(size_t i) const;  // with the pop after it
  bool IsOpcode(size_t i, int opcode) const;
  // "pushconst int 1; copyat; pushconst int 2; popat; pushconst int 0; goto"
  bool IsReturn(size_t i) const;
  // "pushconst int 0; copyat; pushconst int 1; popat" (SAME_TOP)
  bool IsSameTop(size_t i) const;
  // The index check that QScriptCodeWriter::IndexCheck writes, with the
  // array's size, exactly (anything else runs instruction by instruction).
  bool IsIndexCheck(size_t i, int32_t* size) const;
  // Copies the operand of push record i, or the variable of assign record
  // i, into slot k of a joined record.
  void TakeOperand(Insn* insn, int k, size_t i) const;
  // Record index of a constant jump target, -1 when the target is not the
  // start of an instruction of the code or the jump would fail.
  int32_t TargetIndex(int32_t target) const;

  const uint8_t* image = nullptr;
  size_t size = 0;
  size_t codeStart = 0;
  bool built = false;
  bool numbers = false;
  std::vector<Insn> insns;
  const void* const* labels = nullptr;
  std::vector<int32_t> indexAt;  // record index by byte offset, -1 where none starts
  // The element places of the indexed records, OFFSET_PLACES each.
  std::vector<std::unique_ptr<OffsetPlace[]>> places;
  // A decoded instruction for an offset without a record, and a record
  // after it that no offset matches.
  Insn scratch[2] = {};
  OffsetPlace scratchPlace;
};

#undef QSCRIPT_HANDLER_ENUM

namespace qscript_detail {

// A numeric operator by kernel: the left and right operands' words; the
// result's type and word. Each case is IntOperator or FloatOperator with
// the operator and right type fixed.
[[gnu::always_inline]] inline void Arith(unsigned kernel, uint32_t left, uint32_t right, int* type,
                                         uint32_t* word) {
  switch (kernel) {
#define QSCRIPT_KERNEL_CASES(op)                                                          \
  case (op - QSCRIPT_OP_ADD) * 4 + 0:                                                     \
    IntOperator(op, static_cast<int32_t>(left), QSCRIPT_TYPE_INT, right, type, word);     \
    return;                                                                               \
  case (op - QSCRIPT_OP_ADD) * 4 + 1:                                                     \
    IntOperator(op, static_cast<int32_t>(left), QSCRIPT_TYPE_FLOAT, right, type, word);   \
    return;                                                                               \
  case (op - QSCRIPT_OP_ADD) * 4 + 2:                                                     \
    FloatOperator(op, std::bit_cast<float>(left), QSCRIPT_TYPE_INT, right, type, word);   \
    return;                                                                               \
  case (op - QSCRIPT_OP_ADD) * 4 + 3:                                                     \
    FloatOperator(op, std::bit_cast<float>(left), QSCRIPT_TYPE_FLOAT, right, type, word); \
    return;
    QSCRIPT_KERNEL_CASES(QSCRIPT_OP_ADD)
    QSCRIPT_KERNEL_CASES(QSCRIPT_OP_SUB)
    QSCRIPT_KERNEL_CASES(QSCRIPT_OP_MUL)
    QSCRIPT_KERNEL_CASES(QSCRIPT_OP_DIV)
    QSCRIPT_KERNEL_CASES(QSCRIPT_OP_MOD)
    QSCRIPT_KERNEL_CASES(QSCRIPT_OP_EQUAL)
    QSCRIPT_KERNEL_CASES(QSCRIPT_OP_NOT_EQUAL)
    QSCRIPT_KERNEL_CASES(QSCRIPT_OP_LESS)
    QSCRIPT_KERNEL_CASES(QSCRIPT_OP_GREATER)
    QSCRIPT_KERNEL_CASES(QSCRIPT_OP_LESS_EQUAL)
    QSCRIPT_KERNEL_CASES(QSCRIPT_OP_GREATER_EQUAL)
#undef QSCRIPT_KERNEL_CASES
    default:
      *type = QSCRIPT_TYPE_INT;
      *word = 0;
      return;
  }
}

}  // namespace qscript_detail
