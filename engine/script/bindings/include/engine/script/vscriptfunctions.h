// The engine's 79 script functions: their descriptions by id (name
// pattern, parameter and result types, comment) and their registration
// with the compiler's descriptions and the machines' callbacks.
//
// Ids by family: 1 to 3 physics bodies; 1001 to 1004 car lookup; 1051 to
// 1075 car state, driving aids and generic models; 1201 to 1206 more car
// state and the computer driver; 1301 to 1308 wheels; 2001, 2002 movable
// objects; 3001 to 3027 general (timing, painting, session, console, keys);
// 4001 to 4003 scene-graph nodes; 5001 motion platform.
#pragma once

#include <engine/script/qscriptexfuncinfo.h>
#include <tessel/qstring.h>

#include <vector>

class QScriptExFuncCallbacks;
class QScriptExFuncInterpreter;

constexpr int VSCRIPT_FUNCTION_COUNT = 79;
constexpr int VSCRIPT_FUNC_WAIT = 3001;

// Empties the parameter list, sets the result to {10001, 0} and empties the
// pattern; then fills all four for a known id and answers true. For an
// unknown id answers false and leaves the comment as it was.
bool VScriptDescribeFunction(int id, qstring* pattern, QScriptTypeSize* result,
                             std::vector<QScriptTypeSize>* params, qstring* comment);
// Registers one description (reported and skipped for an unknown id).
void VScriptRegisterFunction(QScriptExFuncInterpreter* functions, int id, QScriptCompileHook hook);
// Every id in the four groups (general, movables, bodies, cars).
void VScriptRegisterEngineFunctions(QScriptExFuncInterpreter* functions);
// Every engine id's callback, in the same
// four groups.
void VScriptRegisterEngineCallbacks(QScriptExFuncCallbacks* callbacks);
// The ids of the table in ascending order.
const std::vector<int>& VScriptFunctionIds();
// The compile hook of "wait.$": the argument, "extfunc" 3001, "interrupt".
bool VScriptCompileWait(int id, QScriptCompBlocks::FunctionCall* call,
                        std::vector<QScriptCompBlocks::BaseBlock*>& params);
