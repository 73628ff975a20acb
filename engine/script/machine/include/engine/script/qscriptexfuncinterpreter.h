// The descriptions of the external functions by id, for the compiler: it
// finds functions by name pattern and learns their parameter and result
// types. The standard set holds the seven built-in functions (ids
// 1000000000 to 1000000006); the engine adds its own (small ids).
//
// BuildCall makes the blocks of a call for the compiler: the function's
// compile hook, or the arguments followed by an "extfunc" of the id.
//
// Thread: the one that compiles scripts (the engine's main thread); the
// compiler and the script manager share one set.
#pragma once

#include <engine/script/qscriptexfuncinfo.h>

#include <map>
#include <memory>
#include <vector>

class QScriptExFuncInterpreter {
 public:
  // withBuiltIns: registers the descriptions of the seven built-ins.
  explicit QScriptExFuncInterpreter(bool withBuiltIns = true);
  ~QScriptExFuncInterpreter();
  QScriptExFuncInterpreter(const QScriptExFuncInterpreter&) = delete;
  QScriptExFuncInterpreter& operator=(const QScriptExFuncInterpreter&) = delete;

  // A new description with no parameters and a void result. A name that
  // begins with "$" is reported and added all the same. False when the id is
  // registered already (the earlier description stays).
  bool AddExtFunc(int id, QScriptCompileHook hook, const qstring& name);
  // False for an unknown id, and for the void type 10001 (the result stays
  // void with size 0).
  bool SetResult(int id, int type, int size);
  // Stores the size when it is above 1, else 0; false for an unknown id.
  bool SetResultSize(int id, int size);
  // Appends a parameter; false for an unknown id or a size below 1.
  bool AddParam(int id, int type, int size);
  bool SetCompileHook(int id, QScriptCompileHook hook);

  // "" for an unknown id.
  qstring GetName(int id) const;
  // Null for an unknown id.
  const std::vector<int>* GetParamTypes(int id) const;
  const std::vector<int>* GetParamSizes(int id) const;
  // 0 for an unknown id.
  int GetResultType(int id) const;
  int GetResultSize(int id) const;
  QScriptCompileHook GetCompileHook(int id) const;
  // Appends the blocks of a call of the function to the call block: through
  // its compile hook when it has one, else the parameter blocks in order and
  // an ExternalFunc of the id. Parameter blocks appended are taken over (their
  // entries set to null); the caller deletes the rest. False for an unknown
  // id or when the hook refuses the call.
  bool BuildCall(int id, QScriptCompBlocks::FunctionCall* call,
                 std::vector<QScriptCompBlocks::BaseBlock*>& params) const;
  const QScriptExFuncInfo* Get(int id) const;

  // Whether some function's name begins with the text.
  bool FindByPrefix(const char* text) const;
  // Ids whose name equals the name exactly, in ascending order.
  std::vector<int> FindByName(const qstring& name) const;
  // Ids whose name BEGINS with the text, in ascending order. (A C text
  // argument chooses this form; pass a qstring for the exact match.)
  std::vector<int> FindByName(const char* prefix) const;

  const std::map<int, std::unique_ptr<QScriptExFuncInfo>>& Functions() const { return functions; }

 private:
  QScriptExFuncInfo* Info(int id) const;

  std::map<int, std::unique_ptr<QScriptExFuncInfo>> functions;
};
