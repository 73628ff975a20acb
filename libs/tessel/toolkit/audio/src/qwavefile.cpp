/*
 * Reads the header of a WAVE file and then its sample bytes. Open checks the RIFF form, copies the
 * format record into its own block and ends in ResetFile, which finds the "data" chunk and sets
 * the count that Read uses up. Chunk searches stop at riffEnd, which lies within the file whatever
 * the header claims. Close releases the file alone, so the format record stays readable until the
 * next Open or the destructor.
 */
#include <tessel/qwavefile.h>

#include <tessel/qalloc.h>
#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>
#include <tessel/qos.h>

#include <cstring>

namespace {

// The fixed part of a format record: tag, channels, rate, bytes per second,
// block align, bits and the extra size.
constexpr int kFormatBase = 18;
// A plain PCM format chunk may end after 16 bytes, without the extra size.
constexpr int kFmtMin = 16;

}  // namespace

QWaveFile::QWaveFile()
    : file(nullptr), format(nullptr), formatSize(0), riffEnd(0), dataSize(0), bytesLeft(0) {}

QWaveFile::~QWaveFile() {
  Close();
  FreeFormat();
}

void QWaveFile::FreeFormat() {
  if (format) qfree(format);
  format = nullptr;
  formatSize = 0;
}

bool QWaveFile::Descend(const char* id, long end, uint32_t* size) {
  uint8_t head[8];
  for (;;) {
    long at = std::ftell(file);
    if (at < 0 || at + 8 > end || std::fread(head, 1, 8, file) != 8) return false;
    uint32_t n = QByteReader::U32LE(head + 4);
    if (std::memcmp(head, id, 4) == 0) {
      *size = n;
      return true;
    }
    // Chunks are padded to an even length.
    long next = at + 8 + long(n) + long(n & 1);
    if (next > end || std::fseek(file, next, SEEK_SET) != 0) return false;
  }
}

int32_t QWaveFile::Open(const char* fileName) {
  FreeFormat();
  Close();
  if (!fileName) return FAIL;
  file = std::fopen(QResolvePath(fileName), "rb");
  if (!file) return FAIL;
  auto Fail = [this]() {
    Close();
    FreeFormat();
    return FAIL;
  };
  uint8_t riff[12];
  if (std::fread(riff, 1, 12, file) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    return Fail();
  // The RIFF chunk ends where it says, or at the end of the file when that
  // comes first.
  if (std::fseek(file, 0, SEEK_END) != 0) return Fail();
  long fileEnd = std::ftell(file);
  // The declared size leaves out the first 8 bytes: 36 means an end at 44.
  long declared = 8 + long(QByteReader::U32LE(riff + 4));
  riffEnd = declared < fileEnd ? declared : fileEnd;
  if (std::fseek(file, 12, SEEK_SET) != 0) return Fail();
  uint32_t fmtSize = 0;
  if (!Descend("fmt ", riffEnd, &fmtSize) || fmtSize < uint32_t(kFmtMin)) return Fail();
  uint8_t base[kFormatBase] = {0};
  if (std::fread(base, 1, kFmtMin, file) != size_t(kFmtMin)) return Fail();
  int extra = 0;
  // For tag 1 (PCM) bytes past the first 16 are ignored, and the record gets extra size 0.
  if (QByteReader::U16LE(base) != 1) {
    if (fmtSize < uint32_t(kFormatBase) || std::fread(base + kFmtMin, 1, 2, file) != 2) return Fail();
    extra = QByteReader::U16LE(base + kFmtMin);
    // The extra bytes must fit inside the chunk: 32 extra bytes need a chunk of at least 18 + 32 =
    // 50.
    if (extra > kMaxExtra || uint32_t(kFormatBase + extra) > fmtSize) return Fail();
  }
  format = static_cast<uint8_t*>(qcalloc(kFormatBase + extra));
  if (!format) return Fail();
  formatSize = kFormatBase + extra;
  std::memcpy(format, base, kFormatBase);
  QByteWriter(format + 16, 2).U16LE(uint16_t(extra));
  if (extra && std::fread(format + kFormatBase, 1, size_t(extra), file) != size_t(extra)) return Fail();
  if (ResetFile() != OK) return Fail();
  return OK;
}

int32_t QWaveFile::ResetFile() {
  if (!file) return FAIL;
  // The RIFF chunk's data starts at 8; its first four bytes are the form type.
  if (std::fseek(file, 12, SEEK_SET) != 0) return FAIL;
  uint32_t size = 0;
  if (!Descend("data", riffEnd, &size)) return FAIL;
  long at = std::ftell(file);
  long room = riffEnd - at;
  // A chunk that claims 1000 bytes with 600 left before riffEnd is cut to 600. The negative case
  // is tested first because the cast would turn it into a huge size.
  dataSize = room < 0 ? 0 : uint32_t(room) < size ? uint32_t(room) : size;
  bytesLeft = dataSize;
  return OK;
}

int32_t QWaveFile::Read(uint8_t* buffer, uint32_t size, uint32_t* count) {
  if (count) *count = 0;
  if (!file || (!buffer && size)) return FAIL;
  // At the end of the data this is 0 and Read returns OK with a count of 0, so callers detect the
  // end by the count.
  uint32_t n = size < bytesLeft ? size : bytesLeft;
  size_t got = n ? std::fread(buffer, 1, n, file) : 0;
  bytesLeft -= uint32_t(got);
  if (count) *count = uint32_t(got);
  // A short read fails, but the bytes that did arrive are in the buffer and counted.
  return got == n ? OK : FAIL;
}

int32_t QWaveFile::Close() {
  if (file) std::fclose(file);
  file = nullptr;
  return OK;
}

// This and the getters below decode little-endian fields of the record at fixed offsets, and give
// 0 when no record is loaded.
int QWaveFile::GetFormatTag() const {
  return format ? QByteReader::U16LE(format) : 0;
}
int QWaveFile::GetChannels() const {
  return format ? QByteReader::U16LE(format + 2) : 0;
}
int QWaveFile::GetSampleRate() const {
  return format ? int(QByteReader::U32LE(format + 4)) : 0;
}
int QWaveFile::GetBlockAlign() const {
  return format ? QByteReader::U16LE(format + 12) : 0;
}
int QWaveFile::GetBitsPerSample() const {
  return format ? QByteReader::U16LE(format + 14) : 0;
}
