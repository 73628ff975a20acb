#include <platform/movie.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <climits>
#include <cstring>
#include <vector>

struct platform::Movie {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  AVFrame* held = nullptr;  // the decoded picture of frame 'cached'
  AVPacket* packet = nullptr;
  SwsContext* sws = nullptr;
  int stream = -1;
  AVRational timeBase{0, 1};
  int64_t startPts = 0;
  MovieInfo info;
  std::vector<uint8_t> rgba;
  int cached = -1;         // frame index in 'held'
  bool converted = false;  // rgba holds 'held' as RGBA
  int next = 0;            // index of the frame the decoder gives next (-1: unknown)
  bool drained = false;    // the decoder has given its last frame
};

namespace platform {
namespace {

// Largest picture side accepted: beyond it a damaged header would only ask
// for absurd buffers.
constexpr int kMaxSide = 16384;
// Decoding forward is preferred to seeking for gaps up to this many frames.
constexpr int kForwardLimit = 48;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, text, sizeof(text));
  return text;
}

void Free(Movie* m) {
  sws_freeContext(m->sws);
  av_frame_free(&m->frame);
  av_frame_free(&m->held);
  av_packet_free(&m->packet);
  avcodec_free_context(&m->codec);
  avformat_close_input(&m->format);
  delete m;
}

bool Fail(Movie* m, std::string* error, const std::string& text) {
  if (error) *error = text;
  Free(m);
  return false;
}

// The frame index of a decoded picture, from its time stamp.
int FrameIndex(Movie* m, const AVFrame* f) {
  int64_t pts = f->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) return m->next;
  AVRational frameTime{m->info.rateDen, m->info.rateNum};
  int64_t idx = av_rescale_q_rnd(pts - m->startPts, m->timeBase, frameTime,
                                 AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
  if (idx < 0 || idx > INT_MAX) return m->next;
  return int(idx);
}

// The next picture out of the decoder; false at the end of the stream or on
// a failure that ends decoding.
bool DecodeNext(Movie* m) {
  for (;;) {
    int r = avcodec_receive_frame(m->codec, m->frame);
    if (r == 0) return true;
    if (r == AVERROR_EOF) {
      m->drained = true;
      return false;
    }
    if (r != AVERROR(EAGAIN)) return false;
    // The decoder wants input.
    for (;;) {
      r = av_read_frame(m->format, m->packet);
      if (r < 0) {
        avcodec_send_packet(m->codec, nullptr);  // drain what it holds
        break;
      }
      if (m->packet->stream_index == m->stream) {
        avcodec_send_packet(m->codec, m->packet);  // a damaged packet is skipped
        av_packet_unref(m->packet);
        break;
      }
      av_packet_unref(m->packet);
    }
  }
}

// The held picture into a width x height RGBA buffer.
bool Convert(Movie* m, uint8_t* out) {
  const int w = m->info.width, h = m->info.height;
  const AVFrame* f = m->held;
  if (f->width != w || f->height != h) return false;
  m->sws = sws_getCachedContext(m->sws, w, h, AVPixelFormat(f->format), w, h, AV_PIX_FMT_RGBA, SWS_BILINEAR,
                                nullptr, nullptr, nullptr);
  if (!m->sws) return false;
  // Writing the top row last turns the picture bottom-up on the way.
  uint8_t* dst[4] = {out + size_t(h - 1) * size_t(w) * 4, nullptr, nullptr, nullptr};
  int dstStride[4] = {-w * 4, 0, 0, 0};
  // A source without alpha comes out with an alpha of 255.
  return sws_scale(m->sws, f->data, f->linesize, 0, h, dst, dstStride) == h;
}

bool Seek(Movie* m, int index) {
  AVRational frameTime{m->info.rateDen, m->info.rateNum};
  int64_t ts = m->startPts + av_rescale_q(index, frameTime, m->timeBase);
  if (av_seek_frame(m->format, m->stream, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
      av_seek_frame(m->format, m->stream, m->startPts, AVSEEK_FLAG_BACKWARD) < 0)
    return false;
  avcodec_flush_buffers(m->codec);
  m->next = -1;
  m->drained = false;
  return true;
}

}  // namespace

Movie* MovieOpen(const char* path, std::string* error) {
  // Problems are answered through error; FFmpeg's own remarks on damaged
  // files would only clutter the console.
  static const bool quiet = [] {
    av_log_set_level(AV_LOG_FATAL);
    return true;
  }();
  (void)quiet;
  Movie* m = new Movie;
  int r = avformat_open_input(&m->format, path, nullptr, nullptr);
  if (r < 0) {
    Fail(m, error, AvError(r));
    return nullptr;
  }
  if ((r = avformat_find_stream_info(m->format, nullptr)) < 0) {
    Fail(m, error, AvError(r));
    return nullptr;
  }
  const AVCodec* decoder = nullptr;
  m->stream = av_find_best_stream(m->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (m->stream < 0 || !decoder) {
    Fail(m, error, "no video stream that can be decoded");
    return nullptr;
  }
  AVStream* st = m->format->streams[m->stream];
  m->codec = avcodec_alloc_context3(decoder);
  m->frame = av_frame_alloc();
  m->held = av_frame_alloc();
  m->packet = av_packet_alloc();
  if (!m->codec || !m->frame || !m->held || !m->packet ||
      avcodec_parameters_to_context(m->codec, st->codecpar) < 0) {
    Fail(m, error, "out of memory");
    return nullptr;
  }
  m->codec->thread_count = 1;
  if ((r = avcodec_open2(m->codec, decoder, nullptr)) < 0) {
    Fail(m, error, AvError(r));
    return nullptr;
  }
  MovieInfo& info = m->info;
  info.width = m->codec->width;
  info.height = m->codec->height;
  if (info.width <= 0 || info.height <= 0 || info.width > kMaxSide || info.height > kMaxSide) {
    Fail(m, error, "bad picture size");
    return nullptr;
  }
  AVRational rate =
      st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
  info.rateNum = rate.num;
  info.rateDen = rate.den;
  m->timeBase = st->time_base;
  if (m->timeBase.num <= 0 || m->timeBase.den <= 0) m->timeBase = av_inv_q(rate);
  m->startPts = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  int64_t duration = st->duration;
  if (duration != AV_NOPTS_VALUE && duration > 0)
    info.durationMs = av_rescale_q(duration, m->timeBase, AVRational{1, 1000});
  else if (m->format->duration > 0)
    info.durationMs = m->format->duration / 1000;
  int64_t frames = st->nb_frames;
  if (frames <= 0) frames = av_rescale_q(info.durationMs, AVRational{1, 1000}, av_inv_q(rate));
  info.frames = int(std::min<int64_t>(std::max<int64_t>(frames, 0), INT_MAX));
  if (info.durationMs <= 0 && info.frames > 0)
    info.durationMs = av_rescale_q(info.frames, av_inv_q(rate), AVRational{1, 1000});
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(m->codec->pix_fmt);
  info.bits = desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA) ? 32 : 24;
  m->rgba.assign(size_t(info.width) * size_t(info.height) * 4, 0);
  return m;
}

void MovieClose(Movie* m) {
  if (m) Free(m);
}

const MovieInfo& MovieGetInfo(const Movie* m) {
  static const MovieInfo none;
  return m ? m->info : none;
}

namespace {

// Decodes frame 'index' into 'held'; false when it cannot be had.
bool Decode(Movie* m, int index) {
  if (!m || index < 0 || index >= m->info.frames) return false;
  if (index == m->cached) return true;
  bool ahead = m->next >= 0 && index >= m->next && index - m->next <= kForwardLimit && !m->drained;
  if (!ahead && !Seek(m, index)) return false;
  for (int tries = 0; tries < 2; ++tries) {
    while (DecodeNext(m)) {
      int got = FrameIndex(m, m->frame);
      m->next = got + 1;
      if (got < index) {
        av_frame_unref(m->frame);
        continue;
      }
      // At or past the frame asked for (a stream with a missing frame shows
      // the one after it).
      av_frame_unref(m->held);
      av_frame_move_ref(m->held, m->frame);
      m->cached = got;
      m->converted = false;
      return true;
    }
    // The stream ended before the frame: seek once more from its key frame
    // (a decoder left at the end cannot go back by itself).
    if (tries == 0 && !Seek(m, index)) break;
  }
  m->cached = -1;
  return false;
}

}  // namespace

const uint8_t* MovieFrameRGBA(Movie* m, int index) {
  if (!Decode(m, index)) return nullptr;
  if (!m->converted) m->converted = Convert(m, m->rgba.data());
  return m->converted ? m->rgba.data() : nullptr;
}

bool MovieFrameInto(Movie* m, int index, uint8_t* out) {
  if (!out || !Decode(m, index)) return false;
  if (m->converted) {
    std::memcpy(out, m->rgba.data(), m->rgba.size());
    return true;
  }
  return Convert(m, out);
}

}  // namespace platform
