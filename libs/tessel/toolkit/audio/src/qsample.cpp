/*
 * Sets up the sample system from settings and plays QSample objects through it. QSampleSetup notes
 * in setUp that it has run and in haveSystem whether audio can be used; loading and playing depend
 * on the second flag. A QSample holds a platform sound loaded from a file, or its own PCM copy
 * with a sound made from it. Play starts a voice from that sound and gives its handle to the
 * caller's channel. QSampleShutdown clears both flags, after which setup can run again.
 */
#include <tessel/qsample.h>

#include <tessel/qalloc.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qsamplechannel.h>

#include <platform/audio.h>

#include <cstring>
#include <string>

namespace {

bool setUp = false;       // QSampleSetup has run, whatever it decided
bool haveSystem = false;  // an audio system exists (device or silent)

// Output channels for a speaker mode (the numbers of QSampleSpeakerModeName).
int SpeakerChannels(int mode) {
  switch (mode) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 3:
      return 4;
    case 5:
      return 6;
    case 6:
      return 8;
    default:  // surround without a low-frequency channel has no layout here
      return 0;
  }
}

}  // namespace

bool QSampleSetup(QInfo* info, const char* prefix) {
  // The first setup wins: later settings are ignored until QSampleShutdown.
  if (setUp || haveSystem) return true;
  if (!prefix) prefix = "";
  qstring key;
  // Each call overwrites the same string, so a result must be used before the next call. With the
  // prefix "sfx", the leaf ".type" gives "sfx.type".
  auto Key = [&](const char* leaf) -> const qstring& {
    key = prefix;
    key += leaf;
    return key;
  };
  platform::AudioSettings st;
  qstring output, waveFile;
  int speakerMode = -1;
  if (info) {
    // A missing or zero ".enable" switches sound off on purpose: setup counts as done and returns
    // true, but haveSystem stays false.
    if (info->GetInt(Key(".enable"), 0) == 0) {
      setUp = true;
      return true;
    }
    qstring type;
    info->GetString(Key(".type"), type, "");
    if (type == "nosound") {
      output = "nosound";
    } else if (type == "wav") {
      output = "wave";
      info->GetString(Key(".wavfile"), waveFile, "output.wav");
    } else if (type == "dsound" || type == "winmm" || type == "asio" || type == "wasapi" ||
               type == "openal") {
      // The Windows outputs all mean the default device here.
    } else if (type.IsNotEmpty()) {
      qwarn("Audio output '%s' not recognized", type.cstr());
    }
    st.voices = info->GetInt(Key(".voices"), 12);
    speakerMode = info->GetInt(Key(".speakermode"), -1);
    st.frequency = info->GetInt(Key(".frequency"), 44100);
    info->GetInt(Key(".buffersize"), 512);  // no meaning for this device
  }
  // This check also covers the defaults of AudioSettings, which are used unchanged when info is
  // null.
  if (st.voices < 1 || st.voices > platform::AUDIO_MAX_VOICES) {
    qwarn("QSampleSetup(); %d voices out of range; using 12", st.voices);
    st.voices = 12;
  }
  if (st.frequency < 8000 || st.frequency > 192000) st.frequency = 44100;
  if (speakerMode != -1) {
    // Mode 5 gives 6 channels, for example, while mode 4 and unknown modes give 0 and are
    // reported. Setup goes on after the report.
    st.speakers = SpeakerChannels(speakerMode);
    if (!st.speakers) qerr("FMOD: failed to set speakermode to default (0x%x)", speakerMode);
  }
  std::string resolved;
  if (waveFile.IsNotEmpty()) resolved = QResolvePath(waveFile.cstr());
  st.output = output.cstr();
  st.waveFile = resolved.c_str();
  platform::AudioDeviceKind kind = platform::AudioOpen(st);
  if (kind == platform::AUDIO_CLOSED) {
    qwarn("QSampleSetup(); no audio system (%s); sound is off", platform::AudioLastError());
  } else if (kind == platform::AUDIO_SILENT && output != "nosound") {
    // A silent device is worth a warning only when it was not asked for with "nosound".
    qwarn("QSampleSetup(); no audio device (%s); playing silently", platform::AudioLastError());
  }
  haveSystem = kind != platform::AUDIO_CLOSED;
  // This is set even when no device opened, so that later calls do not try again; haveSystem holds
  // the actual outcome.
  setUp = true;
  return true;
}

bool QSamplesEnabled() {
  if (!setUp) {
    qwarn("QSamplesEnabled() called before QSampleSetup(); assuming samples are loaded");
    return true;
  }
  return haveSystem;
}

void QSampleShutdown() {
  if (!setUp) return;
  // QDXSound opens and closes the same audio layer, so this closes it only when the setup here
  // opened it.
  if (haveSystem) platform::AudioClose();
  haveSystem = false;
  setUp = false;
}

void QSampleSetMasterVolume(float volume) {
  platform::AudioSetMasterVolume(volume);
}

float QSampleGetMasterVolume() {
  return platform::AudioGetMasterVolume();
}

bool QSampleSetDistortion(bool enable, float level) {
  return haveSystem && platform::AudioSetDistortion(enable, level);
}

bool QSampleSetFlange(bool enable, float dryMix, float wetMix, float depth, float rate) {
  if (!haveSystem) return false;
  platform::AudioFlange f;
  f.dryMix = dryMix;
  f.wetMix = wetMix;
  f.depth = depth;
  f.rate = rate;
  return platform::AudioSetFlange(enable, f);
}

void QSampleSetReverb(int index) {
  if (index < 0 || index >= platform::AUDIO_REVERB_PRESETS) {
    qwarn("QSampleSetReverb(%d) out of range", index);
    // A bad index is not ignored: preset 0 replaces the current one.
    index = 0;
  }
  if (haveSystem) platform::AudioSetReverb(index);
}

const char* QSampleReverbName(int index) {
  return platform::AudioReverbName(index);
}

void QSampleSetListener(const float position[3], const float velocity[3], const float forward[3],
                        const float up[3]) {
  if (haveSystem) platform::AudioSetListener(position, velocity, forward, up);
}

const char* QSampleSpeakerModeName(int mode) {
  switch (mode) {
    case 1:
      return "mono";
    case 2:
      return "stereo";
    case 3:
      return "quad";
    case 4:
      return "surround";
    case 5:
      return "5.1 surround";
    case 6:
      return "7.1 surround";
    default:
      return "<unknown_speakermode>";
  }
}

int QSampleSpeakerCount(int mode) {
  static const int counts[] = {0, 1, 2, 4, 5, 6, 7};
  return mode >= 1 && mode <= 6 ? counts[mode] : 0;
}

const char* QSampleSpeakerName(int index) {
  static const char* names[] = {"left",      "right",      "center",    "subwoofer",
                                "rear left", "rear right", "side left", "side right"};
  return index >= 0 && index < 8 ? names[index] : "<unknown_speaker>";
}

// --- QSample ----------------------------------------------------------------

QSample::QSample(const char* fileName, int f)
    : sound(nullptr), data(nullptr), flags(f), frames(0), frequency(44100.0), bits(16), channels(2) {
  // Creating a sample runs the setup with default settings if none has run yet. A program with its
  // own settings must therefore call QSampleSetup before it creates its first sample.
  QSampleSetup(nullptr, nullptr);
  Load(fileName);
}

QSample::~QSample() {
  if (data) qfree(data);
  FreeSound();
}

void QSample::FreeSound() {
  platform::AudioSoundFree(sound);
  sound = nullptr;
}

bool QSample::Load(const char* fileName) {
  name = fileName ? fileName : "";
  // With sound off, loading counts as a success but leaves no sound, so IsOK stays false unless
  // SetData has supplied data.
  if (!haveSystem) return true;
  flags |= LOADED;
  // The old sound is dropped before the load is tried, so a failed load leaves the sample without
  // one.
  FreeSound();
  std::string err;
  sound = platform::AudioSoundLoad(QResolvePath(name.cstr()), &err);
  if (!sound) {
    qwarn("QSample:Load(); can't load '%s': %s", name.cstr(), err.c_str());
    return false;
  }
  return true;
}

bool QSample::SetData(const int16_t* pcm, int frameCount, int channelCount, double freq) {
  // The negated range test also rejects a NaN rate. The product is taken in 64 bits and limited to
  // 2^29 values, which is 2^30 bytes, so the byte count below fits a 32-bit long.
  if (!pcm || frameCount <= 0 || channelCount < 1 || channelCount > 8 || !(freq >= 1.0 && freq <= 384000.0) ||
      int64_t(frameCount) * channelCount > (int64_t(1) << 29)) {
    qwarn("QSample:SetData(); bad PCM description (%d frames, %d channels, %g Hz)", frameCount, channelCount,
          freq);
    return false;
  }
  long bytes = long(frameCount) * channelCount * 2;
  int16_t* copy = static_cast<int16_t*>(qmalloc(bytes));
  if (!copy) return false;
  // The copy is complete before the old data is freed. So pcm may point into this sample's current
  // data, and a failed allocation leaves the sample as it was.
  std::memcpy(copy, pcm, size_t(bytes));
  if (data) qfree(data);
  data = copy;
  frames = frameCount;
  channels = channelCount;
  frequency = freq;
  bits = 16;
  FreeSound();
  if (haveSystem) {
    std::string err;
    sound = platform::AudioSoundFromPCM(data, frames, channels, int(frequency), &err);
    // A refusal by the audio system is not a failure here: the data is kept, and IsOK and
    // GetLength go on working from it.
    if (!sound) qwarn("QSample:SetData(); can't hand the data to the audio system: %s", err.c_str());
  }
  return true;
}

bool QSample::IsOK() const {
  return sound != nullptr || data != nullptr;
}

void QSample::SetLoop(bool loop) {
  if (loop)
    flags |= LOOP;
  else
    flags &= ~LOOP;
}

int QSample::GetLength() const {
  // The platform sound's length comes first; the frame count from SetData serves when there is no
  // sound.
  return sound ? platform::AudioSoundFrames(sound) : frames;
}

void QSample::Stop() {
  // A sample keeps no record of the voices started from it, so it has nothing to stop.
  qerr("QSample:Stop(); with FMOD you need to stop the channel instead");
}

void QSample::Volumize(int percent) {
  if (!data) {
    qwarn("QSample::Volumize() called on streaming sample");
    return;
  }
  if (bits != 16) {
    qwarn("QSample::SetVolume for non-16-bit samples NYI");
    return;
  }
  int64_t n = int64_t(frames) * channels;
  for (int64_t i = 0; i < n; ++i) {
    // The 64-bit product cannot overflow and is clamped afterwards: 30000 at 150 percent is 45000,
    // stored as 32767. The data is changed in place and fractions are dropped, so a later call
    // does not undo an earlier one: 3 at 50 percent becomes 1, and 1 at 200 percent becomes 2.
    int64_t v = int64_t(data[i]) * percent / 100;
    data[i] = int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
  }
  // The audio system holds its own copy: hand it the scaled one.
  if (haveSystem && sound) {
    FreeSound();
    sound = platform::AudioSoundFromPCM(data, frames, channels, int(frequency), nullptr);
  }
}

void QSample::Play(QSampleChannel* channel, float volume) {
  if (!IsOK()) {
    qwarn("QSample:Play(chn); sample '%s' is not ok", name.cstr());
    return;
  }
  if (!haveSystem) return;
  platform::AudioVoiceMode mode = (flags & IS3D) ? platform::AUDIO_MODE_3D : platform::AUDIO_MODE_2D;
  bool loop = (flags & LOOP) != 0;
  // IsOK is also true for a sample that has data but no sound; such a sample gets voice 0 here and
  // ends in the warning below.
  platform::AudioVoice v = sound ? platform::AudioPlay(sound, true, loop, mode) : 0;
  if (!v) {
    // Loops as one-shots: nothing is done with a voice that was not had.
    qwarn("QSample:Play(%s); can't play sound [fmod_err %d]", name.cstr(), -1);
    return;
  }
  // The voice was started paused, so the volume is in place before the first frame is heard.
  platform::AudioVoiceSetVolume(v, volume);
  platform::AudioVoiceSetPaused(v, false);
  // The channel is touched only on success. A voice it held before is not stopped: its handle is
  // simply replaced.
  if (channel) channel->SetChannel(v);
}
