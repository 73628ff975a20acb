// A short sound file for the audio tests: 16-bit mono WAV at 22050 Hz.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace testsupport {

inline void WriteWav(const std::string& name, int frames = 64) {
  const int rate = 22050;
  std::ofstream f(name, std::ios::binary);
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f.write("RIFF", 4);
  u32(36 + uint32_t(frames) * 2);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  f.write("data", 4);
  u32(uint32_t(frames) * 2);
  for (int i = 0; i < frames; i++) u16(uint16_t(i * 100));
}

}  // namespace testsupport
