/*
 * Reads and extends a single-file archive laid out as magic, member data, directory and a 4-byte
 * trailer holding the directory's offset. The constructor opens the file and loads the directory
 * into memory; lookups walk that copy, SeekMember places the file on a member, and Decode unpacks
 * its chunks from there. Adding a member overwrites the directory with the new data and writes a
 * longer directory behind it. Reading and writing share one file position and the in_ and out_
 * buffers, so one operation must finish before the next begins.
 */
#include <tessel/qarchive.h>

#include <tessel/qalloc.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qstring.h>

#include "qfilepath.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr char kMagic[4] = {'A', 'R', '0', '1'};
// Byte that starts a member's chunks; any other byte starts a skipped block.
constexpr int kDataMark = 'D';

// Each byte is widened to unsigned before its shift, since a top byte of 0x80 or more would not
// fit a signed int. Composing the number from bytes gives the same result on any host.
uint32_t GetLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void PutLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

bool WriteLE32(FILE* fp, uint32_t v) {
  uint8_t b[4];
  PutLE32(b, v);
  return std::fwrite(b, 1, 4, fp) == 4;
}

bool WriteLE16(FILE* fp, uint16_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  return std::fwrite(b, 1, 2, fp) == 2;
}

// A stored member name may only name a file below the working folder: not
// absolute, no drive letter, no ".." component ('/' and '\' both separate).
bool IsSafeMemberName(const char* name) {
  if (!name || !name[0]) return false;
  if (name[0] == '/' || name[0] == '\\') return false;
  // Reading name[1] is allowed because name[0] is known not to be the terminator.
  if (name[1] == ':') return false;
  const char* part = name;
  // The loop also handles the terminator as a separator, so that the last component is checked
  // too: "a/.." is refused.
  for (const char* p = name;; ++p) {
    if (*p == '/' || *p == '\\' || *p == 0) {
      // Only a component of exactly two dots counts; "..." or "..a" passes.
      if (p - part == 2 && part[0] == '.' && part[1] == '.') return false;
      if (*p == 0) break;
      part = p + 1;
    }
  }
  return true;
}

}  // namespace

QArchive::QArchive(const char* file_name, int mode) : mode_(mode) {
  SetName(file_name);
  // "wb+" empties an existing file, "rb+" keeps it, and both allow the directory to be read back
  // through the same stream. An unknown mode leaves cmode null and ends in the warning below.
  const char* cmode = mode == MODE_READ     ? "rb"
                      : mode == MODE_CREATE ? "wb+"
                      : mode == MODE_UPDATE ? "rb+"
                                            : nullptr;
  if (file_name && cmode) {
    std::string path = tessel_detail::ResolveFilePath(file_name);
    fp_ = std::fopen(path.c_str(), cmode);
  }
  if (!fp_) {
    qwarn("QArchive: can't open '%s'", file_name ? file_name : "");
    return;
  }
  if (mode == MODE_CREATE) {
    // The trailer of a new archive points right behind the magic. The file is then 8 bytes long
    // with a directory of size 0, which LoadDirectory accepts.
    if (std::fwrite(kMagic, 1, 4, fp_) != 4 || !WriteLE32(fp_, kMagicSize)) {
      qwarn("QArchive: can't write '%s'", file_name);
      Close();
      return;
    }
    std::fflush(fp_);
  } else {
    char magic[4];
    if (std::fread(magic, 1, 4, fp_) != 4 || std::memcmp(magic, kMagic, 4) != 0) {
      // Not an archive: silently not open when reading; updating would
      // write into a foreign file, so that is refused aloud.
      if (mode == MODE_UPDATE) qwarn("QArchive: '%s' is not an archive", file_name);
      std::fclose(fp_);
      fp_ = nullptr;
      return;
    }
  }
  // A bad directory does not close the file: fp_ stays set while data_end_ is 0, so lookups find
  // nothing and AddFile refuses.
  LoadDirectory();
}

QArchive::~QArchive() {
  Close();
}

const char* QArchive::ClassName() const {
  return "QArchive";
}

// This also rewinds the listing, so a NextEntry loop starts over after any reload, including the
// one at the end of AddFile.
void QArchive::FreeDirectory() {
  if (dir_) qfree(dir_);
  dir_ = nullptr;
  dir_size_ = 0;
  dir_cursor_ = 0;
}

void QArchive::Close() {
  FreeDirectory();
  if (fp_) std::fclose(fp_);
  fp_ = nullptr;
  data_end_ = 0;
  file_size_ = 0;
}

// Takes the directory's place from the trailer: in a file of 100 bytes whose trailer says 60, the
// directory is bytes 60 to 95, 36 in all. data_end_ is set only once everything has been read, so
// after a failure it is 0.
bool QArchive::LoadDirectory() {
  FreeDirectory();
  data_end_ = 0;
  file_size_ = 0;
  if (!fp_ || std::fseek(fp_, 0, SEEK_END) != 0) return false;
  long size = std::ftell(fp_);
  // Eight bytes are the magic and the trailer. The upper limit keeps every position within the
  // signed 32-bit offsets used here.
  if (size < 8 || size > INT_MAX) return false;
  file_size_ = static_cast<int>(size);
  uint8_t b[4];
  if (std::fseek(fp_, size - 4, SEEK_SET) != 0 || std::fread(b, 1, 4, fp_) != 4) return false;
  // A stored offset with its top bit set turns negative here and fails the lower bound below.
  int32_t dir_offset = static_cast<int32_t>(GetLE32(b));
  // The directory must lie between the magic and the trailer; anything
  // else leaves the archive without a usable directory.
  if (dir_offset < kMagicSize || dir_offset > file_size_ - 4) return false;
  int dir_size = file_size_ - 4 - dir_offset;
  if (dir_size > 0) {
    dir_ = static_cast<uint8_t*>(qmalloc(dir_size));
    if (!dir_) {
      qerr("QArchive: out of memory for a directory of %d bytes", dir_size);
      return false;
    }
    if (std::fseek(fp_, dir_offset, SEEK_SET) != 0 ||
        std::fread(dir_, 1, static_cast<size_t>(dir_size), fp_) != static_cast<size_t>(dir_size)) {
      FreeDirectory();
      return false;
    }
    dir_size_ = dir_size;
  }
  data_end_ = dir_offset;
  std::fseek(fp_, dir_offset, SEEK_SET);
  return true;
}

// Reads one entry: name, zero byte, offset and size, both little-endian. For "ab" at 0 the zero is
// at 2, the offset at 3, the size at 7 and the next entry at 11. The cursor moves only on success,
// so asking again at the end keeps returning false. The name points into dir_ and is valid only
// until the directory is freed.
bool QArchive::EntryAt(int* cursor, const char** name, int* offset, int* size) const {
  int at = *cursor;
  if (!dir_ || at < 0 || at >= dir_size_) return false;
  // The search is bounded by the directory's end, so a name without a terminator ends the list.
  const void* nul = std::memchr(dir_ + at, 0, static_cast<size_t>(dir_size_ - at));
  if (!nul) return false;
  int name_end = static_cast<int>(static_cast<const uint8_t*>(nul) - dir_);
  if (dir_size_ - (name_end + 1) < 8) return false;
  *name = reinterpret_cast<const char*>(dir_ + at);
  *offset = static_cast<int32_t>(GetLE32(dir_ + name_end + 1));
  *size = static_cast<int32_t>(GetLE32(dir_ + name_end + 5));
  *cursor = name_end + 9;
  return true;
}

void QArchive::RewindDirectory() {
  dir_cursor_ = 0;
}

// Hands out the stored numbers unchecked; whether an offset lies inside the member data is tested
// in SeekMember.
bool QArchive::NextEntry(qstring& name, int* offset, int* size) {
  const char* n;
  int off, sz;
  if (!EntryAt(&dir_cursor_, &n, &off, &sz)) return false;
  name = n;
  if (offset) *offset = off;
  if (size) *size = sz;
  return true;
}

// Walks with its own cursor, so a lookup does not disturb a NextEntry loop. With duplicate names
// the first entry wins. The outputs must not be null, and after a miss they hold the numbers of
// the last entry looked at.
bool QArchive::FindEntry(const char* member, int* offset, int* size) const {
  if (!fp_ || !member) return false;
  int cursor = 0;
  const char* name;
  while (EntryAt(&cursor, &name, offset, size)) {
    qdbg("QAr:FF: check '%s' to match '%s'\n", name, member);
    if (std::strcmp(name, member) == 0) return true;
  }
  return false;
}

// With seek the file is left at the member's first block, where GetUnpackedSize expects it, and a
// bad offset counts as not found. Without seek only the name is looked up.
bool QArchive::FindFile(const char* member, bool seek) {
  int offset = 0, size = 0;
  return seek ? SeekMember(member, &size) : FindEntry(member, &offset, &size);
}

bool QArchive::SeekMember(const char* member, int* size) {
  int offset = 0;
  if (!FindEntry(member, &offset, size)) return false;
  // An offset equal to data_end_ is refused as well, since directory bytes would be decoded as
  // data there.
  if (offset < kMagicSize || offset >= data_end_) {
    qerr("QArchive: member '%s' has a bad offset %d (data ends at %d)", member, offset, data_end_);
    return false;
  }
  return std::fseek(fp_, offset, SEEK_SET) == 0;
}

// Leaves the file right after the data mark. A skipped block is a type byte, a 4-byte length and
// that many bytes: a block of length 3 followed by the mark takes 1 + 4 + 3 + 1 = 9 bytes. Every
// round consumes at least 5 bytes, so the loop ends.
bool QArchive::SkipBlocks() {
  for (;;) {
    int c = std::fgetc(fp_);
    if (c == EOF) return false;
    if (c == kDataMark) return true;
    uint8_t b[4];
    if (std::fread(b, 1, 4, fp_) != 4) return false;
    int32_t len = static_cast<int32_t>(GetLE32(b));
    long pos = std::ftell(fp_);
    // A block must end inside the member data.
    if (len < 0 || pos < 0 || pos + static_cast<long>(len) >= data_end_) return false;
    if (std::fseek(fp_, len, SEEK_CUR) != 0) return false;
  }
}

// Needs the file positioned by SeekMember. Each chunk is a 2-byte little-endian length and its
// data, and a length of 0 ends the member. The output goes to buffer if given, otherwise through
// out_ to the file out; with neither, the bytes are only counted in total.
bool QArchive::Decode(uint8_t* buffer, int room, FILE* out, const char* out_name, int* total) {
  *total = 0;
  if (!SkipBlocks()) {
    qerr("QArchive: member data of '%s' has no start", GetName());
    return false;
  }
  for (;;) {
    uint8_t b[2];
    if (std::fread(b, 1, 2, fp_) != 2) {
      qerr("QArchive: member data of '%s' ends early", GetName());
      return false;
    }
    int chunk = b[0] | (b[1] << 8);
    if (chunk == 0) return true;
    if (chunk > QArchiveCodec::kMaxChunk) {
      qerr("QArchive: attempt to read decompress chunk of size %d (max %d)", chunk, QArchiveCodec::kMaxChunk);
      return false;
    }
    // The callback gets positions in the whole archive, not the share of this member that is done.
    if (progress_) progress_(progress_user_, static_cast<int>(std::ftell(fp_)), data_end_);
    if (std::fread(in_, 1, static_cast<size_t>(chunk), fp_) != static_cast<size_t>(chunk)) {
      qerr("QArchive: member data of '%s' ends early", GetName());
      return false;
    }
    uint8_t* dst = buffer ? buffer + *total : out_;
    // In a caller's buffer the room shrinks with each chunk, so a member that unpacks to more than
    // the directory says ends in the overflow error instead of writing past the buffer.
    int left = buffer ? room - *total : QArchiveCodec::kMaxChunk;
    if (left > QArchiveCodec::kMaxChunk) left = QArchiveCodec::kMaxChunk;
    int n = QArchiveCodec::Decode(in_, chunk, dst, left);
    if (n == QArchiveCodec::kOverflow) {
      qerr("QArchive: decompressed chunk overflow of size %d (max %d)", chunk, QArchiveCodec::kMaxChunk);
      return false;
    }
    if (n < 0) {
      qerr("QArchive: damaged chunk of %d bytes in '%s'", chunk, GetName());
      return false;
    }
    *total += n;
    if (out && n > 0 && std::fwrite(dst, 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
      std::printf("Can't write to %s\n", out_name ? out_name : "");
      return false;
    }
  }
}

// On success the caller owns the buffer and frees it with qfree; on failure it gets null and 0. A
// member of size 0 counts as a failure here, while ExtractFile writes an empty file for it.
bool QArchive::ExtractToMemory(const char* member, void** buffer, int* size) {
  if (buffer) *buffer = nullptr;
  if (size) *size = 0;
  int sz = 0;
  if (!buffer || !SeekMember(member, &sz)) return false;
  if (sz <= 0) return false;
  // A chunk yields at most kMaxChunk bytes, and yielding that many costs
  // at least 25 bytes of the archive (size, '@', a control word, five runs):
  // a bigger claim is a damaged directory, not a reason to allocate
  // gigabytes.
  long long data = static_cast<long long>(data_end_) - std::ftell(fp_);
  // The added 1 covers the remainder of the division: with 100 bytes left the limit is 5 chunks,
  // and with fewer than 25 it is still one.
  long long most = (data / 25 + 1) * QArchiveCodec::kMaxChunk;
  if (sz > most) {
    qerr("QArchive: member '%s' claims %d bytes, more than its data can hold", member, sz);
    return false;
  }
  uint8_t* buf = static_cast<uint8_t*>(qmalloc(sz));
  if (!buf) {
    qerr("QArchive: out of memory for member '%s' (%d bytes)", member, sz);
    return false;
  }
  int total = 0;
  if (!Decode(buf, sz, nullptr, nullptr, &total)) {
    qfree(buf);
    return false;
  }
  // More than sz bytes cannot get here because Decode was limited to that room, so this catches
  // members that end short.
  if (total != sz) {
    qerr("QArchive: member '%s' decoded to %d bytes, directory says %d", member, total, sz);
    qfree(buf);
    return false;
  }
  *buffer = buf;
  if (size) *size = sz;
  return true;
}

QFile* QArchive::OpenFile(const char* member) {
  void* buf = nullptr;
  int size = 0;
  if (!ExtractToMemory(member, &buf, &size)) return nullptr;
  // The buffer is not freed here, since OwnBuffer leaves it to the QFile; the caller owns the
  // returned object.
  QFile* f = new QFile(member, buf, size);
  f->OwnBuffer();
  return f;
}

bool QArchive::ExtractFile(const char* member, const char* destination) {
  qdbg("ExtractFile(dst=%s)\n", destination ? destination : "(null)");
  int saved_cursor = dir_cursor_;
  int size = 0;
  bool ok = false;
  if (SeekMember(member, &size)) {
    const char* dst = destination ? destination : member;
    // The name check applies only when the stored name itself becomes the path; an explicit
    // destination is the caller's own choice.
    if (!destination && !IsSafeMemberName(member)) {
      qerr("QArchive:ExtractFile(); refusing to write member '%s' outside the working folder", member);
    } else {
      std::string path = tessel_detail::ResolveFilePath(dst);
      FILE* out = std::fopen(path.c_str(), "wb");
      if (!out) {
        qerr("Can't open '%s' for output", dst);
      } else {
        int total = 0;
        ok = Decode(nullptr, 0, out, dst, &total);
        if (ok && total != size) {
          qerr("QArchive: member '%s' decoded to %d bytes, directory says %d", member, total, size);
          ok = false;
        }
        // Buffered bytes may reach the disk only on closing, so a full disk can first show here.
        // Closing therefore comes before the decision to remove the file.
        if (std::fclose(out) != 0) ok = false;
        // A half-written file is worse than none; but only a regular file
        // is ours to remove (a device such as /dev/full or a pipe is not).
        std::error_code ec;
        if (!ok && std::filesystem::is_regular_file(path, ec)) std::remove(path.c_str());
      }
    }
  }
  dir_cursor_ = saved_cursor;
  return ok;
}

// Measures the member at the current file position by decoding it without output, so FindFile with
// seek must come first. The position is put back afterwards, so the member can still be read; -1
// means not open or damaged.
int QArchive::GetUnpackedSize() {
  if (!fp_) return -1;
  long pos = std::ftell(fp_);
  int total = 0;
  bool ok = Decode(nullptr, 0, nullptr, nullptr, &total);
  std::fseek(fp_, pos, SEEK_SET);
  return ok ? total : -1;
}

// Returns only the previous function, not its user pointer, so a caller that wants to restore both
// must remember the pointer. Null turns the reports off.
QArchiveProgressFunc QArchive::SetProgressCallback(QArchiveProgressFunc func, void* user) {
  QArchiveProgressFunc old = progress_;
  progress_ = func;
  progress_user_ = user;
  return old;
}

bool QArchive::AddFile(const char* source, const char* member, bool verbose) {
  if (!fp_ || !source) return false;
  if (mode_ != MODE_CREATE && mode_ != MODE_UPDATE) {
    qwarn("QArchive:AddFile(); '%s' is not open for writing", GetName());
    return false;
  }
  // After a failed load data_end_ is 0, and writing there would overwrite the magic.
  if (data_end_ < kMagicSize) {
    qwarn("QArchive:AddFile(); '%s' has no usable directory", GetName());
    return false;
  }
  const char* name = member ? member : source;
  if (!name[0]) {
    qwarn("QArchive:AddFile(); empty member name");
    return false;
  }
  std::string src_path = tessel_detail::ResolveFilePath(source);
  FILE* src = std::fopen(src_path.c_str(), "rb");
  if (!src) {
    std::printf("** ERROR: '%s' not found!\n", source);
    return false;
  }
  if (verbose) std::printf("Compress '%s'", source);

  // The new member goes where the directory was; the directory follows it.
  std::vector<uint8_t> old_dir(dir_, dir_ + dir_size_);
  // With data ending at 60 and one piece packed to 37 bytes, the mark is at 60, the length at 61,
  // the chunk at 63 to 99 and the end mark at 100. The new directory then starts at 102.
  const int offset = data_end_;
  bool ok = std::fseek(fp_, offset, SEEK_SET) == 0 && std::fputc(kDataMark, fp_) != EOF;
  long long total = 0;
  while (ok) {
    size_t n = std::fread(in_, 1, QArchiveCodec::kPieceSize, src);
    if (n == 0) break;
    int chunk = codec_.Encode(in_, static_cast<int>(n), out_);
    if (chunk > QArchiveCodec::kMaxChunk) {
      qerr("QArchive: compressed chunk overflow of size %d (max %d)!", chunk, QArchiveCodec::kMaxChunk);
      ok = false;
      break;
    }
    ok = WriteLE16(fp_, static_cast<uint16_t>(chunk)) &&
         std::fwrite(out_, 1, static_cast<size_t>(chunk), fp_) == static_cast<size_t>(chunk);
    total += static_cast<long long>(n);
    if (verbose) std::printf(".");
    // The reserve of 1024 bytes and the old directory's size leaves space for what still has to
    // follow the data.
    if (total > INT_MAX || std::ftell(fp_) > INT_MAX - 1024 - static_cast<long>(old_dir.size())) {
      qerr("QArchive:AddFile(); '%s' makes the archive larger than 2 GB", source);
      ok = false;
    }
  }
  std::fclose(src);
  // The zero length is what Decode stops at; an empty source gets it too, right after the data
  // mark.
  ok = ok && WriteLE16(fp_, 0);
  long new_dir = std::ftell(fp_);
  if (ok) {
    // Old entries, the new entry, the trailer.
    ok = (old_dir.empty() || std::fwrite(old_dir.data(), 1, old_dir.size(), fp_) == old_dir.size()) &&
         std::fwrite(name, 1, std::strlen(name) + 1, fp_) == std::strlen(name) + 1 &&
         WriteLE32(fp_, static_cast<uint32_t>(offset)) && WriteLE32(fp_, static_cast<uint32_t>(total)) &&
         WriteLE32(fp_, static_cast<uint32_t>(new_dir));
  } else {
    // The old directory was overwritten: put it back at the end, behind
    // what was written, so the members already there stay reachable.
    std::fseek(fp_, 0, SEEK_END);
    // What was written of the failed member stays in the file, but no entry refers to it, and the
    // next AddFile starts behind it.
    long end = std::ftell(fp_);
    if (end > 0 && end < INT_MAX - static_cast<long>(old_dir.size()) - 4) {
      if (!old_dir.empty()) std::fwrite(old_dir.data(), 1, old_dir.size(), fp_);
      WriteLE32(fp_, static_cast<uint32_t>(end));
    }
  }
  std::fflush(fp_);
  if (verbose && ok) {
    long long packed = new_dir - offset;
    // In the example above 42 packed bytes from a source of 100 print as 42%. An empty source
    // divides by 1 instead of 0.
    std::printf(" %d%%\n", static_cast<int>(packed * 100 / (total == 0 ? 1 : total)));
  }
  if (!ok) qerr("QArchive:AddFile(); can't add '%s' to '%s'", source, GetName());
  // The reload also runs after a failure, because the directory has moved either way and data_end_
  // must match the file again.
  LoadDirectory();
  return ok;
}
