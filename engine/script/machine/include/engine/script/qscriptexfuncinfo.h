// The description of one external function, as the compiler sees it: name
// pattern, parameter and result types and sizes, and an optional compile
// hook that builds the call's blocks itself.
//
// Name patterns are words separated by "."; each "$" stands for one
// parameter, in parameter order ("pow.$.to.$": x, then y).
#pragma once

#include <engine/script/qscriptdefs.h>
#include <tessel/qstring.h>

#include <vector>

// Blocks of the compiler's block tree (built with the compiler).
namespace QScriptCompBlocks {
class BaseBlock;
class FunctionCall;
}  // namespace QScriptCompBlocks

// Builds a call of the function with the given id: appends the blocks that
// implement it to the call block's list, given the parameter blocks (the
// compiled arguments, in parameter order); false when the call cannot be
// built. A parameter block the hook uses becomes the hook's: it sets the
// entry to null, and the caller deletes the entries left.
typedef bool (*QScriptCompileHook)(int id, QScriptCompBlocks::FunctionCall* call,
                                   std::vector<QScriptCompBlocks::BaseBlock*>& params);

// A type id with the number of consecutive values (array elements) it takes:
// size 0 or 1 is a single value.
struct QScriptTypeSize {
  int type = 0;
  int size = 0;
};

struct QScriptExFuncInfo {
  QScriptCompileHook compileHook = nullptr;
  qstring name;
  std::vector<int> paramTypes;
  std::vector<int> paramSizes;         // each at least 1
  int resultType = QSCRIPT_TYPE_VOID;  // until set
  int resultSize = 0;
};
