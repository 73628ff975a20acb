/*
 * Walks over the rigid bodies of a list of animated objects, or of a single object, forwards or
 * backwards. The place is the object's index plus, for objects with several bodies, the index
 * within them. Step moves on one body at a time and returns null when it runs out.
 */
#include <engine/track/vmovablecursor.h>

#include <engine/track/vanimatedphy.h>
#include <engine/track/vanimatedphybone.h>
#include <engine/track/vmovablebody.h>
#include <engine/track/vmovablelist.h>

namespace {

int BodyCount(const VAnimated* o) {
  if (!o) return 0;
  // The type is tested before the cast: 1 has at most one body, 2 has a numbered set.
  if (o->GetType() == 1) return static_cast<const VAnimatedPhy*>(o)->GetBody() ? 1 : 0;
  if (o->GetType() == 2) return static_cast<const VAnimatedPhyBone*>(o)->GetBodyCount();
  return 0;
}

VMovableBody* BodyAt(const VAnimated* o, int bone) {
  if (!o) return nullptr;
  if (o->GetType() == 1) return static_cast<const VAnimatedPhy*>(o)->GetBody();
  if (o->GetType() == 2) return static_cast<const VAnimatedPhyBone*>(o)->GetBody(bone);
  return nullptr;
}

}  // namespace

VMovableCursor::VMovableCursor(const VMovableList* list_, const VAnimated* object_)
    : withinOne(object_ ? 1 : 0), list(list_), object(object_) {
  Rewind();
}

void VMovableCursor::Rewind() {
  boneIndex = -1;
  body = nullptr;
  entered = false;
  objectIndex = withinOne && list ? list->Find(object) : -1;
}

VMovableBody* VMovableCursor::Step(int n) {
  if (!list) return nullptr;
  if (n == 0) return body;
  const int d = n > 0 ? 1 : -1;
  // Running out ends the whole call, even if more steps were asked for.
  for (int steps = n > 0 ? n : -n; steps > 0; steps--) {
    body = nullptr;
    for (;;) {
      const VAnimated* o = list->Get(objectIndex);
      // Within a bone-body object: the next of its bodies.
      if (o && o->GetType() == 2 && boneIndex >= 0 && boneIndex + d >= 0 && boneIndex + d < BodyCount(o)) {
        boneIndex += d;
        body = BodyAt(o, boneIndex);
        break;
      }
      if (withinOne) {
        // The one object: entered once from before its first body.
        if (o && boneIndex < 0 && d > 0 && BodyCount(o) > 0 && !entered) {
          // A single body leaves boneIndex at -1, so this flag is what stops it from being
          // returned again.
          entered = true;
          boneIndex = o->GetType() == 2 ? 0 : -1;
          body = BodyAt(o, boneIndex);
        }
        break;
      }
      boneIndex = -1;
      objectIndex += d;
      if (objectIndex >= list->GetCount()) {
        objectIndex = list->GetCount() - 1;
        return nullptr;
      }
      if (objectIndex < 0) {
        objectIndex = 0;
        return nullptr;
      }
      o = list->Get(objectIndex);
      const int bodies = BodyCount(o);
      // Objects without bodies are passed over. With one body, none and two bodies in three
      // objects, four single steps give the first body, the two of the third object, then null.
      if (bodies == 0) continue;
      if (o->GetType() == 2) boneIndex = d > 0 ? 0 : bodies - 1;
      body = BodyAt(o, boneIndex);
      break;
    }
    if (!body) return nullptr;
  }
  return body;
}
