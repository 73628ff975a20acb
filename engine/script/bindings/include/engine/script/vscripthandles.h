// VScriptHandles: the 32-bit values by which scripts hold engine objects
// (bodies, cars, movables, nodes, textures, car models). A script value is
// one 32-bit word and an engine object lives at a 64-bit address, and a
// script may keep a value after its object is gone, so values are handles:
// a slot index and the slot's generation. One object gets one handle while
// it is known (so equal values denote the same object); forgetting an object
// moves its slot to the next generation, and every handle given out for it
// then no longer resolves.
//
// Word layout: bits 0..19 slot index + 1, bits 20..31 generation (1..4095);
// 0 is "no object".
//
// Thread: the one that runs the scripts (VScriptManager::Run).
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class VScriptHandles {
 public:
  static constexpr int MAX_SLOTS = (1 << 20) - 1;

  // The handle of the object under the type id (1 to 6); the same handle
  // for the same object and type while it is known. owner: the object whose
  // going forgets this one too (a car for its models; null: none); aux: a
  // small number kept with the slot (a model's index on its car). 0 for a
  // null object or when every slot is in use (reported).
  uint32_t Get(int type, void* object, const void* owner = nullptr, int aux = 0);
  // The object of a handle of the type; null for 0 and for a handle that
  // does not resolve (*stale set true, else false).
  void* Resolve(int type, uint32_t handle, bool* stale = nullptr) const;
  // Whether the handle resolves (to an object of any type).
  bool IsLive(uint32_t handle) const;
  const void* OwnerOf(uint32_t handle) const;
  int AuxOf(uint32_t handle) const;
  // Forgets an object (of every type), the objects it owns, everything.
  void Forget(const void* object);
  void ForgetOwner(const void* owner);
  void Clear();
  // Live handles.
  int Count() const { return static_cast<int>(byObject.size()); }

 private:
  struct Slot {
    void* object = nullptr;
    const void* owner = nullptr;
    int type = 0;
    int aux = 0;
    uint32_t generation = 1;
    bool live = false;
  };
  const Slot* SlotOf(uint32_t handle) const;
  void FreeSlot(uint32_t index);

  std::vector<Slot> slots;
  std::vector<uint32_t> freeSlots;
  std::map<std::pair<int, const void*>, uint32_t> byObject;  // (type, object) -> slot index
};
