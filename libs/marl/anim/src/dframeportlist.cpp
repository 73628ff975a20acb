/*
 * Owns its frame ports: Clear and the destructor delete them, which ends the life of the pointers
 * Add returned.
 */
#include <marl/dframeport.h>
#include <marl/dframeportlist.h>

DFramePortList::DFramePortList() {}

DFramePortList::~DFramePortList() {
  Clear();
}

DFramePort* DFramePortList::Add(const QRect& rect) {
  DFramePort* p = new DFramePort(rect);
  ports.push_back(p);
  return p;
}

void DFramePortList::Clear() {
  for (DFramePort* p : ports) delete p;
  ports.clear();
}
