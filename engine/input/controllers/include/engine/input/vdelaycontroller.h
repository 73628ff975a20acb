// VDelayController: makes engaging take min_delay .. max_delay ms, in whole
// seconds, printing its progress. A disabled one stays in the engine's
// table, disabled.
#pragma once

#include <engine/input/vcontroller.h>

class VDelayController : public VController {
 public:
  const char* TypeName() const override { return "delay"; }
  bool LoadSettings(const QInfo* info, const char* prefix) override;
  bool SaveSettings(QInfo* info, const char* prefix) const override;
  bool Engage() override;
  int GetMinDelay() const { return minDelay; }
  int GetMaxDelay() const { return maxDelay; }

 private:
  int32_t minDelay = 0, maxDelay = 0;
  uint32_t seed = 12345;
};
