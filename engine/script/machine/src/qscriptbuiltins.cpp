/*
 * Gives scripts their built-in functions for file output, float math and strings. One table holds
 * the id, call pattern, result and parameter types of each function, and its ids are used on two
 * paths. For compiling, QScriptRegisterBuiltInFunction enters a table row with the interpreter,
 * and open and write add hooks that build their call blocks by hand. For running, the callbacks
 * added by QScriptAddBuiltInCallbacks pop their arguments from the stack, last one first, and push
 * their result. An id must therefore mean the same function in the table, the hook choice and the
 * callback list.
 */
#include <engine/script/qscriptbuiltins.h>

#include <engine/script/qscriptcompblocks.h>
#include <engine/script/qscriptexfunccallbacks.h>
#include <engine/script/qscriptexfuncinterpreter.h>
#include <engine/script/qscriptfiletable.h>
#include <engine/script/qscriptstack.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>

#include <cmath>
#include <string>

namespace {

struct BuiltIn {
  int id;
  const char* pattern;
  int result;
  // Places a row leaves out are zero, and QScriptDescribeBuiltInFunction skips them.
  int params[3];
  const char* comment;
};

const BuiltIn kBuiltIns[] = {
    {QSCRIPT_BUILTIN_OPEN,
     "open.$.at.$",
     QSCRIPT_TYPE_VOID,
     {QSCRIPT_TYPE_FILE, QSCRIPT_TYPE_STRING},
     "Open file at location."},
    {QSCRIPT_BUILTIN_WRITE,
     "write.$.in.$",
     QSCRIPT_TYPE_VOID,
     {QSCRIPT_TYPE_STRING, QSCRIPT_TYPE_FILE},
     "Write string to file."},
    {QSCRIPT_BUILTIN_SQRT, "sqrt.$", QSCRIPT_TYPE_FLOAT, {QSCRIPT_TYPE_FLOAT}, "Returns square root of x."},
    {QSCRIPT_BUILTIN_POW,
     "pow.$.to.$",
     QSCRIPT_TYPE_FLOAT,
     {QSCRIPT_TYPE_FLOAT, QSCRIPT_TYPE_FLOAT},
     "Returns the result of x to the power of y."},
    {QSCRIPT_BUILTIN_SUBSTRING,
     "substring.$.$.$",
     QSCRIPT_TYPE_STRING,
     {QSCRIPT_TYPE_STRING, QSCRIPT_TYPE_INT, QSCRIPT_TYPE_INT},
     "Returns substring of string (1st parameter) from 2nd to 3rd parameter"},
    {QSCRIPT_BUILTIN_LENGTH,
     "length.$",
     QSCRIPT_TYPE_INT,
     {QSCRIPT_TYPE_STRING},
     "Returns length of given string."},
    {QSCRIPT_BUILTIN_FIND,
     "find.$.$",
     QSCRIPT_TYPE_INT,
     {QSCRIPT_TYPE_STRING, QSCRIPT_TYPE_STRING},
     "Finds key (2nd parameter) in given string (1st parameter) and returns index."},
};

using namespace QScriptCompBlocks;

// open $f at $path: the path, the call, and the new file assigned to the
// variable. The assignment leaves the file on the stack like every
// assignment; the call has no value, so it is popped here.
bool OpenHook(int id, FunctionCall* call, std::vector<BaseBlock*>& params) {
  // Tested before a block is moved, so on false the vector still holds both. The first parameter
  // must be a variable because it becomes the left side of the assignment.
  if (params.size() != 2 || !params[0] || params[0]->kind != VARIABLE_CALL) return false;
  call->Append(params[1]);
  // Cleared once the call has taken the block, so that the vector no longer refers to it.
  params[1] = nullptr;
  call->Append(new ExternalFunc(id));
  auto* assign = new Operator(OP_ASSIGN);
  assign->left.reset(params[0]);
  params[0] = nullptr;
  auto* pop = new PopTop(1);
  pop->child.reset(assign);
  call->Append(pop);
  return true;
}

// write $text in $f: the text, the file variable, the call.
bool WriteHook(int id, FunctionCall* call, std::vector<BaseBlock*>& params) {
  if (params.size() != 2 || !params[1] || params[1]->kind != VARIABLE_CALL) return false;
  call->Append(params[0]);
  call->Append(params[1]);
  params[0] = params[1] = nullptr;
  call->Append(new ExternalFunc(id));
  return true;
}

// Replaces the path on top of the stack with a file handle. Without a file table the handle is 0,
// which Write accepts.
bool Open(QScriptStack* stack, void*) {
  std::string path;
  if (!stack->PopString(&path)) return false;
  QScriptFileTable* files = stack->GetFiles();
  return stack->PushWord(QSCRIPT_TYPE_FILE, files ? files->Open(path) : 0);
}

// Pops the handle before the text, the reverse of the order in which WriteHook appends them, and
// pushes nothing, matching the void result in the table.
bool Write(QScriptStack* stack, void*) {
  uint32_t handle;
  std::string text;
  if (!stack->PopWord(QSCRIPT_TYPE_FILE, &handle) || !stack->PopString(&text)) return false;
  // With handle 0 the text is dropped and the script goes on; a nonzero handle that is no longer
  // live fails the instruction instead.
  if (handle == 0) return true;
  QScriptFileTable* files = stack->GetFiles();
  if (!files || !files->IsLive(handle)) {
    qwarn("write.$.in.$: The file was closed by its variable.%s", files ? files->Where().c_str() : "");
    return false;
  }
  files->Write(handle, text.data(), text.size());
  return true;
}

// A negative x gives NaN, which is pushed like any other result; the call fails only when the pop
// or the push does.
bool Sqrt(QScriptStack* stack, void*) {
  float x;
  return stack->PopFloat(&x) && stack->PushFloat(std::sqrt(x));
}

// y was pushed last and is popped first: 2 to the power of 3 finds y = 3 on top. The power is
// computed in double and rounded to float at the end.
bool Pow(QScriptStack* stack, void*) {
  float x, y;
  if (!stack->PopFloat(&y) || !stack->PopFloat(&x)) return false;
  return stack->PushFloat(static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y))));
}

// Positions count bytes from 0 and the end is exclusive: "hello" with 1 and 3 gives "el", with 1
// and -1 "ello".
bool Substring(QScriptStack* stack, void*) {
  int32_t start, end;
  std::string text;
  if (!stack->PopInt(&end) || !stack->PopInt(&start) || !stack->PopString(&text)) return false;
  const int32_t len = static_cast<int32_t>(text.size());
  if (end == -1 || end > len) end = len;
  if (start < 0) start = 0;
  // Catches a start past the text and an end below -1. Without it the difference below could be
  // negative and turn into a huge size.
  if (start >= end) return stack->PushString("", 0);
  return stack->PushString(text.data() + start, static_cast<size_t>(end - start));
}

bool Length(QScriptStack* stack, void*) {
  std::string text;
  return stack->PopString(&text) && stack->PushInt(static_cast<int32_t>(text.size()));
}

// Answers the byte index of the first match, or -1: "lo" in "hello" gives 3. An empty key counts
// as not found, where std::string::find alone would answer 0.
bool Find(QScriptStack* stack, void*) {
  std::string key, text;
  if (!stack->PopString(&key) || !stack->PopString(&text)) return false;
  size_t at = key.empty() || text.empty() ? std::string::npos : text.find(key);
  return stack->PushInt(at == std::string::npos ? -1 : static_cast<int32_t>(at));
}

}  // namespace

// Searches the table by id. Pattern, result and parameters are reset first, so an unknown id
// leaves them empty and void.
bool QScriptDescribeBuiltInFunction(int id, qstring* pattern, QScriptTypeSize* result,
                                    std::vector<QScriptTypeSize>* params, qstring* comment) {
  *pattern = "";
  params->clear();
  *result = QScriptTypeSize{QSCRIPT_TYPE_VOID, 0};
  for (const BuiltIn& b : kBuiltIns) {
    if (b.id != id) continue;
    *pattern = b.pattern;
    *result = QScriptTypeSize{b.result, b.result == QSCRIPT_TYPE_VOID ? 0 : 1};
    for (int type : b.params)
      if (type) params->push_back(QScriptTypeSize{type, 1});
    *comment = b.comment;
    return true;
  }
  return false;
}

// Adds the function before its result and parameters, which are attached by id. A void result has
// size 0 in the description but is registered with size 1.
bool QScriptRegisterBuiltInFunction(QScriptExFuncInterpreter* functions, int id) {
  qstring pattern, comment;
  QScriptTypeSize result;
  std::vector<QScriptTypeSize> params;
  if (!QScriptDescribeBuiltInFunction(id, &pattern, &result, &params, &comment)) {
    qerr("Function with id %d does not exist", id);
    return false;
  }
  QScriptCompileHook hook = id == QSCRIPT_BUILTIN_OPEN    ? OpenHook
                            : id == QSCRIPT_BUILTIN_WRITE ? WriteHook
                                                          : nullptr;
  if (!functions->AddExtFunc(id, hook, pattern)) return false;
  functions->SetResult(id, result.type, result.size ? result.size : 1);
  for (const QScriptTypeSize& p : params) functions->AddParam(id, p.type, p.size ? p.size : 1);
  return true;
}

void QScriptAddBuiltInCallbacks(QScriptExFuncCallbacks* callbacks) {
  callbacks->Add(QSCRIPT_BUILTIN_OPEN, Open);
  callbacks->Add(QSCRIPT_BUILTIN_WRITE, Write);
  callbacks->Add(QSCRIPT_BUILTIN_SQRT, Sqrt);
  callbacks->Add(QSCRIPT_BUILTIN_POW, Pow);
  callbacks->Add(QSCRIPT_BUILTIN_SUBSTRING, Substring);
  callbacks->Add(QSCRIPT_BUILTIN_LENGTH, Length);
  callbacks->Add(QSCRIPT_BUILTIN_FIND, Find);
}
