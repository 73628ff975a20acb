/*
 * Holds geobs in a fixed-size array and deletes them when it is destroyed.
 */
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <tessel/qdebug.h>

DGeode::DGeode() : geob(), geobs(0) {}

DGeode::~DGeode() {
  for (int i = 0; i < geobs; i++) delete geob[i];
}

bool DGeode::AddGeob(DGeob* g) {
  if (!g) return false;
  if (geobs >= MAX_GEOB) {
    qerr("DGeode:AddGeob(); too many geobs (max %d)", MAX_GEOB);
    // Ownership passes even on this failure, so the caller must not use g afterwards.
    delete g;
    return false;
  }
  g->geode = this;
  geob[geobs++] = g;
  return true;
}
