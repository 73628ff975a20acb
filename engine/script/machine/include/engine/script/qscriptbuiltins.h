// The seven built-in external functions of the script language: their
// descriptions (for the compiler and the function documentation) and their
// callbacks.
//
// | id         | pattern           | parameters           | result |
// |------------|-------------------|----------------------|--------|
// | 1000000000 | "open.$.at.$"     | file variable, string | void  |
// | 1000000001 | "write.$.in.$"    | string, file variable | void  |
// | 1000000002 | "sqrt.$"          | float                | float  |
// | 1000000003 | "pow.$.to.$"      | float, float         | float  |
// | 1000000004 | "substring.$.$.$" | string, int, int     | string |
// | 1000000005 | "length.$"        | string               | int    |
// | 1000000006 | "find.$.$"        | string, string       | int    |
//
// At run time "open" finds only the path on the stack (its compile hook
// assigns the result to the file variable) and pushes the new file; "write"
// finds the text beneath the file. "open" writes only below the callbacks'
// file folder (see QScriptFileTable); writing to a file whose variable has
// closed it fails the instruction. "substring" gives the characters from
// start up to, not including, end, clamped to the text (end -1: to the end);
// "find" gives the index of the key's first occurrence, -1 when absent or
// when either text is empty.
#pragma once

#include <engine/script/qscriptexfuncinfo.h>
#include <tessel/qstring.h>

#include <vector>

class QScriptExFuncCallbacks;
class QScriptExFuncInterpreter;

enum : int {
  QSCRIPT_BUILTIN_OPEN = 1000000000,
  QSCRIPT_BUILTIN_WRITE = 1000000001,
  QSCRIPT_BUILTIN_SQRT = 1000000002,
  QSCRIPT_BUILTIN_POW = 1000000003,
  QSCRIPT_BUILTIN_SUBSTRING = 1000000004,
  QSCRIPT_BUILTIN_LENGTH = 1000000005,
  QSCRIPT_BUILTIN_FIND = 1000000006,
  QSCRIPT_BUILTIN_FIRST = QSCRIPT_BUILTIN_OPEN,
  QSCRIPT_BUILTIN_LAST = QSCRIPT_BUILTIN_FIND,
};

// Empties the pattern and the parameters and sets the result to {void, 0};
// then, for a built-in id, fills pattern, result, parameters (sizes 0 mean
// one value) and comment and answers true. False for other ids (the
// comment is left as it was).
bool QScriptDescribeBuiltInFunction(int id, qstring* pattern, QScriptTypeSize* result,
                                    std::vector<QScriptTypeSize>* params, qstring* comment);
// Registers one built-in's description; an unknown id is reported
// ("Function with id %d does not exist") and false.
bool QScriptRegisterBuiltInFunction(QScriptExFuncInterpreter* functions, int id);
// Adds the callbacks of the seven built-ins.
void QScriptAddBuiltInCallbacks(QScriptExFuncCallbacks* callbacks);
