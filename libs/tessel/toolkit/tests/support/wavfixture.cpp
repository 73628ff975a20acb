/*
 * Builds WAVE files in memory byte by byte and reads 16-bit ones back through QWaveFile. Pcm16
 * turns samples into low-byte-first data and leaves the chunks to Wave, which writes the sizes it
 * knows at once and patches the RIFF size at the end. ReadWave16 goes the other way, from a file
 * on disk to one float vector per channel.
 */
#include "wavfixture.h"

#include <tessel/qwavefile.h>
#include <testkit/files.h>

#include <cmath>

namespace wavfix {
namespace {

void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Put16(Bytes& b, int v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void PutId(Bytes& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(id[i]));
}

}  // namespace

// All channels of a frame get the same value. amp must stay within 0 to 1, or the rounded value no
// longer fits int16_t.
std::vector<int16_t> Sine(int frames, int channels, double hz, int rate, double amp) {
  std::vector<int16_t> s(size_t(frames) * size_t(channels));
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      s[size_t(i) * size_t(channels) + size_t(c)] =
          int16_t(std::lround(amp * 32767.0 * std::sin(2.0 * M_PI * hz * i / rate)));
  return s;
}

Bytes Wave(int tag, int channels, int rate, int bits, const Bytes& extra, const Bytes& data) {
  Bytes b;
  PutId(b, "RIFF");
  Put32(b, 0);
  PutId(b, "WAVE");
  PutId(b, "fmt ");
  bool pcm = tag == 1;
  // Other tags than 1 carry a 2-byte count before their extra bytes, hence 18: 4 extra bytes give
  // a chunk of 22. With tag 1 extra is ignored.
  Put32(b, uint32_t(pcm ? 16 : 18 + extra.size()));
  Put16(b, tag);
  Put16(b, channels);
  Put32(b, uint32_t(rate));
  int align = channels * bits / 8;
  Put32(b, uint32_t(rate * align));
  Put16(b, align);
  Put16(b, bits);
  if (!pcm) {
    Put16(b, int(extra.size()));
    b.insert(b.end(), extra.begin(), extra.end());
    if (extra.size() & 1) b.push_back(0);  // chunks are padded to even lengths
  }
  PutId(b, "data");
  Put32(b, uint32_t(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() & 1) b.push_back(0);
  // The size counts what follows the first 8 bytes, pad bytes included, so the 0 written at offset
  // 4 can be replaced only now.
  uint32_t riff = uint32_t(b.size() - 8);
  for (int i = 0; i < 4; ++i) b[4 + size_t(i)] = uint8_t(riff >> (8 * i));
  return b;
}

Bytes Pcm16(const std::vector<int16_t>& samples, int channels, int rate) {
  Bytes data;
  for (int16_t s : samples) Put16(data, s);
  return Wave(1, channels, rate, 16, {}, data);
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  return testkit::WriteFile(path, bytes);
}

bool ReadWave16(const std::string& path, Decoded* out) {
  QWaveFile w;
  if (w.Open(path.c_str()) != QWaveFile::OK || w.GetBitsPerSample() != 16 || w.GetChannels() < 1)
    return false;
  const int ch = w.GetChannels();
  Bytes raw(w.GetDataSize());
  uint32_t got = 0;
  if (w.Read(raw.data(), uint32_t(raw.size()), &got) != QWaveFile::OK) return false;
  out->rate = w.GetSampleRate();
  out->channels.assign(size_t(ch), {});
  // Counts from the bytes really read; an incomplete last frame is dropped.
  size_t frames = got / (2u * unsigned(ch));
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < ch; ++c) {
      size_t at = (i * size_t(ch) + size_t(c)) * 2;
      // The cast restores the sign: bytes 00 80 make 0x8000, which becomes -32768 and then -1.0.
      out->channels[size_t(c)].push_back(float(int16_t(raw[at] | raw[at + 1] << 8)) / 32768.0f);
    }
  return true;
}

}  // namespace wavfix
