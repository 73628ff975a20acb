// Sample movies for the movie tests, made at test time through the movie
// layer's AVI writer: frame i shows a bottom half in a colour that encodes
// i and a white top half, alpha 100 + i.
#pragma once

#include <platform/movie_writer.h>

#include <cstdint>
#include <string>

namespace moviefix {

constexpr int kW = 32, kH = 16;

inline void Fill(int index, uint8_t* rgba, void*) {
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = rgba + (size_t(y) * kW + x) * 4;
      bool bottom = y < kH / 2;
      p[0] = bottom ? uint8_t(index * 2) : 255;
      p[1] = bottom ? uint8_t(250 - index * 2) : 255;
      p[2] = bottom ? 40 : 255;
      p[3] = uint8_t(100 + index);
    }
}

inline bool Make(const std::string& path, platform::MovieCodec codec, int frames, int fps = 25) {
  return platform::MovieWriteAVI(path.c_str(), codec, kW, kH, fps, frames, Fill, nullptr, nullptr);
}

}  // namespace moviefix
