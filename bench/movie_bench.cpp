// Movie frames decoded into RGBA: QMovie (frame by index into a caller's
// buffer) and bare FFmpeg decoding and scaling of the same file (the peer;
// compiled where FFmpeg's headers are found). One iteration reads every
// frame of a 320 x 240, 60-frame movie made here (MPEG-4, and
// uncompressed); items are frames.
#include <tessel/qmovie.h>

#include <platform/movie_writer.h>

#include <testkit/tempdir.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#ifdef VT_PEER_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}
#endif

namespace {

constexpr int kW = 320, kH = 240, kFrames = 60;

// Frame callback of the movie writer. Sums wrap at 256 and shift with the index, so consecutive
// frames differ: at x = 250, y = 3, index 10 the bytes are 24, 252, 3 and 255.
void Fill(int index, uint8_t* rgba, void*) {
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = rgba + (size_t(y) * kW + x) * 4;
      p[0] = uint8_t(x + index * 3);
      p[1] = uint8_t(y * 2 - index);
      p[2] = uint8_t((x ^ y) + index);
      p[3] = 255;
    }
}

// Writes the movie on the first request for a codec and hands back the stored path afterwards. The
// codec's value indexes the array, so it must stay below 3. The static folder keeps the files for
// later benchmarks.
const std::string& MoviePath(platform::MovieCodec codec) {
  static testkit::TempDir dir;
  static std::string paths[3];
  std::string& p = paths[codec];
  if (p.empty()) {
    p = dir.file(codec == platform::MOVIE_CODEC_MPEG4 ? "bench_mpeg4.avi" : "bench_raw.avi");
    platform::MovieWriteAVI(p.c_str(), codec, kW, kH, 25, kFrames, Fill, nullptr, nullptr);
  }
  return p;
}

void BM_MovieFrames_QMovie(benchmark::State& state) {
  QMovie m(MoviePath(platform::MovieCodec(state.range(0))).c_str());
  // Checked before timing, so a missing or short movie gives an error instead of a figure.
  if (m.GetNumberOfFrames() != kFrames) {
    state.SkipWithError("movie not made");
    return;
  }
  std::vector<uint8_t> buf(size_t(kW) * kH * 4);
  for (auto _ : state) {
    for (int i = 0; i < kFrames; ++i) {
      m.SetFrame(i);
      m.RenderToBuffer(buf.data());
    }
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_MovieFrames_QMovie)->Arg(platform::MOVIE_CODEC_MPEG4)->Arg(platform::MOVIE_CODEC_RAW24);

#ifdef VT_PEER_FFMPEG
void BM_MovieFrames_BareFFmpeg(benchmark::State& state) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, MoviePath(platform::MovieCodec(state.range(0))).c_str(), nullptr, nullptr) <
          0 ||
      avformat_find_stream_info(fmt, nullptr) < 0) {
    state.SkipWithError("can't open");
    return;
  }
  const AVCodec* dec = nullptr;
  int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &dec, 0);
  AVCodecContext* cc = avcodec_alloc_context3(dec);
  avcodec_parameters_to_context(cc, fmt->streams[stream]->codecpar);
  // Has to be set before avcodec_open2 to take effect; it keeps the decoding on one thread.
  cc->thread_count = 1;
  avcodec_open2(cc, dec, nullptr);
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  SwsContext* sws = nullptr;
  std::vector<uint8_t> buf(size_t(kW) * kH * 4);
  for (auto _ : state) {
    // The previous pass left the file read on and the decoder possibly draining. Seeking rewinds
    // the file, and the flush drops old frames and lets the decoder take packets again.
    av_seek_frame(fmt, stream, 0, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(cc);
    int got = 0;
    bool eof = false;
    while (got < kFrames) {
      // Frames are taken out before more input is given: one packet need not yield one frame, and
      // the decoder may hold some back.
      int r = avcodec_receive_frame(cc, frame);
      if (r == 0) {
        // The pixel format is known only once a frame is decoded. The cached call returns the same
        // scaler while the parameters stay the same, so later frames don't rebuild it.
        sws = sws_getCachedContext(sws, kW, kH, AVPixelFormat(frame->format), kW, kH, AV_PIX_FMT_RGBA,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
        // RGBA is packed, so only the first plane is used, with 320 * 4 = 1280 bytes a row.
        uint8_t* dst[4] = {buf.data(), nullptr, nullptr, nullptr};
        int stride[4] = {kW * 4, 0, 0, 0};
        sws_scale(sws, frame->data, frame->linesize, 0, kH, dst, stride);
        ++got;
        continue;
      }
      // With the end already signalled no input is left to send, so any failure ends the loop;
      // before that, a decoder asking for more input falls through to the next read.
      if (r == AVERROR_EOF || eof) break;
      if (av_read_frame(fmt, pkt) < 0) {
        // A null packet starts draining, so the frames still held come out through the receive
        // call above.
        avcodec_send_packet(cc, nullptr);
        eof = true;
        continue;
      }
      // Packets of other streams are skipped, but each packet read is unreferenced before the next
      // read.
      if (pkt->stream_index == stream) avcodec_send_packet(cc, pkt);
      av_packet_unref(pkt);
    }
    if (got != kFrames) state.SkipWithError("frames missing");
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  sws_freeContext(sws);
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&cc);
  avformat_close_input(&fmt);
}
BENCHMARK(BM_MovieFrames_BareFFmpeg)->Arg(platform::MOVIE_CODEC_MPEG4)->Arg(platform::MOVIE_CODEC_RAW24);
#endif

}  // namespace
