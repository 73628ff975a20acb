// Answers the parser's type questions: type names, and the result type of
// an operator or a conversion, learnt by running a tiny program on a
// private virtual machine with the compiler's type registry, so that every
// registered type (also the engine's object types) answers for itself.
//
// The probe programs are built and run in memory, never written to a file,
// and each answer is kept per operator and type pair for the life of the
// probe (one compile): a script with a thousand additions of ints runs one
// probe.
//
// Thread: the one that compiles; no virtual machine of the same registry
// may run meanwhile (the probe's machine binds the type objects).
#pragma once

#include <engine/script/qscriptheader.h>
#include <engine/script/qscriptvirtualmachine.h>

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

class QScriptExFuncCallbacks;
class QScriptTypeRegistry;
namespace QScriptCompBlocks {
class BaseBlock;
class Operator;
}  // namespace QScriptCompBlocks

class QScriptTypeProbe {
 public:
  QScriptTypeProbe(const QScriptHeader& header_, QScriptExFuncCallbacks* callbacks,
                   QScriptTypeRegistry* types_);

  // 10001 for "void", the registered type of that name (case-sensitive), else
  // 10000.
  int TypeByName(const char* text) const;
  // The registered type's name; "" for an id not registered.
  std::string TypeName(int id) const;
  bool IsShareable(int id) const;

  // The type of a block (operators learn and keep theirs); 10000 when it has
  // none. True when the type is not 10000.
  bool ResultType(QScriptCompBlocks::BaseBlock* block, int* type);
  int ResultType(QScriptCompBlocks::BaseBlock* block);
  // The result of an operator from its operands' types (stored in it).
  int OperatorType(QScriptCompBlocks::Operator* op);
  // Whether a value of type from converts to type to.
  bool CanConvert(int to, int from);
  // Whether the block's value may be assigned to a variable of the type.
  bool CanAssign(QScriptCompBlocks::BaseBlock* block, int type);

  // Probe programs run so far (each answer is probed once).
  int ProbeCount() const { return probes; }
  // The registered types it knows (types are only ever added to a
  // registry: a probe that knows fewer than the registry holds is stale).
  size_t TypeCount() const { return names.size(); }

 private:
  bool Registered(int id) const;
  // The result type of operator op (an id of QScriptCompBlocks::OperatorId)
  // on a left value of type l and a right one of type r; 10000 when the
  // types refuse it.
  int Probe(int op, int l, int r);
  // Loads and runs a probe program; the machine's answer, with the type of
  // the top value in *top.
  int Run(const std::vector<uint8_t>& code, int* top);

  QScriptHeader header;
  QScriptTypeRegistry* types;
  // The registered types' names, read once: every name in a source is
  // looked up.
  std::vector<std::pair<std::string, int>> names;
  QScriptVirtualMachine vm;
  std::map<std::tuple<int, int, int>, int> operatorTypes;
  // The last answer per operator, asked before the map: a script's
  // operators mostly meet the same types again and again.
  struct Recent {
    int l = QSCRIPT_TYPE_NONE;
    int r = QSCRIPT_TYPE_NONE;
    int type = QSCRIPT_TYPE_NONE;
  };
  static constexpr int RECENT_OPERATORS = 16;
  Recent recent[RECENT_OPERATORS];
  std::map<std::pair<int, int>, bool> conversions;
  int probes = 0;
};
