#include <tessel/qarchivecodec.h>

#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>

#include <cstring>

namespace {

constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 18;
constexpr int kMaxDistance = 4095;
constexpr int kMinRun = 16;
constexpr int kMaxRun = 4095;
constexpr int kGroupItems = 16;

// Bits 4..15 of the product; the byte order of the key matters for
// compatibility with archives written elsewhere.
inline int HashOf(uint32_t b0, uint32_t b1, uint32_t b2) {
  uint32_t key = (((b0 << 4) ^ b1) << 4) ^ b2;
  return static_cast<int>(((key * 40543u) >> 4) & 0xFFF);
}

}  // namespace

QArchiveCodec::QArchiveCodec() {
  std::memset(hash, 0xFF, sizeof(hash));
}

int QArchiveCodec::Encode(const uint8_t* in, int n, uint8_t* out) {
  if (n <= 0 || n > PIECE_SIZE) return 0;
  for (uint16_t& h : hash) h = kNoPos;

  out[0] = MARK_ENCODED;
  int ctrl_at = 1;  // where the current group's control word goes
  int cur = 3;      // next item byte
  uint32_t acc = 0;
  int items = 0;
  int p = 0;
  while (p < n) {
    if (items == kGroupItems) {
      QByteWriter::U16BE(out + ctrl_at, static_cast<uint16_t>(acc));
      ctrl_at = cur;
      cur += 2;
      acc = 0;
      items = 0;
    }
    uint32_t bit = 0;
    const uint8_t c = in[p];

    // Run of equal bytes.
    int run = 1;
    if (p + 1 < n && in[p + 1] == c) {
      while (p + run < n && run < kMaxRun && in[p + run] == c) ++run;
    }
    if (run >= kMinRun) {
      const int v = run - kMinRun;
      out[cur++] = 0;
      QByteWriter::U16BE(out + cur, static_cast<uint16_t>(v));
      cur += 2;
      out[cur++] = c;
      p += run;
      bit = 1;
    } else {
      // Bytes past the piece take part in the key as 0; such a position can
      // never yield a match of 3, so the value does not reach the output.
      const uint32_t b1 = p + 1 < n ? in[p + 1] : 0;
      const uint32_t b2 = p + 2 < n ? in[p + 2] : 0;
      const int h = HashOf(c, b1, b2);
      const int cand = hash[h];
      hash[h] = static_cast<uint16_t>(p);
      int len = 0;
      if (cand != kNoPos && p - cand <= kMaxDistance) {
        while (len < kMaxMatch && p + len < n && in[p + len] == in[cand + len]) ++len;
      }
      if (len >= kMinMatch) {
        const int v = ((p - cand) << 4) + len - kMinMatch;
        QByteWriter::U16BE(out + cur, static_cast<uint16_t>(v));
        cur += 2;
        p += len;
        bit = 1;
      } else {
        out[cur++] = c;
        ++p;
      }
    }
    acc = (acc << 1) | bit;
    ++items;
  }
  acc <<= (kGroupItems - items);
  QByteWriter::U16BE(out + ctrl_at, static_cast<uint16_t>(acc));

  if (cur > n) {
    out[0] = MARK_STORED;
    std::memcpy(out + 1, in, static_cast<size_t>(n));
    return n + 1;
  }
  return cur;
}

int QArchiveCodec::Decode(const uint8_t* in, int n, uint8_t* out, int room) {
  if (n <= 0 || room < 0) return DECODE_MALFORMED;
  if (in[0] == MARK_STORED) {
    const int len = n - 1;
    if (len > room) return DECODE_OVERFLOW;
    std::memcpy(out, in + 1, static_cast<size_t>(len));
    return len;
  }
  int pos = 1;
  int o = 0;
  while (pos < n) {
    if (n - pos < 2) return DECODE_MALFORMED;  // half a control word
    const uint32_t ctrl = QByteReader::U16BE(in + pos);
    pos += 2;
    for (int i = 0; i < kGroupItems && pos < n; ++i) {
      if (ctrl & (0x8000u >> i)) {
        if (n - pos < 2) return DECODE_MALFORMED;
        const int b0 = in[pos];
        const int b1 = in[pos + 1];
        const int dist = b0 * 16 + (b1 >> 4);
        if (dist == 0) {
          if (n - pos < 4) return DECODE_MALFORMED;
          const int len = QByteReader::U16BE(in + pos + 1) + kMinRun;  // b1 < 16 here
          if (len > room - o) return DECODE_OVERFLOW;
          std::memset(out + o, in[pos + 3], static_cast<size_t>(len));
          o += len;
          pos += 4;
        } else {
          const int len = (b1 & 15) + kMinMatch;
          if (dist > o) return DECODE_MALFORMED;
          if (len > room - o) return DECODE_OVERFLOW;
          // Byte by byte: the copy may overlap its own output.
          for (int k = 0; k < len; ++k, ++o) out[o] = out[o - dist];
          pos += 2;
        }
      } else {
        if (o >= room) return DECODE_OVERFLOW;
        out[o++] = in[pos++];
      }
    }
  }
  return o;
}
