// Fuzz target: updating an "AR01" archive and extracting from it. The input
// is written as an archive file, opened for update, and a member holding the
// input's own bytes is added. Read again, a member that was added must come
// back byte for byte, and every member listed before the update must still
// be listed; every member is then extracted to memory and to a file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include <tessel/qalloc.h>
#include <tessel/qarchive.h>
#include <tessel/qstring.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include "fuzz_support.h"

namespace {

std::set<std::string> Listed(const std::string& path) {
  std::set<std::string> names;
  QArchive ar(path.c_str(), QArchive::MODE_READ);
  if (!ar.IsOpen()) return names;
  ar.RewindDirectory();
  qstring name;
  int offset = 0, length = 0;
  for (int i = 0; i < 256 && ar.NextEntry(name, &offset, &length); ++i) names.insert(name.cstr());
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  static testkit::TempDir dir;
  static const std::string path = dir.file("input.ar");
  static const std::string source = dir.file("source.bin");
  static const std::string out = dir.file("member.out");
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!testkit::WriteFile(path, bytes) || !testkit::WriteFile(source, bytes)) return 0;

  const std::set<std::string> before = Listed(path);
  bool added = false;
  {
    QArchive ar(path.c_str(), QArchive::MODE_UPDATE);
    if (ar.IsOpen()) added = ar.AddFile(source.c_str(), "added.bin");
  }
  QArchive ar(path.c_str(), QArchive::MODE_READ);
  if (added) {
    if (!ar.IsOpen()) std::abort();
    const std::set<std::string> after = Listed(path);
    for (const std::string& n : before)
      if (!after.count(n)) std::abort();
    void* buf = nullptr;
    int n = 0;
    // An empty member extracts to nothing; any other comes back whole. A
    // member of the same name listed earlier is the one found first.
    if (!before.count("added.bin") && size > 0) {
      if (!ar.ExtractToMemory("added.bin", &buf, &n) || size_t(n) != size ||
          std::memcmp(buf, data, size) != 0)
        std::abort();
      qfree(buf);
    }
  }
  if (!ar.IsOpen()) return 0;
  ar.RewindDirectory();
  qstring name;
  int offset = 0, length = 0;
  for (int i = 0; i < 64 && ar.NextEntry(name, &offset, &length); ++i) {
    const std::string member = name.cstr();
    void* buf = nullptr;
    int n = 0;
    if (ar.ExtractToMemory(member.c_str(), &buf, &n)) qfree(buf);
    ar.ExtractFile(member.c_str(), out.c_str());
  }
  return 0;
}
