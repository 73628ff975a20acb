/*
 * Owns one handler object per value type and finds it by type id. The map holds the ownership, and
 * two small tables hold plain pointers to the same objects for ids in their ranges. Binding
 * reaches the types registered at that moment, so a type added later needs another call.
 */
#include <engine/script/qscripttyperegistry.h>

#include <engine/script/qscriptstacktypefile.h>
#include <engine/script/qscriptstacktypefloat.h>
#include <engine/script/qscriptstacktypeint.h>
#include <engine/script/qscriptstacktypestring.h>
#include <tessel/qdebug.h>

QScriptTypeRegistry::QScriptTypeRegistry(bool withBasicTypes) {
  if (!withBasicTypes) return;
  Add(std::make_unique<QScriptStackTypeInt>());
  Add(std::make_unique<QScriptStackTypeFloat>());
  Add(std::make_unique<QScriptStackTypeString>());
  Add(std::make_unique<QScriptStackTypeFile>());
}

QScriptTypeRegistry::~QScriptTypeRegistry() = default;

bool QScriptTypeRegistry::Add(std::unique_ptr<QScriptStackTypeBase> type) {
  if (!type) return false;
  const int id = type->GetTypeId();
  // The first registration wins; the refused object is destroyed on return.
  if (types.count(id)) {
    qwarn("QScriptTypeRegistry::Add: type %d is registered already", id);
    return false;
  }
  // The plain pointer is taken before the move empties type.
  QScriptStackTypeBase* t = type.get();
  types[id] = std::move(type);
  // Unsigned on purpose: an id below FIRST_BASIC wraps to a huge number, so the single comparison
  // covers both ends of the table.
  const unsigned basic = static_cast<unsigned>(id) - FIRST_BASIC;
  if (basic < TABLE_SIZE) basicTable[basic] = t;
  if (static_cast<unsigned>(id) < TABLE_SIZE) lowTable[id] = t;
  return true;
}

QScriptStackTypeBase* QScriptTypeRegistry::FindInMap(int typeId) const {
  auto it = types.find(typeId);
  return it == types.end() ? nullptr : it->second.get();
}

void QScriptTypeRegistry::BindStacks(QScriptStack* stack, QScriptVariableStack* vars) {
  for (auto& [id, type] : types) type->BindStacks(stack, vars);
}

void QScriptTypeRegistry::UnbindStacks(const QScriptStack* stack, const QScriptVariableStack* vars) {
  for (auto& [id, type] : types) type->UnbindStacks(stack, vars);
}
