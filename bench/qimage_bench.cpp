// Decoding speed of the image readers (TGA raw and run-length, JPEG, PSD
// with PackBits layers) over files held in memory. Bytes processed are the
// decoded picture's bytes (width x height x 4), so the rate reads as MB of
// RGBA pixels produced per second.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <testkit/tempdir.h>

#include <tessel/qbitmap.h>
#include <tessel/qbytewriter.h>
#include <tessel/qdebug.h>
#include <tessel/qimage.h>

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

// A PSD with one full-size layer of four PackBits channels (-1, 0, 1, 2).
Bytes PackBitsPSD(const QBitMap& bm) {
  std::vector<Bytes> chans;
  const int order[4] = {3, 0, 1, 2};
  for (int c : order) {
    std::vector<Bytes> rows;
    for (int y = 0; y < kH; y++) {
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
          while (i + lit < kW && lit < 128 && !(i + lit + 1 < kW && plane[i + lit] == plane[i + lit + 1]))
            lit++;
          r.push_back(static_cast<uint8_t>(lit - 1));
          r.insert(r.end(), plane.begin() + i, plane.begin() + i + lit);
          i += lit;
        }
      }
      rows.push_back(r);
    }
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
  Put32(b, 0);
  return b;
}

struct Inputs {
  Bytes tga, tgaRle, jpg, psd;
  Inputs() {
    qwarn_sethook(Quiet);
    qdbg_sethook(Quiet);
    tga = Written(QBitMap::FORMAT_TGA32);
    tgaRle = RunLengthTGA(tga);
    jpg = Written(QBitMap::FORMAT_JPG);
    QBitMap bm(32, kW, kH, 0);
    FillPicture(bm);
    psd = PackBitsPSD(bm);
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

}  // namespace

BENCHMARK(BM_QImage_DecodeTGA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QImage_DecodeTGARunLength)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QImage_DecodeJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QImage_DecodePSDPackBits)->Unit(benchmark::kMillisecond);
