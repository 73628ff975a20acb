/*
 * Encodes caller-painted RGBA pictures into an AVI file through FFmpeg. MovieWriteAVI sets up
 * muxer, encoder and colour converter in one Writer, then for each index lets the callback fill a
 * buffer, converts it into a reused frame and passes that to Drain, which moves finished packets
 * into the file. A null frame flushes the encoder before the trailer is written. A failing step
 * returns at once through Error, and the Writer's destructor releases what had been set up by
 * then.
 */
#include <platform/movie_writer.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <vector>

namespace platform {
namespace {

// Members start null so that the destructor can run after any early return; the FFmpeg free calls
// it makes accept null.
struct Writer {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  // Belongs to format and is freed with it, so the destructor leaves it alone.
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* sws = nullptr;
  bool opened = false;

  ~Writer() {
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    if (format) {
      // The file handle hangs off the context, so it has to be closed before the context is freed.
      if (opened) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }
};

// Returns false in every case, so a failing step can report and leave in one return statement.
// Only a negative code adds FFmpeg's own text after a colon.
bool Error(std::string* error, const char* what, int code = 0) {
  if (error) {
    *error = what;
    if (code < 0) {
      char text[AV_ERROR_MAX_STRING_SIZE] = {0};
      av_strerror(code, text, sizeof(text));
      *error += ": ";
      *error += text;
    }
  }
  return false;
}

// One frame may yield no packet or several, so packets are taken until the encoder wants more
// input (EAGAIN) or has been flushed (EOF). Emptying it each time also lets the next send be
// accepted.
bool Drain(Writer& w, AVFrame* frame, std::string* error) {
  int r = avcodec_send_frame(w.codec, frame);
  if (r < 0) return Error(error, "encoding failed", r);
  for (;;) {
    r = avcodec_receive_packet(w.codec, w.packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return Error(error, "encoding failed", r);
    // Writing the header may change the stream's time base, so timestamps counted in 1/fps are
    // converted to whatever it is now.
    av_packet_rescale_ts(w.packet, w.codec->time_base, w.stream->time_base);
    w.packet->stream_index = w.stream->index;
    // Takes over the packet's data and leaves the packet blank, ready for the next round.
    r = av_interleaved_write_frame(w.format, w.packet);
    if (r < 0) return Error(error, "writing failed", r);
  }
}

}  // namespace

bool MovieWriteAVI(const char* path, MovieCodec codec, int width, int height, int fps, int frames,
                   MovieFillFrame fill, void* user, std::string* error) {
  // Zero frames is valid. The cap of 16384 keeps the row stride within 65536 bytes and the RGBA
  // buffer within 1 GiB.
  if (!path || !fill || width <= 0 || height <= 0 || fps <= 0 || frames < 0 || width > 16384 ||
      height > 16384)
    return Error(error, "bad movie parameters");
  Writer w;
  int r = avformat_alloc_output_context2(&w.format, nullptr, "avi", path);
  if (r < 0 || !w.format) return Error(error, "no AVI writer", r);
  AVCodecID id = codec == MOVIE_CODEC_MPEG4 ? AV_CODEC_ID_MPEG4 : AV_CODEC_ID_RAWVIDEO;
  AVPixelFormat pix = codec == MOVIE_CODEC_MPEG4   ? AV_PIX_FMT_YUV420P
                      : codec == MOVIE_CODEC_RAW24 ? AV_PIX_FMT_BGR24
                                                   : AV_PIX_FMT_BGRA;
  const AVCodec* encoder = avcodec_find_encoder(id);
  if (!encoder) return Error(error, "no encoder");
  w.stream = avformat_new_stream(w.format, nullptr);
  w.codec = avcodec_alloc_context3(encoder);
  w.frame = av_frame_alloc();
  w.packet = av_packet_alloc();
  if (!w.stream || !w.codec || !w.frame || !w.packet) return Error(error, "out of memory");
  w.codec->width = width;
  w.codec->height = height;
  w.codec->pix_fmt = pix;
  // One tick is one frame, which is why the frame index serves directly as pts below.
  w.codec->time_base = AVRational{1, fps};
  w.codec->framerate = AVRational{fps, 1};
  w.codec->thread_count = 1;
  if (codec == MOVIE_CODEC_MPEG4) {
    w.codec->gop_size = 12;
    w.codec->max_b_frames = 0;
    // Makes the encoder use global_quality as a fixed quantiser, here 2, given in lambda units.
    w.codec->flags |= AV_CODEC_FLAG_QSCALE;
    w.codec->global_quality = FF_QP2LAMBDA * 2;  // near lossless, so tests can compare colours
  }
  // Must be set before avcodec_open2, which is when the encoder decides where its global headers
  // go.
  if (w.format->oformat->flags & AVFMT_GLOBALHEADER) w.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if ((r = avcodec_open2(w.codec, encoder, nullptr)) < 0) return Error(error, "can't open the encoder", r);
  // Copied only after opening, because opening may fill in the extra data the muxer needs.
  if ((r = avcodec_parameters_from_context(w.stream->codecpar, w.codec)) < 0)
    return Error(error, "encoder", r);
  w.stream->time_base = w.codec->time_base;
  if ((r = avio_open(&w.format->pb, path, AVIO_FLAG_WRITE)) < 0)
    return Error(error, "can't create the file", r);
  w.opened = true;
  if ((r = avformat_write_header(w.format, nullptr)) < 0) return Error(error, "can't write the header", r);

  w.frame->format = pix;
  w.frame->width = width;
  w.frame->height = height;
  if ((r = av_frame_get_buffer(w.frame, 0)) < 0) return Error(error, "out of memory", r);
  w.sws = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, pix, SWS_BILINEAR, nullptr, nullptr,
                         nullptr);
  if (!w.sws) return Error(error, "no colour conversion");
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
  for (int i = 0; i < frames; ++i) {
    fill(i, rgba.data(), user);
    // The encoder may still hold a reference to the last picture; this gives the frame its own
    // buffer in that case, so the conversion doesn't overwrite it.
    if ((r = av_frame_make_writable(w.frame)) < 0) return Error(error, "out of memory", r);
    // Bottom-up rows in: read the top row first by walking backwards.
    const uint8_t* src[4] = {rgba.data() + size_t(height - 1) * size_t(width) * 4, nullptr, nullptr, nullptr};
    // For a 64 x 48 picture the stride is -256 and src starts at byte 47 * 256 = 12032.
    int srcStride[4] = {-width * 4, 0, 0, 0};
    sws_scale(w.sws, src, srcStride, 0, height, w.frame->data, w.frame->linesize);
    w.frame->pts = i;
    if (!Drain(w, w.frame, error)) return false;
  }
  // Without this flush, packets still held in the encoder would be missing from the file.
  if (!Drain(w, nullptr, error)) return false;
  if ((r = av_write_trailer(w.format)) < 0) return Error(error, "can't finish the file", r);
  return true;
}

}  // namespace platform
