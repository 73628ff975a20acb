// WorldLightObject: a small record the scene keeps for its light nodes: a
// texture (one reference held), an owned object and a box. The scene makes
// it empty; nothing fills it yet.
#pragma once

#include <marl/dbox.h>

class DTexture;

class WorldLightObject {
 public:
  // Anything the light nodes hang here; deleted with the record.
  class Object {
   public:
    virtual ~Object() {}
  };

  WorldLightObject() {}
  // Detaches the texture (deleting it with its last reference) and deletes
  // the object.
  ~WorldLightObject();
  WorldLightObject(const WorldLightObject&) = delete;
  WorldLightObject& operator=(const WorldLightObject&) = delete;

  // Set-up after creation; nothing to do.
  void Setup() {}

  DTexture* texture = nullptr;
  Object* object = nullptr;
  DBox box;
};
