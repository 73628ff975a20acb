// Decoding speed of the image readers (TGA raw and run-length, JPEG, PSD
// with PackBits layers) over files held in memory. Bytes processed are the
// decoded picture's bytes (width x height x 4), so the rate reads as MB of
// RGBA pixels produced per second.
//
// Side by side (sidebyside.h): stb_image decoding the same files to RGBA
// (TGA raw and run-length, 24-bit BMP, JPEG, a PSD without layers), and
// libjpeg-turbo decoding the JPEG straight to RGBA. Pixels are checked equal
// first (the JPEG against stb_image within a small tolerance: its IDCT and
// upsampling round differently).
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <testkit/tempdir.h>

#include <tessel/qbitmap.h>
#include <tessel/qbytewriter.h>
#include <tessel/qdebug.h>
#include <tessel/qimage.h>

#include <jpeglib.h>

#include "sidebyside.h"

#ifdef VT_PEER_STB
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_ONLY_JPEG
#define STBI_ONLY_PSD
#include <stb_image.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kW = 1024, kH = 1024;

void Quiet(const char*) {}

// A picture with smooth gradients and flat areas, like a texture.
void FillPicture(QBitMap& bm) {
  uint8_t* p = bm.GetBuffer();
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++, p += 4) {
      const bool flat = ((x / 64) + (y / 64)) % 3 == 0;
      p[0] = flat ? 40 : static_cast<uint8_t>(x / 4);
      p[1] = flat ? 90 : static_cast<uint8_t>(y / 4);
      p[2] = flat ? 200 : static_cast<uint8_t>((x + y) / 8);
      p[3] = 255;
    }
}

Bytes ReadAll(const std::string& path) {
  Bytes b;
  FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) return b;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), fp)) > 0) b.insert(b.end(), buf, buf + n);
  std::fclose(fp);
  return b;
}

Bytes Written(int format) {
  testkit::TempDir dir;
  QBitMap bm(32, kW, kH, 0);
  FillPicture(bm);
  const std::string path = dir.file(format == QBitMap::FORMAT_JPG ? "b.jpg" : "b.tga");
  bm.Write(path.c_str(), format, 90);
  return ReadAll(path);
}

// The same picture as TGA type 10 (run-length true colour, 32 bits).
Bytes RunLengthTGA(const Bytes& raw) {
  Bytes b(raw.begin(), raw.begin() + 18);
  b[2] = 10;
  const uint32_t* px = reinterpret_cast<const uint32_t*>(raw.data() + 18);
  for (int y = 0; y < kH; y++) {
    const uint32_t* row = px + static_cast<size_t>(y) * kW;
    int i = 0;
    while (i < kW) {
      int run = 1;
      while (i + run < kW && run < 128 && row[i + run] == row[i]) run++;
      const uint8_t* v = reinterpret_cast<const uint8_t*>(&row[i]);
      if (run >= 2) {
        b.push_back(static_cast<uint8_t>(127 + run));
        b.insert(b.end(), v, v + 4);
        i += run;
      } else {
        b.push_back(0);
        b.insert(b.end(), v, v + 4);
        i++;
      }
    }
  }
  return b;
}

void Put16(Bytes& b, unsigned v) {
  QByteWriter(&b).U16BE(static_cast<uint16_t>(v));
}
void Put32(Bytes& b, uint32_t v) {
  QByteWriter(&b).U32BE(v);
}

// Row y from the top of channel c of the picture, PackBits-coded.
Bytes PackBitsRow(const QBitMap& bm, int y, int c) {
  Bytes plane(kW);
  const uint8_t* p = bm.GetAddress(0, kH - 1 - y) + c;
  for (int x = 0; x < kW; x++) plane[x] = p[x * 4];
  Bytes r;
  int i = 0;
  while (i < kW) {
    int run = 1;
    while (i + run < kW && run < 128 && plane[i + run] == plane[i]) run++;
    if (run >= 2) {
      r.push_back(static_cast<uint8_t>(257 - run));
      r.push_back(plane[i]);
      i += run;
    } else {
      int lit = 1;
      while (i + lit < kW && lit < 128 && !(i + lit + 1 < kW && plane[i + lit] == plane[i + lit + 1])) lit++;
      r.push_back(static_cast<uint8_t>(lit - 1));
      r.insert(r.end(), plane.begin() + i, plane.begin() + i + lit);
      i += lit;
    }
  }
  return r;
}

// The image data section of a PSD: PackBits, a byte count per row of every
// plane first, then the rows; planes R, G, B and, with four, the
// transparency.
void PutPackBitsPlanes(Bytes& b, const QBitMap& bm, int planes) {
  Put16(b, 1);  // PackBits
  std::vector<Bytes> rows;
  for (int c = 0; c < planes; c++)
    for (int y = 0; y < kH; y++) rows.push_back(PackBitsRow(bm, y, c));
  for (const Bytes& r : rows) Put16(b, static_cast<unsigned>(r.size()));
  for (const Bytes& r : rows) b.insert(b.end(), r.begin(), r.end());
}

// A PSD with one full-size layer of four PackBits channels (-1, 0, 1, 2),
// and the flattened picture that ends every PSD file (which the reader
// does not decode when there are layers).
Bytes PackBitsPSD(const QBitMap& bm) {
  std::vector<Bytes> chans;
  const int order[4] = {3, 0, 1, 2};
  for (int c : order) {
    std::vector<Bytes> rows;
    for (int y = 0; y < kH; y++) rows.push_back(PackBitsRow(bm, y, c));
    Bytes ch;
    Put16(ch, 1);
    for (const Bytes& r : rows) Put16(ch, static_cast<unsigned>(r.size()));
    for (const Bytes& r : rows) ch.insert(ch.end(), r.begin(), r.end());
    chans.push_back(ch);
  }
  Bytes info;
  Put16(info, 1);
  Put32(info, 0);
  Put32(info, 0);
  Put32(info, kH);
  Put32(info, kW);
  Put16(info, 4);
  const int16_t ids[4] = {-1, 0, 1, 2};
  for (int c = 0; c < 4; c++) {
    Put16(info, static_cast<uint16_t>(ids[c]));
    Put32(info, static_cast<uint32_t>(chans[c].size()));
  }
  for (char ch : std::string("8BIMnorm")) info.push_back(static_cast<uint8_t>(ch));
  info.insert(info.end(), {255, 0, 0, 0});
  Put32(info, 12);  // extra data: mask 0, ranges 0, empty name + padding
  Put32(info, 0);
  Put32(info, 0);
  info.insert(info.end(), {0, 0, 0, 0});
  for (const Bytes& c : chans) info.insert(info.end(), c.begin(), c.end());
  Bytes b;
  for (char ch : std::string("8BPS")) b.push_back(static_cast<uint8_t>(ch));
  Put16(b, 1);
  b.insert(b.end(), 6, 0);
  Put16(b, 3);
  Put32(b, kH);
  Put32(b, kW);
  Put16(b, 8);
  Put16(b, 3);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, static_cast<uint32_t>(info.size() + 8));
  Put32(b, static_cast<uint32_t>(info.size()));
  b.insert(b.end(), info.begin(), info.end());
  Put32(b, 0);  // global layer mask information
  PutPackBitsPlanes(b, bm, 3);
  return b;
}

// A PSD without layers: the picture as four PackBits planes (R, G, B, and
// the transparency), a byte count per row of every plane first.
Bytes FlatPSD(const QBitMap& bm) {
  Bytes b;
  for (char ch : std::string("8BPS")) b.push_back(static_cast<uint8_t>(ch));
  Put16(b, 1);
  b.insert(b.end(), 6, 0);
  Put16(b, 4);
  Put32(b, kH);
  Put32(b, kW);
  Put16(b, 8);
  Put16(b, 3);
  Put32(b, 0);  // colour-mode data
  Put32(b, 0);  // image resources
  Put32(b, 0);  // layer and mask information
  PutPackBitsPlanes(b, bm, 4);
  return b;
}

// The picture as a 24-bit BMP, rows from the bottom up.
Bytes BMP24(const QBitMap& bm) {
  const uint32_t rowBytes = (kW * 3 + 3) & ~3u;
  const uint32_t data = rowBytes * kH;
  Bytes b(54 + data, 0);
  QByteWriter w(b.data(), b.size());
  w.U8('B');
  w.U8('M');
  w.U32LE(54 + data);
  w.U32LE(0);
  w.U32LE(54);
  w.U32LE(40);
  w.S32LE(kW);
  w.S32LE(kH);
  w.U16LE(1);
  w.U16LE(24);
  w.U32LE(0);
  w.U32LE(data);
  for (int y = 0; y < kH; y++) {
    const uint8_t* s = bm.GetAddress(0, y);
    uint8_t* d = b.data() + 54 + static_cast<size_t>(rowBytes) * y;
    for (int x = 0; x < kW; x++, s += 4, d += 3) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  }
  return b;
}

struct Inputs {
  Bytes tga, tgaRle, jpg, psd, psdFlat, bmp;
  Inputs() {
    qwarn_sethook(Quiet);
    qdbg_sethook(Quiet);
    tga = Written(QBitMap::FORMAT_TGA32);
    tgaRle = RunLengthTGA(tga);
    jpg = Written(QBitMap::FORMAT_JPG);
    QBitMap bm(32, kW, kH, 0);
    FillPicture(bm);
    psd = PackBitsPSD(bm);
    psdFlat = FlatPSD(bm);
    bmp = BMP24(bm);
  }
};

const Inputs& Get() {
  static const Inputs in;
  return in;
}

template <bool (QImage::*Decode)(const uint8_t*, size_t, const char*)>
void Run(benchmark::State& state, const Bytes& file) {
  QImage img;
  for (auto _ : state) {
    bool ok = (img.*Decode)(file.data(), file.size(), "bench");
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("decode failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * 4);
  state.counters["file_bytes"] = static_cast<double>(file.size());
}

void BM_QImage_DecodeTGA(benchmark::State& s) {
  Run<&QImage::DecodeTGA>(s, Get().tga);
}
void BM_QImage_DecodeTGARunLength(benchmark::State& s) {
  Run<&QImage::DecodeTGA>(s, Get().tgaRle);
}
void BM_QImage_DecodeJPEG(benchmark::State& s) {
  Run<&QImage::DecodeJPG>(s, Get().jpg);
}
void BM_QImage_DecodePSDPackBits(benchmark::State& s) {
  Run<&QImage::DecodePSD>(s, Get().psd);
}
void BM_QImage_DecodePSDFlat(benchmark::State& s) {
  Run<&QImage::DecodePSD>(s, Get().psdFlat);
}
void BM_QImage_DecodeBMP(benchmark::State& s) {
  Run<&QImage::DecodeBMP>(s, Get().bmp);
}

using Decoder = bool (QImage::*)(const uint8_t*, size_t, const char*);

// The largest difference of any channel between our picture (rows from the
// bottom up) and a peer's RGBA picture (rows from the top down); -1 when the
// sizes differ.
// Rows of rgba from the top down, or like the picture's own rows from the
// bottom up.
int LargestDifference(const QImage& img, const uint8_t* rgba, int w, int h, bool bottomUp) {
  if (img.GetWidth() != w || img.GetHeight() != h) return -1;
  int most = 0;
  for (int y = 0; y < h; y++) {
    const uint8_t* a = img.GetAddress(0, y);
    const uint8_t* b = rgba + static_cast<size_t>(bottomUp ? y : h - 1 - y) * w * 4;
    for (int i = 0; i < w * 4; i++) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
  }
  return most;
}

// A peer's decoder: RGBA rows from the top down (or, where the peer can
// write the picture's own layout, from the bottom up) in a malloc'd buffer
// (null on failure), freed by the caller with std::free.
using PeerDecoder = uint8_t* (*)(const Bytes& file, int* w, int* h);

void CompareWithPeer(benchmark::State& state, Decoder ours, PeerDecoder peer, const Bytes& file,
                     int tolerance, bool peerBottomUp = false) {
  QImage img;
  int w = 0, h = 0;
  uint8_t* theirs = peer(file, &w, &h);
  const bool read = (img.*ours)(file.data(), file.size(), "bench");
  const int diff = theirs && read ? LargestDifference(img, theirs, w, h, peerBottomUp) : -1;
  std::free(theirs);
  state.counters["largest_difference"] = diff;
  if (diff < 0 || diff > tolerance) {
    state.SkipWithError("the pictures differ");
    return;
  }
  sidebyside::Compare(
      state, [&] { benchmark::DoNotOptimize((img.*ours)(file.data(), file.size(), "bench")); },
      [&] {
        int pw, ph;
        uint8_t* p = peer(file, &pw, &ph);
        benchmark::DoNotOptimize(p);
        std::free(p);
      });
}

#ifdef JCS_EXTENSIONS
// libjpeg-turbo with its RGBA output, a few lines per call, written from the
// bottom row up as our pictures hold their rows (the job TurboJPEG's
// bottom-up flag does): both sides deliver the same bytes.
struct PeerJpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void PeerJpegExit(j_common_ptr c) {
  std::longjmp(reinterpret_cast<PeerJpegError*>(c->err)->jump, 1);
}

uint8_t* LibjpegRGBA(const Bytes& file, int* w, int* h) {
  jpeg_decompress_struct cinfo;
  PeerJpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = PeerJpegExit;
  uint8_t* volatile out = nullptr;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::free(out);
    return nullptr;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  *w = static_cast<int>(cinfo.output_width);
  *h = static_cast<int>(cinfo.output_height);
  const size_t stride = static_cast<size_t>(*w) * 4;
  out = static_cast<uint8_t*>(std::malloc(stride * *h));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[8];
    const int n = std::min<int>(8, *h - static_cast<int>(cinfo.output_scanline));
    for (int k = 0; k < n; k++) rows[k] = out + stride * (*h - 1 - (cinfo.output_scanline + k));
    jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(n));
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return out;
}

void BM_QImage_DecodeJPEGVsLibjpegTurbo(benchmark::State& s) {
  CompareWithPeer(s, &QImage::DecodeJPG, LibjpegRGBA, Get().jpg, 0, true);
}
#endif

#ifdef VT_PEER_STB
uint8_t* StbRGBA(const Bytes& file, int* w, int* h) {
  int comps;
  return stbi_load_from_memory(file.data(), static_cast<int>(file.size()), w, h, &comps, 4);
}

void BM_QImage_DecodeTGAVsStb(benchmark::State& s) {
  CompareWithPeer(s, &QImage::DecodeTGA, StbRGBA, Get().tga, 0);
}
void BM_QImage_DecodeTGARunLengthVsStb(benchmark::State& s) {
  CompareWithPeer(s, &QImage::DecodeTGA, StbRGBA, Get().tgaRle, 0);
}
void BM_QImage_DecodeBMPVsStb(benchmark::State& s) {
  CompareWithPeer(s, &QImage::DecodeBMP, StbRGBA, Get().bmp, 0);
}
void BM_QImage_DecodeJPEGVsStb(benchmark::State& s) {
  CompareWithPeer(s, &QImage::DecodeJPG, StbRGBA, Get().jpg, 8);
}
void BM_QImage_DecodePSDFlatVsStb(benchmark::State& s) {
  CompareWithPeer(s, &QImage::DecodePSD, StbRGBA, Get().psdFlat, 0);
}
#endif

}  // namespace

BENCHMARK(BM_QImage_DecodeTGA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QImage_DecodeTGARunLength)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QImage_DecodeJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QImage_DecodePSDPackBits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QImage_DecodePSDFlat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QImage_DecodeBMP)->Unit(benchmark::kMillisecond);
#ifdef JCS_EXTENSIONS
BENCHMARK(BM_QImage_DecodeJPEGVsLibjpegTurbo)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif
#ifdef VT_PEER_STB
BENCHMARK(BM_QImage_DecodeTGAVsStb)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QImage_DecodeTGARunLengthVsStb)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QImage_DecodeBMPVsStb)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QImage_DecodeJPEGVsStb)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QImage_DecodePSDFlatVsStb)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif
