// VMotionController: what the two motion-platform controllers ("motionfcs",
// "motione2m") share: the connection states run as the platform's
// sequences, the status read in the input phase, the platform's wheel,
// pedals and buttons as axes and buttons and its interlocks as safety
// bits, its messages on the host's console, and the wait images its
// sequences ask of the host. It owns the platform the derived controller
// makes; the derived controller fills its host record in Output.
//
// Simulation thread; the sequences also from the engage thread.
#pragma once

#include <engine/input/vcontroller.h>
#include <engine/input/vcontrollerhost.h>

#include <memory>

class QComm;
class QMotionPlatform;

class VMotionController : public VController {
 public:
  // Takes the platform.
  explicit VMotionController(QMotionPlatform* platform);
  ~VMotionController() override;

  bool Connect() override;
  bool GotoSafe() override;
  bool Engage() override;
  bool Disengage() override;
  bool Disconnect() override;
  bool GotoRest() override;
  void Input() override;
  float GetAxis(int axis) override;
  int GetButton(int button) override;
  int GetSafety() override;

 protected:
  // The host is known (LoadSettings): the platform reports on its console
  // and asks it for the wait images.
  void AttachToHost();
  // A platform sequence waits: the safety image while the wheel goes to
  // its safe mode (flag set), the loading image otherwise.
  template <class Platform>
  static void WaitImage(int* flag, Platform* platform) {
    if (auto* h = static_cast<VControllerHost*>(platform->GetOwner()))
      h->ShowWaitImage(flag && *flag ? VControllerHost::WAIT_IMAGE_SAFETY
                                     : VControllerHost::WAIT_IMAGE_LOADING);
  }

 private:
  std::unique_ptr<QComm> console;
  std::unique_ptr<QMotionPlatform> link;  // goes first: it reports to the end
};
