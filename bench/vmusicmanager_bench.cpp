// A song streamed by the music manager against libsndfile decoding it bare
// (the peer; the audio layer's own package, compiled where its headers are
// found), on OpenAL Soft's null backend. The same 8 s song (22,050 Hz,
// 16-bit mono WAV) for both:
// - start: the manager opens the song and queues its first blocks on a
//   streamed voice (Play, then Stop), against the same done bare where
//   OpenAL's headers are found too: sf_open, an OpenAL source and its
//   buffers made and set up as a streamed voice is, the same blocks read,
//   handed to the buffers and queued, the source played, then stopped and
//   everything freed, and sf_close;
// - whole: every block of the song through the streamed voice's reader,
//   against sf_readf_short in blocks of the same size.
#include <engine/session/vmusicmanager.h>

#include <platform/audio.h>
#include <tessel/qinfo.h>
#include <testkit/tempdir.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/testwav.h"

#ifdef VT_PEER_SNDFILE
#include <sndfile.h>

#include "sidebyside.h"
#endif
#if defined(VT_PEER_SNDFILE) && defined(VT_PEER_OPENAL)
#include <AL/al.h>
#endif

#ifdef VT_PEER_SNDFILE
namespace {

constexpr int kSongFrames = 22050 * 8;
constexpr int kQueuedBlocks = 4;  // what the streamed voice queues at the start

// The whole song through the streamed voice's reader; frames read.
long long ReadAllOurs(const std::string& path) {
  platform::AudioStreamReader* r = platform::AudioStreamReaderOpen(path.c_str(), nullptr);
  if (!r) return -1;
  std::vector<int16_t> block(platform::AUDIO_STREAM_BLOCK);
  long long frames = 0;
  int n;
  while ((n = platform::AudioStreamReaderRead(r, block.data(), platform::AUDIO_STREAM_BLOCK)) > 0)
    frames += n;
  platform::AudioStreamReaderClose(r);
  return frames;
}

long long ReadAllPeer(const std::string& path, int maxBlocks) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return -1;
  std::vector<int16_t> block(size_t(platform::AUDIO_STREAM_BLOCK) * size_t(info.channels));
  long long frames = 0;
  sf_count_t n;
  for (int b = 0; b < maxBlocks && (n = sf_readf_short(f, block.data(), platform::AUDIO_STREAM_BLOCK)) > 0;
       b++)
    frames += n;
  sf_close(f);
  return frames;
}

#ifdef VT_PEER_OPENAL
// The start of a song done bare: the file opened, a source and four buffers
// made and set up as a streamed voice (gain and pitch limits, head-relative
// at the listener, no looping, the song's volume), the first blocks read,
// handed over and queued, the source played; then stopped, emptied and
// freed with the file. Frames queued, or -1.
long long StartPeer(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return -1;
  ALuint buffers[kQueuedBlocks] = {};
  ALuint source = 0;
  alGenBuffers(kQueuedBlocks, buffers);
  alGenSources(1, &source);
  alSourcef(source, AL_MAX_GAIN, 1.0f);
  alSourcef(source, AL_GAIN, 1.0f);
  alSourcef(source, AL_PITCH, 1.0f);
  alSource3f(source, AL_VELOCITY, 0, 0, 0);
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(source, AL_POSITION, 0, 0, 0);
  alSourcei(source, AL_LOOPING, AL_FALSE);
  alSourcef(source, AL_GAIN, 1.0f);
  const ALenum format = info.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  std::vector<int16_t> block(size_t(platform::AUDIO_STREAM_BLOCK) * size_t(info.channels));
  long long frames = 0;
  for (int b = 0; b < kQueuedBlocks; b++) {
    const sf_count_t n = sf_readf_short(f, block.data(), platform::AUDIO_STREAM_BLOCK);
    if (n <= 0) break;
    alBufferData(buffers[b], format, block.data(), ALsizei(n * info.channels * sf_count_t(sizeof(int16_t))),
                 info.samplerate);
    alSourceQueueBuffers(source, 1, &buffers[b]);
    frames += n;
  }
  alSourcePlay(source);
  alSourceStop(source);
  alSourcei(source, AL_BUFFER, 0);
  alDeleteSources(1, &source);
  alDeleteBuffers(kQueuedBlocks, buffers);
  sf_close(f);
  return frames;
}
#endif

struct MusicBenchSetup {
  MusicBenchSetup() {
    setenv("ALSOFT_DRIVERS", "null", 0);
    std::filesystem::create_directories("data/music");
    testsupport::WriteWav("data/music/bench_song.wav", kSongFrames);
    const char text[] = "music\n{\n  race\n  {\n    song1=bench_song.wav\n  }\n}\n";
    ini.ReadText(text, sizeof(text) - 1);
    open = platform::AudioOpen(platform::AudioSettings()) != platform::AUDIO_CLOSED;
    music.LoadSongs(&ini);
  }
  ~MusicBenchSetup() {
    music.Stop();
    if (open) platform::AudioClose();
  }
  testkit::TempDir dir{true};
  QInfo ini{"bench_music.ini", QInfo::QUIET};
  VMusicManager music;
  bool open = false;
};

#ifdef VT_PEER_OPENAL
void BM_MusicSongStartVsSndfile(benchmark::State& state) {
  MusicBenchSetup s;
  if (!s.open) return state.SkipWithError("no audio device");
  const std::string path = "data/music/bench_song.wav";
  s.music.Play(0, 0);
  const long long queued = platform::AudioStreamFramesQueued(s.music.GetStream());
  if (queued != StartPeer(path)) return state.SkipWithError("queued frames differ");
  s.music.Stop();
  sidebyside::Compare(
      state,
      [&] {
        s.music.Play(0, 0);
        s.music.Stop();
      },
      [&] { benchmark::DoNotOptimize(StartPeer(path)); });
}
BENCHMARK(BM_MusicSongStartVsSndfile)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

void BM_MusicStreamReaderVsSndfile(benchmark::State& state) {
  MusicBenchSetup s;
  const std::string path = "data/music/bench_song.wav";
  if (ReadAllOurs(path) != kSongFrames || ReadAllPeer(path, 1 << 30) != kSongFrames)
    return state.SkipWithError("frames differ");
  sidebyside::Compare(
      state, [&] { benchmark::DoNotOptimize(ReadAllOurs(path)); },
      [&] { benchmark::DoNotOptimize(ReadAllPeer(path, 1 << 30)); });
  state.SetLabel("8 s song, 22,050 Hz mono");
}
BENCHMARK(BM_MusicStreamReaderVsSndfile)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
#endif
