#include <platform/audio.h>

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "audio_decode.h"
#include "audio_reverb.h"

struct platform::AudioSound {
  ALuint buffer = 0;  // 0 once the device that held it has closed
  int frames = 0;
  int rate = 0;
  int channels = 0;
  float peak = 1.0f;  // the largest sample magnitude, full scale 1
};

struct platform::AudioBuffer {
  ALuint buffer = 0;
  ALuint source = 0;
  int rate = 0;
  float gain = 1.0f;
  bool live = false;  // played and not yet seen stopped
};

struct platform::AudioSpeakerVoice {
  static constexpr int kMax = 8;
  int outputs = 0;  // sources in use: one per output channel
  ALuint sources[kMax] = {};
  ALuint buffers[kMax] = {};
};

struct platform::AudioStream {
  static constexpr int kBuffers = 4;
  AudioStreamReader* reader = nullptr;
  ALuint source = 0;  // 0 once the device has closed
  ALuint buffers[kBuffers] = {};
  ALenum format = 0;
  int channels = 0;
  int rate = 0;
  float volume = 1.0f;
  bool playing = false;
  bool drained = false;  // the reader has nothing more
  long long queued = 0;  // frames
  std::vector<int16_t> block;
};

namespace platform {
namespace {

constexpr float kPi = 3.14159265358979f;
// Voice handles: low bits the index, high bits the generation (never 0).
constexpr int kIndexBits = 10;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
static_assert(AUDIO_MAX_VOICES == (1 << kIndexBits), "voice index bits");
constexpr uint32_t kGenerationMask = 0xFFFFFFFFu >> kIndexBits;
constexpr float kMaxGain = 4.0f;
constexpr float kMaxPitch = 100.0f;
// The bound of the mix: the largest sum of every source's loudest sample
// (under the headroom) that the device's output may reach; above it the
// whole mix is turned down. Kept 1 dB under full scale for the resampler.
constexpr float kMixCeiling = 0.89f;
// How fast the mix comes back up once its sources got quieter (dB/s).
constexpr float kMixReleaseDbPerSecond = 40.0f;
// Auxiliary sends each source asks for: the reverb, the distortion and the
// flanger.
constexpr int kSends = 3;
enum { FX_DISTORTION = 0, FX_FLANGE = 1, FX_COUNT = 2 };

struct Voice {
  ALuint source = 0;
  uint32_t generation = 1;
  uint64_t started = 0;  // play order, for stealing the oldest
  AudioSound* sound = nullptr;
  bool pausedStart = false;  // taken paused and never started
  bool loop = false;
  // A loop that is heard and lost this voice to a new sound: once the voice
  // is free again it is kept for that loop (see AudioVoiceReclaim).
  AudioVoice keptFor = 0;
  bool heardOnce = false;  // given a volume above 0 since it started
  AudioVoiceMode mode = AUDIO_MODE_2D;
  float volume = 1.0f;
  float mixGain = 1.0f;
  float pan = 0.0f;
  float panLevel = 1.0f;
  float spread = 0.0f;
  float hz = 0.0f;
  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  bool ended = false;  // seen stopped by itself: no longer heard
};

struct State {
  int users = 0;
  AudioDeviceKind kind = AUDIO_CLOSED;
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  std::vector<Voice> voices;
  uint64_t playCount = 0;
  AudioVoice reclaim = 0;  // the lost loop the next loop played plays again
  // Lost loops that asked for a voice again: the frame of their first and
  // last asking (frames count AudioSetListener calls). A spare voice goes
  // to the one that has waited longest.
  uint64_t frame = 0;
  std::map<AudioVoice, std::pair<uint64_t, uint64_t>> waiting;
  // Loops whose voice was taken while they played unheard: heard again,
  // they take a voice back (the one missed least) without waiting.
  std::set<AudioVoice> gaveWay;
  // Loops whose voice was taken while heard, as they were last heard: their
  // gain and place, so that a lost loop heard louder than a loop that holds
  // a voice takes that voice (see Audibility).
  struct Heard {
    float volume = 0.0f, mixGain = 1.0f;
    AudioVoiceMode mode = AUDIO_MODE_2D;
    float panLevel = 1.0f;
    float position[3] = {0, 0, 0};
  };
  std::map<AudioVoice, Heard> lost;
  int reclaimVoice = -1;  // the held loop the reclaiming loop takes, if any
  std::string error;
  std::string name;
  bool efx = false;
  bool radius = false;
  ALuint slot = 0;
  ALuint effect = 0;
  bool eaxReverb = false;
  int reverb = 0;
  // Distortion and flanger: each its own effect slot, fed by every source
  // on its own auxiliary send (FX_DISTORTION + 1, FX_FLANGE + 1); a slot
  // holds no effect while its unit is off. The flanger's dry mix scales
  // every source's direct path through one filter.
  int sends = 0;
  bool fxReady = false;
  ALuint fxSlot[FX_COUNT] = {0, 0};
  ALuint fxEffect[FX_COUNT] = {0, 0};
  bool fxOn[FX_COUNT] = {false, false};
  ALuint dryFilter = 0;
  float dryGain = 1.0f;
  // Output volume; kept while the device is closed and applied when it opens
  // (as the listener's gain, under the mix's headroom).
  float master = 1.0f;
  // The mix's own turn-down (1: none) and when it last changed: see Rebalance.
  float bus = 1.0f;
  std::chrono::steady_clock::time_point busAt{};
  // The listener's 3-D settings, kept and applied alike: Doppler scale, units
  // per metre and the roll-off scale of every source placed in 3-D.
  float doppler = 1.0f, distanceFactor = 1.0f, rolloff = 1.0f;
  float listener[3] = {0, 0, 0};
  std::set<AudioSound*> sounds;
  std::set<AudioBuffer*> buffers;
  std::set<AudioStream*> streams;
  std::set<AudioSpeakerVoice*> speakerVoices;
  // Output channels of the open device; the wave writer's layout stays
  // chosen for the whole process once its configuration is read.
  int channels = 0;
  int configChannels = 0;
  std::string waveFile;
  // The silent device's mixer.
  std::thread pump;
  std::atomic<bool> stop{false};
  // Set once anything in the process has called OpenAL: its configuration
  // (backend list, wave file) is read only then.
  bool touched = false;

  // A program that ends without closing the device stops the silent mixer
  // here; the device itself goes with the process.
  ~State() {
    if (pump.joinable()) {
      stop = true;
      pump.join();
    }
  }
};

State& S() {
  static State s;
  return s;
}

bool IsOpen() {
  return S().kind != AUDIO_CLOSED;
}

Voice* Find(AudioVoice h) {
  State& s = S();
  if (!h || !IsOpen()) return nullptr;
  uint32_t index = h & kIndexMask;
  if (index >= s.voices.size()) return nullptr;
  Voice& v = s.voices[index];
  if (v.generation != (h >> kIndexBits) || !v.sound) return nullptr;
  return &v;
}

ALint SourceState(ALuint src) {
  ALint st = AL_STOPPED;
  alGetSourcei(src, AL_SOURCE_STATE, &st);
  return st;
}

bool Busy(const Voice& v) {
  if (!v.sound) return false;
  ALint st = SourceState(v.source);
  return st == AL_PLAYING || st == AL_PAUSED || (st == AL_INITIAL && v.pausedStart);
}

void Release(Voice& v) {
  // Rewinding leaves the source in its initial state, which a paused start
  // relies on.
  alSourceStop(v.source);
  alSourceRewind(v.source);
  alSourcei(v.source, AL_BUFFER, 0);
  v.sound = nullptr;
  v.pausedStart = false;
  v.loop = false;
}

// Which busy voice a new sound takes when none is free: one that is not
// heard (volume 0) before one that is, then a one-shot before a loop (a
// one-shot ends by itself; a loop taken is silent until its owner plays it
// again), the oldest of its kind; among loops that are heard, the quietest.
// So a burst of one-shots (the contacts of a crash) takes voices from one
// another and leaves the engines and the crowd playing.
float Audibility(const Voice& v);

bool TakeBefore(const Voice& a, const Voice& b) {
  const float ga = a.volume * a.mixGain, gb = b.volume * b.mixGain;
  const bool heardA = ga > 0, heardB = gb > 0;
  if (heardA != heardB) return !heardA;
  if (a.loop != b.loop) return !a.loop;
  if (heardA && a.loop) {
    const float pa = Audibility(a), pb = Audibility(b);
    if (pa != pb) return pa < pb;
  }
  return a.started < b.started;
}

void ReleaseSpeakerVoice(AudioSpeakerVoice* sv) {
  if (sv->outputs > 0) {
    alSourceStopv(sv->outputs, sv->sources);
    for (int i = 0; i < sv->outputs; ++i) alSourcei(sv->sources[i], AL_BUFFER, 0);
    alDeleteSources(sv->outputs, sv->sources);
    alDeleteBuffers(sv->outputs, sv->buffers);
  }
  sv->outputs = 0;
}

int SpeakerChannels(int speakers) {
  switch (speakers) {
    case 1:
    case 2:
    case 4:
    case 6:
    case 7:
    case 8:
      return speakers;
    default:
      return 2;
  }
}

const char* ConfigChannels(int channels) {
  switch (channels) {
    case 1:
      return "mono";
    case 4:
      return "quad";
    case 6:
      return "surround51";
    case 7:
      return "surround61";
    case 8:
      return "surround71";
    default:
      return "stereo";
  }
}

ALCenum LoopbackChannels(int channels) {
  switch (channels) {
    case 1:
      return ALC_MONO_SOFT;
    case 4:
      return ALC_QUAD_SOFT;
    case 6:
      return ALC_5POINT1_SOFT;
    case 7:
      return ALC_6POINT1_SOFT;
    case 8:
      return ALC_7POINT1_SOFT;
    default:
      return ALC_STEREO_SOFT;
  }
}

// Points OpenAL Soft's configuration at a file of ours that selects the wave
// writer. Only works before OpenAL has read its configuration.
bool PrepareWaveOutput(const AudioSettings& st, std::string* confPath) {
  State& s = S();
  if (s.touched) {
    // OpenAL Soft read its configuration once: the wave writer this layer
    // chose then is the one every later open gets, into the same file.
    if (s.configChannels && st.waveFile && s.waveFile == st.waveFile) return true;
    s.error = "the wave writer can only be chosen before the first audio device opens";
    return false;
  }
  if (!st.waveFile || !*st.waveFile) {
    s.error = "no wave file named";
    return false;
  }
  if (std::strpbrk(st.waveFile, "\r\n")) {
    s.error = "bad wave file name";
    return false;
  }
  char templ[] = "/tmp/vt-alsoft-XXXXXX";
  int fd = mkstemp(templ);
  if (fd < 0) {
    s.error = "can't write the audio configuration";
    return false;
  }
  FILE* f = fdopen(fd, "w");
  if (!f) {
    close(fd);
    unlink(templ);
    s.error = "can't write the audio configuration";
    return false;
  }
  // Plain panning, no dither and no HRTF: the written samples are the mix.
  std::fprintf(f,
               "[general]\ndrivers=wave\nchannels=%s\nsample-type=int16\nfrequency=%d\n"
               "hrtf=false\nstereo-encoding=panpot\ndither=false\n[wave]\nfile=%s\n",
               ConfigChannels(SpeakerChannels(st.speakers)), st.frequency > 0 ? st.frequency : 44100,
               st.waveFile);
  std::fclose(f);
  setenv("ALSOFT_CONF", templ, 1);
  setenv("ALSOFT_DRIVERS", "wave", 1);
  s.configChannels = SpeakerChannels(st.speakers);
  s.waveFile = st.waveFile;
  *confPath = templ;
  return true;
}

void PumpSilent(ALCdevice* device, int rate, int channels) {
  State& s = S();
  const int chunk = std::max(1, rate / 200);  // 5 ms
  std::vector<int16_t> scratch(size_t(chunk) * size_t(channels));
  auto t0 = std::chrono::steady_clock::now();
  uint64_t rendered = 0;
  while (!s.stop.load()) {
    auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    uint64_t due = uint64_t(us) * uint64_t(rate) / 1000000u;
    while (rendered < due && !s.stop.load()) {
      alcRenderSamplesSOFT(device, scratch.data(), chunk);
      rendered += uint64_t(chunk);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool OpenSilent(const AudioSettings& st) {
  State& s = S();
  s.touched = true;
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return false;
  ALCdevice* dev = alcLoopbackOpenDeviceSOFT(nullptr);
  if (!dev) return false;
  int rate = st.frequency > 0 ? st.frequency : 44100;
  int channels = SpeakerChannels(st.speakers);
  ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                    ALCint(LoopbackChannels(channels)),
                    ALC_FORMAT_TYPE_SOFT,
                    ALC_SHORT_SOFT,
                    ALC_FREQUENCY,
                    rate,
                    ALC_MONO_SOURCES,
                    st.voices + 256,
                    ALC_MAX_AUXILIARY_SENDS,
                    kSends,
                    0};
  ALCcontext* ctx = alcCreateContext(dev, attrs);
  if (!ctx || !alcMakeContextCurrent(ctx)) {
    if (ctx) alcDestroyContext(ctx);
    alcCloseDevice(dev);
    return false;
  }
  s.device = dev;
  s.context = ctx;
  s.kind = AUDIO_SILENT;
  s.channels = channels;
  s.name = "silent";
  s.stop = false;
  s.pump = std::thread(PumpSilent, dev, rate, channels);
  return true;
}

bool OpenDevice(const AudioSettings& st) {
  State& s = S();
  std::string conf;
  bool wave = st.output && std::strcmp(st.output, "wave") == 0;
  if (wave && !PrepareWaveOutput(st, &conf)) return false;
  s.touched = true;
  ALCdevice* dev = alcOpenDevice(nullptr);
  if (!conf.empty()) unlink(conf.c_str());
  if (!dev) {
    s.error = "no audio device";
    return false;
  }
  ALCint attrs[] = {ALC_MONO_SOURCES, st.voices + 256, ALC_MAX_AUXILIARY_SENDS, kSends, 0};
  ALCcontext* ctx = alcCreateContext(dev, attrs);
  if (!ctx || !alcMakeContextCurrent(ctx)) {
    if (ctx) alcDestroyContext(ctx);
    alcCloseDevice(dev);
    s.error = "can't start the audio device";
    return false;
  }
  s.device = dev;
  s.context = ctx;
  s.kind = AUDIO_DEVICE;
  // OpenAL Soft tells a sound card's layout to nobody: stereo unless the
  // wave writer's configuration of ours chose one.
  s.channels = s.configChannels ? s.configChannels : 2;
  const ALCchar* name = alcGetString(dev, ALC_DEVICE_SPECIFIER);
  s.name = name ? name : "";
  return true;
}

void SetupEffects() {
  State& s = S();
  s.efx = alcIsExtensionPresent(s.device, "ALC_EXT_EFX") == ALC_TRUE;
  s.radius = alIsExtensionPresent("AL_EXT_SOURCE_RADIUS") == AL_TRUE;
  s.reverb = 0;
  if (!s.efx) return;
  alGetError();
  alGenAuxiliaryEffectSlots(1, &s.slot);
  alGenEffects(1, &s.effect);
  if (alGetError() != AL_NO_ERROR) {
    s.efx = false;
    return;
  }
  alEffecti(s.effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
  s.eaxReverb = alGetError() == AL_NO_ERROR;
  if (!s.eaxReverb) alEffecti(s.effect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
  alAuxiliaryEffectSloti(s.slot, AL_EFFECTSLOT_EFFECT, AL_EFFECTSLOT_NULL);

  // The distortion and flanger units need two more sends per source.
  ALCint sends = 0;
  alcGetIntegerv(s.device, ALC_MAX_AUXILIARY_SENDS, 1, &sends);
  s.sends = sends;
  s.fxReady = false;
  s.dryGain = 1.0f;
  for (bool& on : s.fxOn) on = false;
  if (sends < kSends) return;
  alGetError();
  alGenAuxiliaryEffectSlots(FX_COUNT, s.fxSlot);
  alGenEffects(FX_COUNT, s.fxEffect);
  alGenFilters(1, &s.dryFilter);
  alEffecti(s.fxEffect[FX_DISTORTION], AL_EFFECT_TYPE, AL_EFFECT_DISTORTION);
  alEffecti(s.fxEffect[FX_FLANGE], AL_EFFECT_TYPE, AL_EFFECT_FLANGER);
  alFilteri(s.dryFilter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
  alFilterf(s.dryFilter, AL_LOWPASS_GAIN, 1.0f);
  alFilterf(s.dryFilter, AL_LOWPASS_GAINHF, 1.0f);
  for (ALuint slot : s.fxSlot) alAuxiliaryEffectSloti(slot, AL_EFFECTSLOT_EFFECT, AL_EFFECTSLOT_NULL);
  s.fxReady = alGetError() == AL_NO_ERROR;
}

void FreeEffects() {
  State& s = S();
  if (s.fxReady) {
    for (ALuint slot : s.fxSlot) alAuxiliaryEffectSloti(slot, AL_EFFECTSLOT_EFFECT, AL_EFFECTSLOT_NULL);
    alDeleteEffects(FX_COUNT, s.fxEffect);
    alDeleteAuxiliaryEffectSlots(FX_COUNT, s.fxSlot);
    alDeleteFilters(1, &s.dryFilter);
  }
  for (int i = 0; i < FX_COUNT; ++i) {
    s.fxSlot[i] = s.fxEffect[i] = 0;
    s.fxOn[i] = false;
  }
  s.dryFilter = 0;
  s.dryGain = 1.0f;
  s.fxReady = false;
}

// The effect sends and the direct path of one source.
void RouteSource(ALuint src) {
  State& s = S();
  if (!s.fxReady) return;
  for (int i = 0; i < FX_COUNT; ++i)
    alSource3i(src, AL_AUXILIARY_SEND_FILTER, ALint(s.fxSlot[i]), i + 1, AL_FILTER_NULL);
  alSourcei(src, AL_DIRECT_FILTER, s.dryGain == 1.0f ? AL_FILTER_NULL : ALint(s.dryFilter));
}

void RouteAllSources();

void ResetSource(ALuint src) {
  State& s = S();
  alSourcef(src, AL_MAX_GAIN, kMaxGain);
  alSourcef(src, AL_GAIN, 1.0f);
  alSourcef(src, AL_PITCH, 1.0f);
  alSource3f(src, AL_VELOCITY, 0, 0, 0);
  if (s.radius) alSourcef(src, AL_SOURCE_RADIUS, 0.0f);
  if (s.efx) alSource3i(src, AL_AUXILIARY_SEND_FILTER, ALint(s.slot), 0, AL_FILTER_NULL);
  RouteSource(src);
}

void MakeVoices(int count) {
  State& s = S();
  s.voices.clear();
  s.voices.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    Voice v;
    alGetError();
    alGenSources(1, &v.source);
    if (alGetError() != AL_NO_ERROR) break;
    ResetSource(v.source);
    s.voices.push_back(v);
  }
}

float Length3(const float a[3]) {
  return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
}

// The source's radius from the spread and the distance to the listener.
void ApplySpread(Voice& v, bool relative) {
  float d[3] = {v.position[0], v.position[1], v.position[2]};
  if (!relative)
    for (int i = 0; i < 3; ++i) d[i] -= S().listener[i];
  float half = std::clamp(v.spread, 0.0f, 180.0f) * 0.5f * kPi / 180.0f;
  alSourcef(v.source, AL_SOURCE_RADIUS, Length3(d) * std::sin(half));
}

bool Flat(const Voice& v) {
  return v.mode == AUDIO_MODE_2D || v.panLevel <= 0.0f;
}

// Moves a voice placed in 3-D: only what a move changes, as engines move
// every voice every frame.
void Move(Voice& v) {
  if (Flat(v)) return;
  alSourcefv(v.source, AL_POSITION, v.position);
  alSourcefv(v.source, AL_VELOCITY, v.velocity);
  if (S().radius && v.spread > 0.0f) ApplySpread(v, v.mode == AUDIO_MODE_3D_HEAD_RELATIVE);
}

// The listener's 3-D settings to OpenAL: the Doppler factor, the speed of
// sound in the caller's units (343.3 m/s times the units per metre) and,
// with EFX, metres per unit for air absorption and reverb.
void ApplyListenerFactors() {
  State& s = S();
  alDopplerFactor(s.doppler);
  alSpeedOfSound(343.3f * s.distanceFactor);
  if (s.efx) alListenerf(AL_METERS_PER_UNIT, 1.0f / s.distanceFactor);
}

// Places the voice's source from its mode, pan, position and spread.
void Place(Voice& v) {
  State& s = S();
  bool flat = Flat(v);
  if (flat) {
    // A point one metre away on the horizontal circle: -1 is hard left,
    // +1 hard right, with no distance attenuation.
    float a = std::clamp(v.pan, -1.0f, 1.0f) * 0.5f * kPi;
    alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(v.source, AL_POSITION, std::sin(a), 0.0f, -std::cos(a));
    alSource3f(v.source, AL_VELOCITY, 0, 0, 0);
    alSourcef(v.source, AL_ROLLOFF_FACTOR, 0.0f);
    if (s.radius) alSourcef(v.source, AL_SOURCE_RADIUS, 0.0f);
    return;
  }
  bool relative = v.mode == AUDIO_MODE_3D_HEAD_RELATIVE;
  alSourcei(v.source, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
  alSourcefv(v.source, AL_POSITION, v.position);
  alSourcefv(v.source, AL_VELOCITY, v.velocity);
  alSourcef(v.source, AL_ROLLOFF_FACTOR, s.rolloff);
  if (s.radius) ApplySpread(v, relative);
}

void ApplyGain(Voice& v) {
  alSourcef(v.source, AL_GAIN, std::clamp(v.volume * v.mixGain, 0.0f, kMaxGain));
}

// --- The mix's bound ----------------------------------------------------------
//
// Every source adds at most its gain times its sound's loudest sample to each
// output channel (panning only divides it, and the distance model only lowers
// it), so the sum of these over every source that plays, under the headroom,
// bounds the output. While that sum stays under kMixCeiling the mix plays as
// it is; above it the listener's gain is turned down by the ratio at once,
// before the louder source is heard, and comes back up at
// kMixReleaseDbPerSecond once the sources are quieter. A full grid's
// engines, skids and the crowd, with every loop keeping its voice, thus
// never reach full scale, whatever their waves do.

// The inverse-distance model the sources use (reference distance 1).
float Attenuation(const Voice& v) {
  State& s = S();
  if (Flat(v) || s.rolloff <= 0.0f) return 1.0f;
  float d[3];
  for (int i = 0; i < 3; ++i)
    d[i] = v.mode == AUDIO_MODE_3D_HEAD_RELATIVE ? v.position[i] : v.position[i] - s.listener[i];
  const float dist = Length3(d);
  return dist <= 1.0f ? 1.0f : 1.0f / (1.0f + s.rolloff * (dist - 1.0f));
}

// How loud a voice is heard, for which loops hold the voices: its gain times
// its attenuation, and, as the tie-break, times a gentle fall-off with the
// distance to the listener that holds also with no roll-off (so of equal
// loops the nearer one is heard, the crowd beside the camera before the
// engines of a far pack). A sound that is not placed is at the listener.
constexpr float kNearMetres = 50.0f;
float Audibility(const Voice& v) {
  State& s = S();
  const float gain = std::clamp(v.volume * v.mixGain, 0.0f, kMaxGain);
  if (Flat(v)) return gain;
  float d[3];
  for (int i = 0; i < 3; ++i)
    d[i] = v.mode == AUDIO_MODE_3D_HEAD_RELATIVE ? v.position[i] : v.position[i] - s.listener[i];
  const float metres = Length3(d) / s.distanceFactor;
  return gain * Attenuation(v) / (1.0f + (std::isfinite(metres) ? metres : 1e9f) / kNearMetres);
}

// A lost loop takes the voice of a loop heard at least this much quieter
// (about 1 dB), so that loops about as loud do not trade voices every frame.
constexpr float kTakeMargin = 1.12f;

float VoiceLoad(const Voice& v) {
  if (!v.sound || v.ended) return 0.0f;
  return std::clamp(v.volume * v.mixGain, 0.0f, kMaxGain) * v.sound->peak * Attenuation(v);
}

float MixLoad() {
  State& s = S();
  float load = 0.0f;
  for (const Voice& v : s.voices) load += VoiceLoad(v);
  for (const AudioStream* st : s.streams)
    if (st->playing) load += st->volume;
  for (const AudioBuffer* b : s.buffers)
    if (b->live) load += b->gain;
  // The reverb and the effect units add their output beside the dry sound.
  if (s.reverb != 0 || s.fxOn[FX_DISTORTION] || s.fxOn[FX_FLANGE]) load *= 2.0f;
  return load * AUDIO_MIX_HEADROOM;
}

void ApplyListenerGain() {
  State& s = S();
  alListenerf(AL_GAIN, s.master * AUDIO_MIX_HEADROOM * s.bus);
}

// The turn-down for the sources as they are now: lowered at once, raised
// gradually. A caller that makes a source louder calls it before OpenAL
// hears the louder source; one that makes a source quieter, after.
void Rebalance() {
  State& s = S();
  if (!IsOpen()) return;
  const float load = MixLoad();
  const float target = load > kMixCeiling ? kMixCeiling / load : 1.0f;
  const auto now = std::chrono::steady_clock::now();
  float bus = s.bus;
  if (target < bus) {
    bus = target;
  } else if (bus < target) {
    const float seconds = std::chrono::duration<float>(now - s.busAt).count();
    bus = std::min(target, bus * std::pow(10.0f, kMixReleaseDbPerSecond * std::max(seconds, 0.0f) / 20.0f));
  }
  s.busAt = now;
  if (bus != s.bus) {
    s.bus = bus;
    ApplyListenerGain();
  }
}

// Voices whose sound ended by themselves no longer count.
void ForgetEnded() {
  State& s = S();
  for (Voice& v : s.voices)
    if (v.sound && !v.ended && !Busy(v)) v.ended = true;
  for (AudioBuffer* b : s.buffers)
    if (b->live && b->source && SourceState(b->source) != AL_PLAYING) b->live = false;
}

// A change to a voice: OpenAL hears it after the mix was turned down for it,
// or before the mix comes back up after it.
template <typename F>
void ChangeVoice(Voice& v, F change) {
  const float before = VoiceLoad(v);
  change();
  if (VoiceLoad(v) > before) {
    Rebalance();
    ApplyGain(v);
  } else {
    ApplyGain(v);
    Rebalance();
  }
}

void ApplyPitch(Voice& v) {
  float rate = v.sound && v.sound->rate > 0 ? float(v.sound->rate) : 1.0f;
  alSourcef(v.source, AL_PITCH, std::clamp(v.hz / rate, 0.0f, kMaxPitch));
}

AudioSound* MakeSound(const AudioPCM& pcm, std::string* error) {
  static const ALenum formats[9] = {0,
                                    AL_FORMAT_MONO16,
                                    AL_FORMAT_STEREO16,
                                    0,
                                    AL_FORMAT_QUAD16,
                                    0,
                                    AL_FORMAT_51CHN16,
                                    AL_FORMAT_61CHN16,
                                    AL_FORMAT_71CHN16};
  if (!IsOpen()) {
    if (error) *error = "audio is not open";
    return nullptr;
  }
  if (pcm.channels < 1 || pcm.channels > 8 || !formats[pcm.channels]) {
    if (error) *error = "unsupported channel count " + std::to_string(pcm.channels);
    return nullptr;
  }
  size_t bytes = size_t(pcm.frames) * size_t(pcm.channels) * sizeof(int16_t);
  if (pcm.frames <= 0 || pcm.rate <= 0 || bytes > size_t(0x7FFFFFFF) || pcm.samples.size() * 2 < bytes) {
    if (error) *error = "bad sound data";
    return nullptr;
  }
  alGetError();
  ALuint buf = 0;
  alGenBuffers(1, &buf);
  alBufferData(buf, formats[pcm.channels], pcm.samples.data(), ALsizei(bytes), pcm.rate);
  if (alGetError() != AL_NO_ERROR) {
    if (buf) alDeleteBuffers(1, &buf);
    if (error) *error = "the device refused the sound data";
    return nullptr;
  }
  AudioSound* snd = new AudioSound;
  snd->buffer = buf;
  snd->frames = pcm.frames;
  snd->rate = pcm.rate;
  snd->channels = pcm.channels;
  int largest = 0;
  for (size_t i = 0; i < bytes / sizeof(int16_t); ++i)
    largest = std::max(largest, std::abs(int(pcm.samples[i])));
  snd->peak = float(largest) / 32768.0f;
  S().sounds.insert(snd);
  return snd;
}

}  // namespace

AudioDeviceKind AudioOpen(const AudioSettings& settings) {
  State& s = S();
  if (IsOpen()) {
    ++s.users;
    return s.kind;
  }
  s.error.clear();
  AudioSettings st = settings;
  st.voices = std::clamp(st.voices, 1, AUDIO_MAX_VOICES);
  bool silent = st.output && std::strcmp(st.output, "nosound") == 0;
  if (silent || !OpenDevice(st)) {
    if (!OpenSilent(st)) {
      if (s.error.empty()) s.error = "can't start the silent audio device";
      return AUDIO_CLOSED;
    }
  }
  s.users = 1;
  s.playCount = 0;
  for (float& f : s.listener) f = 0.0f;
  SetupEffects();
  MakeVoices(st.voices);
  s.bus = 1.0f;
  s.busAt = std::chrono::steady_clock::now();
  s.reclaim = 0;
  s.reclaimVoice = -1;
  s.waiting.clear();
  s.gaveWay.clear();
  s.lost.clear();
  ApplyListenerGain();
  ApplyListenerFactors();
  return s.kind;
}

void AudioClose() {
  State& s = S();
  if (!IsOpen()) return;
  if (--s.users > 0) return;
  for (Voice& v : s.voices) {
    Release(v);
    alDeleteSources(1, &v.source);
  }
  s.voices.clear();
  for (AudioBuffer* b : s.buffers) {
    alSourceStop(b->source);
    alSourcei(b->source, AL_BUFFER, 0);
    alDeleteSources(1, &b->source);
    alDeleteBuffers(1, &b->buffer);
    b->source = b->buffer = 0;
  }
  s.buffers.clear();
  for (AudioStream* st : s.streams) {
    alSourceStop(st->source);
    alSourcei(st->source, AL_BUFFER, 0);
    alDeleteSources(1, &st->source);
    alDeleteBuffers(AudioStream::kBuffers, st->buffers);
    st->source = 0;
    st->playing = false;
  }
  s.streams.clear();
  for (AudioSpeakerVoice* sv : s.speakerVoices) ReleaseSpeakerVoice(sv);
  s.speakerVoices.clear();
  for (AudioSound* snd : s.sounds) {
    alDeleteBuffers(1, &snd->buffer);
    snd->buffer = 0;
  }
  s.sounds.clear();
  FreeEffects();
  if (s.efx) {
    alAuxiliaryEffectSloti(s.slot, AL_EFFECTSLOT_EFFECT, AL_EFFECTSLOT_NULL);
    alDeleteEffects(1, &s.effect);
    alDeleteAuxiliaryEffectSlots(1, &s.slot);
    s.slot = s.effect = 0;
    s.efx = false;
  }
  if (s.pump.joinable()) {
    s.stop = true;
    s.pump.join();
  }
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(s.context);
  alcCloseDevice(s.device);
  s.context = nullptr;
  s.device = nullptr;
  s.kind = AUDIO_CLOSED;
  s.channels = 0;
  s.users = 0;
  s.reverb = 0;
  s.name.clear();
}

AudioDeviceKind AudioKind() {
  return S().kind;
}
const char* AudioLastError() {
  return S().error.c_str();
}
const char* AudioDeviceName() {
  return S().name.c_str();
}
int AudioVoiceCount() {
  return int(S().voices.size());
}

int AudioVoicesHeard() {
  int n = 0;
  for (const Voice& v : S().voices)
    if (IsOpen() && Busy(v) && v.volume * v.mixGain > 0) n++;
  return n;
}

int AudioVersion() {
  if (!IsOpen()) return 0;
  const char* v = alGetString(AL_VERSION);
  const char* p = v ? std::strstr(v, "ALSOFT ") : nullptr;
  int major = 0, minor = 0, patch = 0;
  if (!p || std::sscanf(p + 7, "%d.%d.%d", &major, &minor, &patch) < 2) return 0;
  return (major & 0xFF) << 16 | (minor & 0xFF) << 8 | (patch & 0xFF);
}

// --- Sounds ---------------------------------------------------------------

AudioSound* AudioSoundLoad(const char* path, std::string* error) {
  AudioPCM pcm;
  if (!path || !AudioDecodeFile(path, &pcm, error)) return nullptr;
  return MakeSound(pcm, error);
}

AudioSound* AudioSoundFromMemory(const void* data, size_t size, std::string* error) {
  AudioPCM pcm;
  if (!data || !AudioDecodeMemory(data, size, &pcm, error)) return nullptr;
  return MakeSound(pcm, error);
}

AudioSound* AudioSoundFromPCM(const int16_t* samples, int frames, int channels, int rate,
                              std::string* error) {
  if (!samples || frames <= 0 || channels <= 0 || channels > 8) {
    if (error) *error = "bad sound data";
    return nullptr;
  }
  AudioPCM pcm;
  pcm.samples.assign(samples, samples + size_t(frames) * size_t(channels));
  pcm.frames = frames;
  pcm.channels = channels;
  pcm.rate = rate;
  return MakeSound(pcm, error);
}

void AudioSoundFree(AudioSound* sound) {
  if (!sound) return;
  State& s = S();
  if (s.sounds.erase(sound)) {
    for (Voice& v : s.voices)
      if (v.sound == sound) Release(v);
    alDeleteBuffers(1, &sound->buffer);
  }
  delete sound;
}

int AudioSoundFrames(const AudioSound* sound) {
  return sound ? sound->frames : 0;
}
int AudioSoundRate(const AudioSound* sound) {
  return sound ? sound->rate : 0;
}
int AudioSoundChannels(const AudioSound* sound) {
  return sound ? sound->channels : 0;
}

// --- Voices ---------------------------------------------------------------

AudioVoice AudioPlay(AudioSound* sound, bool paused, bool loop, AudioVoiceMode mode) {
  State& s = S();
  if (!IsOpen() || !sound || !sound->buffer || s.voices.empty()) return 0;
  // A loop playing again takes the voice kept for it, else a free voice kept
  // for no other loop; any other sound a free voice; else the busy one that
  // is missed least.
  const AudioVoice reclaim = loop ? s.reclaim : 0;
  const int reclaimVoice = loop ? s.reclaimVoice : -1;
  s.reclaim = 0;
  s.reclaimVoice = -1;
  Voice* pick = nullptr;
  // A loop heard louder than one that holds a voice takes that voice.
  if (reclaim && reclaimVoice >= 0 && size_t(reclaimVoice) < s.voices.size() &&
      Busy(s.voices[size_t(reclaimVoice)]) && s.voices[size_t(reclaimVoice)].loop)
    pick = &s.voices[size_t(reclaimVoice)];
  if (reclaim && !pick)
    for (Voice& v : s.voices)
      if (!Busy(v) && v.keptFor == reclaim) {
        pick = &v;
        break;
      }
  if (!pick)
    for (Voice& v : s.voices)
      if (!Busy(v) && (!reclaim || v.keptFor == 0)) {
        pick = &v;
        break;
      }
  // (Every free voice left is kept for another loop: busy ones go first.)
  if (!pick)
    for (Voice& v : s.voices)
      if (Busy(v) && (!pick || TakeBefore(v, *pick))) pick = &v;
  if (!pick) pick = &s.voices.front();
  Voice& v = *pick;
  // A new sound (a contact's one-shot or scratch) that takes a loop that
  // is heard keeps the voice for it; a loop playing again keeps it for
  // nobody.
  const bool heardLoop = Busy(v) && v.loop && v.volume * v.mixGain > 0;
  const AudioVoice taken = v.generation << kIndexBits | uint32_t(&v - s.voices.data());
  if (Busy(v) && v.loop && !heardLoop && v.heardOnce) {
    if (s.gaveWay.size() >= 4 * s.voices.size()) s.gaveWay.clear();
    s.gaveWay.insert(taken);
  }
  if (heardLoop) {
    if (s.lost.size() >= 4 * s.voices.size()) s.lost.clear();
    State::Heard& h = s.lost[taken];
    h.volume = v.volume;
    h.mixGain = v.mixGain;
    h.mode = v.mode;
    h.panLevel = v.panLevel;
    for (int i = 0; i < 3; ++i) h.position[i] = v.position[i];
  }
  if (reclaim)
    v.keptFor = 0;
  else if (heardLoop)
    v.keptFor = taken;
  Release(v);
  v.generation = (v.generation + 1) & kGenerationMask;
  if (v.generation == 0) v.generation = 1;
  v.started = ++s.playCount;
  v.sound = sound;
  v.ended = false;
  v.loop = loop;
  v.heardOnce = false;
  v.mode = mode;
  v.volume = 1.0f;
  v.mixGain = 1.0f;
  v.pan = 0.0f;
  v.panLevel = 1.0f;
  v.spread = 0.0f;
  v.hz = float(sound->rate);
  for (int i = 0; i < 3; ++i) v.position[i] = v.velocity[i] = 0.0f;
  ResetSource(v.source);
  alSourcei(v.source, AL_BUFFER, ALint(sound->buffer));
  alSourcei(v.source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  Place(v);
  v.pausedStart = paused;
  // The new voice counts from now on (a paused one is about to be heard).
  Rebalance();
  if (!paused) alSourcePlay(v.source);
  uint32_t index = uint32_t(&v - s.voices.data());
  return v.generation << kIndexBits | index;
}

bool AudioVoiceValid(AudioVoice h) {
  Voice* v = Find(h);
  return v && Busy(*v);
}

void AudioVoiceStop(AudioVoice h) {
  if (Voice* v = Find(h)) Release(*v);
}

void AudioVoiceSetPaused(AudioVoice h, bool paused) {
  Voice* v = Find(h);
  if (!v || !Busy(*v)) return;
  ALint st = SourceState(v->source);
  if (paused) {
    if (st == AL_PLAYING) alSourcePause(v->source);
  } else if (st == AL_PAUSED || st == AL_INITIAL) {
    v->pausedStart = false;
    alSourcePlay(v->source);
  }
}

bool AudioVoiceGetPaused(AudioVoice h, bool* paused) {
  Voice* v = Find(h);
  if (!v || !Busy(*v)) return false;
  ALint st = SourceState(v->source);
  if (paused) *paused = st != AL_PLAYING;
  return true;
}

void AudioVoiceSetLoop(AudioVoice h, bool loop) {
  Voice* v = Find(h);
  if (!v) return;
  v->loop = loop;
  alSourcei(v->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

bool AudioVoiceReclaim(AudioVoice lost) {
  State& s = S();
  if (!IsOpen() || !lost) return false;
  // A loop that gave its voice away while unheard goes first and may take
  // a one-shot's voice as well.
  const bool first = s.gaveWay.count(lost) != 0;
  bool kept = false, spare = false;
  for (const Voice& v : s.voices) {
    if (!Busy(v) && v.keptFor == lost) kept = true;
    if (Busy(v) ? !(v.volume * v.mixGain > 0) || (first && !v.loop) : v.keptFor == 0) spare = true;
  }
  auto& w = s.waiting.try_emplace(lost, s.frame, s.frame).first->second;
  w.second = s.frame;
  s.reclaimVoice = -1;
  if (!kept && !spare) {
    // With no spare voice, a lost loop heard clearly louder than the
    // quietest loop that holds a voice takes that voice.
    const auto it = s.lost.find(lost);
    if (it == s.lost.end()) return false;
    Voice as;
    as.loop = true;
    as.volume = it->second.volume;
    as.mixGain = it->second.mixGain;
    as.mode = it->second.mode;
    as.panLevel = it->second.panLevel;
    for (int i = 0; i < 3; ++i) as.position[i] = it->second.position[i];
    const float mine = Audibility(as);
    int quietest = -1;
    float least = 0.0f;
    for (size_t i = 0; i < s.voices.size(); ++i) {
      const Voice& v = s.voices[i];
      if (!Busy(v) || !v.loop) continue;
      const float a = Audibility(v);
      if (quietest < 0 || a < least) {
        quietest = int(i);
        least = a;
      }
    }
    if (quietest < 0 || !(mine > least * kTakeMargin)) return false;
    s.gaveWay.erase(lost);
    s.waiting.erase(lost);
    s.lost.erase(it);
    s.reclaim = lost;
    s.reclaimVoice = quietest;
    return true;
  }
  if (!kept && first) {
    s.gaveWay.erase(lost);
    s.waiting.erase(lost);
    s.lost.erase(lost);
    s.reclaim = lost;
    return true;
  }
  if (!kept) {
    // Loops that are heard wait in line for a spare voice.
    for (const auto& [h, t] : s.waiting)
      if (h != lost && t.second + 1 >= s.frame && t.first < w.first) return false;
  }
  s.waiting.erase(lost);
  s.lost.erase(lost);
  s.reclaim = lost;
  return true;
}

void AudioVoiceSetVolume(AudioVoice h, float volume) {
  Voice* v = Find(h);
  if (!v && volume == volume) {
    // A lost loop's owner still sets it: it is ranked as it is now heard.
    const auto it = S().lost.find(h);
    if (it != S().lost.end()) it->second.volume = std::clamp(volume, 0.0f, kMaxGain);
  }
  if (!v || !(volume == volume)) return;
  ChangeVoice(*v, [&] { v->volume = std::clamp(volume, 0.0f, kMaxGain); });
  if (v->volume > 0) v->heardOnce = true;
}

bool AudioVoiceGetVolume(AudioVoice h, float* volume) {
  Voice* v = Find(h);
  if (!v) return false;
  if (volume) *volume = v->volume;
  return true;
}

void AudioVoiceSetFrequency(AudioVoice h, float hz) {
  Voice* v = Find(h);
  if (!v || !(hz == hz)) return;
  v->hz = std::max(hz, 0.0f);
  ApplyPitch(*v);
}

bool AudioVoiceGetFrequency(AudioVoice h, float* hz) {
  Voice* v = Find(h);
  if (!v) return false;
  if (hz) *hz = v->hz;
  return true;
}

void AudioVoiceSetMode(AudioVoice h, AudioVoiceMode mode) {
  Voice* v = Find(h);
  if (!v) return;
  ChangeVoice(*v, [&] {
    v->mode = mode;
    Place(*v);
  });
}

bool AudioVoiceGetMode(AudioVoice h, AudioVoiceMode* mode) {
  Voice* v = Find(h);
  if (!v) return false;
  if (mode) *mode = v->mode;
  return true;
}

void AudioVoiceSetPan(AudioVoice h, float pan) {
  Voice* v = Find(h);
  if (!v || !(pan == pan)) return;
  v->pan = std::clamp(pan, -1.0f, 1.0f);
  Place(*v);
}

void AudioVoiceSetSpeakerMix(AudioVoice h, const float levels[8]) {
  Voice* v = Find(h);
  if (!v || !levels) return;
  float l[8];
  for (int i = 0; i < 8; ++i) l[i] = levels[i] == levels[i] ? std::clamp(levels[i], 0.0f, 1.0f) : 0.0f;
  float left = l[0] + l[4] + l[6];
  float right = l[1] + l[5] + l[7];
  ChangeVoice(*v, [&] {
    v->pan = left + right > 0.0f ? (right - left) / (right + left) : 0.0f;
    v->mixGain = *std::max_element(l, l + 8);
    Place(*v);
  });
}

void AudioVoiceSet3D(AudioVoice h, const float position[3], const float velocity[3]) {
  Voice* v = Find(h);
  if (!v && position) {
    const auto it = S().lost.find(h);
    if (it != S().lost.end())
      for (int i = 0; i < 3; ++i) it->second.position[i] = position[i];
  }
  if (!v) return;
  ChangeVoice(*v, [&] {
    for (int i = 0; i < 3; ++i) {
      if (position) v->position[i] = position[i];
      if (velocity) v->velocity[i] = velocity[i];
    }
    Move(*v);
  });
}

void AudioVoiceSetPanLevel(AudioVoice h, float level) {
  Voice* v = Find(h);
  if (!v || !(level == level)) return;
  ChangeVoice(*v, [&] {
    v->panLevel = std::clamp(level, 0.0f, 1.0f);
    Place(*v);
  });
}

void AudioVoiceSetSpread(AudioVoice h, float degrees) {
  Voice* v = Find(h);
  if (!v || !(degrees == degrees)) return;
  v->spread = std::clamp(degrees, 0.0f, 360.0f);
  Place(*v);
}

// --- Listener and reverb ----------------------------------------------------

void AudioSetListener(const float position[3], const float velocity[3], const float forward[3],
                      const float up[3]) {
  State& s = S();
  if (!IsOpen()) return;
  // Once a frame: voices that ended stop counting, and the mix is bound
  // for the sources as the listener will hear them from here.
  if (position)
    for (int i = 0; i < 3; ++i) s.listener[i] = position[i];
  ForgetEnded();
  Rebalance();
  if (position) alListenerfv(AL_POSITION, position);
  // Lost loops that no longer ask leave the line.
  ++s.frame;
  for (auto it = s.waiting.begin(); it != s.waiting.end();)
    it = it->second.second + 1 < s.frame ? s.waiting.erase(it) : std::next(it);
  if (velocity) alListenerfv(AL_VELOCITY, velocity);
  if (forward && up) {
    float o[6] = {forward[0], forward[1], forward[2], up[0], up[1], up[2]};
    alListenerfv(AL_ORIENTATION, o);
  }
  // Spread depends on the distance to the listener.
  if (s.radius)
    for (Voice& v : s.voices)
      if (v.sound && v.spread > 0.0f) Place(v);
}

void AudioSetListenerFactors(float doppler, float distanceFactor, float rolloff) {
  State& s = S();
  if (std::isfinite(doppler)) s.doppler = std::clamp(doppler, 0.0f, 10.0f);
  if (std::isfinite(distanceFactor) && distanceFactor > 0.0f)
    s.distanceFactor = std::clamp(distanceFactor, 0.001f, 1000.0f);
  if (std::isfinite(rolloff)) s.rolloff = std::clamp(rolloff, 0.0f, 10.0f);
  if (!IsOpen()) return;
  Rebalance();
  ApplyListenerFactors();
  for (Voice& v : s.voices)
    if (v.sound && !Flat(v)) alSourcef(v.source, AL_ROLLOFF_FACTOR, s.rolloff);
  for (AudioBuffer* b : s.buffers)
    if (b && b->source) alSourcef(b->source, AL_ROLLOFF_FACTOR, s.rolloff);
}

bool AudioGetListenerFactors(float* doppler, float* distanceFactor, float* rolloff) {
  State& s = S();
  if (!IsOpen()) return false;
  // As OpenAL holds them.
  if (doppler) *doppler = alGetFloat(AL_DOPPLER_FACTOR);
  if (distanceFactor) *distanceFactor = alGetFloat(AL_SPEED_OF_SOUND) / 343.3f;
  if (rolloff) *rolloff = s.rolloff;
  return alGetError() == AL_NO_ERROR;
}

bool AudioVoiceGetRolloff(AudioVoice v, float* rolloff) {
  Voice* voice = Find(v);
  if (!voice || !rolloff) return false;
  alGetSourcef(voice->source, AL_ROLLOFF_FACTOR, rolloff);
  return true;
}

bool AudioSetReverb(int preset) {
  State& s = S();
  if (!IsOpen() || !s.efx || preset < 0 || preset >= AUDIO_REVERB_PRESETS) return false;
  const AudioReverbPreset& p = AudioReverbTable()[preset];
  if (p.off) {
    alAuxiliaryEffectSloti(s.slot, AL_EFFECTSLOT_EFFECT, AL_EFFECTSLOT_NULL);
    s.reverb = preset;
    Rebalance();
    return true;
  }
  const EFXEAXREVERBPROPERTIES& r = p.props;
  alGetError();
  if (s.eaxReverb) {
    alEffectf(s.effect, AL_EAXREVERB_DENSITY, r.flDensity);
    alEffectf(s.effect, AL_EAXREVERB_DIFFUSION, r.flDiffusion);
    alEffectf(s.effect, AL_EAXREVERB_GAIN, r.flGain);
    alEffectf(s.effect, AL_EAXREVERB_GAINHF, r.flGainHF);
    alEffectf(s.effect, AL_EAXREVERB_GAINLF, r.flGainLF);
    alEffectf(s.effect, AL_EAXREVERB_DECAY_TIME, r.flDecayTime);
    alEffectf(s.effect, AL_EAXREVERB_DECAY_HFRATIO, r.flDecayHFRatio);
    alEffectf(s.effect, AL_EAXREVERB_DECAY_LFRATIO, r.flDecayLFRatio);
    alEffectf(s.effect, AL_EAXREVERB_REFLECTIONS_GAIN, r.flReflectionsGain);
    alEffectf(s.effect, AL_EAXREVERB_REFLECTIONS_DELAY, r.flReflectionsDelay);
    alEffectfv(s.effect, AL_EAXREVERB_REFLECTIONS_PAN, r.flReflectionsPan);
    alEffectf(s.effect, AL_EAXREVERB_LATE_REVERB_GAIN, r.flLateReverbGain);
    alEffectf(s.effect, AL_EAXREVERB_LATE_REVERB_DELAY, r.flLateReverbDelay);
    alEffectfv(s.effect, AL_EAXREVERB_LATE_REVERB_PAN, r.flLateReverbPan);
    alEffectf(s.effect, AL_EAXREVERB_ECHO_TIME, r.flEchoTime);
    alEffectf(s.effect, AL_EAXREVERB_ECHO_DEPTH, r.flEchoDepth);
    alEffectf(s.effect, AL_EAXREVERB_MODULATION_TIME, r.flModulationTime);
    alEffectf(s.effect, AL_EAXREVERB_MODULATION_DEPTH, r.flModulationDepth);
    alEffectf(s.effect, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, r.flAirAbsorptionGainHF);
    alEffectf(s.effect, AL_EAXREVERB_HFREFERENCE, r.flHFReference);
    alEffectf(s.effect, AL_EAXREVERB_LFREFERENCE, r.flLFReference);
    alEffectf(s.effect, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, r.flRoomRolloffFactor);
    alEffecti(s.effect, AL_EAXREVERB_DECAY_HFLIMIT, r.iDecayHFLimit);
  } else {
    alEffectf(s.effect, AL_REVERB_DENSITY, r.flDensity);
    alEffectf(s.effect, AL_REVERB_DIFFUSION, r.flDiffusion);
    alEffectf(s.effect, AL_REVERB_GAIN, r.flGain);
    alEffectf(s.effect, AL_REVERB_GAINHF, r.flGainHF);
    alEffectf(s.effect, AL_REVERB_DECAY_TIME, r.flDecayTime);
    alEffectf(s.effect, AL_REVERB_DECAY_HFRATIO, r.flDecayHFRatio);
    alEffectf(s.effect, AL_REVERB_REFLECTIONS_GAIN, r.flReflectionsGain);
    alEffectf(s.effect, AL_REVERB_REFLECTIONS_DELAY, r.flReflectionsDelay);
    alEffectf(s.effect, AL_REVERB_LATE_REVERB_GAIN, r.flLateReverbGain);
    alEffectf(s.effect, AL_REVERB_LATE_REVERB_DELAY, r.flLateReverbDelay);
    alEffectf(s.effect, AL_REVERB_AIR_ABSORPTION_GAINHF, r.flAirAbsorptionGainHF);
    alEffectf(s.effect, AL_REVERB_ROOM_ROLLOFF_FACTOR, r.flRoomRolloffFactor);
    alEffecti(s.effect, AL_REVERB_DECAY_HFLIMIT, r.iDecayHFLimit);
  }
  // The slot takes a copy of the effect's values when it is attached.
  alAuxiliaryEffectSloti(s.slot, AL_EFFECTSLOT_EFFECT, ALint(s.effect));
  if (alGetError() != AL_NO_ERROR) return false;
  s.reverb = preset;
  Rebalance();
  return true;
}

// --- Output volume and effect units ----------------------------------------

namespace {

void RouteAllSources() {
  State& s = S();
  for (Voice& v : s.voices) RouteSource(v.source);
  for (AudioBuffer* b : s.buffers) RouteSource(b->source);
}

bool SetUnit(int unit, bool enable) {
  State& s = S();
  alAuxiliaryEffectSloti(s.fxSlot[unit], AL_EFFECTSLOT_EFFECT,
                         enable ? ALint(s.fxEffect[unit]) : AL_EFFECTSLOT_NULL);
  s.fxOn[unit] = enable;
  return alGetError() == AL_NO_ERROR;
}

}  // namespace

void AudioSetMasterVolume(float volume) {
  State& s = S();
  s.master = std::clamp(volume, 0.0f, 1.0f);
  if (IsOpen()) ApplyListenerGain();
}

float AudioGetMasterVolume() {
  return S().master;
}

float AudioMixScale() {
  return IsOpen() ? S().bus : 1.0f;
}

bool AudioEffectsAvailable() {
  return IsOpen() && S().fxReady;
}

bool AudioSetDistortion(bool enable, float level) {
  State& s = S();
  if (!AudioEffectsAvailable()) return false;
  alGetError();
  if (enable) alEffectf(s.fxEffect[FX_DISTORTION], AL_DISTORTION_EDGE, std::clamp(level, 0.0f, 1.0f));
  const bool ok = SetUnit(FX_DISTORTION, enable);
  Rebalance();
  return ok;
}

bool AudioGetDistortion(float* level) {
  State& s = S();
  if (!AudioEffectsAvailable() || !s.fxOn[FX_DISTORTION]) return false;
  if (level) alGetEffectf(s.fxEffect[FX_DISTORTION], AL_DISTORTION_EDGE, level);
  return true;
}

bool AudioSetFlange(bool enable, const AudioFlange& f) {
  State& s = S();
  if (!AudioEffectsAvailable()) return false;
  alGetError();
  if (enable) {
    const ALuint e = s.fxEffect[FX_FLANGE];
    alEffectf(e, AL_FLANGER_DEPTH, std::clamp(f.depth, 0.0f, 1.0f));
    alEffectf(e, AL_FLANGER_RATE, std::clamp(f.rate, 0.0f, 10.0f));
    alAuxiliaryEffectSlotf(s.fxSlot[FX_FLANGE], AL_EFFECTSLOT_GAIN, std::clamp(f.wetMix, 0.0f, 1.0f));
  }
  s.dryGain = enable ? std::clamp(f.dryMix, 0.0f, 1.0f) : 1.0f;
  alFilterf(s.dryFilter, AL_LOWPASS_GAIN, s.dryGain);
  RouteAllSources();
  const bool ok = SetUnit(FX_FLANGE, enable);
  Rebalance();
  return ok;
}

bool AudioGetFlange(AudioFlange* f) {
  State& s = S();
  if (!AudioEffectsAvailable() || !s.fxOn[FX_FLANGE]) return false;
  if (f) {
    alGetEffectf(s.fxEffect[FX_FLANGE], AL_FLANGER_DEPTH, &f->depth);
    alGetEffectf(s.fxEffect[FX_FLANGE], AL_FLANGER_RATE, &f->rate);
    alGetAuxiliaryEffectSlotf(s.fxSlot[FX_FLANGE], AL_EFFECTSLOT_GAIN, &f->wetMix);
    alGetFilterf(s.dryFilter, AL_LOWPASS_GAIN, &f->dryMix);
  }
  return true;
}

int AudioGetReverb() {
  return S().reverb;
}

const char* AudioReverbName(int preset) {
  if (preset < 0 || preset >= AUDIO_REVERB_PRESETS) return "";
  return AudioReverbTable()[preset].name;
}

// --- Static buffers ---------------------------------------------------------

AudioBuffer* AudioBufferCreate(const void* pcm, int bytes, int channels, int rate, int bits,
                               std::string* error) {
  State& s = S();
  if (!IsOpen()) {
    if (error) *error = "audio is not open";
    return nullptr;
  }
  ALenum format = 0;
  if (channels == 1 && bits == 8) format = AL_FORMAT_MONO8;
  if (channels == 1 && bits == 16) format = AL_FORMAT_MONO16;
  if (channels == 2 && bits == 8) format = AL_FORMAT_STEREO8;
  if (channels == 2 && bits == 16) format = AL_FORMAT_STEREO16;
  int align = channels * bits / 8;
  if (!format || rate <= 0 || !pcm || bytes <= 0 || bytes % align != 0) {
    if (error) *error = "unsupported buffer format";
    return nullptr;
  }
  alGetError();
  AudioBuffer* b = new AudioBuffer;
  alGenBuffers(1, &b->buffer);
  alBufferData(b->buffer, format, pcm, bytes, rate);
  alGenSources(1, &b->source);
  if (alGetError() != AL_NO_ERROR) {
    if (b->source) alDeleteSources(1, &b->source);
    if (b->buffer) alDeleteBuffers(1, &b->buffer);
    delete b;
    if (error) *error = "the device refused the buffer";
    return nullptr;
  }
  b->rate = rate;
  ResetSource(b->source);
  alSourcei(b->source, AL_BUFFER, ALint(b->buffer));
  alSourcei(b->source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(b->source, AL_POSITION, 0, 0, 0);
  s.buffers.insert(b);
  return b;
}

void AudioBufferFree(AudioBuffer* b) {
  if (!b) return;
  if (S().buffers.erase(b)) {
    alSourceStop(b->source);
    alSourcei(b->source, AL_BUFFER, 0);
    alDeleteSources(1, &b->source);
    alDeleteBuffers(1, &b->buffer);
  }
  delete b;
}

namespace {
bool Live(AudioBuffer* b) {
  return b && b->source && S().buffers.count(b);
}
}  // namespace

bool AudioBufferPlay(AudioBuffer* b, bool loop) {
  if (!Live(b)) return false;
  alGetError();
  alSourcei(b->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  b->live = true;
  Rebalance();
  alSourcePlay(b->source);
  return alGetError() == AL_NO_ERROR;
}

void AudioBufferStop(AudioBuffer* b) {
  if (!Live(b)) return;
  alSourceStop(b->source);
  b->live = false;
  Rebalance();
}

void AudioBufferRewind(AudioBuffer* b) {
  if (Live(b)) alSourcei(b->source, AL_SAMPLE_OFFSET, 0);
}

bool AudioBufferIsPlaying(AudioBuffer* b) {
  return Live(b) && SourceState(b->source) == AL_PLAYING;
}

int AudioBufferPosition(AudioBuffer* b) {
  if (!Live(b)) return 0;
  ALint pos = 0;
  alGetSourcei(b->source, AL_SAMPLE_OFFSET, &pos);
  return pos;
}

void AudioBufferSetFrequency(AudioBuffer* b, float hz) {
  if (!Live(b) || !(hz == hz)) return;
  alSourcef(b->source, AL_PITCH, std::clamp(hz / float(b->rate), 0.0f, kMaxPitch));
}

void AudioBufferSetGain(AudioBuffer* b, float gain) {
  if (!Live(b) || !(gain == gain)) return;
  const bool louder = b->live && std::clamp(gain, 0.0f, kMaxGain) > b->gain;
  b->gain = std::clamp(gain, 0.0f, kMaxGain);
  if (louder) Rebalance();
  alSourcef(b->source, AL_GAIN, b->gain);
  if (!louder) Rebalance();
}

void AudioBufferSet3D(AudioBuffer* b, const float position[3], const float velocity[3], bool headRelative,
                      float minDistance, float maxDistance) {
  if (!Live(b)) return;
  alSourcei(b->source, AL_SOURCE_RELATIVE, headRelative ? AL_TRUE : AL_FALSE);
  if (position) alSourcefv(b->source, AL_POSITION, position);
  if (velocity) alSourcefv(b->source, AL_VELOCITY, velocity);
  if (minDistance > 0.0f) alSourcef(b->source, AL_REFERENCE_DISTANCE, minDistance);
  if (maxDistance > 0.0f) alSourcef(b->source, AL_MAX_DISTANCE, maxDistance);
  alSourcef(b->source, AL_ROLLOFF_FACTOR, S().rolloff);
}

// --- Streams -------------------------------------------------------------------

namespace {

bool LiveStream(const AudioStream* st) {
  return st && st->source && S().streams.count(const_cast<AudioStream*>(st));
}

// Decodes the next block into buffer b and queues it; false when the file
// has nothing more (a looping stream starts over once).
bool QueueBlock(AudioStream* st, ALuint b) {
  if (st->drained) return false;
  const size_t want = size_t(AUDIO_STREAM_BLOCK) * size_t(st->channels);
  if (st->block.size() < want) st->block.resize(want);
  int got = AudioStreamReaderRead(st->reader, st->block.data(), AUDIO_STREAM_BLOCK);
  if (got <= 0) {
    st->drained = true;
    return false;
  }
  alBufferData(b, st->format, st->block.data(), ALsizei(size_t(got) * size_t(st->channels) * sizeof(int16_t)),
               st->rate);
  alSourceQueueBuffers(st->source, 1, &b);
  st->queued += got;
  return true;
}

}  // namespace

AudioStream* AudioStreamOpen(const char* path, std::string* error) {
  State& s = S();
  if (!IsOpen()) {
    if (error) *error = "audio is not open";
    return nullptr;
  }
  AudioStreamReader* r = AudioStreamReaderOpen(path, error);
  if (!r) return nullptr;
  const int channels = AudioStreamReaderChannels(r);
  if (channels != 1 && channels != 2) {
    if (error) *error = "unsupported channel count " + std::to_string(channels);
    AudioStreamReaderClose(r);
    return nullptr;
  }
  AudioStream* st = new AudioStream;
  st->reader = r;
  st->channels = channels;
  st->rate = AudioStreamReaderRate(r);
  st->format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  alGetError();
  alGenBuffers(AudioStream::kBuffers, st->buffers);
  alGenSources(1, &st->source);
  if (alGetError() != AL_NO_ERROR) {
    if (st->source) alDeleteSources(1, &st->source);
    alDeleteBuffers(AudioStream::kBuffers, st->buffers);
    AudioStreamReaderClose(r);
    delete st;
    if (error) *error = "the device refused the stream";
    return nullptr;
  }
  ResetSource(st->source);
  alSourcei(st->source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(st->source, AL_POSITION, 0, 0, 0);
  alSourcei(st->source, AL_LOOPING, AL_FALSE);
  s.streams.insert(st);
  return st;
}

void AudioStreamFree(AudioStream* st) {
  if (!st) return;
  if (S().streams.erase(st)) {
    alSourceStop(st->source);
    alSourcei(st->source, AL_BUFFER, 0);
    alDeleteSources(1, &st->source);
    alDeleteBuffers(AudioStream::kBuffers, st->buffers);
  }
  AudioStreamReaderClose(st->reader);
  delete st;
}

bool AudioStreamPlay(AudioStream* st) {
  if (!LiveStream(st) || st->playing || st->drained) return false;
  alGetError();
  int n = 0;
  while (n < AudioStream::kBuffers && QueueBlock(st, st->buffers[n])) ++n;
  if (n == 0) return false;
  st->playing = true;
  Rebalance();
  alSourcePlay(st->source);
  st->playing = alGetError() == AL_NO_ERROR;
  if (!st->playing) Rebalance();
  return st->playing;
}

void AudioStreamStop(AudioStream* st) {
  if (!LiveStream(st)) return;
  alSourceStop(st->source);
  alSourcei(st->source, AL_BUFFER, 0);
  st->playing = false;
  st->drained = true;
  Rebalance();
}

void AudioStreamSetVolume(AudioStream* st, float volume) {
  if (!st || !(volume == volume)) return;
  const bool louder = std::clamp(volume, 0.0f, kMaxGain) > st->volume;
  st->volume = std::clamp(volume, 0.0f, kMaxGain);
  if (louder) Rebalance();
  if (LiveStream(st)) alSourcef(st->source, AL_GAIN, st->volume);
  if (!louder) Rebalance();
}

float AudioStreamGetVolume(const AudioStream* st) {
  return st ? st->volume : 0.0f;
}

bool AudioStreamUpdate(AudioStream* st) {
  if (!LiveStream(st) || !st->playing) return false;
  ALint processed = 0;
  alGetSourcei(st->source, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0) {
    ALuint b = 0;
    alSourceUnqueueBuffers(st->source, 1, &b);
    QueueBlock(st, b);
  }
  ALint queued = 0;
  alGetSourcei(st->source, AL_BUFFERS_QUEUED, &queued);
  if (SourceState(st->source) != AL_PLAYING) {
    if (queued > 0) {
      // Ran dry between two updates: go on with what is queued.
      alSourcePlay(st->source);
    } else {
      st->playing = false;
      Rebalance();
    }
  }
  return st->playing;
}

bool AudioStreamEnded(const AudioStream* st) {
  return !st || !st->playing;
}

long long AudioStreamFramesQueued(const AudioStream* st) {
  return st ? st->queued : 0;
}

}  // namespace platform

// --- Speaker test voice ---------------------------------------------------------

namespace platform {
namespace {

// The output channel each of the eight speakers (left, right, centre,
// subwoofer, rear left, rear right, side left, side right) plays on, for
// OpenAL's buffer layouts of 1, 2, 4, 6, 7 and 8 channels; -1: the layout
// has no such speaker.
int SpeakerOutput(int channels, int speaker) {
  static const int mono[8] = {0, -1, -1, -1, -1, -1, -1, -1};
  static const int stereo[8] = {0, 1, -1, -1, -1, -1, -1, -1};
  static const int quad[8] = {0, 1, -1, -1, 2, 3, 2, 3};  // FL FR BL BR
  static const int x51[8] = {0, 1, 2, 3, 4, 5, 4, 5};     // FL FR FC LFE SL SR
  static const int x61[8] = {0, 1, 2, 3, 5, 6, 5, 6};     // FL FR FC LFE BC SL SR
  static const int x71[8] = {0, 1, 2, 3, 4, 5, 6, 7};     // FL FR FC LFE BL BR SL SR
  if (speaker < 0 || speaker >= 8) return -1;
  switch (channels) {
    case 1:
      return mono[speaker];
    case 2:
      return stereo[speaker];
    case 4:
      return quad[speaker];
    case 6:
      return x51[speaker];
    case 7:
      return x61[speaker];
    case 8:
      return x71[speaker];
    default:
      return -1;
  }
}

ALenum SpeakerFormat(int channels) {
  switch (channels) {
    case 1:
      return AL_FORMAT_MONO16;
    case 2:
      return AL_FORMAT_STEREO16;
    case 4:
      return alGetEnumValue("AL_FORMAT_QUAD16");
    case 6:
      return alGetEnumValue("AL_FORMAT_51CHN16");
    case 7:
      return alGetEnumValue("AL_FORMAT_61CHN16");
    case 8:
      return alGetEnumValue("AL_FORMAT_71CHN16");
    default:
      return 0;
  }
}

}  // namespace

int AudioOutputChannels() {
  return IsOpen() ? S().channels : 0;
}

std::string AudioSpeakerVoiceMissing() {
  if (!IsOpen()) return "an open audio device";
  std::string missing;
  for (const char* ext : {"AL_EXT_MCFORMATS", "AL_SOFT_direct_channels"}) {
    if (alIsExtensionPresent(ext) == AL_TRUE) continue;
    if (!missing.empty()) missing += " ";
    missing += ext;
  }
  return missing;
}

AudioSpeakerVoice* AudioSpeakerVoiceOpen(const char* path, std::string* error) {
  State& s = S();
  auto fail = [&](const std::string& why) -> AudioSpeakerVoice* {
    if (error) *error = why;
    return nullptr;
  };
  const std::string missing = AudioSpeakerVoiceMissing();
  if (!missing.empty()) return fail("the audio library lacks " + missing);
  const int outputs = s.channels;
  const ALenum format = SpeakerFormat(outputs);
  if (outputs < 1 || outputs > AudioSpeakerVoice::kMax || format == 0 || format == -1)
    return fail("no buffer layout for the output's channels");
  AudioPCM pcm;
  if (!path || !AudioDecodeFile(path, &pcm, error)) return nullptr;
  if (pcm.frames <= 0 || pcm.channels <= 0) return fail("the sound is empty");
  // The sound's channels mixed into one, placed on one output channel of
  // an otherwise silent buffer for each output.
  const size_t frames = size_t(pcm.frames);
  std::vector<int16_t> mono(frames);
  for (size_t i = 0; i < frames; ++i) {
    int sum = 0;
    for (int c = 0; c < pcm.channels; ++c) sum += pcm.samples[i * size_t(pcm.channels) + size_t(c)];
    mono[i] = int16_t(sum / pcm.channels);
  }
  auto* sv = new AudioSpeakerVoice;
  alGetError();
  alGenBuffers(outputs, sv->buffers);
  alGenSources(outputs, sv->sources);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(outputs, sv->buffers);
    alDeleteSources(outputs, sv->sources);
    delete sv;
    return fail("can't make the speaker voice's sources");
  }
  sv->outputs = outputs;
  std::vector<int16_t> block(frames * size_t(outputs), 0);
  for (int o = 0; o < outputs; ++o) {
    std::fill(block.begin(), block.end(), int16_t(0));
    for (size_t i = 0; i < frames; ++i) block[i * size_t(outputs) + size_t(o)] = mono[i];
    alBufferData(sv->buffers[o], format, block.data(), ALsizei(block.size() * sizeof(int16_t)), pcm.rate);
    ALuint src = sv->sources[o];
    alSourcei(src, AL_BUFFER, ALint(sv->buffers[o]));
    alSourcei(src, AL_LOOPING, AL_TRUE);
    alSourcei(src, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(src, AL_POSITION, 0, 0, 0);
    alSourcei(src, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    alSourcef(src, AL_GAIN, 0.0f);
  }
  if (alGetError() != AL_NO_ERROR) {
    ReleaseSpeakerVoice(sv);
    delete sv;
    return fail("can't fill the speaker voice's buffers");
  }
  // Started together, the sources stay sample-aligned.
  alSourcePlayv(outputs, sv->sources);
  s.speakerVoices.insert(sv);
  return sv;
}

void AudioSpeakerVoiceSetLevels(AudioSpeakerVoice* sv, const float levels[8]) {
  State& s = S();
  if (!sv || !levels || !s.speakerVoices.count(sv)) return;
  float gain[AudioSpeakerVoice::kMax] = {};
  for (int k = 0; k < 8; ++k) {
    const int o = SpeakerOutput(sv->outputs, k);
    const float l = std::isfinite(levels[k]) ? std::clamp(levels[k], 0.0f, 1.0f) : 0.0f;
    if (o >= 0 && o < sv->outputs) gain[o] = std::max(gain[o], l);
  }
  for (int o = 0; o < sv->outputs; ++o) alSourcef(sv->sources[o], AL_GAIN, gain[o]);
}

void AudioSpeakerVoiceFree(AudioSpeakerVoice* sv) {
  if (!sv) return;
  State& s = S();
  if (s.speakerVoices.erase(sv)) ReleaseSpeakerVoice(sv);
  delete sv;
}

}  // namespace platform
