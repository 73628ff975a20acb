// VMovableCursor: walks the rigid bodies of a movable-object list (or of one
// object of it): a one-body object yields its body, a bone-body object each
// of its bodies, objects without bodies are passed over.
#pragma once

class VAnimated;
class VMovableBody;
class VMovableList;

class VMovableCursor {
 public:
  // object: walk only that object's bodies; null walks the whole list.
  explicit VMovableCursor(const VMovableList* list_, const VAnimated* object = nullptr);
  // The body n steps on (n may be negative; 0 the current one); null at
  // either end.
  VMovableBody* Step(int n);
  VMovableBody* Next() { return Step(1); }
  void Rewind();

  int GetObjectIndex() const { return objectIndex; }
  int GetBoneIndex() const { return boneIndex; }
  VMovableBody* GetBody() const { return body; }

 private:
  int withinOne = 0;
  int objectIndex = -1;
  int boneIndex = -1;
  const VMovableList* list;
  const VAnimated* object = nullptr;
  VMovableBody* body = nullptr;
  bool entered = false;  // within one object: its first body was reached
};
