// VExternalLink: where a link to an outside vehicle or motion source plugs
// into the engine. Every hook does nothing and every query answers none.
#pragma once

#include <tessel/qstring.h>

#include <cstdint>

class QNAddress;
class VCar;
class DVector3;

class VExternalLink {
 public:
  VExternalLink();
  ~VExternalLink();
  VExternalLink(const VExternalLink&) = delete;
  VExternalLink& operator=(const VExternalLink&) = delete;

  bool IsActive() const { return (flags & 1) != 0; }
  void OnStartup() {}
  void OnReset() {}
  void OnStepPre() {}
  void OnStepPost() {}
  void OnCarStep(VCar*) {}
  void OnConsole(int, const char*, const char*) {}
  // The motion-platform controller's queries: no vector.
  const DVector3* GetPosition() const { return nullptr; }
  const DVector3* GetVelocity() const { return nullptr; }
  const DVector3* GetAcceleration() const { return nullptr; }
  QNAddress* GetAddress(int i) const { return i >= 0 && i < 3 ? addr[i] : nullptr; }

 private:
  uint32_t flags = 0;
  qstring name;
  QNAddress* addr[3] = {};
};
