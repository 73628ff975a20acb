// Fuzz target: the streamed voice's reader (libsndfile block by block) over
// arbitrary bytes in memory, read to the end.
#include <platform/audio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  std::string err;
  platform::AudioStreamReader* r = platform::AudioStreamReaderOpenMemory(data, size, &err);
  if (!r) return 0;
  const int channels = platform::AudioStreamReaderChannels(r);
  if (channels < 1 || channels > 8) __builtin_trap();
  std::vector<int16_t> block(size_t(platform::AUDIO_STREAM_BLOCK) * size_t(channels));
  // A stream of at most a few million frames: a damaged header may claim
  // more, which the blocks must not overrun.
  long long frames = 0;
  int n;
  while ((n = platform::AudioStreamReaderRead(r, block.data(), 1 + int(frames % 3000))) > 0) {
    if (n > platform::AUDIO_STREAM_BLOCK) __builtin_trap();
    frames += n;
    if (frames > 20000000) break;
  }
  platform::AudioStreamReaderClose(r);
  return 0;
}
