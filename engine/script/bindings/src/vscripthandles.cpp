/*
 * Gives engine objects 32-bit handles to stand in for their pointers and turns a handle back into
 * the object. Slots are reused, and the generation in a handle tells an earlier use of a slot from
 * the present one. An object that goes away has to be reported through Forget or ForgetOwner, or
 * its handles go on resolving.
 */
#include <engine/script/vscripthandles.h>

#include <tessel/qdebug.h>

namespace {

constexpr uint32_t kIndexBits = 20;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kMaxGeneration = (1u << (32 - kIndexBits)) - 1;

// Index 2 with generation 5 gives 5 * 1048576 + 3 = 5242883. The index is stored plus one, so 0
// stays free to mean no object.
uint32_t MakeHandle(uint32_t index, uint32_t generation) {
  return (generation << kIndexBits) | (index + 1);
}

}  // namespace

const VScriptHandles::Slot* VScriptHandles::SlotOf(uint32_t handle) const {
  const uint32_t index = (handle & kIndexMask) - 1;
  if ((handle & kIndexMask) == 0 || index >= slots.size()) return nullptr;
  const Slot& s = slots[index];
  if (!s.live || s.generation != handle >> kIndexBits) return nullptr;
  return &s;
}

// Returns the existing handle if this type and object are known, otherwise one for a freed or new
// slot; 0 for a null object or a full table.
uint32_t VScriptHandles::Get(int type, void* object, const void* owner, int aux) {
  if (!object) return 0;
  const auto key = std::make_pair(type, static_cast<const void*>(object));
  auto it = byObject.find(key);
  if (it != byObject.end()) {
    Slot& s = slots[it->second];
    // The same object seen through another owner or place (a model moved on
    // its car) takes the newer ones.
    s.owner = owner;
    s.aux = aux;
    return MakeHandle(it->second, s.generation);
  }
  uint32_t index;
  if (!freeSlots.empty()) {
    index = freeSlots.back();
    freeSlots.pop_back();
  } else {
    if (slots.size() >= size_t(MAX_SLOTS)) {
      qwarn("VScriptHandles:Get(); all %d handles in use", MAX_SLOTS);
      return 0;
    }
    index = static_cast<uint32_t>(slots.size());
    slots.emplace_back();
  }
  Slot& s = slots[index];
  s.object = object;
  s.owner = owner;
  s.type = type;
  s.aux = aux;
  s.live = true;
  byObject.emplace(key, index);
  return MakeHandle(index, s.generation);
}

// Handle 0 is a plain null and not stale; stale is set when a nonzero handle is outdated or of
// another type.
void* VScriptHandles::Resolve(int type, uint32_t handle, bool* stale) const {
  if (stale) *stale = false;
  if (handle == 0) return nullptr;
  const Slot* s = SlotOf(handle);
  if (!s || s->type != type) {
    if (stale) *stale = true;
    return nullptr;
  }
  return s->object;
}

bool VScriptHandles::IsLive(uint32_t handle) const {
  return SlotOf(handle) != nullptr;
}

const void* VScriptHandles::OwnerOf(uint32_t handle) const {
  const Slot* s = SlotOf(handle);
  return s ? s->owner : nullptr;
}

int VScriptHandles::AuxOf(uint32_t handle) const {
  const Slot* s = SlotOf(handle);
  return s ? s->aux : 0;
}

void VScriptHandles::FreeSlot(uint32_t index) {
  Slot& s = slots[index];
  // Must precede the reset of the slot, which wipes the type and object that form the key.
  byObject.erase(std::make_pair(s.type, static_cast<const void*>(s.object)));
  // The raised generation makes earlier handles to the slot fail in SlotOf; after 4095 it starts
  // again at 1.
  s = Slot{nullptr, nullptr, 0, 0, s.generation >= kMaxGeneration ? 1 : s.generation + 1, false};
  freeSlots.push_back(index);
}

// One object may hold a slot per type, so the search goes through all slots.
void VScriptHandles::Forget(const void* object) {
  if (!object) return;
  for (uint32_t i = 0; i < slots.size(); i++)
    if (slots[i].live && slots[i].object == object) FreeSlot(i);
  ForgetOwner(object);
}

void VScriptHandles::ForgetOwner(const void* owner) {
  if (!owner) return;
  for (uint32_t i = 0; i < slots.size(); i++)
    if (slots[i].live && slots[i].owner == owner) FreeSlot(i);
}

void VScriptHandles::Clear() {
  for (uint32_t i = 0; i < slots.size(); i++)
    if (slots[i].live) FreeSlot(i);
}
