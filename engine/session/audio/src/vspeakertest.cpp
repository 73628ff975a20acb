/*
 * Plays a test sound through the output's speakers one after another, or through all at once, and
 * paints the active one's name in the program's window. Run shuts down the program's audio, opens
 * a device of its own, then loops over events, timed speaker switches and painting until Escape or
 * a close event. The mode derived from the channel count gives the number of speakers and their
 * names. Once the program's audio is down, every way out goes through RestoreAudio.
 */
#include <engine/session/vspeakertest.h>

#include <engine/session/enginehelpers.h>
#include <engine/session/execcommand.h>
#include <engine/session/vaudio.h>
#include <engine/session/vinfopaint.h>
#include <engine/session/vmanager.h>

#include <marl/dgl.h>
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qdebug.h>
#include <tessel/qevent.h>
#include <tessel/qeventqueue.h>
#include <tessel/qos.h>
#include <tessel/qsample.h>
#include <tessel/qshell.h>
#include <tessel/qtimer.h>

#include <platform/audio.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

constexpr int kKeyEscape = 27;
constexpr int kVoices = 32;

// Null while the app, its shell or its canvas is absent; Run checks this before it touches the
// audio.
QCanvas* TestCanvas() {
  return app && app->GetShell() ? app->GetShell()->GetCanvas() : nullptr;
}

}  // namespace

// In all mode index and speakerMode are not used. Longer names are cut to fit the buffer.
std::string VSpeakerTest::MessageFor(bool allMode, int index, int speakerMode) {
  if (allMode) return "All speakers active; A=toggle all, ESC=quit";
  char buf[160];
  std::snprintf(buf, sizeof buf, "Speaker active: %s (mode %s); A=all, ESC=quit", QSampleSpeakerName(index),
                QSampleSpeakerModeName(speakerMode));
  return buf;
}

// Channel counts without a case, such as 3 or 5, give mode 0, while 7 and 8 share mode 6.
int VSpeakerTest::ModeOfChannels(int channels) {
  switch (channels) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 4:
      return 3;
    case 6:
      return 5;
    case 7:
    case 8:
      return 6;
    default:
      return 0;
  }
}

// Fills all eight entries. In all mode with n = 6, entries 0 to 5 get 1 and the last two 0;
// otherwise only entry index gets 1 and n is not used.
void VSpeakerTest::LevelsFor(bool allMode, int index, int n, float out[8]) {
  for (int i = 0; i < 8; ++i) out[i] = allMode ? (i < n ? 1.0f : 0.0f) : (i == index ? 1.0f : 0.0f);
}

bool VSpeakerTest::RestoreAudio() {
  // The program's own audio, from its settings, with its sounds reloaded
  // and its producers started again.
  if (vmgr && vmgr->GetAudio()) {
    vmgr->GetAudio()->Reload();
    return true;
  }
  return QSampleSetup(vmgr ? vmgr->GetInfo() : nullptr, "audio");
}

bool VSpeakerTest::Run() {
  mode = speakers = switches = passes = 0;
  // One before the first speaker, so that the first switch steps to 0.
  speaker = -1;
  all = false;
  message.clear();
  for (float& l : levels) l = 0.0f;

  QCanvas* cv = TestCanvas();
  if (!cv) {
    CommandPrintf("test audio: needs the program's window.\n");
    return false;
  }
  QSampleShutdown();
  platform::AudioSettings st;
  st.voices = kVoices;
  if (platform::AudioOpen(st) == platform::AUDIO_CLOSED) {
    CommandPrintf("test audio: no audio device (%s).\n", platform::AudioLastError());
    RestoreAudio();
    return false;
  }
  // A set missingCheck replaces the platform's own check; an empty answer means nothing is
  // missing.
  const std::string missing = missingCheck ? missingCheck() : platform::AudioSpeakerVoiceMissing();
  if (!missing.empty()) {
    std::printf("Error!  You are using an old version of OpenAL Soft %08x.  This program requires %s\n",
                unsigned(platform::AudioVersion()), missing.c_str());
    std::fflush(stdout);
    platform::AudioClose();
    RestoreAudio();
    return false;
  }
  mode = ModeOfChannels(platform::AudioOutputChannels());
  speakers = QSampleSpeakerCount(mode);
  CommandPrintf("System speakermode: %d (%s)\n", mode, QSampleSpeakerModeName(mode));

  std::string error;
  platform::AudioSpeakerVoice* voice = platform::AudioSpeakerVoiceOpen(QResolvePath(SOUND), &error);
  if (!voice) {
    CommandPrintf("test audio: can't play '%s' (%s).\n", SOUND, error.c_str());
    platform::AudioClose();
    RestoreAudio();
    return false;
  }

  // Without the manager's message the test paints one of its own.
  std::unique_ptr<VInfoPaint> ownInfo;
  VInfoPaint* info = vmgr ? vmgr->GetInfoPaint() : nullptr;
  if (!info) {
    ownInfo = std::make_unique<VInfoPaint>();
    info = ownInfo.get();
  }

  QTimer timer;
  timer.Start();
  bool first = true;  // the first speaker is chosen at once
  CommandPrintf("Press 'Esc' to quit\n");
  qdbg("Press 'Esc' to quit\n");
  std::printf("\n");
  std::fflush(stdout);

  bool done = false;
  while (!done) {
    while (QEventPending()) {
      QEvent e;
      if (!QEventNext(&e)) break;
      if (e.type == QEvent::CLOSE) done = true;
      if (e.type != QEvent::KEYPRESS) continue;
      const int key = e.n & 0xFFFF;
      // The loop does not stop here: waiting events are still drained and one more pass is
      // painted.
      if (key == kKeyEscape) done = true;
      // Heard and shown from the next timed switch, as levels and message are worked out only
      // there.
      if (key == 'A' || key == 'a') all = !all;
    }
    if (first || timer.GetMilliSeconds() > SWITCH_MS) {
      first = false;
      timer.Restart();
      // With 6 speakers this gives 0 to 5 and then 0 again; a count of 0 must not reach the
      // modulo.
      speaker = speakers > 0 ? (speaker + 1) % speakers : 0;
      LevelsFor(all, speaker, speakers, levels);
      platform::AudioSpeakerVoiceSetLevels(voice, levels);
      message = MessageFor(all, speaker, mode);
      ++switches;
    }
    // Set again each pass, so that the message never times out.
    info->SetText(message.c_str());
    cv->Select();
    const DGL& gl = DGL::Get();
    gl.ClearColor(0.39215687f, 0.8039216f, 0.92156863f, 0.0f);
    cv->Clear();
    info->Paint();
    SwapAppBuffers();
    ++passes;
    if (passHook) passHook(*this, passUser);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  // The voice goes before its device, and the device before RestoreAudio brings the program's own
  // output back.
  platform::AudioSpeakerVoiceFree(voice);
  platform::AudioClose();
  info->ClearText();
  if (closedHook) closedHook(closedUser);
  return RestoreAudio();
}

bool AudioSpeakerTest() {
  VSpeakerTest test;
  return test.Run();
}

void CommandTestAudio(const VCommandCall&) {
  AudioSpeakerTest();
}
