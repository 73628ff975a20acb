// Fuzz target: the "AR01" archive reader. The input is written to a scratch
// file and opened as an archive; every listed member is looked up, sized and
// extracted to memory and to a file. The input is also decoded as one chunk.
#include <tessel/qarchive.h>
#include <tessel/qarchivecodec.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qstring.h>

#include <testkit/tempdir.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Reports of damaged input are expected by the thousand: keep them off the
// console and out of the program log.
void Drop(const char*) {}
const bool kQuiet = [] {
  qerr_sethook(Drop);
  qwarn_sethook(Drop);
  qdbg_sethook(Drop);
  qmsg_sethook(Drop);
  return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)kQuiet;
  static testkit::TempDir dir;
  static const std::string path = dir.file("input.ar");
  static const std::string out = dir.file("member.out");

  static std::vector<uint8_t> chunk_out(QArchiveCodec::kMaxChunk);
  if (size > 0 && size <= static_cast<size_t>(QArchiveCodec::kMaxChunk))
    QArchiveCodec::Decode(data, static_cast<int>(size), chunk_out.data(), QArchiveCodec::kMaxChunk);

  FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) return 0;
  std::fwrite(data, 1, size, fp);
  std::fclose(fp);

  QArchive ar(path.c_str(), QArchive::MODE_READ);
  if (!ar.IsOpen()) return 0;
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
  return 0;
}
