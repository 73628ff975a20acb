/*
 * Describes the instruction set for the interpreter: a table indexed by opcode holds the name
 * shown in messages and the number of 32-bit operand words behind the opcode. The fetch loop
 * advances by these counts, so a wrong one makes it take operands for opcodes.
 */
#include <engine/script/qscriptdefs.h>

namespace {

struct OpInfo {
  const char* name;
  int operands;
};

// The order must follow the opcode numbering; the assert below checks only the length. The
// constant behind a pushconst is not counted, because its type reads it.
const OpInfo kOps[] = {
    {"assign offset", 2},
    {"=", 2},
    {"+", 0},
    {"-", 0},
    {"*", 0},
    {"/", 0},
    {"%", 0},
    {"==", 0},
    {"!=", 0},
    {"<", 0},
    {">", 0},
    {"<=", 0},
    {">=", 0},
    {"||", 0},
    {"&&", 0},
    {"convert", 1},
    {"addvar", 3},
    {"killvar", 2},
    {"pushconst", 1},
    {"pushvar val", 2},
    {"pushvar offset", 2},
    {"pop", 0},
    {"pop stack offset", 0},
    {"Copy top stack", 0},
    {"Copy offset", 0},
    {"lock vars", 0},
    {"unlock vars", 0},
    {"extfunc", 1},
    {"interrupt", 0},
    {"goto", 0},
};
static_assert(sizeof(kOps) / sizeof(kOps[0]) == QSCRIPT_OP_END, "one entry per opcode below the end");

}  // namespace

int QScriptOperandCount(int opcode) {
  // The end opcode has no table entry but is a valid instruction, unlike the undefined ones that
  // give -1.
  if (opcode == QSCRIPT_OP_END) return 0;
  if (opcode < 0 || opcode >= QSCRIPT_OP_END) return -1;
  return kOps[opcode].operands;
}

const char* QScriptOpcodeName(int opcode) {
  if (opcode < 0 || opcode >= QSCRIPT_OP_END) return "undefined";
  return kOps[opcode].name;
}
