// Sound files to 16-bit PCM through libsndfile (WAV, OGG, FLAC and the other
// formats libsndfile reads). Private to the audio layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct AudioPCM {
  std::vector<int16_t> samples;  // interleaved
  int frames = 0;
  int channels = 0;
  int rate = 0;
};

// Longest decoded sound accepted (bytes of 16-bit PCM): one hour of 7.1 at
// 48 kHz fits; a file that claims or holds more is refused.
constexpr size_t AUDIO_MAX_PCM_BYTES = size_t(3) << 30;

bool AudioDecodeFile(const char* path, AudioPCM* out, std::string* error);
bool AudioDecodeMemory(const void* data, size_t size, AudioPCM* out, std::string* error);

}  // namespace platform
