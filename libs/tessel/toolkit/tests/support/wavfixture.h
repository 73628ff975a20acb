// Builders of small RIFF WAVE files for the sound tests and fuzz seeds, and
// a reader of the 16-bit output OpenAL Soft's wave writer leaves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wavfix {

using Bytes = std::vector<uint8_t>;

// A mono or stereo 16-bit sine of 'frames' frames at 'hz', peak 'amp'
// (0 to 1), interleaved.
std::vector<int16_t> Sine(int frames, int channels, double hz, int rate, double amp);
// A PCM WAVE file (format tag 1, 16 bits) of the samples.
Bytes Pcm16(const std::vector<int16_t>& samples, int channels, int rate);
// A WAVE file with any format tag and extra bytes, and data bytes.
Bytes Wave(int tag, int channels, int rate, int bits, const Bytes& extra, const Bytes& data);
bool WriteFile(const std::string& path, const Bytes& bytes);

// Channels of a 16-bit WAVE file (any format tag), deinterleaved.
struct Decoded {
  int rate = 0;
  std::vector<std::vector<float>> channels;  // -1 to 1
};
bool ReadWave16(const std::string& path, Decoded* out);

}  // namespace wavfix
