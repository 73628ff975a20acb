// The RIFF WAVE reader over files built byte by byte.
#include <tessel/qwavefile.h>

#include <gtest/gtest.h>
#include <testkit/tempdir.h>

#include <string>
#include <vector>

#include "support/wavfixture.h"

using wavfix::Bytes;

namespace {

class WaveFiles : public ::testing::Test {
 protected:
  // Writes the bytes into the test's own folder and returns the full path for Open.
  std::string Put(const char* name, const Bytes& b) {
    std::string p = dir.file(name);
    EXPECT_TRUE(wavfix::WriteFile(p, b));
    return p;
  }
  testkit::TempDir dir;
};

}  // namespace

TEST_F(WaveFiles, PcmFormatAndDataReadInPieces) {
  // Six values in two channels are three frames of 4 bytes, so the data chunk holds 12 bytes.
  std::vector<int16_t> s = {1, -2, 300, -400, 5000, 6};
  std::string p = Put("pcm.wav", wavfix::Pcm16(s, 2, 22050));
  QWaveFile w;
  ASSERT_EQ(w.Open(p.c_str()), QWaveFile::OK);
  // The file's PCM record has 16 bytes; the reader presents it with the extra size field added,
  // set to 0, which makes 18.
  EXPECT_EQ(w.GetFormatSize(), 18);
  EXPECT_EQ(w.GetFormatTag(), 1);
  EXPECT_EQ(w.GetChannels(), 2);
  EXPECT_EQ(w.GetSampleRate(), 22050);
  EXPECT_EQ(w.GetBlockAlign(), 4);
  EXPECT_EQ(w.GetBitsPerSample(), 16);
  EXPECT_EQ(w.GetFormat()[16], 0) << "extra size of a PCM record";
  EXPECT_EQ(w.GetDataSize(), 12u);
  uint8_t buf[8];
  uint32_t got = 0;
  EXPECT_EQ(w.Read(buf, 8, &got), QWaveFile::OK);
  EXPECT_EQ(got, 8u);
  EXPECT_EQ(buf[4], 300 & 0xFF);
  EXPECT_EQ(w.Read(buf, 8, &got), QWaveFile::OK);
  EXPECT_EQ(got, 4u) << "no more than the data chunk holds";
  // Reading at the end is not an error: the result stays OK and the count is 0.
  EXPECT_EQ(w.Read(buf, 8, &got), QWaveFile::OK);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(w.ResetFile(), QWaveFile::OK);
  EXPECT_EQ(w.GetBytesLeft(), 12u);
  EXPECT_EQ(w.Read(buf, 2, &got), QWaveFile::OK);
  EXPECT_EQ(buf[0], 1);
  EXPECT_EQ(w.Close(), QWaveFile::OK);
}

TEST_F(WaveFiles, OtherFormatsKeepTheirExtraBytesAndSkipOddChunks) {
  // The format record is 16 fixed bytes, a 2-byte extra size and 3 extra bytes: 21 in all, so a
  // pad byte follows it.
  Bytes wave = wavfix::Wave(2, 1, 8000, 4, {0xF4, 0x01, 0x07}, Bytes(5, 0x37));
  // A chunk of odd length (padded) between "fmt " and "data".
  Bytes junk = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  size_t data = 12 + 8 + 21 + 1;  // "fmt " of 21 bytes plus its pad byte
  ASSERT_EQ(wave[data], 'd');
  wave.insert(wave.begin() + long(data), junk.begin(), junk.end());
  // The RIFF size leaves out the first 8 bytes and has to be written again, low byte first,
  // because the inserted chunk made the file longer.
  uint32_t riff = uint32_t(wave.size() - 8);
  for (int i = 0; i < 4; ++i) wave[4 + size_t(i)] = uint8_t(riff >> (8 * i));
  std::string p = Put("adpcm.wav", wave);
  QWaveFile w;
  ASSERT_EQ(w.Open(p.c_str()), QWaveFile::OK);
  EXPECT_EQ(w.GetFormatTag(), 2);
  EXPECT_EQ(w.GetFormatSize(), 21);
  EXPECT_EQ(w.GetFormat()[16], 3);
  // The extra bytes follow the size field at 18 to 20, so this is the last of the three.
  EXPECT_EQ(w.GetFormat()[20], 0x07);
  EXPECT_EQ(w.GetDataSize(), 5u);
}

TEST_F(WaveFiles, BrokenHeadersFail) {
  Bytes good = wavfix::Pcm16({1, 2, 3, 4}, 1, 8000);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  Bytes notRiff = good, notWave = good, shortFmt = good, noData = good, bigExtra;
  notRiff[0] = 'X';
  notWave[8] = 'X';
  shortFmt[16] = 15;  // "fmt " of 15 bytes
  noData.resize(36);  // cut before "data"
  bigExtra = wavfix::Wave(2, 1, 8000, 4, Bytes(8, 0), Bytes(4, 0));
  // Offset 36 is 12 bytes of RIFF header, 8 of chunk header and 16 of fixed fields. The record
  // then claims 255 extra bytes but holds 8.
  bigExtra[36] = 0xFF;  // extra size larger than the chunk
  std::vector<Case> cases = {{"notriff", notRiff}, {"notwave", notWave},   {"shortfmt", shortFmt},
                             {"nodata", noData},   {"bigextra", bigExtra}, {"empty", {}}};
  for (const Case& c : cases) {
    std::string p = Put(c.name, c.bytes);
    QWaveFile w;
    EXPECT_EQ(w.Open(p.c_str()), QWaveFile::FAIL) << c.name;
    EXPECT_EQ(w.GetFormat(), nullptr) << c.name;
    // Starts at 1 to prove that a failed Read sets the count to 0 itself.
    uint32_t got = 1;
    uint8_t b[4];
    EXPECT_EQ(w.Read(b, 4, &got), QWaveFile::FAIL) << c.name;
    EXPECT_EQ(got, 0u);
  }
  QWaveFile w;
  EXPECT_EQ(w.Open(dir.file("missing.wav").c_str()), QWaveFile::FAIL);
  EXPECT_EQ(w.Open(nullptr), QWaveFile::FAIL);
}

TEST_F(WaveFiles, DataChunkLongerThanTheFileIsCut) {
  Bytes b = wavfix::Pcm16({1, 2, 3, 4}, 1, 8000);
  // The size field sits at 40, after the 36 bytes before the chunk and its 4-byte name. Only 8
  // bytes follow it, and that is the size reported.
  b[40] = 0xFF;  // data size claims 255 bytes
  std::string p = Put("long.wav", b);
  QWaveFile w;
  ASSERT_EQ(w.Open(p.c_str()), QWaveFile::OK);
  EXPECT_EQ(w.GetDataSize(), 8u);
}
