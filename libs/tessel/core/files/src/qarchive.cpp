/*
 * Reads and writes archives made of a magic, member data, a directory and a trailing 32-bit offset
 * of that directory. Opening checks the magic and loads the directory into memory, where names are
 * looked up. Reading a member seeks the file to its offset, then decodes chunk by chunk into a
 * buffer, into another file or just to count bytes. Adding a member writes over the old directory
 * and puts a longer one behind the new data. All operations share one stream position and the
 * scratch buffers in and out, so they cannot be interleaved on one object.
 */
#include <tessel/qarchive.h>

#include <tessel/qalloc.h>
#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>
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

uint32_t GetLE32(const uint8_t* p) {
  return QByteReader::U32LE(p);
}

bool WriteLE32(FILE* fp, uint32_t v) {
  uint8_t b[4];
  QByteWriter::U32LE(b, v);
  return std::fwrite(b, 1, 4, fp) == 4;
}

bool WriteLE16(FILE* fp, uint16_t v) {
  uint8_t b[2];
  QByteWriter::U16LE(b, v);
  return std::fwrite(b, 1, 2, fp) == 2;
}

// A stored member name may only name a file below the working folder: not
// absolute, no drive letter, no ".." component ('/' and '\' both separate).
bool IsSafeMemberName(const char* name) {
  if (!name || !name[0]) return false;
  if (name[0] == '/' || name[0] == '\\') return false;
  // name[1] can be read because name[0] is not the terminator; for a one-character name it is the
  // terminator itself.
  if (name[1] == ':') return false;
  const char* part = name;
  // The terminator counts as a separator, so the last component is tested too: in "a/.." part
  // stands at 2 and p stops at 4, a length of 2, refused. "a/..b" has a component of 3 and passes.
  for (const char* p = name;; ++p) {
    if (*p == '/' || *p == '\\' || *p == 0) {
      if (p - part == 2 && part[0] == '.' && part[1] == '.') return false;
      if (*p == 0) break;
      part = p + 1;
    }
  }
  return true;
}

}  // namespace

QArchive::QArchive(const char* fileName, int mode_) : mode(mode_) {
  SetName(fileName);
  // "wb+" empties an existing file, while "rb+" needs one. Both also allow reading, which
  // LoadDirectory needs after a write. An unknown mode gets no mode string, so nothing is opened.
  const char* cmode = mode_ == MODE_READ     ? "rb"
                      : mode_ == MODE_CREATE ? "wb+"
                      : mode_ == MODE_UPDATE ? "rb+"
                                             : nullptr;
  if (fileName && cmode) {
    std::string path = tessel_detail::ResolveFilePath(fileName);
    fp = std::fopen(path.c_str(), cmode);
  }
  if (!fp) {
    qwarn("QArchive: can't open '%s'", fileName ? fileName : "");
    return;
  }
  if (mode_ == MODE_CREATE) {
    // A new archive is the magic and a trailer that points right behind it, which LoadDirectory
    // reads as a directory of zero bytes.
    if (std::fwrite(kMagic, 1, 4, fp) != 4 || !WriteLE32(fp, kMagicSize)) {
      qwarn("QArchive: can't write '%s'", fileName);
      Close();
      return;
    }
    std::fflush(fp);
  } else {
    char magic[4];
    if (std::fread(magic, 1, 4, fp) != 4 || std::memcmp(magic, kMagic, 4) != 0) {
      // Not an archive: silently not open when reading; updating would
      // write into a foreign file, so that is refused aloud.
      if (mode_ == MODE_UPDATE) qwarn("QArchive: '%s' is not an archive", fileName);
      std::fclose(fp);
      fp = nullptr;
      return;
    }
  }
  // The result is not needed: with a bad directory the file stays open, but dataEnd stays 0, so no
  // member is found and AddFile refuses to write.
  LoadDirectory();
}

QArchive::~QArchive() {
  Close();
}

const char* QArchive::ClassName() const {
  return "QArchive";
}

// The cursor is an offset into the buffer, so it is reset with it. Calling this with nothing
// loaded is allowed.
void QArchive::FreeDirectory() {
  if (dir) qfree(dir);
  dir = nullptr;
  dirSize = 0;
  dirCursor = 0;
}

void QArchive::Close() {
  FreeDirectory();
  if (fp) std::fclose(fp);
  fp = nullptr;
  dataEnd = 0;
  fileSize = 0;
}

// Finds the directory through the last four bytes of the file. dataEnd is set only once everything
// has been read, so a dataEnd of at least kMagicSize means the directory is usable.
bool QArchive::LoadDirectory() {
  FreeDirectory();
  dataEnd = 0;
  fileSize = 0;
  if (!fp || std::fseek(fp, 0, SEEK_END) != 0) return false;
  long size = std::ftell(fp);
  // 8 bytes are the magic and the trailer of an empty archive. Offsets are kept as int, hence the
  // upper limit; a failed ftell (-1) is caught here as well.
  if (size < 8 || size > INT_MAX) return false;
  fileSize = static_cast<int>(size);
  uint8_t b[4];
  if (std::fseek(fp, size - 4, SEEK_SET) != 0 || std::fread(b, 1, 4, fp) != 4) return false;
  int32_t dir_offset = static_cast<int32_t>(GetLE32(b));
  // The directory must lie between the magic and the trailer; anything
  // else leaves the archive without a usable directory.
  if (dir_offset < kMagicSize || dir_offset > fileSize - 4) return false;
  // For a file of 100 bytes with 60 in the trailer this gives 100 - 4 - 60 = 36, the bytes 60 to
  // 95.
  int dir_size = fileSize - 4 - dir_offset;
  if (dir_size > 0) {
    dir = static_cast<uint8_t*>(qmalloc(dir_size));
    if (!dir) {
      qerr("QArchive: out of memory for a directory of %d bytes", dir_size);
      return false;
    }
    if (std::fseek(fp, dir_offset, SEEK_SET) != 0 ||
        std::fread(dir, 1, static_cast<size_t>(dir_size), fp) != static_cast<size_t>(dir_size)) {
      FreeDirectory();
      return false;
    }
    dirSize = dir_size;
  }
  dataEnd = dir_offset;
  std::fseek(fp, dir_offset, SEEK_SET);
  return true;
}

// Reads one entry: name, zero byte, 32-bit offset, 32-bit size. With "a.txt" at cursor 0 the zero
// is at 5, the offset at 6, the size at 10 and the next entry at 14. The caller holds the cursor,
// so searches do not disturb NextEntry. The name points into dir and is valid only until the
// directory is freed or reloaded. On false nothing is changed.
bool QArchive::EntryAt(int* cursor, const char** name_, int* offset, int* size) const {
  int at = *cursor;
  if (!dir || at < 0 || at >= dirSize) return false;
  // The search is bounded by the directory's size, so a last name without its zero byte ends the
  // listing instead of reading on.
  const void* nul = std::memchr(dir + at, 0, static_cast<size_t>(dirSize - at));
  if (!nul) return false;
  int name_end = static_cast<int>(static_cast<const uint8_t*>(nul) - dir);
  if (dirSize - (name_end + 1) < 8) return false;
  *name_ = reinterpret_cast<const char*>(dir + at);
  *offset = static_cast<int32_t>(GetLE32(dir + name_end + 1));
  *size = static_cast<int32_t>(GetLE32(dir + name_end + 5));
  *cursor = name_end + 9;
  return true;
}

void QArchive::RewindDirectory() {
  dirCursor = 0;
}

// Offset and size are handed out as stored; they are checked only when a member is sought or
// extracted.
bool QArchive::NextEntry(qstring& name_, int* offset, int* size) {
  const char* n;
  int off, sz;
  if (!EntryAt(&dirCursor, &n, &off, &sz)) return false;
  name_ = n;
  if (offset) *offset = off;
  if (size) *size = sz;
  return true;
}

// Scans from the start for an exact, case-sensitive match. Of several entries with one name the
// earliest wins. offset and size must not be null, and after a false they may hold the values of
// the last entry looked at.
bool QArchive::FindEntry(const char* member, int* offset, int* size) const {
  if (!fp || !member) return false;
  int cursor = 0;
  const char* name_;
  while (EntryAt(&cursor, &name_, offset, size)) {
    qdbg("QAr:FF: check '%s' to match '%s'\n", name_, member);
    if (std::strcmp(name_, member) == 0) return true;
  }
  return false;
}

// With seek, an entry whose offset is bad also gives false, and success leaves the file at the
// member's data, where GetUnpackedSize expects it.
bool QArchive::FindFile(const char* member, bool seek) {
  int offset = 0, size = 0;
  return seek ? SeekMember(member, &size) : FindEntry(member, &offset, &size);
}

bool QArchive::SeekMember(const char* member, int* size) {
  int offset = 0;
  if (!FindEntry(member, &offset, size)) return false;
  if (offset < kMagicSize || offset >= dataEnd) {
    qerr("QArchive: member '%s' has a bad offset %d (data ends at %d)", member, offset, dataEnd);
    return false;
  }
  return std::fseek(fp, offset, SEEK_SET) == 0;
}

// Leaves the file just behind the data mark, at the first chunk size. Each skipped block is a byte
// that is not the mark, a 32-bit length and that many bytes.
bool QArchive::SkipBlocks() {
  for (;;) {
    int c = std::fgetc(fp);
    if (c == EOF) return false;
    if (c == kDataMark) return true;
    uint8_t b[4];
    if (std::fread(b, 1, 4, fp) != 4) return false;
    int32_t len = static_cast<int32_t>(GetLE32(b));
    // pos is the start of the block's content. Ending exactly at dataEnd is refused too, as a data
    // mark must still follow: with dataEnd 100 and pos 60, a length of 39 passes and 40 does not.
    long pos = std::ftell(fp);
    // A block must end inside the member data.
    if (len < 0 || pos < 0 || pos + static_cast<long>(len) >= dataEnd) return false;
    if (std::fseek(fp, len, SEEK_CUR) != 0) return false;
  }
}

// Decodes the member at the current file position, so a seek must come first. With a buffer the
// output is appended there, up to room bytes; otherwise each chunk passes through out and goes to
// out_, or is only counted when that is null too. After a failure, total holds what was decoded
// before it.
bool QArchive::Decode(uint8_t* buffer, int room, FILE* out_, const char* outName, int* total) {
  *total = 0;
  if (!SkipBlocks()) {
    qerr("QArchive: member data of '%s' has no start", GetName());
    return false;
  }
  for (;;) {
    uint8_t b[2];
    if (std::fread(b, 1, 2, fp) != 2) {
      qerr("QArchive: member data of '%s' ends early", GetName());
      return false;
    }
    // A size of 0 ends the member. A 16-bit size can reach 65,535, so the limit is tested before
    // the read into in.
    int chunk = QByteReader::U16LE(b);
    if (chunk == 0) return true;
    if (chunk > QArchiveCodec::MAX_CHUNK) {
      qerr("QArchive: attempt to read decompress chunk of size %d (max %d)", chunk, QArchiveCodec::MAX_CHUNK);
      return false;
    }
    if (progress) progress(progressUser, static_cast<int>(std::ftell(fp)), dataEnd);
    if (std::fread(in, 1, static_cast<size_t>(chunk), fp) != static_cast<size_t>(chunk)) {
      qerr("QArchive: member data of '%s' ends early", GetName());
      return false;
    }
    // Reusing out for every chunk works because back-references never reach into an earlier chunk.
    uint8_t* dst = buffer ? buffer + *total : out;
    // For a member of 30,000 bytes the first chunk may give 20,000; if it gives 16,384, the next
    // has 13,616 left. The codec may scribble past its output within that limit, which the
    // following chunk overwrites.
    int left = buffer ? room - *total : QArchiveCodec::MAX_CHUNK;
    if (left > QArchiveCodec::MAX_CHUNK) left = QArchiveCodec::MAX_CHUNK;
    int n = QArchiveCodec::Decode(in, chunk, dst, left);
    if (n == QArchiveCodec::DECODE_OVERFLOW) {
      qerr("QArchive: decompressed chunk overflow of size %d (max %d)", chunk, QArchiveCodec::MAX_CHUNK);
      return false;
    }
    if (n < 0) {
      qerr("QArchive: damaged chunk of %d bytes in '%s'", chunk, GetName());
      return false;
    }
    *total += n;
    if (out_ && n > 0 && std::fwrite(dst, 1, static_cast<size_t>(n), out_) != static_cast<size_t>(n)) {
      std::printf("Can't write to %s\n", outName ? outName : "");
      return false;
    }
  }
}

// On success the caller owns the buffer and releases it with qfree; on failure it gets null and
// size 0. A member of zero bytes counts as a failure here, whereas ExtractFile writes an empty
// file for it.
bool QArchive::ExtractToMemory(const char* member, void** buffer, int* size) {
  if (buffer) *buffer = nullptr;
  if (size) *size = 0;
  int sz = 0;
  if (!buffer || !SeekMember(member, &sz)) return false;
  if (sz <= 0) return false;
  // A chunk yields at most MAX_CHUNK bytes, and yielding that many costs
  // at least 25 bytes of the archive (size, '@', a control word, five runs):
  // a bigger claim is a damaged directory, not a reason to allocate
  // gigabytes.
  long long data = static_cast<long long>(dataEnd) - std::ftell(fp);
  // The 1 added covers the rounded-down division: 1,000 bytes of data allow 41 * 20,000 = 820,000
  // bytes.
  long long most = (data / 25 + 1) * QArchiveCodec::MAX_CHUNK;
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
  // Only a member that is too short gets here; one that is too long has already failed in Decode
  // for lack of room.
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
  QFile* f = new QFile(member, buf, size);
  // Hands the qmalloc buffer to the file object, which frees it when the caller deletes the
  // object.
  f->OwnBuffer();
  return f;
}

bool QArchive::ExtractFile(const char* member, const char* destination) {
  qdbg("ExtractFile(dst=%s)\n", destination ? destination : "(null)");
  int saved_cursor = dirCursor;
  int size = 0;
  bool ok = false;
  if (SeekMember(member, &size)) {
    const char* dst = destination ? destination : member;
    // The name is checked only when it serves as the path itself; a destination given by the
    // caller is used as it is.
    if (!destination && !IsSafeMemberName(member)) {
      qerr("QArchive:ExtractFile(); refusing to write member '%s' outside the working folder", member);
    } else {
      std::string path = tessel_detail::ResolveFilePath(dst);
      FILE* out_ = std::fopen(path.c_str(), "wb");
      if (!out_) {
        qerr("Can't open '%s' for output", dst);
      } else {
        int total = 0;
        ok = Decode(nullptr, 0, out_, dst, &total);
        if (ok && total != size) {
          qerr("QArchive: member '%s' decoded to %d bytes, directory says %d", member, total, size);
          ok = false;
        }
        // Buffered bytes may reach the disk only at the close, so a failing close counts as a
        // failed extraction.
        if (std::fclose(out_) != 0) ok = false;
        // A half-written file is worse than none; but only a regular file
        // is ours to remove (a device such as /dev/full or a pipe is not).
        std::error_code ec;
        if (!ok && std::filesystem::is_regular_file(path, ec)) std::remove(path.c_str());
      }
    }
  }
  dirCursor = saved_cursor;
  return ok;
}

// Decodes the whole member at the current position just to count its bytes, so it costs about as
// much as extracting. The position is put back, so an extraction or a second count can start from
// there.
int QArchive::GetUnpackedSize() {
  if (!fp) return -1;
  long pos = std::ftell(fp);
  int total = 0;
  bool ok = Decode(nullptr, 0, nullptr, nullptr, &total);
  std::fseek(fp, pos, SEEK_SET);
  return ok ? total : -1;
}

// Only the old function is returned, not its user pointer; a caller who wants to restore both must
// keep that pointer. A null func turns reports off.
QArchiveProgressFunc QArchive::SetProgressCallback(QArchiveProgressFunc func, void* user) {
  QArchiveProgressFunc old = progress;
  progress = func;
  progressUser = user;
  return old;
}

// Appends one member in the order data mark, sized chunks, zero size, directory, trailer. Existing
// names are not looked up, so adding a name twice leaves two entries, of which FindEntry finds the
// older.
bool QArchive::AddFile(const char* source, const char* member, bool verbose) {
  if (!fp || !source) return false;
  if (mode != MODE_CREATE && mode != MODE_UPDATE) {
    qwarn("QArchive:AddFile(); '%s' is not open for writing", GetName());
    return false;
  }
  if (dataEnd < kMagicSize) {
    qwarn("QArchive:AddFile(); '%s' has no usable directory", GetName());
    return false;
  }
  const char* name_ = member ? member : source;
  if (!name_[0]) {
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
  // Only its whole entries are kept: bytes after the last one (a damaged
  // tail) would make the new entry read as part of them and be lost.
  int whole = 0;
  {
    const char* n;
    int off, sz;
    // EntryAt moves whole only past complete entries. With 40 bytes holding entries of 14 and 20,
    // it stops at 34 and the last 6 are dropped.
    while (EntryAt(&whole, &n, &off, &sz)) {
    }
  }
  if (whole < dirSize)
    qwarn("QArchive:AddFile(); '%s' drops %d bytes of damaged directory", GetName(), dirSize - whole);
  // Copied before the first write, as the bytes in the file are about to be overwritten.
  std::vector<uint8_t> old_dir(dir, dir + whole);
  const int offset = dataEnd;
  bool ok = std::fseek(fp, offset, SEEK_SET) == 0 && std::fputc(kDataMark, fp) != EOF;
  long long total = 0;
  while (ok) {
    // A source of 40,000 bytes gives pieces of 16,384, 16,384 and 7,232.
    size_t n = std::fread(in, 1, QArchiveCodec::PIECE_SIZE, src);
    if (n == 0) break;
    int chunk = codec.Encode(in, static_cast<int>(n), out);
    if (chunk > QArchiveCodec::MAX_CHUNK) {
      qerr("QArchive: compressed chunk overflow of size %d (max %d)!", chunk, QArchiveCodec::MAX_CHUNK);
      ok = false;
      break;
    }
    ok = WriteLE16(fp, static_cast<uint16_t>(chunk)) &&
         std::fwrite(out, 1, static_cast<size_t>(chunk), fp) == static_cast<size_t>(chunk);
    total += static_cast<long long>(n);
    if (verbose) std::printf(".");
    // Tested after each chunk, keeping back room for the old directory and 1,024 bytes more, since
    // sizes and offsets are stored in 32 bits and read back as signed.
    if (total > INT_MAX || std::ftell(fp) > INT_MAX - 1024 - static_cast<long>(old_dir.size())) {
      qerr("QArchive:AddFile(); '%s' makes the archive larger than 2 GB", source);
      ok = false;
    }
  }
  std::fclose(src);
  ok = ok && WriteLE16(fp, 0);
  // The file is not cut: were it to end before its old end (a long damaged
  // tail dropped), the old trailer would stay last. Unused bytes before the
  // directory make up the difference.
  if (ok) {
    // The new entry takes its name, a zero byte and 8 bytes; the trailer takes 4. With an old size
    // of 1,000, a position of 900 and 60 such bytes, 40 zeros are written so that the file again
    // ends at 1,000.
    const long dir_bytes = static_cast<long>(old_dir.size() + std::strlen(name_) + 1 + 8 + 4);
    for (long at = std::ftell(fp); ok && at + dir_bytes < fileSize; at++) ok = std::fputc(0, fp) != EOF;
  }
  // Taken after the padding, because this value goes into the trailer.
  long new_dir = std::ftell(fp);
  if (ok) {
    // Old entries, the new entry, the trailer.
    ok = (old_dir.empty() || std::fwrite(old_dir.data(), 1, old_dir.size(), fp) == old_dir.size()) &&
         std::fwrite(name_, 1, std::strlen(name_) + 1, fp) == std::strlen(name_) + 1 &&
         WriteLE32(fp, static_cast<uint32_t>(offset)) && WriteLE32(fp, static_cast<uint32_t>(total)) &&
         WriteLE32(fp, static_cast<uint32_t>(new_dir));
  } else {
    // The old directory was overwritten: put it back at the end, behind
    // what was written, so the members already there stay reachable.
    std::fseek(fp, 0, SEEK_END);
    // end becomes the offset of the restored directory. The bytes of the abandoned member stay in
    // front of it, named by no entry.
    long end = std::ftell(fp);
    if (end > 0 && end < INT_MAX - static_cast<long>(old_dir.size()) - 4) {
      if (!old_dir.empty()) std::fwrite(old_dir.data(), 1, old_dir.size(), fp);
      WriteLE32(fp, static_cast<uint32_t>(end));
    }
  }
  std::fflush(fp);
  if (verbose && ok) {
    // Counts the mark, the chunk sizes and any padding too: 2,500 bytes for a source of 10,000
    // print 25%.
    long long packed = new_dir - offset;
    std::printf(" %d%%\n", static_cast<int>(packed * 100 / (total == 0 ? 1 : total)));
  }
  if (!ok) qerr("QArchive:AddFile(); can't add '%s' to '%s'", source, GetName());
  // Done after a failure as well, so that memory matches the file. It also sends NextEntry back to
  // the first entry.
  LoadDirectory();
  return ok;
}
