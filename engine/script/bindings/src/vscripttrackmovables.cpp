/*
 * Answers script lookups from one track's movable list; without a list each lookup finds nothing
 * and a command does nothing.
 */
#include <engine/script/vscripttrackmovables.h>
#include <engine/track/vanimated.h>
#include <engine/track/vmovablebody.h>
#include <engine/track/vmovablecursor.h>
#include <engine/track/vmovablelist.h>

VAnimated* VScriptTrackMovables::FindByName(const char* name) {
  if (!list || !name) return nullptr;
  return list->Get(list->FindByName(qstring(name)));
}

PRigidBody* VScriptTrackMovables::FindBody(int id) {
  return list ? list->FindBody(id) : nullptr;
}

bool VScriptTrackMovables::HasMovable(const VAnimated* movable) {
  return list && movable && list->Find(movable) >= 0;
}

bool VScriptTrackMovables::HasBody(const PRigidBody* body) {
  if (!list || !body) return false;
  // The body is compared by address and not read, so a pointer to one that has gone can still be
  // asked about.
  VMovableCursor cursor(list);
  for (VMovableBody* b = cursor.Next(); b; b = cursor.Next())
    if (b == body) return true;
  return false;
}

void VScriptTrackMovables::Command(VAnimated* movable, const char* text) {
  if (HasMovable(movable) && text) movable->Command(qstring(text));
}
