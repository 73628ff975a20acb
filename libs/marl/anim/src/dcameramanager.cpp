/*
 * Creates rails and directors, keeps a pointer to each in its lists and hands the same pointer
 * back; it also owns the frame port list.
 */
#include <marl/dcameramanager.h>
#include <marl/ddirector.h>
#include <marl/dframeportlist.h>
#include <marl/drail.h>

DCameraManager::DCameraManager() : framePorts(new DFramePortList()) {}

DCameraManager::~DCameraManager() {
  delete framePorts;
}

DRail* DCameraManager::CreateRail() {
  DRail* r = new DRail();
  rails.push_back(r);
  return r;
}

DDirector* DCameraManager::CreateDirector() {
  DDirector* d = new DDirector();
  directors.push_back(d);
  return d;
}
