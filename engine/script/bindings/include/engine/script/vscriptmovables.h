// VScriptMovables: what the script functions need of the track's movable
// objects, handed to the script manager by the code that has them (the
// track's movable list). Without one, movable and body lookups find nothing.
//
// Thread: the one that runs the scripts.
#pragma once

class PRigidBody;
class VAnimated;

class VScriptMovables {
 public:
  virtual ~VScriptMovables() = default;
  // The first movable of that exact name, or null.
  virtual VAnimated* FindByName(const char* name) = 0;
  // The first rigid body with that id among the movables, or null.
  virtual PRigidBody* FindBody(int id) = 0;
  // Whether the movable / body still belongs to the loaded track.
  virtual bool HasMovable(const VAnimated* movable) = 0;
  virtual bool HasBody(const PRigidBody* body) = 0;
  // Hands a command text to the movable.
  virtual void Command(VAnimated* movable, const char* text) = 0;
};
