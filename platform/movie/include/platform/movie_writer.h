// Writing small AVI movies through FFmpeg's encoders, for tests, fuzz seeds
// and benchmarks: the project makes its own sample movies instead of
// shipping or fetching any.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum MovieCodec {
  MOVIE_CODEC_MPEG4 = 0,  // MPEG-4 part 2, YUV 4:2:0, every 12th frame a key frame
  MOVIE_CODEC_RAW24 = 1,  // uncompressed 24-bit BGR
  MOVIE_CODEC_RAW32 = 2,  // uncompressed 32-bit BGRA (alpha kept)
};

// Fills frame 'index' of the movie: width x height RGBA pixels, rows
// bottom-up (the layout MovieFrameRGBA gives back).
typedef void (*MovieFillFrame)(int index, uint8_t* rgba, void* user);

bool MovieWriteAVI(const char* path, MovieCodec codec, int width, int height, int fps, int frames,
                   MovieFillFrame fill, void* user, std::string* error);

}  // namespace platform
