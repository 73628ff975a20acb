// Streamed voices and their reader, on OpenAL's null backend and the silent
// device.
#include <platform/audio.h>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <testkit/tempdir.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

// A sawtooth from -1000 to 999 that starts again every 2000 samples. It counts samples and not
// frames, so left and right differ by one and swapped channels would show in a comparison.
std::vector<int16_t> StreamRamp(int frames, int channels) {
  std::vector<int16_t> s(size_t(frames) * size_t(channels));
  for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(int(i % 2000) - 1000);
  return s;
}

// Writes interleaved samples and returns false if the open fails or fewer frames are written than
// asked. The file is closed before returning, so a test can read it back at once.
bool StreamWriteFile(const std::string& path, int format, int channels, int rate,
                     const std::vector<int16_t>& pcm) {
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  sf_count_t frames = sf_count_t(pcm.size() / size_t(channels));
  bool ok = sf_writef_short(f, pcm.data(), frames) == frames;
  sf_close(f);
  return ok;
}

}  // namespace

TEST(AudioStreamReader, ReadsEveryFrameInBlocksAndRefusesJunk) {
  testkit::TempDir dir;
  const std::vector<int16_t> pcm = StreamRamp(20000, 2);
  struct Case {
    const char* name;
    int format;
    bool exact;  // lossless: the samples come back as written
  } cases[] = {{"s.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
               {"s.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true},
               {"s.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    ASSERT_TRUE(StreamWriteFile(path, c.format, 2, 22050, pcm));
    std::string err;
    platform::AudioStreamReader* r = platform::AudioStreamReaderOpen(path.c_str(), &err);
    ASSERT_NE(r, nullptr) << err;
    EXPECT_EQ(platform::AudioStreamReaderChannels(r), 2);
    EXPECT_EQ(platform::AudioStreamReaderRate(r), 22050);
    // Room for the largest answer: a full block of frames with two samples each.
    std::vector<int16_t> got, block(size_t(platform::AUDIO_STREAM_BLOCK) * 2);
    int n;
    // A request above the block size is cut to it.
    while ((n = platform::AudioStreamReaderRead(r, block.data(), platform::AUDIO_STREAM_BLOCK)) > 0) {
      EXPECT_LE(n, platform::AUDIO_STREAM_BLOCK);
      // n counts frames, so n * 2 samples of the block are new; the rest is left from an earlier
      // read.
      got.insert(got.end(), block.begin(), block.begin() + n * 2);
    }
    EXPECT_EQ(platform::AudioStreamReaderRead(r, block.data(), 10), 0) << "the end stays the end";
    // Holds for Vorbis too: the coding changes sample values but not their number.
    EXPECT_EQ(got.size(), pcm.size());
    if (c.exact) {
      EXPECT_EQ(got, pcm);
    }
    platform::AudioStreamReaderClose(r);
  }
  std::string err;
  EXPECT_EQ(platform::AudioStreamReaderOpen(dir.file("none.ogg").c_str(), &err), nullptr);
  EXPECT_FALSE(err.empty());
  // Starts like a WAV file but has no format chunk, so the open itself must fail.
  const char junk[] = "RIFF\x10\0\0\0WAVEjunkjunk";
  EXPECT_EQ(platform::AudioStreamReaderOpenMemory(junk, sizeof(junk), &err), nullptr);
  EXPECT_EQ(platform::AudioStreamReaderOpen(nullptr, &err), nullptr);
}

// Opens the device named by the test parameter before each test and closes it afterwards, so a
// test that closes it midway has to cope with that second close or reopen it.
class AudioStreamDevice : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    platform::AudioSettings st;
    st.output = GetParam();
    ASSERT_NE(platform::AudioOpen(st), platform::AUDIO_CLOSED) << platform::AudioLastError();
  }
  void TearDown() override { platform::AudioClose(); }
  testkit::TempDir dir;
};

INSTANTIATE_TEST_SUITE_P(Outputs, AudioStreamDevice, ::testing::Values("", "nosound"));

TEST_P(AudioStreamDevice, PlaysToTheEndThroughItsUpdates) {
  // 0.3 s at 44.1 kHz: longer than the queued buffers hold, so the updates
  // must refill it.
  const std::string path = dir.file("song.wav");
  // 44100 * 3 / 10 * 4 is 52920 mono frames, 1.2 s at 44.1 kHz.
  ASSERT_TRUE(
      StreamWriteFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, StreamRamp(44100 * 3 / 10 * 4, 1)));
  std::string err;
  platform::AudioStream* s = platform::AudioStreamOpen(path.c_str(), &err);
  ASSERT_NE(s, nullptr) << err;
  EXPECT_TRUE(platform::AudioStreamEnded(s)) << "not started yet";
  platform::AudioStreamSetVolume(s, 0.5f);
  EXPECT_FLOAT_EQ(platform::AudioStreamGetVolume(s), 0.5f);
  // A volume above the range is held at 4, not refused.
  platform::AudioStreamSetVolume(s, 9.0f);
  EXPECT_FLOAT_EQ(platform::AudioStreamGetVolume(s), 4.0f);
  ASSERT_TRUE(platform::AudioStreamPlay(s));
  EXPECT_FALSE(platform::AudioStreamPlay(s)) << "already playing";
  EXPECT_FALSE(platform::AudioStreamEnded(s));
  // The deadline turns a stream that never finishes into a failed check below instead of a hung
  // test.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (platform::AudioStreamUpdate(s) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(platform::AudioStreamEnded(s));
  // All 52920 frames were queued exactly once, with none lost or repeated at the refills.
  EXPECT_EQ(platform::AudioStreamFramesQueued(s), 44100 * 3 / 10 * 4);
  EXPECT_FALSE(platform::AudioStreamUpdate(s));
  platform::AudioStreamFree(s);
}

// Stream a is stopped by hand while b is still playing when the device closes. Both must then
// report that they have ended, and both handles still have to be freed by their owner.
TEST_P(AudioStreamDevice, StopEndsAndAClosedDeviceLeavesTheStreamInert) {
  const std::string path = dir.file("long.wav");
  ASSERT_TRUE(StreamWriteFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, StreamRamp(44100 * 2, 2)));
  platform::AudioStream* a = platform::AudioStreamOpen(path.c_str(), nullptr);
  platform::AudioStream* b = platform::AudioStreamOpen(path.c_str(), nullptr);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(platform::AudioStreamPlay(a));
  ASSERT_TRUE(platform::AudioStreamPlay(b));
  platform::AudioStreamStop(a);
  EXPECT_TRUE(platform::AudioStreamEnded(a));
  EXPECT_FALSE(platform::AudioStreamUpdate(a));
  EXPECT_FALSE(platform::AudioStreamPlay(a)) << "a stopped stream does not start again";
  platform::AudioClose();
  EXPECT_FALSE(platform::AudioStreamUpdate(b));
  EXPECT_TRUE(platform::AudioStreamEnded(b));
  platform::AudioStreamFree(a);
  platform::AudioStreamFree(b);
  platform::AudioStreamFree(nullptr);
  // Opened again because the next check needs a device: without one the open would fail for that
  // reason and not for the channel count.
  ASSERT_NE(platform::AudioOpen(platform::AudioSettings()), platform::AUDIO_CLOSED);
  // Six channels: the streamed voice takes mono and stereo only.
  const std::string six = dir.file("six.wav");
  ASSERT_TRUE(StreamWriteFile(six, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, 44100, StreamRamp(100, 6)));
  std::string err;
  // The reader accepts up to eight channels, so this refusal has to come from the stream itself.
  // The error text is checked to make sure of the reason.
  EXPECT_EQ(platform::AudioStreamOpen(six.c_str(), &err), nullptr);
  EXPECT_NE(err.find("channel"), std::string::npos) << err;
}

// A plain test without the fixture, since no device may be open. The file does not exist either,
// so the exact message shows that the device is checked first.
TEST(AudioStreamClosed, NeedsAnOpenDevice) {
  std::string err;
  EXPECT_EQ(platform::AudioStreamOpen("whatever.wav", &err), nullptr);
  EXPECT_EQ(err, "audio is not open");
}
