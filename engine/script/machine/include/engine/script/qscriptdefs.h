// Numbers shared by everything that reads, writes or runs compiled scripts:
// type ids, variable sections, opcodes with their operand layout, run and
// load results, and the limits of values.
//
// A compiled script (".vcx") is a 16-bit header text length, the header text,
// a 32-bit version and then instruction words: an opcode followed by zero to
// three operand words (little-endian). Jump targets are byte offsets from the
// start of the file.
#pragma once

#include <cstdint>

// Type ids. 10000 and 10001 are compiler-side only (no type, void result);
// the engine's object types use 1 to 6.
enum : int {
  QSCRIPT_TYPE_NONE = 10000,
  QSCRIPT_TYPE_VOID = 10001,
  QSCRIPT_TYPE_FLOAT = 10002,
  QSCRIPT_TYPE_INT = 10003,
  QSCRIPT_TYPE_STRING = 10004,
  QSCRIPT_TYPE_FILE = 10005,
};

// Variable sections: the "section" operand of "addvar".
enum : int {
  QSCRIPT_SECTION_LOCAL = 0,
  QSCRIPT_SECTION_GLOBAL = 1,
  QSCRIPT_SECTION_SHARED = 2,
};

// Opcodes, in file order. Operators take their left operand from the top of
// the operand stack and the right one from beneath it.
enum QScriptOpcode : int {
  QSCRIPT_OP_ASSIGN_OFFSET = 0,  // T, id: pops int k, then "=" on variable id + k
  QSCRIPT_OP_ASSIGN = 1,         // T, id
  QSCRIPT_OP_ADD = 2,
  QSCRIPT_OP_SUB = 3,
  QSCRIPT_OP_MUL = 4,
  QSCRIPT_OP_DIV = 5,
  QSCRIPT_OP_MOD = 6,
  QSCRIPT_OP_EQUAL = 7,
  QSCRIPT_OP_NOT_EQUAL = 8,
  QSCRIPT_OP_LESS = 9,
  QSCRIPT_OP_GREATER = 10,
  QSCRIPT_OP_LESS_EQUAL = 11,
  QSCRIPT_OP_GREATER_EQUAL = 12,
  QSCRIPT_OP_OR = 13,
  QSCRIPT_OP_AND = 14,
  QSCRIPT_OP_CONVERT = 15,         // T
  QSCRIPT_OP_ADDVAR = 16,          // T, id, section
  QSCRIPT_OP_KILLVAR = 17,         // T, id
  QSCRIPT_OP_PUSHCONST = 18,       // T, constant (int, float or 16-bit length and bytes)
  QSCRIPT_OP_PUSHVAR = 19,         // T, id
  QSCRIPT_OP_PUSHVAR_OFFSET = 20,  // T, id: pops int k, pushes variable id + k
  QSCRIPT_OP_POP = 21,
  QSCRIPT_OP_POP_AT = 22,    // pops int d, removes the value at depth d
  QSCRIPT_OP_COPY_TOP = 23,  // copies the top with the type register's type
  QSCRIPT_OP_COPY_AT = 24,   // pops int d, pushes a copy of the value at depth d
  QSCRIPT_OP_LOCK_VARS = 25,
  QSCRIPT_OP_UNLOCK_VARS = 26,
  QSCRIPT_OP_EXTFUNC = 27,  // function id
  QSCRIPT_OP_INTERRUPT = 28,
  QSCRIPT_OP_GOTO = 29,  // pops a condition, then an int target; jumps when false
  QSCRIPT_OP_END = 30,
  QSCRIPT_OP_LAST = QSCRIPT_OP_END,
  // Not a file's opcode (a file that holds 31 holds an undefined opcode):
  // the name under which the machine runs, and reports, an index check
  // (QScriptCodeWriter::IndexCheck) that it finds in the loaded code.
  QSCRIPT_OP_CHECK_INDEX = 31,
};

// Result codes of loading and running a compiled script.
enum : int {
  QSCRIPT_LOADED = 0,         // load only
  QSCRIPT_FINISHED = 1,       // the run reached the end instruction
  QSCRIPT_INTERRUPTED = 2,    // the run stopped at "interrupt"
  QSCRIPT_NO_FILE = 3,        // no name, cannot be read, or nothing loaded yet
  QSCRIPT_NOT_SUPPORTED = 4,  // not ".vcx", or another header text
  QSCRIPT_OLDER = 5,          // version below the expected one
  QSCRIPT_NEWER = 6,          // version above the expected one
  QSCRIPT_RUNTIME_ERROR = 7,
};

// The header of files written by the engine's script manager.
constexpr const char* QSCRIPT_HEADER_TEXT = "VScript";
constexpr int QSCRIPT_VERSION = 950;
// Sizes the stacks count per value, in bytes: strings count 16 whatever
// their length (the text itself lives outside the stacks), every other
// value 4.
constexpr int QSCRIPT_WORD_SIZE = 4;
constexpr int QSCRIPT_STRING_SIZE = 16;
// Longest string value, in characters: the longest string field the
// compiled file and the network messages can carry (signed 16-bit length).
// An operation whose result would be longer fails its instruction, so a
// script cannot grow a string without bound.
constexpr int QSCRIPT_MAX_STRING = 32767;

inline int QScriptValueSize(int typeId) {
  return typeId == QSCRIPT_TYPE_STRING ? QSCRIPT_STRING_SIZE : QSCRIPT_WORD_SIZE;
}

// Operand words that follow each opcode 0 to 30 (pushconst: only T; its
// constant follows in the encoding of T).
inline constexpr int8_t QSCRIPT_OPERAND_COUNTS[QSCRIPT_OP_LAST + 1] = {
    2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 2, 1, 2, 2, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
// The count for an opcode; -1 for a value outside 0 to 30.
inline int QScriptOperandCount(int opcode) {
  return static_cast<unsigned>(opcode) <= static_cast<unsigned>(QSCRIPT_OP_LAST)
             ? QSCRIPT_OPERAND_COUNTS[opcode]
             : -1;
}
// The opcode's name in dumps: "assign offset", "=", "+", ..., "||", "&&",
// "goto", "check index" (31); "undefined" for any other value (also 30).
const char* QScriptOpcodeName(int opcode);
