// The value types by type id: one registry and its type objects serve the
// compiler and every virtual machine of the engine. The standard registry
// holds int (10003), float (10002), string (10004) and file (10005); the
// engine adds its object types (ids 1 to 6) with Add.
//
// Find is on the machine's path of every instruction: the basic ids and the
// small engine ids are answered from a table, others from the ordered map.
//
// Thread: the one that steps the simulation (see QScriptStackTypeBase).
#pragma once

#include <engine/script/qscriptstacktypebase.h>

#include <map>
#include <memory>

class QScriptStack;
class QScriptVariableStack;

class QScriptTypeRegistry {
 public:
  // withBasicTypes: registers int, float, string and file, in that order.
  explicit QScriptTypeRegistry(bool withBasicTypes = true);
  ~QScriptTypeRegistry();
  QScriptTypeRegistry(const QScriptTypeRegistry&) = delete;
  QScriptTypeRegistry& operator=(const QScriptTypeRegistry&) = delete;

  // Takes the type under its own id; an id already held is refused
  // (reported) and the type object deleted.
  bool Add(std::unique_ptr<QScriptStackTypeBase> type);

  QScriptStackTypeBase* Find(int typeId) const {
    const unsigned basic = static_cast<unsigned>(typeId) - FIRST_BASIC;
    if (basic < TABLE_SIZE) return basicTable[basic];
    if (static_cast<unsigned>(typeId) < TABLE_SIZE) return lowTable[typeId];
    return FindInMap(typeId);
  }

  // Sets the stacks in every type object; a null argument leaves that
  // binding as it is.
  void BindStacks(QScriptStack* stack, QScriptVariableStack* vars);
  // Clears every binding to these stacks (a machine going away).
  void UnbindStacks(const QScriptStack* stack, const QScriptVariableStack* vars);

  // The types in ascending id order.
  const std::map<int, std::unique_ptr<QScriptStackTypeBase>>& Types() const { return types; }

 private:
  static constexpr unsigned FIRST_BASIC = 10000;
  static constexpr unsigned TABLE_SIZE = 16;

  QScriptStackTypeBase* FindInMap(int typeId) const;

  std::map<int, std::unique_ptr<QScriptStackTypeBase>> types;
  QScriptStackTypeBase* basicTable[TABLE_SIZE] = {};
  QScriptStackTypeBase* lowTable[TABLE_SIZE] = {};
};
