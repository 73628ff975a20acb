// The speaker test: a modal screen that checks an installation's speakers.
// A looping engine sound moves from speaker to speaker every five seconds
// (or plays on all of them, "A" toggles) while the screen names the speaker
// that should sound; Escape ends it. The test owns the audio device while it
// runs: the program's audio is shut down first and set up again from the
// program's own settings afterwards, with its sounds reloaded.
//
// Main thread, inside the console word "test audio"; the engine's frame
// does not run meanwhile.
#pragma once

#include <string>

struct VCommandCall;

class VSpeakerTest {
 public:
  static constexpr int SWITCH_MS = 5000;
  static constexpr const char* SOUND = "data/audio/heli_inside.wav";

  // Runs until Escape; the result of setting the program's audio up again,
  // false when the audio library lacks what the test needs (or has no
  // device or window to test with).
  bool Run();

  // Test seams. Called after each pass of the loop (after the swap).
  typedef void (*PassHook)(VSpeakerTest& test, void* user);
  void SetPassHook(PassHook hook, void* user) {
    passHook = hook;
    passUser = user;
  }
  // Called once the test's device has closed, before the program's audio is
  // set up again.
  typedef void (*ClosedHook)(void* user);
  void SetClosedHook(ClosedHook hook, void* user) {
    closedHook = hook;
    closedUser = user;
  }
  // What the audio library lacks ("" when nothing); the platform's answer
  // by default.
  typedef std::string (*MissingCheck)();
  void SetMissingCheck(MissingCheck check) { missingCheck = check; }

  // The state of the running test.
  int GetMode() const { return mode; }
  int GetSpeakerCount() const { return speakers; }
  int GetSpeaker() const { return speaker; }
  bool IsAllMode() const { return all; }
  const float* GetLevels() const { return levels; }
  const std::string& GetMessage() const { return message; }
  int GetSwitches() const { return switches; }
  int GetPasses() const { return passes; }

  // The message for a speaker of a mode ("all" mode when all is set).
  static std::string MessageFor(bool all, int speaker, int mode);
  // Speaker mode (1 mono ... 6 7.1 surround) of an output of that many
  // channels.
  static int ModeOfChannels(int channels);
  // The eight levels for a pass: the first n at 1 in "all" mode, else the
  // current speaker's.
  static void LevelsFor(bool all, int speaker, int n, float out[8]);

 private:
  bool RestoreAudio();

  PassHook passHook = nullptr;
  void* passUser = nullptr;
  ClosedHook closedHook = nullptr;
  void* closedUser = nullptr;
  MissingCheck missingCheck = nullptr;
  int mode = 0;
  int speakers = 0;
  int speaker = -1;
  bool all = false;
  float levels[8] = {};
  std::string message;
  int switches = 0;
  int passes = 0;
};

// Runs the speaker test (VSpeakerTest::Run).
bool AudioSpeakerTest();

// The console word "test audio".
void CommandTestAudio(const VCommandCall& call);
