// The movie screen's frame step (VMoviePlayback::Advance: the frame for the
// clock decoded into the frame bitmap and uploaded to its texture) beside
// FFmpeg called bare (decode, convert to RGBA with libswscale) and a bare
// glTexSubImage2D of the picture, rows bottom first as ours (the peer;
// compiled where FFmpeg's headers are found). Before timing, both sides'
// textures are read back and compared whole. Each step waits for the
// driver's upload (glFinish) and is timed with the wall clock: the
// software rasteriser does part of an upload in threads of its own. The
// movie: 320 x 240, 60 frames, made here (MPEG-4 and uncompressed); each
// call steps one frame, from the last back to the first. Needs a display
// (xvfb-run).
#include <engine/session/vmovieplayback.h>

#include <marl/dmesh.h>
#include <marl/dpoly.h>
#include <marl/dtexture.h>
#include <tessel/qbitmap.h>
#include <tessel/qtimer.h>

#include <platform/movie_writer.h>

#include <testkit/tempdir.h>

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "appwindow.h"
#include "sidebyside.h"

#ifdef VT_PEER_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}
#endif

namespace {

constexpr int kPlayW = 320, kPlayH = 240, kPlayFrames = 60;

void PlayFill(int index, uint8_t* rgba, void*) {
  for (int y = 0; y < kPlayH; ++y)
    for (int x = 0; x < kPlayW; ++x) {
      uint8_t* p = rgba + (size_t(y) * kPlayW + x) * 4;
      p[0] = uint8_t(x + index * 3);
      p[1] = uint8_t(y * 2 - index);
      p[2] = uint8_t((x ^ y) + index);
      p[3] = 255;
    }
}

// A folder with data/movies/<codec>.avi, made once.
const testkit::TempDir& PlayFolder() {
  static testkit::TempDir dir;
  static const bool made = [] {
    std::filesystem::create_directories(dir.file("data/movies"));
    platform::MovieWriteAVI(dir.file("data/movies/mpeg4.avi").c_str(), platform::MOVIE_CODEC_MPEG4, kPlayW,
                            kPlayH, 25, kPlayFrames, PlayFill, nullptr, nullptr);
    platform::MovieWriteAVI(dir.file("data/movies/raw24.avi").c_str(), platform::MOVIE_CODEC_RAW24, kPlayW,
                            kPlayH, 25, kPlayFrames, PlayFill, nullptr, nullptr);
    return true;
  }();
  (void)made;
  return dir;
}

const char* PlayName(int codec) {
  return codec == platform::MOVIE_CODEC_MPEG4 ? "mpeg4.avi" : "raw24.avi";
}

// The movie's clock: each step sets it to the middle of the next frame.
uint32_t g_playNow = 0;
uint32_t PlayClock() {
  return g_playNow;
}

// Works in the movie folder; back to the old working folder at the end.
struct PlayFolderScope {
  std::filesystem::path previous = std::filesystem::current_path();
  PlayFolderScope() { std::filesystem::current_path(PlayFolder().file("")); }
  ~PlayFolderScope() { std::filesystem::current_path(previous); }
};

// Ours: one frame step of an open screen.
struct OursPlayer {
  VMoviePlayback player;
  uint32_t start = 0;
  int next = 0;
  bool Open(int codec) {
    g_playNow = start = 100000;
    QTimer::SetClock(PlayClock);
    return player.Open(PlayName(codec), nullptr, nullptr) && player.GetFrameCount() == kPlayFrames;
  }
  void Step() {
    g_playNow = start + uint32_t(next * 40 + 20);
    player.Advance();
    next = (next + 1) % kPlayFrames;
  }
  ~OursPlayer() { QTimer::SetClock(nullptr); }
};

void BM_MoviePlayback_Advance(benchmark::State& state) {
  std::string error;
  if (!bench::OpenAppWindow("moviebench", "Movie playback", 320, 240, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  PlayFolderScope folder;
  OursPlayer ours;
  if (!ours.Open(int(state.range(0)))) {
    state.SkipWithError("movie not opened");
    return;
  }
  for (auto _ : state) ours.Step();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MoviePlayback_Advance)->Arg(platform::MOVIE_CODEC_MPEG4)->Arg(platform::MOVIE_CODEC_RAW24);

#ifdef VT_PEER_FFMPEG
// The peer: the same frames decoded in order by FFmpeg (seeking back to the
// start after the last), converted to RGBA and uploaded into a texture of
// the same padded size.
struct PeerPlayer {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* cc = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* pkt = nullptr;
  SwsContext* sws = nullptr;
  int stream = -1;
  int got = 0;
  GLuint texture = 0;
  std::vector<uint8_t> rgba = std::vector<uint8_t>(size_t(kPlayW) * kPlayH * 4);

  bool Open(const std::string& path) {
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(fmt, nullptr) < 0)
      return false;
    const AVCodec* dec = nullptr;
    stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &dec, 0);
    if (stream < 0) return false;
    cc = avcodec_alloc_context3(dec);
    avcodec_parameters_to_context(cc, fmt->streams[stream]->codecpar);
    cc->thread_count = 1;
    if (avcodec_open2(cc, dec, nullptr) < 0) return false;
    frame = av_frame_alloc();
    pkt = av_packet_alloc();
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 512, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    return true;
  }
  bool Decode() {
    if (got == kPlayFrames) {
      av_seek_frame(fmt, stream, 0, AVSEEK_FLAG_BACKWARD);
      avcodec_flush_buffers(cc);
      got = 0;
    }
    bool eof = false;
    for (;;) {
      const int r = avcodec_receive_frame(cc, frame);
      if (r == 0) break;
      if (r == AVERROR_EOF || eof) return false;
      if (av_read_frame(fmt, pkt) < 0) {
        avcodec_send_packet(cc, nullptr);
        eof = true;
        continue;
      }
      if (pkt->stream_index == stream) avcodec_send_packet(cc, pkt);
      av_packet_unref(pkt);
    }
    sws = sws_getCachedContext(sws, kPlayW, kPlayH, AVPixelFormat(frame->format), kPlayW, kPlayH,
                               AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // Rows bottom first, as the engine's frame bitmap holds them: the same
    // texture on both sides.
    uint8_t* dst[4] = {rgba.data() + size_t(kPlayH - 1) * kPlayW * 4, nullptr, nullptr, nullptr};
    int stride[4] = {-kPlayW * 4, 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, kPlayH, dst, stride);
    ++got;
    return true;
  }
  void Step() {
    if (!Decode()) got = kPlayFrames;  // starts again at the next step
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kPlayW, kPlayH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  }
  ~PeerPlayer() {
    if (texture) glDeleteTextures(1, &texture);
    sws_freeContext(sws);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&cc);
    avformat_close_input(&fmt);
  }
};

// A texture's picture: its first kPlayW x kPlayH pixels (RGBA, rows as
// uploaded); empty when the texture is smaller.
std::vector<uint8_t> TexturePicture(GLuint id) {
  glBindTexture(GL_TEXTURE_2D, id);
  GLint w = 0, h = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  if (w < kPlayW || h < kPlayH) return {};
  std::vector<uint8_t> all(size_t(w) * size_t(h) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
  std::vector<uint8_t> out;
  out.reserve(size_t(kPlayW) * kPlayH * 4);
  for (int y = 0; y < kPlayH; y++)
    out.insert(out.end(), all.begin() + ptrdiff_t(size_t(y) * size_t(w) * 4),
               all.begin() + ptrdiff_t((size_t(y) * size_t(w) + kPlayW) * 4));
  return out;
}

void BM_MoviePlayback_AdvanceVsBareFFmpegUpload(benchmark::State& state) {
  std::string error;
  if (!bench::OpenAppWindow("moviebench", "Movie playback", 320, 240, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  PlayFolderScope folder;
  const int codec = int(state.range(0));
  OursPlayer ours;
  PeerPlayer peer;
  if (!ours.Open(codec) || !peer.Open(PlayFolder().file(std::string("data/movies/") + PlayName(codec)))) {
    state.SkipWithError("movie not opened");
    return;
  }
  // The same first picture in both sides' textures, read back whole: the
  // uncompressed movie exactly, MPEG-4 within its colour conversion.
  ours.Step();
  peer.Step();
  const DPoly* poly = ours.player.GetMovieMesh() ? ours.player.GetMovieMesh()->GetPoly(0) : nullptr;
  if (!poly || !poly->texture) {
    state.SkipWithError("no movie texture");
    return;
  }
  const std::vector<uint8_t> a = TexturePicture(poly->texture->GetTextureID()),
                             b = TexturePicture(peer.texture);
  const int tolerance = codec == platform::MOVIE_CODEC_RAW24 ? 0 : 24;
  int worst = 0;
  for (size_t i = 0; i < a.size() && a.size() == b.size(); i++)
    if (i % 4 != 3) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  if (a.empty() || a.size() != b.size() || worst > tolerance) {
    state.SkipWithError("the two sides give different pictures");
    return;
  }
  state.counters["worst_channel_diff"] = worst;
  // The upload ends in the driver (the software rasteriser copies and
  // swizzles in threads of its own): each step waits for it, and the
  // batches are timed with the wall clock.
  sidebyside::Compare(
      state,
      [&] {
        ours.Step();
        glFinish();
      },
      [&] {
        peer.Step();
        glFinish();
      },
      sidebyside::Clock::WALL);
  glFinish();
}
BENCHMARK(BM_MoviePlayback_AdvanceVsBareFFmpegUpload)
    ->Arg(platform::MOVIE_CODEC_MPEG4)
    ->Arg(platform::MOVIE_CODEC_RAW24)
    ->Iterations(1);
#endif

}  // namespace
