// The movie layer: video frames of a movie file by index, as RGBA pictures,
// through FFmpeg. Callers never see FFmpeg: a movie is an opaque object.
//
// Frames come out as 32-bit pixels with the bytes R, G, B, A in memory and
// rows bottom-up without padding (the layout of the toolkit's bitmaps). A
// video without alpha gives an alpha of 255 and counts as 24 bits per pixel;
// a video whose pixels carry alpha keeps it and counts as 32.
//
// Thread: a movie belongs to the thread that opened it.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct Movie;

struct MovieInfo {
  int width = 0;
  int height = 0;
  int frames = 0;   // frames in the video stream (0 for an empty stream)
  int rateNum = 0;  // frame rate = rateNum / rateDen frames per second
  int rateDen = 1;
  int64_t durationMs = 0;  // length of the video stream
  int bits = 24;           // 24 (no alpha) or 32 (alpha)
};

// Opens the first video stream of the file. Null, with the reason in
// *error, when the file cannot be opened or has no video a decoder knows.
Movie* MovieOpen(const char* path, std::string* error);
void MovieClose(Movie* m);
const MovieInfo& MovieGetInfo(const Movie* m);
// The picture of frame index (0 to frames - 1): width x height x 4 bytes,
// valid until the next call for this movie. Reading frames in order decodes
// each once; any other order seeks to the key frame before and decodes
// forward. Null when the index is outside the stream or the frame cannot be
// decoded.
const uint8_t* MovieFrameRGBA(Movie* m, int index);
// The same picture converted straight into out (width x height x 4 bytes),
// without passing through the movie's own copy. False where MovieFrameRGBA
// gives null.
bool MovieFrameInto(Movie* m, int index, uint8_t* out);

}  // namespace platform
