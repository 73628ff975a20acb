// Fuzz target: QFile's token and string readers. The input is read as a
// memory file and as a file on disk (the two ways a QFile reads) by every
// text reader in turn: blank-separated and quoted tokens into small and
// large buffers and into qstrings, 16-bit-length string fields, lines in
// 8-bit and UTF-16 mode, fgets-like lines, FindLine, and the raw and
// byte-swapped numbers. Nothing may be read or written outside the input
// and the buffers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <tessel/qfile.h>
#include <tessel/qstring.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include "fuzz_support.h"

namespace {

void ReadEverything(QFile& f, size_t size, const char* line) {
  // Each reader stops at the end; the bound only guards against a reader
  // that would stand still.
  const size_t rounds = size + 4;
  char small[4], big[300];
  for (size_t i = 0; i < rounds && !f.IsEOF(); i++) {
    const int n = f.GetString(i % 2 ? small : big, i % 2 ? int(sizeof(small)) : int(sizeof(big)));
    if (n < 0 || n >= int(i % 2 ? sizeof(small) : sizeof(big))) std::abort();
  }
  f.Seek(0);
  qstring s;
  for (size_t i = 0; i < rounds && !f.IsEOF(); i++) f.GetString(s);
  f.Seek(0);
  for (size_t i = 0; i < rounds && !f.IsEOF(); i++) f.GetString(s);
  f.Seek(0);
  for (size_t i = 0; i < rounds && !f.IsEOF(); i++) f.Read(s);
  f.Seek(0);
  for (size_t i = 0; i < rounds && !f.IsEOF(); i++) f.GetLine(s);
  f.Seek(0);
  for (size_t i = 0; i < rounds && !f.IsEOF(); i++) {
    if (!f.ReadLine(big, sizeof(big))) break;
    if (std::strlen(big) >= sizeof(big)) std::abort();
  }
  f.Seek(0);
  f.FindLine(line);
  f.Seek(0);
  int16_t a;
  int32_t b;
  uint16_t c;
  float d;
  for (size_t i = 0; i < rounds && !f.IsEOF(); i++) {
    f.ReadSwapped(&a);
    f.ReadSwapped(&b);
    f.Read(&c);
    f.Read(&d);
    f.UnGetChar(f.GetChar());
  }
  f.SetUnicode(true);
  f.Seek(0);
  for (size_t i = 0; i < rounds && !f.IsEOF(); i++) f.GetLine(s);
  f.SetUnicode(false);
  f.Seek(-3, QFile::S_END);
  f.GetString(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > 1 << 16) return 0;
  static testkit::TempDir dir;
  static const std::string path = dir.file("input.txt");
  // A line to look for: the input's first bytes up to a line end.
  std::string line(reinterpret_cast<const char*>(data), std::min<size_t>(size, 40));
  line = line.substr(0, line.find_first_of("\r\n"));

  std::string copy(reinterpret_cast<const char*>(data), size);
  QFile mem("input.txt", copy.data(), int(size));
  ReadEverything(mem, size, line.c_str());

  if (!testkit::WriteFile(path, std::string_view(copy))) return 0;
  QFile disk(path.c_str(), QFile::READ);
  if (disk.IsOpen()) ReadEverything(disk, size, line.c_str());
  return 0;
}
