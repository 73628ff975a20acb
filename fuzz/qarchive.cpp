// Fuzz target: the "AR01" archive reader. The input is written to a scratch
// file and opened as an archive; every listed member is looked up, sized and
// extracted to memory and to a file. The input is also wrapped as the data
// of one member of a well-formed archive (so damaged member data is reached
// quickly), decoded as one chunk, and encoded and decoded again, which must
// give it back unchanged.
#include <tessel/qarchive.h>
#include <tessel/qarchivecodec.h>
#include <tessel/qbytewriter.h>
#include <tessel/qfile.h>
#include <tessel/qstring.h>

#include <testkit/tempdir.h>

#include "fuzz_support.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void ReadArchive(const std::string& path, const std::string& out) {
  QArchive ar(path.c_str(), QArchive::MODE_READ);
  if (!ar.IsOpen()) return;
  ar.RewindDirectory();
  qstring name;
  int offset = 0, length = 0;
  for (int i = 0; i < 64 && ar.NextEntry(name, &offset, &length); ++i) {
    std::string member = name.cstr();
    if (ar.FindFile(member.c_str(), true)) ar.GetUnpackedSize();
    QFile* f = ar.OpenFile(member.c_str());
    if (f) {
      uint8_t buf[64];
      f->Read(buf, sizeof(buf));
      delete f;
    }
    ar.ExtractFile(member.c_str(), out.c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  static testkit::TempDir dir;
  static const std::string path = dir.file("input.ar");
  static const std::string out = dir.file("member.out");

  static std::vector<uint8_t> chunk_out(QArchiveCodec::MAX_CHUNK);
  if (size > 0 && size <= static_cast<size_t>(QArchiveCodec::MAX_CHUNK)) {
    // The input as one chunk, into a buffer of exactly the room (a write
    // past it is caught), the room as large as a chunk and as small as the
    // last byte says; every way of walking a group gives the same result and
    // bytes.
    const int rooms[2] = {QArchiveCodec::MAX_CHUNK, data[size - 1] * 64};
    for (const int room : rooms) {
      std::vector<uint8_t> first;
      int firstResult = 0;
      bool have = false;
      for (const auto path : {QArchiveCodec::PATH_PLAIN, QArchiveCodec::PATH_BIT_OPS}) {
        if (!QArchiveCodec::SetDecodePath(path)) continue;
        std::vector<uint8_t> got(static_cast<size_t>(room) + 1);
        const int r = QArchiveCodec::Decode(data, static_cast<int>(size), got.data() + 1, room);
        if (r > room) __builtin_trap();
        got.erase(got.begin());
        if (r >= 0) got.resize(static_cast<size_t>(r));
        if (!have) {
          first = got;
          firstResult = r;
          have = true;
        } else if (r != firstResult || (r >= 0 && got != first)) {
          __builtin_trap();
        }
      }
    }
    QArchiveCodec::SetDecodePath(QArchiveCodec::PATH_AUTO);
  }

  static QArchiveCodec codec;
  static std::vector<uint8_t> encoded(QArchiveCodec::ENCODE_BOUND);
  if (size > 0 && size <= static_cast<size_t>(QArchiveCodec::PIECE_SIZE)) {
    int n = codec.Encode(data, static_cast<int>(size), encoded.data());
    int back = QArchiveCodec::Decode(encoded.data(), n, chunk_out.data(), QArchiveCodec::MAX_CHUNK);
    if (back != static_cast<int>(size) || std::memcmp(chunk_out.data(), data, size) != 0) __builtin_trap();
  }

  // The input as it is, then as member data: "AR01", the input, a directory
  // entry "m" at offset 4 claiming 2,000 bytes, the trailer.
  for (int pass = 0; pass < 2; ++pass) {
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) return 0;
    if (pass == 1) std::fwrite("AR01", 1, 4, fp);
    std::fwrite(data, 1, size, fp);
    if (pass == 1) {
      const uint32_t dir_at = static_cast<uint32_t>(4 + size);
      // Name "m", offset 4, size 2,000, then the directory's offset.
      uint8_t entry[14] = {'m', 0};
      QByteWriter w(entry + 2, sizeof(entry) - 2);
      w.U32LE(4);
      w.U32LE(2000);
      w.U32LE(dir_at);
      std::fwrite(entry, 1, sizeof(entry), fp);
    }
    std::fclose(fp);
    ReadArchive(path, out);
  }
  return 0;
}
