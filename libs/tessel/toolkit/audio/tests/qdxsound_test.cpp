// The sound-buffer layer: the one device, its buffers and the audio port,
// on OpenAL's null backend (./test.sh sets ALSOFT_DRIVERS=null).
#include <tessel/qaudioport.h>
#include <tessel/qdxsound.h>
#include <tessel/qdxsoundbuffer.h>
#include <tessel/qsample.h>
#include <tessel/qsamplechannel.h>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

#include <chrono>
#include <thread>
#include <vector>

#include "support/wavfixture.h"

namespace {

// Gives each test a half-second sample (11025 mono frames at 22050 Hz) held in memory, as
// QDXSoundBuffer requires.
class SoundBuffers : public ::testing::Test {
 protected:
  void SetUp() override {
    ReportCapture quiet;
    sample = new QSample("", 0);  // no file: in-memory data below
    std::vector<int16_t> pcm = wavfix::Sine(11025, 1, 440.0, 22050, 0.5);
    ASSERT_TRUE(sample->SetData(pcm.data(), 11025, 1, 22050.0));
  }
  void TearDown() override {
    // The sample goes first, so that its sound is freed while the audio system is still open.
    delete sample;
    QSampleShutdown();
  }
  QSample* sample = nullptr;
};

}  // namespace

TEST_F(SoundBuffers, BufferPlaysRestartsLoopsAndStops) {
  QDXSound dx;
  ASSERT_TRUE(dx.Open());
  EXPECT_TRUE(dx.IsOpen());
  EXPECT_EQ(dx.GetListener().size, 64u);
  EXPECT_EQ(dx.GetFrequency(), 22050);
  QDXSoundBuffer b(sample, QDXSoundBuffer::IS3D, QDXSoundBuffer::ALG_NO_VIRTUALIZATION);
  ASSERT_TRUE(b.IsOK());
  // The constructor applies head-relative parameters itself, without a call to Set3D by the user.
  EXPECT_EQ(b.Get3D().mode, unsigned(QDXSoundBuffer::MODE_HEADRELATIVE));
  EXPECT_TRUE(b.Play());
  EXPECT_TRUE(b.IsPlaying());
  // 100 ms is well inside the 500 ms sound, so the next Play finds it still running and takes the
  // rewind path.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(b.Play()) << "playing again restarts";
  EXPECT_TRUE(b.IsPlaying());
  b.SetVolume(-600);
  b.SetFrequency(44100);
  // Zero returns from 44100 to the sample's own 22050 Hz, so one pass lasts 0.5 s again.
  b.SetFrequency(0);
  b.Stop();
  EXPECT_FALSE(b.IsPlaying());
  // The flag has to be set before Play, which reads it when playback starts.
  b.SetLoop();
  EXPECT_TRUE(b.GetFlags() & QDXSoundBuffer::LOOP);
  EXPECT_TRUE(b.Play());
  std::this_thread::sleep_for(std::chrono::milliseconds(700));  // past the 0.5 s sample
  EXPECT_TRUE(b.IsPlaying()) << "a looping buffer keeps playing";
  b.ClearLoop();
  EXPECT_FALSE(b.GetFlags() & QDXSoundBuffer::LOOP);
  b.Stop();
}

TEST_F(SoundBuffers, OneShotBufferEnds) {
  QDXSound dx;
  ASSERT_TRUE(dx.Open());
  QDXSoundBuffer b(sample);
  ASSERT_TRUE(b.Play());
  // The sound lasts 0.5 s; the 3 s limit keeps a buffer that does not end from hanging the test.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (b.IsPlaying() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(b.IsPlaying());
}

TEST_F(SoundBuffers, TwoDAndHrtfRequestsWarnAndBuildA3DBuffer) {
  QDXSound dx;
  ASSERT_TRUE(dx.Open());
  // The capture must exist before the buffer, because both warnings come from the constructor.
  ReportCapture rc;
  QDXSoundBuffer b(sample, 0, QDXSoundBuffer::ALG_HRTF_FULL);
  EXPECT_TRUE(rc.Warned("QDXSoundBuffer; only 3D buffers are supported"));
  EXPECT_TRUE(rc.Warned("QDXSoundBuffer: 3D algorithm requested is not supported on this OS."));
  EXPECT_TRUE(b.GetFlags() & QDXSoundBuffer::IS3D);
  EXPECT_TRUE(b.IsOK());
}

TEST_F(SoundBuffers, BuffersNeedAnOpenDeviceAndInMemoryData) {
  {
    ReportCapture rc;
    // No QDXSound exists yet, so the device check fails although the sample's data is good.
    QDXSoundBuffer b(sample);
    EXPECT_FALSE(b.IsOK());
    EXPECT_TRUE(
        rc.Erred("QDXSoundBuffer:ctor(smp); Can't create secondary sound buffer (DSERR_UNINITIALIZED)"));
    // Calls on an object without a buffer must return quietly; Play reports this as false.
    EXPECT_FALSE(b.Play());
    b.Stop();
    b.SetVolume(0);
  }
  QDXSound dx;
  ASSERT_TRUE(dx.Open());
  ReportCapture rc;
  // SetData is not called on this sample, so GetData has nothing to give and the data check fails,
  // now that the device is open.
  QSample empty("", 0);
  QDXSoundBuffer b(&empty);
  EXPECT_FALSE(b.IsOK());
  EXPECT_TRUE(rc.Erred("Can't create secondary sound buffer (DSERR_INVALIDPARAM)"));
}

TEST_F(SoundBuffers, SecondDeviceIsRefusedAndTheFirstKept) {
  QDXSound first;
  ASSERT_TRUE(first.Open());
  QDXSoundBuffer b(sample);
  ASSERT_TRUE(b.Play());
  {
    ReportCapture rc;
    // The second object lives only inside this block, so its destructor has run before the checks
    // that follow.
    QDXSound second;
    EXPECT_TRUE(rc.Erred("QDXSound: multiple objects created"));
    EXPECT_FALSE(second.Open());
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(QDXSound::GetInstance(), &first);
  }
  // The second one's end changes nothing for the first.
  EXPECT_EQ(QDXSound::GetInstance(), &first);
  EXPECT_TRUE(first.IsOpen());
  // The buffer was started before the second object came and went, so this shows that its playback
  // was not disturbed.
  EXPECT_TRUE(b.IsPlaying());
  ReportCapture rc;
  first.Close();
  EXPECT_FALSE(first.IsOpen());
}

TEST_F(SoundBuffers, SharesTheDeviceWithSamples) {
  // The fixture's sample has already run the setup, so this call returns at once.
  QSampleSetup(nullptr, nullptr);
  QDXSound dx;
  ASSERT_TRUE(dx.Open());
  {
    ReportCapture rc;
    // This ends the use that dx made of the audio layer; the samples opened it separately.
    dx.Close();
  }
  // The samples' system still plays.
  EXPECT_TRUE(QSamplesEnabled());
  QSampleChannel* none = nullptr;
  // A null channel is allowed: the sound plays, but nobody receives the voice handle.
  sample->Play(none, 1.0f);
}

TEST(QDXSound, ErrorNames) {
  EXPECT_STREQ(QDXSound::ErrorName(QDXSound::DSERR_NODRIVER), "DSERR_NODRIVER");
  EXPECT_STREQ(QDXSound::ErrorName(QDXSound::DSERR_INVALIDPARAM), "DSERR_INVALIDPARAM");
  EXPECT_STREQ(QDXSound::ErrorName(QDXSound::DSERR_UNINITIALIZED), "DSERR_UNINITIALIZED");
  // A code outside the table comes back as its hexadecimal value.
  EXPECT_STREQ(QDXSound::ErrorName(0x1234abcd), "DSERR 0x1234abcd");
}

TEST(QAudioPort, BufferFromTheCountedAllocator) {
  QAudioPort port;
  EXPECT_STREQ(port.ClassName(), "QAudioPort");
  EXPECT_FALSE(port.IsOpen());
  uint8_t* b = static_cast<uint8_t*>(port.AllocBuffer(64));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(port.GetBufferSize(), 64);
  // The last byte shows that the block is zero-filled to its end.
  EXPECT_EQ(b[63], 0);
  // This frees the first block, so b must not be used from here on.
  EXPECT_NE(port.AllocBuffer(16), nullptr);
  EXPECT_EQ(port.GetBufferSize(), 16);
  // A request for 0 bytes still frees the 16-byte block, which is why GetBuffer then gives null.
  EXPECT_EQ(port.AllocBuffer(0), nullptr);
  EXPECT_EQ(port.GetBuffer(), nullptr);
  EXPECT_EQ(port.Open(), 0);
  EXPECT_EQ(port.Write(nullptr, 5), 0);
  port.Close();
  EXPECT_FALSE(port.IsOpen());
}
