/*
 * Describes the functions scripts can call in one sorted table and hands those descriptions to the
 * function interpreter. An id leads through a binary search to its row, from which pattern, result
 * and parameters are copied out and then registered. No compile hook is passed except for the wait
 * function, whose hook assembles the call itself so that the script is interrupted after it.
 * Lookup, registration and id list share the constant table, so a new function starts as a new row
 * in id order.
 */
#include <engine/script/qscriptcompblocks.h>
#include <engine/script/qscriptdefs.h>
#include <engine/script/qscriptexfuncinterpreter.h>
#include <engine/script/vscriptenginetypes.h>
#include <engine/script/vscriptfunctions.h>

#include <tessel/qdebug.h>

#include <algorithm>

namespace {

constexpr int V = QSCRIPT_TYPE_VOID, F = QSCRIPT_TYPE_FLOAT, I = QSCRIPT_TYPE_INT, S = QSCRIPT_TYPE_STRING;
constexpr int BODY = VSCRIPT_TYPE_PBODY, CAR = VSCRIPT_TYPE_VCAR, MOV = VSCRIPT_TYPE_VMOVABLE,
              NODE = VSCRIPT_TYPE_VNODE, TEX = VSCRIPT_TYPE_VTEX, MODEL = VSCRIPT_TYPE_VCARMODEL;

// What the compiling side needs to know of a function, without the code that carries it out. The
// text pointers refer to string literals, so a row owns nothing.
struct Description {
  // Key of the row. Rows stand in ascending id order, with gaps, and Find depends on that order.
  int id;
  // Each $ marks the place of one parameter, in the order of params. A pattern need not be unique:
  // ids 2 and 1051 both use "get.$.pos" and differ in the parameter type, a body or a car.
  const char* pattern;
  QScriptTypeSize result;
  // Number of params entries in use, equal to the number of $ in the pattern. The unused ones are
  // zero-filled and carry no meaning.
  int paramCount;
  QScriptTypeSize params[3];
  const char* comment;
};

// Sizes: 0 one value, 2 to 4 that many values of the type.
const Description kTable[] = {
    {1, "get.pbody.id.$", {BODY, 0}, 1, {{I, 0}}, "Returns physics body with given unique ID'"},
    {2, "get.$.pos", {F, 3}, 1, {{BODY, 0}}, "Returns current coordinates of physics-body"},
    {3, "remove.joint.$", {V, 0}, 1, {{BODY, 0}}, "Removes associated joint"},
    {1001, "get.local.car", {CAR, 0}, 0, {}, "Returns the local car."},
    {1002, "get.carcount", {I, 0}, 0, {}, "Returns total carcount."},
    {1003, "get.car.$", {CAR, 0}, 1, {{I, 0}}, "Returns car by given index."},
    {1004, "get.scriptowner.car", {CAR, 0}, 0, {}, "Returns the car that owns this script."},
    {1051, "get.$.pos", {F, 3}, 1, {{CAR, 0}}, "Returns position for given car."},
    {1052, "get.$.rot", {F, 4}, 1, {{CAR, 0}}, "Returns rotation for given car."},
    {1053, "get.$.velocity", {F, 3}, 1, {{CAR, 0}}, "Returns velocity for given car."},
    {1054, "get.$.rotvelocity", {F, 3}, 1, {{CAR, 0}}, "Returns rotvelocity for given car."},
    {1055, "get.$.rpm", {F, 0}, 1, {{CAR, 0}}, "Returns RPM for given car."},
    {1056, "get.$.tachovelocity", {F, 0}, 1, {{CAR, 0}}, "Returns tacho velocity for given car. in KM/H."},
    {1057,
     "get.$.gear",
     {I, 0},
     1,
     {{CAR, 0}},
     "Returns current gear for given car. 0=Neutral, 1=Reverse, 2=1st,..."},
    {1058,
     "get.$.tc.enabled",
     {I, 0},
     1,
     {{CAR, 0}},
     "Returns if traction control is enabled for given car."},
    {1059, "get.$.asl.enabled", {I, 0}, 1, {{CAR, 0}}, "Returns if asl is enabled for given car."},
    {1060, "get.$.abs.enabled", {I, 0}, 1, {{CAR, 0}}, "Returns if abs is enabled for given car."},
    {1061, "set.$.tc.$", {V, 0}, 2, {{CAR, 0}, {I, 0}}, "Set traction control for given car (0 or 1)."},
    {1062, "set.$.asl.$", {V, 0}, 2, {{CAR, 0}, {I, 0}}, "Set asl for given car (0 or 1)."},
    {1063, "set.$.abs.$", {V, 0}, 2, {{CAR, 0}, {I, 0}}, "Set abs for given car (0 or 1)."},
    {1064, "get.$.tc.active", {I, 0}, 1, {{CAR, 0}}, "Returns if traction control is active for given car."},
    {1065, "get.$.asl.active", {I, 0}, 1, {{CAR, 0}}, "Returns if asl is active for given car."},
    {1066, "get.$.abs.active", {I, 0}, 1, {{CAR, 0}}, "Returns if abs is active for given car."},
    {1067, "get.$.throttle", {F, 0}, 1, {{CAR, 0}}, "Get Throttle for given car (0 -> 1)."},
    {1068, "get.$.brake", {F, 0}, 1, {{CAR, 0}}, "Get brake for given car (0 -> 1)."},
    {1069, "get.$.clutch", {F, 0}, 1, {{CAR, 0}}, "Get clutch for given car (0 -> 1)."},
    {1070, "get.$.steerangle", {F, 0}, 1, {{CAR, 0}}, "Get steerangle for given car (radians)."},
    {1071, "get.$.max.steerangle", {F, 0}, 1, {{CAR, 0}}, "Get msx steerangle for given car (radians)."},
    {1072, "get.generic.model.$.of.$", {MODEL, 0}, 2, {{I, 0}, {CAR, 0}}, "Get generic model of car."},
    {1073, "set.$.position.$", {V, 0}, 2, {{MODEL, 0}, {F, 3}}, "Set generic model position offset."},
    {1074,
     "set.$.rotation.$",
     {V, 0},
     2,
     {{MODEL, 0}, {F, 3}},
     "Set generic model rotation offset in radians."},
    {1075,
     "set.$.scriptcontrolled.$",
     {V, 0},
     2,
     {{MODEL, 0}, {I, 0}},
     "Set if this model is controlled by the script (pos/rot)."},
    {1201, "get.$.steerpos", {F, 0}, 1, {{CAR, 0}}, "Returns steer-position for given car."},
    {1202, "get.$.nm", {F, 0}, 1, {{CAR, 0}}, "Returns nm for given car."},
    {1203, "get.$.gforce", {F, 3}, 1, {{CAR, 0}}, "Returns gforce for given car."},
    {1204, "get.$.is.ai", {I, 0}, 1, {{CAR, 0}}, "Returns whether giver car is controlled by AI."},
    {1205, "set.$.AI.$", {V, 0}, 2, {{CAR, 0}, {I, 0}}, "Sets AI of given car."},
    {1206, "get.$.alive", {I, 0}, 1, {{CAR, 0}}, "Returns whether given car is still alive."},
    {1301,
     "get.$.wheel.$.velocity",
     {F, 3},
     2,
     {{CAR, 0}, {I, 0}},
     "Returns velocity of indexed wheel of given car."},
    {1302,
     "get.$.wheel.$.contactwc",
     {F, 3},
     2,
     {{CAR, 0}, {I, 0}},
     "Returns contactwc of indexed wheel of given car."},
    {1303,
     "get.$.wheel.$.load",
     {F, 0},
     2,
     {{CAR, 0}, {I, 0}},
     "Returns load of indexed wheel of given car."},
    {1304,
     "get.$.wheel.$.slipangle",
     {F, 0},
     2,
     {{CAR, 0}, {I, 0}},
     "Returns slipangle of indexed wheel of given car."},
    {1305,
     "get.$.wheel.$.slipratio",
     {F, 0},
     2,
     {{CAR, 0}, {I, 0}},
     "Returns slipratio of indexed wheel of given car."},
    {1306,
     "get.$.wheel.$.optimal.slipangle",
     {F, 0},
     2,
     {{CAR, 0}, {I, 0}},
     "Returns optimal slipangle of indexed wheel of given car."},
    {1307,
     "get.$.wheel.$.optimal.slipratio",
     {F, 0},
     2,
     {{CAR, 0}, {I, 0}},
     "Returns optimal slipratio of indexed wheel of given car."},
    {1308,
     "get.$.wheel.$.surface",
     {I, 0},
     2,
     {{CAR, 0}, {I, 0}},
     "Returns surfacetype under indexed wheel of given car."},
    {2001, "get.movable.$", {MOV, 0}, 1, {{S, 0}}, "Returns movable with given name."},
    {2002, "command.$.do.$", {V, 0}, 2, {{MOV, 0}, {S, 0}}, "Sends command to give movable."},
    {3001, "wait.$", {V, 0}, 1, {{I, 0}}, "Script waits for a given amount of time (milliseconds)."},
    {3002, "resolution", {I, 2}, 0, {}, "Returns resolution."},
    {3003,
     "paint.$.at.$",
     {V, 0},
     2,
     {{S, 0}, {I, 2}},
     "Paints text at given xy coordinates. Be sure that you use this function ONLY in the paint-tick."},
    {3004, "set.color.$", {V, 0}, 1, {{F, 4}}, "Set paint-color (for painting text for example)."},
    {3005, "set.font.$", {V, 0}, 1, {{S, 0}}, "Set your own custom font by referencing a font file."},
    {3006,
     "set.fontsize.x.$.y.$",
     {V, 0},
     2,
     {{F, 0}, {F, 0}},
     "Set current font size. (only applies to active font)"},
    {3007,
     "interval",
     {I, 0},
     0,
     {},
     "Returns interval between the current tick and the previous tick of active script (milliseconds)."},
    {3008, "random", {I, 0}, 0, {}, "Returns random integer number."},
    {3009, "pause", {V, 0}, 0, {}, "Pauses vorta."},
    {3010, "unpause", {V, 0}, 0, {}, "Unpauses vorta."},
    {3011, "paused", {I, 0}, 0, {}, "Returns whether vorta is paused or not."},
    {3012, "reset", {V, 0}, 0, {}, "Resets active session."},
    {3013, "exit", {V, 0}, 0, {}, "Exits active session."},
    {3014, "simtime", {I, 0}, 0, {}, "Returns current simulation time (milliseconds)."},
    {3015, "multiview", {I, 0}, 0, {}, "Returns whether vorta is configured as multiview client."},
    {3016, "spectator", {I, 0}, 0, {}, "Returns whether vorta is configured as spectator."},
    {3017, "trackdir", {S, 0}, 0, {}, "Returns current track directory."},
    {3018, "qdbg.$", {V, 0}, 1, {{S, 0}}, "Prints a debug message."},
    {3019,
     "timeline.$.pos",
     {F, 3},
     1,
     {{I, 0}},
     "Returns coordinates of given time-line (\"from\" coordinates)."},
    {3020, "set.paint.racestats.$", {V, 0}, 1, {{I, 0}}, "Enables or disables painting of the race-stats."},
    {3021, "send.$.to.console", {V, 0}, 1, {{S, 0}}, "Send string to console."},
    {3022, "is.key.$.pressed", {I, 0}, 1, {{I, 0}}, "Is key pressed (range 0 to 255)."},
    {3023,
     "paint.rect.at.$.size.$",
     {V, 0},
     2,
     {{I, 2}, {I, 2}},
     "Draws a filled rectangle with x and y of parameter 1, and wid and height of parameter 2."},
    {3024,
     "paint.$.at.$.size.$",
     {V, 0},
     3,
     {{TEX, 0}, {I, 2}, {I, 2}},
     "Draws a bitmap texture with x and y of parameter 1, and wid and height of parameter 2."},
    {3025, "create.tex.$", {TEX, 0}, 1, {{S, 0}}, "Creates texture from string and returns texture object."},
    {3026,
     "set.kill.after.run.$",
     {V, 0},
     1,
     {{I, 0}},
     "Set if we want this script to be terminated after it has ended it's run. (some scripts will restart)"},
    {3027,
     "get.kill.after.run",
     {I, 0},
     0,
     {},
     "Get if we want this script to be terminated after it has ended it's run. (some scripts will restart)"},
    {4001,
     "get.node.$",
     {NODE, 0},
     1,
     {{S, 0}},
     "Get node with given name (is usually trackdir+\"/\"+doffilename)."},
    {4002, "hide.$", {V, 0}, 1, {{NODE, 0}}, "Hide given node."},
    {4003, "show.$", {V, 0}, 1, {{NODE, 0}}, "Show given node."},
    {5001, "scale.motion.$", {V, 0}, 1, {{F, 0}}, "Scale motion."},
};
// Find takes the end of the table from VSCRIPT_FUNCTION_COUNT, so a row added without raising the
// constant has to stop the build, or the search would miss it.
static_assert(sizeof(kTable) / sizeof(kTable[0]) == VSCRIPT_FUNCTION_COUNT,
              "one description per engine function");

// Finds the first row whose id is not below the wanted one and then tests for equality, because
// the ids have gaps. Find(1005) lands on row 1051 and returns null, as does an id above 5001, for
// which the search reaches end.
const Description* Find(int id) {
  const auto* end = kTable + VSCRIPT_FUNCTION_COUNT;
  const auto* it = std::lower_bound(kTable, end, id, [](const Description& d, int v) { return d.id < v; });
  return it != end && it->id == id ? it : nullptr;
}

// Registers the rows with ids from first to last, both included, without a hook. The wait function
// is left out whatever the range, as it would otherwise be registered without the hook it needs.
void RegisterRange(QScriptExFuncInterpreter* functions, int first, int last) {
  for (const Description& d : kTable)
    if (d.id >= first && d.id <= last && d.id != VSCRIPT_FUNC_WAIT)
      VScriptRegisterFunction(functions, d.id, nullptr);
}

}  // namespace

// Copies the description of a function into those outputs the caller asks for; each pointer may be
// null. For an unknown id it returns false with an empty pattern, a void result and no parameters,
// while comment keeps its previous content.
bool VScriptDescribeFunction(int id, qstring* pattern, QScriptTypeSize* result,
                             std::vector<QScriptTypeSize>* params, qstring* comment) {
  // The outputs are reset before the lookup, so values from an earlier call cannot pass for this
  // id.
  if (params) params->clear();
  if (result) *result = QScriptTypeSize{QSCRIPT_TYPE_VOID, 0};
  if (pattern) *pattern = "";
  const Description* d = Find(id);
  if (!d) return false;
  if (pattern) *pattern = d->pattern;
  if (result) *result = d->result;
  if (params)
    for (int i = 0; i < d->paramCount; i++) params->push_back(d->params[i]);
  if (comment) *comment = d->comment;
  return true;
}

// Fetches the description by id and passes it on in three steps: the function with hook and
// pattern, its result, then its parameters in table order. The hook may be null.
void VScriptRegisterFunction(QScriptExFuncInterpreter* functions, int id, QScriptCompileHook hook) {
  qstring pattern, comment;
  QScriptTypeSize result;
  std::vector<QScriptTypeSize> params;
  if (!VScriptDescribeFunction(id, &pattern, &result, &params, &comment)) {
    qerr("Function with id %d has no description (skipping). ", id);
    return;
  }
  // Tested after the lookup, so an id without a description is reported even when there is no
  // interpreter.
  if (!functions) return;
  functions->AddExtFunc(id, hook, pattern);
  // The table writes a single value as size 0, the interpreter is given 1. Id 2 with {F, 3} sets a
  // float result of size 3, id 1002 with {I, 0} an int of size 1; a void result is passed with
  // size 1 too.
  functions->SetResult(id, result.type, result.size == 0 ? 1 : result.size);
  for (const QScriptTypeSize& p : params) functions->AddParam(id, p.type, p.size == 0 ? 1 : p.size);
}

void VScriptRegisterEngineFunctions(QScriptExFuncInterpreter* functions) {
  // General (the wait first, with its hook), movables, bodies, cars.
  VScriptRegisterFunction(functions, VSCRIPT_FUNC_WAIT, VScriptCompileWait);
  // The ranges follow the id groups of the table. A row outside them, say id 1400, would be
  // described and listed but not registered until a range covers it.
  RegisterRange(functions, 3002, 5001);
  RegisterRange(functions, 2001, 2002);
  RegisterRange(functions, 1, 3);
  RegisterRange(functions, 1001, 1308);
}

// Lists the ids in table order, which is ascending. The list is built on the first call and kept
// from then on, so the returned reference stays valid.
const std::vector<int>& VScriptFunctionIds() {
  static const std::vector<int> ids = [] {
    std::vector<int> v;
    for (const Description& d : kTable) v.push_back(d.id);
    return v;
  }();
  return ids;
}

// Compile hook of the wait function: builds the call from its parameter block, the external
// function and an interrupt. It returns false, with call and params untouched, when there is no
// call or no first parameter.
bool VScriptCompileWait(int, QScriptCompBlocks::FunctionCall* call,
                        std::vector<QScriptCompBlocks::BaseBlock*>& params) {
  if (!call || params.empty() || !params[0]) return false;
  call->Append(params[0]);
  // The block is part of the call now; the emptied slot keeps whoever goes through params from
  // handling it a second time.
  params[0] = nullptr;
  call->Append(new QScriptCompBlocks::ExternalFunc(VSCRIPT_FUNC_WAIT));
  // Last in the call, so the function has run before the script stops. VScriptManager::Run then
  // finds the script interrupted and holds it until the entry's wait has run down.
  call->Append(new QScriptCompBlocks::Interrupt());
  return true;
}
