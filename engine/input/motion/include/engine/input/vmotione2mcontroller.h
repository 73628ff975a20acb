// VMotionE2MController: the controller of type "motione2m" that holds an
// E2M motion platform (QMotionPlatformE2M) for the engine: the console's
// motion words, the heave test and the motion test screen reach the
// platform through it. It runs the platform's connection sequences, reads
// its status (wheel, pedals and buttons as axes and buttons, interlocks as
// safety bits) and sends its host record every output period; it adds no
// car cues of its own.
//
// The platform may move only when `allowed_to_move` (default 1) is set
// under the controller's entry; without it every moving sequence is
// skipped and answers false.
//
// A host makes one when its settings name it and hands it to the
// controller engine (VControllerEngine::AddController).
//
// Simulation thread; the sequences also from the engage thread.
#pragma once

#include <engine/input/vmotioncontroller.h>

class QMotionPlatformE2M;

class VMotionE2MController : public VMotionController {
 public:
  VMotionE2MController();
  ~VMotionE2MController() override;

  const char* TypeName() const override { return "motione2m"; }
  void Output() override;
  bool LoadSettings(const QInfo* info, const char* prefix) override;

  QMotionPlatformE2M* GetPlatform() const { return platform; }

 private:
  explicit VMotionE2MController(QMotionPlatformE2M* p);
  QMotionPlatformE2M* platform;  // owned by the base
};
