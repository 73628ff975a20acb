// Archive throughput: the chunk coder alone and whole members through
// QArchive (file in a scratch folder), on 4 MB of mixed data: ini-like text,
// float tables, runs of equal bytes and random bytes. Bytes per second
// count unpacked bytes; "ratio" is packed size / unpacked size.
//
// Side by side (sidebyside.h), the chunk coder against LZ4 (its default
// coder) and zlib at level 1, each coding the same 4 MB in the same 16 KB
// pieces; decoding is checked to give the data back on every side. The
// counter "packed" is each side's packed size / unpacked size.
#include <tessel/qalloc.h>
#include <tessel/qarchive.h>
#include <tessel/qarchivecodec.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>

#include <testkit/tempdir.h>

#include <benchmark/benchmark.h>

#include "sidebyside.h"

#ifdef VT_PEER_LZ4
#include <lz4.h>
#endif
#ifdef VT_PEER_ZLIB
#include <zlib.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// 4u << 20 is 4,194,304 bytes. MixedData is cut to exactly this size, so ratios and byte rates all
// rest on the same total.
constexpr size_t kDataSize = 4u << 20;

// Builds the data on the first call and returns the same buffer afterwards, so our coder and the
// peers work on identical bytes. The seed is fixed, so the choice of blocks doesn't vary from run
// to run.
const std::vector<uint8_t>& MixedData() {
  static const std::vector<uint8_t> data = [] {
    std::mt19937 rng(2026);
    std::vector<uint8_t> b;
    // The loop below stops only after passing kDataSize, so the last block can overshoot. The
    // longest block is a run of 3,099 bytes, well inside the 70,000 spare, so the vector never
    // reallocates.
    b.reserve(kDataSize + 70000);
    static const char* keys[] = {"track.name", "model.lod",    "texture",
                                 "shader_wet", "spline.point", "surface"};
    char line[128];
    while (b.size() < kDataSize) {
      // Of every eight draws, on average three give text, two float tables, one a run and two
      // random bytes. These are shares of blocks, not of bytes, since the blocks differ in length.
      switch (rng() % 8) {
        case 0:
        case 1:
        case 2:  // ini-like text
          for (int i = 0; i < 40; ++i) {
            // The longest line, such as "spline.point49=999.990 999.990" with its line end, has 32
            // characters. It fits in the 128-byte buffer, so n is the length actually written and
            // the terminating zero is left out of the data.
            int n = std::snprintf(line, sizeof(line), "%s%u=%.3f %.3f\r\n", keys[rng() % 6],
                                  static_cast<unsigned>(rng() % 50), (rng() % 100000) / 100.0,
                                  (rng() % 100000) / 100.0);
            b.insert(b.end(), line, line + n);
          }
          break;
        case 3:
        case 4: {  // float tables (vertex-like binary data)
          float base = static_cast<float>(rng() % 1000);
          for (int i = 0; i < 600; ++i) {
            // The value repeats every 24 floats, which is every 96 bytes: base 10 gives 10.0,
            // 10.25 up to 15.75, then 10.0 again. The 600 floats hold 25 such rounds, so a coder
            // finds matches at a fixed distance.
            float v = base + static_cast<float>(i % 24) * 0.25f;
            uint8_t raw[4];
            std::memcpy(raw, &v, 4);
            b.insert(b.end(), raw, raw + 4);
          }
          break;
        }
        case 5:  // runs (image borders, padding)
          // One random byte value repeated 100 to 3,099 times.
          b.insert(b.end(), 100 + rng() % 3000, static_cast<uint8_t>(rng()));
          break;
        default:  // random bytes (already compressed textures)
          for (int i = 0; i < 2000; ++i) b.push_back(static_cast<uint8_t>(rng()));
      }
    }
    b.resize(kDataSize);
    return b;
  }();
  return data;
}

// The data as chunks, encoded once for the decoding benchmark.
struct Encoded {
  // One entry per piece, in data order, without the size that precedes it in an archive.
  std::vector<std::vector<uint8_t>> chunks;
  // Sum of the chunk sizes plus two bytes for each chunk's 16-bit size.
  size_t packed = 0;
};

// Codes the data once, on first use. Callers fetch the result before their timed loops, so this
// work doesn't count as decoding time.
const Encoded& EncodedData() {
  static const Encoded e = [] {
    Encoded out;
    QArchiveCodec codec;
    const auto& d = MixedData();
    std::vector<uint8_t> buf(QArchiveCodec::ENCODE_BOUND);
    for (size_t at = 0; at < d.size(); at += QArchiveCodec::PIECE_SIZE) {
      // The min shortens the last piece if the data size is not a multiple of PIECE_SIZE.
      int n = static_cast<int>(std::min<size_t>(QArchiveCodec::PIECE_SIZE, d.size() - at));
      int c = codec.Encode(d.data() + at, n, buf.data());
      // buf is reused for the next piece, so the c bytes in use are copied out here.
      out.chunks.emplace_back(buf.begin(), buf.begin() + c);
      out.packed += static_cast<size_t>(c) + 2;
    }
    return out;
  }();
  return e;
}

void BM_QArchiveCodec_Encode(benchmark::State& state) {
  const auto& d = MixedData();
  QArchiveCodec codec;
  std::vector<uint8_t> buf(QArchiveCodec::ENCODE_BOUND);
  size_t packed = 0;
  for (auto _ : state) {
    // Reset on each pass, so the ratio after the loop describes one pass over the data and doesn't
    // grow with the iteration count.
    packed = 0;
    for (size_t at = 0; at < d.size(); at += QArchiveCodec::PIECE_SIZE) {
      int n = static_cast<int>(std::min<size_t>(QArchiveCodec::PIECE_SIZE, d.size() - at));
      packed += static_cast<size_t>(codec.Encode(d.data() + at, n, buf.data())) + 2;
    }
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.size()));
  state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(d.size());
}
BENCHMARK(BM_QArchiveCodec_Encode)->Unit(benchmark::kMillisecond);

void BM_QArchiveCodec_Decode(benchmark::State& state) {
  const auto& e = EncodedData();
  // Every chunk is decoded over the previous one, so the benchmark measures decoding without the
  // cost of collecting 4 MB of output.
  std::vector<uint8_t> out(QArchiveCodec::MAX_CHUNK);
  size_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (const auto& c : e.chunks)
      total += static_cast<size_t>(
          QArchiveCodec::Decode(c.data(), static_cast<int>(c.size()), out.data(), QArchiveCodec::MAX_CHUNK));
    benchmark::DoNotOptimize(out.data());
  }
  // Checks only the total length from the last pass. The bytes themselves are compared in
  // GivesDataBack, before the side by side runs.
  if (total != MixedData().size()) state.SkipWithError("decoded size differs");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(MixedData().size()));
  state.counters["ratio"] = static_cast<double>(e.packed) / static_cast<double>(MixedData().size());
}
BENCHMARK(BM_QArchiveCodec_Decode)->Unit(benchmark::kMillisecond);

#if defined(VT_PEER_LZ4) || defined(VT_PEER_ZLIB)
// A peer's coder over the pieces of the data: Encode returns the packed size
// of one piece (0 on failure), Decode the unpacked size.
struct PeerCodec {
  // Room is the capacity of out in bytes, for both functions.
  int (*encode)(const uint8_t* in, int n, uint8_t* out, int room);
  int (*decode)(const uint8_t* in, int n, uint8_t* out, int room);
};

#ifdef VT_PEER_LZ4
// The lambdas capture nothing, so they convert to the plain function pointers of PeerCodec. LZ4
// takes both pointers first and then the two sizes; it returns 0 when packing fails and a negative
// number when unpacking fails.
const PeerCodec kLZ4 = {
    [](const uint8_t* in, int n, uint8_t* out, int room) {
      return LZ4_compress_default(reinterpret_cast<const char*>(in), reinterpret_cast<char*>(out), n, room);
    },
    [](const uint8_t* in, int n, uint8_t* out, int room) {
      return LZ4_decompress_safe(reinterpret_cast<const char*>(in), reinterpret_cast<char*>(out), n, room);
    }};
#endif
#ifdef VT_PEER_ZLIB
const PeerCodec kZlib1 = {
    [](const uint8_t* in, int n, uint8_t* out, int room) {
      // zlib uses len in both directions: it goes in as the room in out and comes back as the
      // number of bytes written.
      uLongf len = static_cast<uLongf>(room);
      return compress2(out, &len, in, static_cast<uLong>(n), 1) == Z_OK ? static_cast<int>(len) : 0;
    },
    [](const uint8_t* in, int n, uint8_t* out, int room) {
      uLongf len = static_cast<uLongf>(room);
      // A failure becomes -1, which GivesDataBack rejects along with 0.
      return uncompress(out, &len, in, static_cast<uLong>(n)) == Z_OK ? static_cast<int>(len) : -1;
    }};
#endif

// Twice the piece size leaves room for pieces that grow when coded. For 16 KB, LZ4's worst case is
// 16,384 + 64 + 16 = 16,464 bytes, against 32,768 here.
constexpr int kPeerRoom = 2 * QArchiveCodec::PIECE_SIZE;

// Every piece of the data, coded by the peer.
std::vector<std::vector<uint8_t>> PeerChunks(const PeerCodec& peer) {
  const auto& d = MixedData();
  std::vector<std::vector<uint8_t>> chunks;
  std::vector<uint8_t> buf(kPeerRoom);
  for (size_t at = 0; at < d.size(); at += QArchiveCodec::PIECE_SIZE) {
    int n = static_cast<int>(std::min<size_t>(QArchiveCodec::PIECE_SIZE, d.size() - at));
    int c = peer.encode(d.data() + at, n, buf.data(), kPeerRoom);
    // A failed piece is kept as an empty chunk, since a negative count would make an invalid
    // range. Neither peer can decode an empty chunk, so GivesDataBack then returns false and the
    // comparison is skipped.
    chunks.emplace_back(buf.begin(), buf.begin() + std::max(c, 0));
  }
  return chunks;
}

// True when the chunks decode to the data, piece by piece.
template <class Decode>
bool GivesDataBack(const std::vector<std::vector<uint8_t>>& chunks, Decode decode) {
  const auto& d = MixedData();
  std::vector<uint8_t> out(kPeerRoom);
  size_t at = 0;
  for (const auto& c : chunks) {
    int n = decode(c.data(), static_cast<int>(c.size()), out.data(), kPeerRoom);
    // The order matters: the length is checked against what is left of the data before memcmp, so
    // the compare can't read past the end.
    if (n <= 0 || at + static_cast<size_t>(n) > d.size() ||
        std::memcmp(out.data(), d.data() + at, size_t(n)) != 0)
      return false;
    at += static_cast<size_t>(n);
  }
  // Without this, a list that ends early would pass, because each chunk it does hold matches.
  return at == d.size();
}

// Adds the same two bytes per chunk as EncodedData does, so packed_ours and packed_peer can be
// compared directly.
size_t PackedSize(const std::vector<std::vector<uint8_t>>& chunks) {
  size_t total = 0;
  for (const auto& c : chunks) total += c.size() + 2;  // each behind a 16-bit size, as in an archive
  return total;
}

// Both coders must first give the data back, so a fast but broken coder never gets a timing.
// Coding and checking the chunks happens before Compare and is not timed.
void CompareEncode(benchmark::State& state, const PeerCodec& peer) {
  const auto& d = MixedData();
  const auto theirs = PeerChunks(peer);
  if (!GivesDataBack(EncodedData().chunks, QArchiveCodec::Decode) || !GivesDataBack(theirs, peer.decode)) {
    state.SkipWithError("a coder does not give the data back");
    return;
  }
  // Made once outside the timed lambda, so constructing the codec is not part of the measurement.
  QArchiveCodec codec;
  std::vector<uint8_t> buf(kPeerRoom);
  sidebyside::Compare(
      state,
      [&] {
        for (size_t at = 0; at < d.size(); at += QArchiveCodec::PIECE_SIZE) {
          int n = static_cast<int>(std::min<size_t>(QArchiveCodec::PIECE_SIZE, d.size() - at));
          benchmark::DoNotOptimize(codec.Encode(d.data() + at, n, buf.data()));
        }
        // Makes the compiler treat the writes to buf as visible, so the coding work can't be
        // dropped.
        benchmark::ClobberMemory();
      },
      [&] {
        for (size_t at = 0; at < d.size(); at += QArchiveCodec::PIECE_SIZE) {
          int n = static_cast<int>(std::min<size_t>(QArchiveCodec::PIECE_SIZE, d.size() - at));
          benchmark::DoNotOptimize(peer.encode(d.data() + at, n, buf.data(), kPeerRoom));
        }
        benchmark::ClobberMemory();
      });
  state.counters["packed_ours"] = static_cast<double>(EncodedData().packed) / static_cast<double>(d.size());
  state.counters["packed_peer"] = static_cast<double>(PackedSize(theirs)) / static_cast<double>(d.size());
}

// Works as CompareEncode does, but times decoding of chunks prepared beforehand. Each side reads
// its own chunks, so the packed input differs in size while the unpacked output is the same.
void CompareDecode(benchmark::State& state, const PeerCodec& peer) {
  const auto& d = MixedData();
  const auto& ours = EncodedData().chunks;
  const auto theirs = PeerChunks(peer);
  if (!GivesDataBack(ours, QArchiveCodec::Decode) || !GivesDataBack(theirs, peer.decode)) {
    state.SkipWithError("a coder does not give the data back");
    return;
  }
  std::vector<uint8_t> out(kPeerRoom);
  sidebyside::Compare(
      state,
      [&] {
        // The returned sizes are not tested here, which would add work to the timing; the same
        // chunks passed GivesDataBack just above.
        for (const auto& c : ours)
          benchmark::DoNotOptimize(QArchiveCodec::Decode(c.data(), static_cast<int>(c.size()), out.data(),
                                                         QArchiveCodec::MAX_CHUNK));
        benchmark::ClobberMemory();
      },
      [&] {
        for (const auto& c : theirs)
          benchmark::DoNotOptimize(peer.decode(c.data(), static_cast<int>(c.size()), out.data(), kPeerRoom));
        benchmark::ClobberMemory();
      });
  state.counters["packed_ours"] = static_cast<double>(EncodedData().packed) / static_cast<double>(d.size());
  state.counters["packed_peer"] = static_cast<double>(PackedSize(theirs)) / static_cast<double>(d.size());
}

#endif

#ifdef VT_PEER_LZ4
void BM_QArchiveCodec_EncodeVsLZ4(benchmark::State& state) {
  CompareEncode(state, kLZ4);
}
// The function hands its work to Compare and has no loop over state. One fixed iteration keeps the
// library from calling it again with growing counts, which would repeat the checks and the
// comparison.
BENCHMARK(BM_QArchiveCodec_EncodeVsLZ4)->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_QArchiveCodec_DecodeVsLZ4(benchmark::State& state) {
  CompareDecode(state, kLZ4);
}
BENCHMARK(BM_QArchiveCodec_DecodeVsLZ4)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif
#ifdef VT_PEER_ZLIB
void BM_QArchiveCodec_EncodeVsZlib1(benchmark::State& state) {
  CompareEncode(state, kZlib1);
}
BENCHMARK(BM_QArchiveCodec_EncodeVsZlib1)->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_QArchiveCodec_DecodeVsZlib1(benchmark::State& state) {
  CompareDecode(state, kZlib1);
}
BENCHMARK(BM_QArchiveCodec_DecodeVsZlib1)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

// Whole members through the archive class: AddFile from a file, and
// OpenFile into a memory file.
struct ArchiveFiles {
  // Must stay the first member: members are initialised in order of declaration, and the two paths
  // below call dir.file.
  testkit::TempDir dir;
  std::string source = dir.file("mixed.bin");
  std::string archive = dir.file("bench.ar");
  ArchiveFiles() {
    // Installs a hook that ignores its text. It is not put back, so it stays in place for
    // benchmarks that run later in the process.
    qdbg_sethook([](const char*) {});
    FILE* fp = std::fopen(source.c_str(), "wb");
    if (fp) {
      std::fwrite(MixedData().data(), 1, MixedData().size(), fp);
      std::fclose(fp);
    }
  }
};

// Created on first use and shared by both archive benchmarks, so the source file is written once.
// Both also write the same archive path, each creating it anew.
ArchiveFiles& Files() {
  static ArchiveFiles f;
  return f;
}

void BM_QArchive_AddFile(benchmark::State& state) {
  ArchiveFiles& f = Files();
  long packed = 0;
  for (auto _ : state) {
    // The archive is created and destroyed within each iteration, so the time covers creating,
    // adding and closing.
    QArchive ar(f.archive.c_str(), QArchive::MODE_CREATE);
    if (!ar.AddFile(f.source.c_str(), "mixed.bin")) state.SkipWithError("AddFile failed");
    packed = ar.GetDataEnd() - 4;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(MixedData().size()));
  state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(MixedData().size());
}
BENCHMARK(BM_QArchive_AddFile)->Unit(benchmark::kMillisecond);

void BM_QArchive_OpenFile(benchmark::State& state) {
  ArchiveFiles& f = Files();
  {
    // This benchmark makes its own archive, so it also works when a filter leaves out
    // BM_QArchive_AddFile. The inner scope destroys the writer before the archive is opened again
    // for reading.
    QArchive ar(f.archive.c_str(), QArchive::MODE_CREATE);
    ar.AddFile(f.source.c_str(), "mixed.bin");
  }
  QArchive ar(f.archive.c_str());
  for (auto _ : state) {
    QFile* m = ar.OpenFile("mixed.bin");
    if (!m) {
      state.SkipWithError("OpenFile failed");
      // The loop must be left after SkipWithError, and there is no file to use or delete.
      break;
    }
    benchmark::DoNotOptimize(m);
    // The caller deletes the file that OpenFile returns. Doing it inside the loop counts the
    // release in the time and keeps members from piling up over the iterations.
    delete m;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(MixedData().size()));
  state.counters["ratio"] =
      static_cast<double>(ar.GetDataEnd() - 4) / static_cast<double>(MixedData().size());
}
BENCHMARK(BM_QArchive_OpenFile)->Unit(benchmark::kMillisecond);

}  // namespace
