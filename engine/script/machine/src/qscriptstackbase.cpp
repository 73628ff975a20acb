/*
 * Refuses growth past MAX_BYTES with a warning; filling the stack exactly is still allowed.
 */
#include <engine/script/qscriptstackbase.h>

#include <tessel/qdebug.h>

bool QScriptStackBase::CheckStackSize(int size) const {
  if (used + size <= MAX_BYTES) return true;
  qwarn("QScriptStackBase::CheckStackSize Maximum stack size reached (size: %d MAX: %d bytes).", used + size,
        MAX_BYTES);
  return false;
}
