/*
 * Owns a set of network addresses, created as any address with port 0 and deleted with the link.
 */
#include <engine/session/vexternallink.h>

#include <wirra/qnaddress.h>

VExternalLink::VExternalLink() {
  for (QNAddress*& a : addr) {
    a = new QNAddress();
    a->Set(QNAddress::FAMILY_INET, 0, 0);  // any address, port 0
  }
}

VExternalLink::~VExternalLink() {
  for (QNAddress*& a : addr) {
    delete a;
    a = nullptr;
  }
}
