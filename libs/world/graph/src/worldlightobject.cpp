/*
 * Drops the light's texture, deleting it when Detach returns true, and deletes its object.
 */
#include <marl/dtexture.h>
#include <world/worldlightobject.h>

WorldLightObject::~WorldLightObject() {
  if (texture && texture->Detach()) delete texture;
  texture = nullptr;
  delete object;
  object = nullptr;
}
