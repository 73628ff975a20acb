/*
 * Adds six engine pointer types to a script type registry, each tying a script name and help text
 * to a VSCRIPT_TYPE constant and an engine class. All of them receive the same handle table
 * pointer.
 */
#include <engine/script/qscripttyperegistry.h>
#include <engine/script/vscriptenginetypes.h>
#include <engine/script/vscriptstacktypepointer.h>

#include <memory>

// Declarations suffice, since the classes serve here only as template arguments that keep the
// pointer types apart.
class PRigidBody;
class VCar;
class VAnimated;
class WorldNode;
class DBitMapTexture;
class VGenericModel;

void VScriptRegisterEngineTypes(QScriptTypeRegistry* registry, const VScriptHandles* handles) {
  if (!registry) return;
  // The registry receives each type through a unique_ptr, while handles is passed on as a plain
  // pointer and stays the caller's.
  registry->Add(std::make_unique<VScriptStackTypePointer<PRigidBody>>("pbody", VSCRIPT_TYPE_PBODY,
                                                                      "Physics body.", handles));
  registry->Add(std::make_unique<VScriptStackTypePointer<VCar>>("vcar", VSCRIPT_TYPE_VCAR,
                                                                "Holds car and all its data.", handles));
  registry->Add(std::make_unique<VScriptStackTypePointer<VAnimated>>(
      "vmovable", VSCRIPT_TYPE_VMOVABLE, "Animated body. (skinned meshes with skeletons for example)",
      handles));
  registry->Add(std::make_unique<VScriptStackTypePointer<WorldNode>>("vnode", VSCRIPT_TYPE_VNODE,
                                                                     "Vorta node.", handles));
  registry->Add(std::make_unique<VScriptStackTypePointer<DBitMapTexture>>("vtex", VSCRIPT_TYPE_VTEX,
                                                                          "Vorta Texture.", handles));
  registry->Add(std::make_unique<VScriptStackTypePointer<VGenericModel>>(
      "vcarmodel", VSCRIPT_TYPE_VCARMODEL, "Car model, can be a spoiler or something similar.", handles));
}
