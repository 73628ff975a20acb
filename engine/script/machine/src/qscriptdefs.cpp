/*
 * Turns an opcode number into a readable name through a table laid out in opcode order.
 */
#include <engine/script/qscriptdefs.h>

namespace {

const char* const kNames[] = {
    "assign offset",
    "=",
    "+",
    "-",
    "*",
    "/",
    "%",
    "==",
    "!=",
    "<",
    ">",
    "<=",
    ">=",
    "||",
    "&&",
    "convert",
    "addvar",
    "killvar",
    "pushconst",
    "pushvar val",
    "pushvar offset",
    "pop",
    "pop stack offset",
    "Copy top stack",
    "Copy offset",
    "lock vars",
    "unlock vars",
    "extfunc",
    "interrupt",
    "goto",
};
static_assert(sizeof(kNames) / sizeof(kNames[0]) == QSCRIPT_OP_END, "one name per opcode below the end");

}  // namespace

const char* QScriptOpcodeName(int opcode) {
  // Answered ahead of the range test because the table holds no name for this opcode.
  if (opcode == QSCRIPT_OP_CHECK_INDEX) return "check index";
  // With 30 names, 29 gives "goto" and 30, the end opcode, gives "undefined".
  if (opcode < 0 || opcode >= QSCRIPT_OP_END) return "undefined";
  return kNames[opcode];
}
