// The engine's six script object types (ids 1 to 6: "pbody", "vcar",
// "vmovable", "vnode", "vtex", "vcarmodel"), registered in that order.
#pragma once

class QScriptTypeRegistry;
class VScriptHandles;

enum : int {
  VSCRIPT_TYPE_PBODY = 1,
  VSCRIPT_TYPE_VCAR = 2,
  VSCRIPT_TYPE_VMOVABLE = 3,
  VSCRIPT_TYPE_VNODE = 4,
  VSCRIPT_TYPE_VTEX = 5,
  VSCRIPT_TYPE_VCARMODEL = 6,
};

// handles: the table the values are handles of (may be null).
void VScriptRegisterEngineTypes(QScriptTypeRegistry* registry, const VScriptHandles* handles = nullptr);
