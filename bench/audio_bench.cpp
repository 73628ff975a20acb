// 64 voices updated every frame (3-D position and velocity, volume and
// pitch) on OpenAL Soft's null backend: through QSampleChannel, and the
// same 64 sources driven by bare OpenAL Soft calls (the peer; compiled where
// OpenAL's headers are found). The ratio ours / peer is the layer's
// overhead. Items are voice updates.
#include <tessel/qinfo.h>
#include <tessel/qsample.h>
#include <tessel/qsamplechannel.h>

#include <testkit/tempdir.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#ifdef VT_PEER_OPENAL
#include <AL/al.h>
#include <AL/alc.h>
#endif

namespace {

constexpr int kVoices = 64;
constexpr int kRate = 44100;

std::vector<int16_t> Sine() {
  // Half a second of sound: 22,050 samples at 100 samples per cycle (44,100 / 441).
  std::vector<int16_t> s(kRate / 2);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = int16_t(12000.0 * std::sin(2.0 * M_PI * 441.0 * double(i) / kRate));
  return s;
}

// Position of voice v in frame f: circling the listener.
void Place(int v, int64_t f, float* pos, float* vel) {
  // Neighbouring voices are 0.1 radian apart, so 64 of them cover nearly the full circle. Each
  // frame adds 0.01 radian, and the modulo restarts the motion every 1,000 frames, which keeps the
  // float precise on long runs.
  float a = float(v) * 0.1f + float(f % 1000) * 0.01f;
  pos[0] = 10.0f * std::cos(a);
  pos[1] = 1.0f;
  pos[2] = 10.0f * std::sin(a);
  // The velocity is the tangent of the circle with length 1; it gives the direction of travel, not
  // the distance covered per frame.
  vel[0] = -std::sin(a);
  vel[1] = 0.0f;
  vel[2] = std::cos(a);
}

void BM_Voices64_Layer(benchmark::State& state) {
  // Has to be set before the device is opened. The final 0 keeps a value already in the
  // environment, so another driver can be chosen from outside.
  setenv("ALSOFT_DRIVERS", "null", 0);
  QInfo ini("bench_audio.ini", QInfo::QUIET);
  const char text[] = "audio\n{\nenable=1\nvoices=64\n}\n";
  // The length leaves out the terminating zero of the literal.
  ini.ReadText(text, sizeof(text) - 1);
  QSampleSetup(&ini, "audio");
  // Looping keeps the half-second sample playing however long the benchmark runs.
  QSample sample("", QSample::IS3D | QSample::LOOP);
  std::vector<int16_t> pcm = Sine();
  sample.SetData(pcm.data(), int(pcm.size()), 1, kRate);
  std::vector<std::unique_ptr<QSampleChannel>> ch;
  for (int v = 0; v < kVoices; ++v) {
    ch.push_back(std::make_unique<QSampleChannel>());
    sample.Play(ch.back().get(), 0.5f);
  }
  int64_t frame = 0;
  for (auto _ : state) {
    for (int v = 0; v < kVoices; ++v) {
      float pos[3], vel[3];
      Place(v, frame, pos, vel);
      ch[size_t(v)]->Set3DAttributes(pos, vel);
      // Volumes run from 128 to 191; the bare version divides the same numbers by 256, giving
      // gains from 0.5 to about 0.75.
      ch[size_t(v)]->SetVolume(128 + v);
      ch[size_t(v)]->SetFrequency(kRate + v * 10);
    }
    ++frame;
  }
  state.SetItemsProcessed(state.iterations() * kVoices);
  // A voice that had stopped would make the updates cheaper and the figure meaningless, so the
  // last channel is checked after the loop.
  if (!ch[kVoices - 1]->IsPlaying()) state.SkipWithError("voices stopped");
  // The channels are destroyed while the sample system is still up, before the shutdown below.
  ch.clear();
  QSampleShutdown();
}
BENCHMARK(BM_Voices64_Layer);

#ifdef VT_PEER_OPENAL
void BM_Voices64_BareOpenAL(benchmark::State& state) {
  setenv("ALSOFT_DRIVERS", "null", 0);
  ALCdevice* dev = alcOpenDevice(nullptr);
  ALCcontext* ctx = dev ? alcCreateContext(dev, nullptr) : nullptr;
  if (!ctx || !alcMakeContextCurrent(ctx)) {
    state.SkipWithError("no OpenAL device");
    return;
  }
  std::vector<int16_t> pcm = Sine();
  ALuint buf = 0, src[kVoices];
  alGenBuffers(1, &buf);
  // OpenAL takes the size in bytes, two per 16-bit sample.
  alBufferData(buf, AL_FORMAT_MONO16, pcm.data(), ALsizei(pcm.size() * 2), kRate);
  alGenSources(kVoices, src);
  for (ALuint s : src) {
    alSourcei(s, AL_BUFFER, ALint(buf));
    alSourcei(s, AL_LOOPING, AL_TRUE);
    alSourcef(s, AL_GAIN, 0.5f);
    alSourcePlay(s);
  }
  int64_t frame = 0;
  for (auto _ : state) {
    for (int v = 0; v < kVoices; ++v) {
      float pos[3], vel[3];
      Place(v, frame, pos, vel);
      alSourcefv(src[v], AL_POSITION, pos);
      alSourcefv(src[v], AL_VELOCITY, vel);
      alSourcef(src[v], AL_GAIN, float(128 + v) / 256.0f);
      // OpenAL wants a ratio rather than a rate: voice 63 plays at 44,730 / 44,100, about 1.014.
      alSourcef(src[v], AL_PITCH, float(kRate + v * 10) / float(kRate));
    }
    ++frame;
  }
  state.SetItemsProcessed(state.iterations() * kVoices);
  // Sources go before the buffer, because OpenAL refuses to delete a buffer that is still attached
  // to a source.
  alDeleteSources(kVoices, src);
  alDeleteBuffers(1, &buf);
  // The context must no longer be current when it is destroyed, and the device can close only
  // after its context is gone.
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(ctx);
  alcCloseDevice(dev);
}
BENCHMARK(BM_Voices64_BareOpenAL);
#endif

}  // namespace
