// The SDL backend driven headless through SDL's virtual joysticks.
#include <platform/input_joystick.h>

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

using platform::JoyState;

// Gives each test a virtual wheel opened twice: virt sets its inputs, and the backend under test
// reads them through its own handle.
class InputJoystick : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    // Six axes, 40 buttons and two hats: fewer axes and hats than JoyState has slots, but more
    // buttons, so both kinds of mismatch are covered.
    device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_WHEEL, 6, 40, 2);
    ASSERT_GE(device, 0) << SDL_GetError();
    virt = SDL_JoystickOpen(device);
    ASSERT_NE(virt, nullptr);
  }
  // Runs even when SetUp stopped early, hence the checks against the initial values. Both openings
  // are closed before the device is detached.
  void TearDown() override {
    if (handle >= 0) backend().Close(handle);
    if (virt) SDL_JoystickClose(virt);
    if (device >= 0 && SDL_JoystickIsVirtual(device)) SDL_JoystickDetachVirtual(device);
  }
  // The backend is one object shared by all tests, so a handle left open would stay in its table
  // for the next test.
  static platform::JoyBackend& backend() { return platform::SdlJoyBackend(); }

  int device = -1;
  SDL_Joystick* virt = nullptr;
  int handle = -1;
};

TEST_F(InputJoystick, AxesHatsAndButtonsReadInTheirRanges) {
  std::string name;
  handle = backend().Open(device, name);
  ASSERT_GE(handle, 0) << backend().LastError();
  EXPECT_FALSE(name.empty());
  SDL_JoystickSetVirtualAxis(virt, 0, 32767);
  SDL_JoystickSetVirtualAxis(virt, 1, -32768);
  // About half the range: 16384 * 1000 / 32767 truncates to 500.
  SDL_JoystickSetVirtualAxis(virt, 5, 16384);
  SDL_JoystickSetVirtualHat(virt, 0, SDL_HAT_RIGHTDOWN);
  SDL_JoystickSetVirtualButton(virt, 0, 1);
  SDL_JoystickSetVirtualButton(virt, 31, 1);
  SDL_JoystickSetVirtualButton(virt, 39, 1);  // past the 32 slots: not read
  JoyState s;
  ASSERT_EQ(backend().Poll(handle, s), platform::JOY_POLL_OK);
  EXPECT_EQ(s.axes[0], 1000);
  EXPECT_EQ(s.axes[1], -1000);
  EXPECT_EQ(s.axes[5], 500);
  EXPECT_EQ(s.axes[6], 0);  // the device has six axes
  EXPECT_EQ(s.hats[0], 13500);
  // Hat 1 exists and is centred, while hat 2 is not on the device; both must read -1.
  EXPECT_EQ(s.hats[1], -1);
  EXPECT_EQ(s.hats[2], -1);
  EXPECT_EQ(s.buttons[0], 1);
  EXPECT_EQ(s.buttons[1], 0);
  EXPECT_EQ(s.buttons[31], 1);

  SDL_JoystickSetVirtualHat(virt, 0, SDL_HAT_CENTERED);
  ASSERT_EQ(backend().Poll(handle, s), platform::JOY_POLL_OK);
  EXPECT_EQ(s.hats[0], -1);
}

TEST_F(InputJoystick, UnpluggedDeviceIsLostAndReopensWhenBack) {
  std::string name;
  handle = backend().Open(device, name);
  ASSERT_GE(handle, 0);
  JoyState s;
  ASSERT_EQ(backend().Poll(handle, s), platform::JOY_POLL_OK);
  // The backend still holds its own opening here, so it has to notice the removal by itself.
  SDL_JoystickClose(virt);
  virt = nullptr;
  ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0);
  EXPECT_EQ(backend().Poll(handle, s), platform::JOY_POLL_LOST);
  // Detaching leaves no device at the remembered index, and the handle must survive this failed
  // attempt.
  EXPECT_FALSE(backend().Reopen(handle));

  // Reopen goes by index, so the new device has to land on the index of the old one.
  device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_WHEEL, 6, 40, 2);
  ASSERT_GE(device, 0);
  virt = SDL_JoystickOpen(device);
  ASSERT_TRUE(backend().Reopen(handle)) << backend().LastError();
  SDL_JoystickSetVirtualAxis(virt, 2, 32767);
  ASSERT_EQ(backend().Poll(handle, s), platform::JOY_POLL_OK);
  EXPECT_EQ(s.axes[2], 1000);
}

TEST_F(InputJoystick, MissingIndexAndVirtualDeviceHaveNoForceFeedback) {
  std::string name;
  // An index past the end is refused by the range check, before SDL is asked to open anything.
  EXPECT_EQ(backend().Open(backend().Count() + 3, name), -1);
  handle = backend().Open(device, name);
  ASSERT_GE(handle, 0);
  // A virtual joystick has no haptic side: effects and autocentre refuse.
  EXPECT_FALSE(backend().HasForceFeedback(handle));
  EXPECT_EQ(backend().EffectCaps(handle), 0u);
  // Refused because the slot has no haptic device, whatever the kind or level.
  EXPECT_EQ(backend().CreateEffect(handle, platform::JOY_EFFECT_CONSTANT, 0, 0), -1);
  EXPECT_FALSE(backend().SetAutocenter(handle, 0));
}

// The haptic path on a real device, where the machine has one.
TEST_F(InputJoystick, HapticEffectsPlayOnARealDevice) {
  // The fixture's own virtual wheel is in the list too and must be passed over; the last real
  // device wins.
  int real = -1;
  for (int i = 0; i < SDL_NumJoysticks(); i++)
    if (!SDL_JoystickIsVirtual(i)) real = i;
  std::string name;
  const int h = real >= 0 ? backend().Open(real, name) : -1;
  if (h < 0 || !backend().HasForceFeedback(h)) {
    // This handle is not the fixture's, so TearDown does not know it and the test closes it on
    // both paths.
    if (h >= 0) backend().Close(h);
    GTEST_SKIP() << "no force-feedback device attached";
  }
  // Starts at level 0, without force, and is raised to a quarter of full strength while playing.
  const int e = backend().CreateEffect(h, platform::JOY_EFFECT_CONSTANT, 0, 0);
  EXPECT_GE(e, 0) << backend().LastError();
  EXPECT_TRUE(backend().StartEffect(h, e));
  EXPECT_TRUE(backend().UpdateEffect(h, e, platform::JOY_EFFECT_CONSTANT, 2500, 0));
  backend().DestroyEffect(h, e);
  backend().Close(h);
}

}  // namespace
