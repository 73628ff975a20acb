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

#include <engine/input/vcontroller.h>

#include <memory>

class QComm;
class QMotionPlatformE2M;

class VMotionE2MController : public VController {
 public:
  VMotionE2MController();
  ~VMotionE2MController() override;

  const char* TypeName() const override { return "motione2m"; }
  bool Connect() override;
  bool GotoSafe() override;
  bool Engage() override;
  bool Disengage() override;
  bool Disconnect() override;
  bool GotoRest() override;
  void Input() override;
  void Output() override;
  bool LoadSettings(const QInfo* info, const char* prefix) override;
  float GetAxis(int axis) override;
  int GetButton(int button) override;
  int GetSafety() override;

  QMotionPlatformE2M* GetPlatform() const { return platform.get(); }

 private:
  std::unique_ptr<QComm> console;
  std::unique_ptr<QMotionPlatformE2M> platform;
};
