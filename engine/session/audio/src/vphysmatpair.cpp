/*
 * Destroys, then deletes, the pair's two sound producers, skipping null ones.
 */
#include <engine/session/vphysmatpair.h>

#include <engine/session/vaudioproducer.h>

#include <initializer_list>

VPhysMatPair::~VPhysMatPair() {
  for (VAudioProducer* p : {impactSound, scratchSound}) {
    if (!p) continue;
    p->Destroy();
    delete p;
  }
}
