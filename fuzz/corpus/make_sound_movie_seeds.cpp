// Writes the seeds of the qwavefile, qsample and qmovie fuzz targets into
// fuzz/corpus/<target>/ with the test fixture builders and the movie
// layer's AVI writer. Not part of the build; run by hand after a change:
//
//   g++ -std=c++20 -Ilibs/tessel/toolkit/tests -Ilibs/tessel/toolkit/audio/include \
//       -Ilibs/tessel/core/base/include -Ilibs/tessel/core/system/include \
//       -Ilibs/tessel/core/files/include -Iplatform/movie/include \
//       fuzz/corpus/make_sound_movie_seeds.cpp \
//       libs/tessel/toolkit/tests/support/wavfixture.cpp \
//       build/libs/tessel/toolkit/audio/libtessel_toolkit_audio.a \
//       build/libs/tessel/core/files/libtessel_core_files.a \
//       build/libs/tessel/core/system/libtessel_core_system.a \
//       build/libs/tessel/core/base/libtessel_core_base.a \
//       build/platform/movie/libplatform_movie.a build/platform/os/libplatform_os.a \
//       build/platform/net/libplatform_net.a \
//       -lavformat -lavcodec -lswscale -lavutil -o /tmp/make_sound_movie_seeds
//   /tmp/make_sound_movie_seeds fuzz/corpus
#include <platform/movie_writer.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/wavfixture.h"

using namespace wavfix;

namespace {

void Fill(int index, uint8_t* rgba, void*) {
  for (int i = 0; i < 16 * 8; ++i) {
    rgba[i * 4 + 0] = uint8_t(index * 40 + i);
    rgba[i * 4 + 1] = uint8_t(i * 2);
    rgba[i * 4 + 2] = uint8_t(255 - i);
    rgba[i * 4 + 3] = uint8_t(128 + index);
  }
}

}  // namespace

int main(int, char** argv) {
  std::string root = argv[1];
  auto W = [&](const std::string& t, const std::string& n, const Bytes& b) {
    std::filesystem::create_directories(root + "/" + t);
    WriteFile(root + "/" + t + "/" + n, b);
  };
  Bytes mono = Pcm16(Sine(64, 1, 440.0, 8000, 0.5), 1, 8000);
  Bytes stereo = Pcm16(Sine(32, 2, 440.0, 22050, 0.5), 2, 22050);
  Bytes adpcm = Wave(2, 1, 8000, 4, {0xF4, 0x01, 0x07, 0x00}, Bytes(64, 0x37));
  Bytes cut(mono.begin(), mono.begin() + long(mono.size() * 2 / 3));
  for (const char* t : {"qwavefile", "qsample"}) {
    W(t, "mono16.wav", mono);
    W(t, "stereo16.wav", stereo);
    W(t, "adpcm_extra.wav", adpcm);
    W(t, "mono16_cut.wav", cut);
  }
  std::filesystem::create_directories(root + "/qmovie");
  platform::MovieWriteAVI((root + "/qmovie/mpeg4.avi").c_str(), platform::MOVIE_CODEC_MPEG4, 16, 8, 10, 3,
                          Fill, nullptr, nullptr);
  platform::MovieWriteAVI((root + "/qmovie/raw24.avi").c_str(), platform::MOVIE_CODEC_RAW24, 16, 8, 10, 2,
                          Fill, nullptr, nullptr);
  platform::MovieWriteAVI((root + "/qmovie/raw32.avi").c_str(), platform::MOVIE_CODEC_RAW32, 16, 8, 10, 2,
                          Fill, nullptr, nullptr);
  return 0;
}
