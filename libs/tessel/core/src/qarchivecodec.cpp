#include <tessel/qarchivecodec.h>

#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>

#include <bit>
#include <cstring>

namespace {

constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 18;
constexpr int kMaxDistance = 4095;
constexpr int kMinRun = 16;
constexpr int kMaxRun = 4095;
constexpr int kGroupItems = 16;

// Bits 4..15 of the product; the byte order of the key matters for
// compatibility with archives written elsewhere. Those bits depend only on
// the low 16 bits of key and factor, so 16-bit lanes give the same slot.
constexpr uint32_t kHashFactor = 40543;
inline int HashOf(uint32_t b0, uint32_t b1, uint32_t b2) {
  uint32_t key = (((b0 << 4) ^ b1) << 4) ^ b2;
  return static_cast<int>(((key * kHashFactor) >> 4) & 0xFFF);
}

// Eight bytes and eight 16-bit numbers as vectors (GCC and Clang vector
// extensions; SSE2 on x86-64, plain code elsewhere).
typedef uint8_t V8u8 __attribute__((vector_size(8)));
typedef uint16_t V8u16 __attribute__((vector_size(16)));

// Eight bytes as one word in the host's order; only compared with XOR, so the
// order matters only in FirstDiffByte.
inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Four bytes as a little-endian number: the first byte in the low bits.
inline uint32_t Load32LE(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

// Writes a run item (mark, length - kMinRun big-endian, value) at op; where
// the next item goes.
inline uint8_t* PutRun(uint8_t* op, int run, uint8_t c) {
  op[0] = 0;
  QByteWriter::U16BE(op + 1, static_cast<uint16_t>(run - kMinRun));
  op[3] = c;
  return op + 4;
}

// Two bytes as a big-endian number.
inline uint32_t Load16BE(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  if constexpr (std::endian::native == std::endian::little) v = static_cast<uint16_t>((v >> 8) | (v << 8));
  return v;
}

// Which of the eight bytes behind two loaded words differs first (x, their
// XOR, is not 0).
inline int FirstDiffByte(uint64_t x) {
  if constexpr (std::endian::native == std::endian::little)
    return std::countr_zero(x) >> 3;
  else
    return std::countl_zero(x) >> 3;
}

// How many leading bytes of a and b agree, at most limit; a word at a time.
inline int CommonLength(const uint8_t* a, const uint8_t* b, int limit) {
  int len = 0;
  for (; len + 8 <= limit; len += 8) {
    const uint64_t x = Load64(a + len) ^ Load64(b + len);
    if (x) return len + FirstDiffByte(x);
  }
  while (len < limit && a[len] == b[len]) ++len;
  return len;
}

// How many of the 16 bytes at a and b agree before the first that differs.
inline int CommonLength16(const uint8_t* a, const uint8_t* b) {
  const uint64_t x = Load64(a) ^ Load64(b);
  if (x) return FirstDiffByte(x);
  const uint64_t y = Load64(a + 8) ^ Load64(b + 8);
  return y ? 8 + FirstDiffByte(y) : 16;
}

// How many leading bytes of a equal c, at most limit.
inline int EqualLength(const uint8_t* a, uint8_t c, int limit) {
  const uint64_t pattern = 0x0101010101010101ull * c;
  int len = 0;
  for (; len + 8 <= limit; len += 8) {
    const uint64_t x = Load64(a + len) ^ pattern;
    if (x) return len + FirstDiffByte(x);
  }
  while (len < limit && a[len] == c) ++len;
  return len;
}

// Copies k (1..16) bytes between buffers that do not overlap, in at most two
// moves of one width; exactly k bytes are written.
inline void CopyShort(uint8_t* d, const uint8_t* s, int k) {
  if (k >= 8) {
    std::memcpy(d, s, 8);
    std::memcpy(d + k - 8, s + k - 8, 8);
  } else if (k >= 4) {
    std::memcpy(d, s, 4);
    std::memcpy(d + k - 4, s + k - 4, 4);
  } else {
    d[0] = s[0];
    d[k - 1] = s[k - 1];
    d[k >> 1] = s[k >> 1];
  }
}

// Repeats the len (3..18) bytes that start dist bytes back at d. From a
// distance of 8 on, eight bytes move at once: every byte a move reads lies
// before the bytes it writes, so it is already final. The last move may
// rewrite bytes of the one before with the same values; nothing past
// d + len is written.
inline void CopyMatch(uint8_t* d, int dist, int len) {
  const uint8_t* s = d - dist;
  if (dist < 8) {
    for (int k = 0; k < len; ++k) d[k] = s[k];
    return;
  }
  if (len >= 8) {
    std::memcpy(d, s, 8);
    if (len > 16) std::memcpy(d + 8, s + 8, 8);
    std::memcpy(d + len - 8, s + len - 8, 8);
  } else {
    CopyShort(d, s, len);
  }
}

// A control word as the decoder walks it: the 16 item flags at the top, the
// first item's in the top bit, and a 1 after them.
constexpr uint32_t kGroupDone = 0x80000000u;
inline uint32_t GroupBits(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) | 0x8000u;
}

// Bytes the fast decoder may read from the start of a group (its control
// word, 16 items of at most 4 bytes, and 16 literals read as words from the
// end of the last), and write from the group's first output byte (16 items of
// at most 18 bytes, the last a copy moved as 24).
constexpr int kGroupIn = 2 + 16 * 4 + 16;
constexpr int kGroupOut = 15 * 18 + 24;

// Moves 16 or 24 bytes eight at a time, in order, from s to d. With s at
// least eight bytes before d, each word read is already final.
inline void MoveWord(uint8_t* d, const uint8_t* s) {
  uint64_t v;
  std::memcpy(&v, s, 8);
  std::memcpy(d, &v, 8);
}
inline void CopyWords2(uint8_t* d, const uint8_t* s) {
  uint8_t v[16];
  std::memcpy(v, s, 16);
  std::memcpy(d, v, 16);
}
inline void CopyWords3(uint8_t* d, const uint8_t* s) {
  MoveWord(d, s);
  MoveWord(d + 8, s + 8);
  MoveWord(d + 16, s + 16);
}

}  // namespace

QArchiveCodec::QArchiveCodec() {
  std::memset(hash, 0xFF, sizeof(hash));
}

int QArchiveCodec::Encode(const uint8_t* in, int n, uint8_t* out) {
  if (n <= 0 || n > PIECE_SIZE) return 0;
  std::memset(hash, 0xFF, sizeof(hash));  // every entry kNoPos
  uint16_t* const table = hash;

  // The hash slot of every position with two bytes after it, worked out
  // ahead in one pass the compiler can vectorise, so that the coding loop
  // below only looks it up.
  const int keyed = n - 2;
  {
    int i = 0;
    for (; i + 8 <= keyed; i += 8) {
      V8u8 a, b, c;
      std::memcpy(&a, in + i, 8);
      std::memcpy(&b, in + i + 1, 8);
      std::memcpy(&c, in + i + 2, 8);
      const V8u16 key = (__builtin_convertvector(a, V8u16) << 8) ^ (__builtin_convertvector(b, V8u16) << 4) ^
                        __builtin_convertvector(c, V8u16);
      const V8u16 h = (key * static_cast<uint16_t>(kHashFactor)) >> 4;
      std::memcpy(slot + i, &h, sizeof(h));
    }
    for (; i < keyed; ++i) slot[i] = static_cast<uint16_t>(HashOf(in[i], in[i + 1], in[i + 2]));
  }

  out[0] = MARK_ENCODED;
  const uint8_t* ip = in;
  const uint8_t* const end = in + n;
  // Positions before wordEnd have four bytes to read as one word, and are
  // coded by the first loop below; the last three by the second.
  const uint8_t* const wordEnd = n > 3 ? end - 3 : in;
  uint8_t* op = out + 1;
  while (ip < end) {
    // One group: its control word, then up to 16 items.
    uint8_t* const ctrl = op;
    op += 2;
    uint32_t acc = 0;
    int items = 0;
    int p = static_cast<int>(ip - in);
    const int pEnd = static_cast<int>(wordEnd - in);
    for (; items < kGroupItems; ++items) {
      if (p >= pEnd) break;
      const uint32_t w = Load32LE(in + p);
      const uint32_t c = w & 0xFF;
      if (((w >> 8) & 0xFF) == c) {
        // Run of equal bytes.
        const int left = n - p;
        const int run =
            1 + EqualLength(in + p + 1, static_cast<uint8_t>(c), (left < kMaxRun ? left : kMaxRun) - 1);
        if (run >= kMinRun) {
          op = PutRun(op, run, static_cast<uint8_t>(c));
          p += run;
          acc = (acc << 1) | 1;
          continue;
        }
      }
      const uint32_t h = slot[p];
      const uint32_t cand = table[h];
      table[h] = static_cast<uint16_t>(p);
      // A match needs a candidate (kNoPos lies more than kMaxDistance back)
      // whose first three bytes agree; tested without a branch per part,
      // which the data would make unpredictable.
      const uint32_t dist = static_cast<uint32_t>(p) - cand;
      const uint32_t nearMask = 0u - static_cast<uint32_t>(dist <= static_cast<uint32_t>(kMaxDistance));
      const uint32_t differs = (Load32LE(in + (static_cast<uint32_t>(p) - (dist & nearMask))) ^ w) & 0xFFFFFF;
      acc <<= 1;
      if (nearMask & static_cast<uint32_t>(differs == 0)) {
        const uint8_t* const at = in + p;
        int len;
        if (n - p > kMaxMatch) {
          // The sixteen bytes after the first three hold the longest match.
          len = kMinMatch + CommonLength16(at + kMinMatch, at - dist + kMinMatch);
          if (len > kMaxMatch) len = kMaxMatch;
        } else {
          len = kMinMatch + CommonLength(at + kMinMatch, at - dist + kMinMatch, n - p - kMinMatch);
        }
        QByteWriter::U16BE(op, static_cast<uint16_t>((dist << 4) + static_cast<uint32_t>(len - kMinMatch)));
        op += 2;
        p += len;
        acc |= 1;
        continue;
      }
      *op++ = static_cast<uint8_t>(c);
      ++p;
    }
    ip = in + p;
    // The last three bytes of the piece, one at a time. Bytes past the piece
    // take part in the key as 0; such a position can never yield a match of
    // 3, so the value does not reach the output. No run fits here.
    for (; items < kGroupItems && ip < end; ++items) {
      const int p = static_cast<int>(ip - in);
      const int left = static_cast<int>(end - ip);
      const uint32_t b1 = left > 1 ? ip[1] : 0;
      const uint32_t b2 = left > 2 ? ip[2] : 0;
      const int h = HashOf(ip[0], b1, b2);
      const int cand = table[h];
      table[h] = static_cast<uint16_t>(p);
      int len = 0;
      if (cand != kNoPos && p - cand <= kMaxDistance) len = CommonLength(ip, in + cand, left);
      if (len >= kMinMatch) {
        QByteWriter::U16BE(op, static_cast<uint16_t>(((p - cand) << 4) + len - kMinMatch));
        op += 2;
        ip += len;
        acc = (acc << 1) | 1;
      } else {
        *op++ = *ip++;
        acc <<= 1;
      }
    }
    acc <<= (kGroupItems - items);
    QByteWriter::U16BE(ctrl, static_cast<uint16_t>(acc));
  }

  const int size = static_cast<int>(op - out);
  if (size > n) {
    out[0] = MARK_STORED;
    std::memcpy(out + 1, in, static_cast<size_t>(n));
    return n + 1;
  }
  return size;
}

namespace {

// The two bytes at p as a big-endian number, read as a word of four (which
// takes fewer steps); the two bytes after them must lie in the buffer.
inline uint32_t Load16BEOf4(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  return v >> 16;
}

// Repeats the 3..18 bytes that start at s, 16 or more bytes before d, in a
// move of 16 and one of 8 (the second reads only bytes the first wrote or
// bytes before d); 24 bytes are written.
inline void CopyFar(uint8_t* d, const uint8_t* s) {
  CopyWords2(d, s);
  MoveWord(d + 16, s + 16);
}

// The 16 item flags of a control word in item order: the first item's in bit
// 0, so the next copy is the lowest bit set.
constexpr uint8_t kReversed[256] = {
#define R2(x) (x), (x) | 0x80, (x) | 0x40, (x) | 0xC0
#define R4(x) R2(x), R2((x) | 0x20), R2((x) | 0x10), R2((x) | 0x30)
#define R6(x) R4(x), R4((x) | 0x08), R4((x) | 0x04), R4((x) | 0x0C)
    R6(0), R6(0x02), R6(0x01), R6(0x03)
#undef R6
#undef R4
#undef R2
};
inline uint32_t ItemFlags(uint32_t ctrl) {
  return (static_cast<uint32_t>(kReversed[ctrl & 0xFF]) << 8) | kReversed[ctrl >> 8];
}

// Decodes whole groups from the control word at in + pos on, while they lie
// far from both ends: a group starting at most kGroupIn bytes before the
// chunk's end finds all it reads in the chunk, one starting at most
// kGroupOut bytes before the room's end has room for all it writes unless it
// holds a run. No item is checked against either end, and where each item
// lies in the chunk follows from the control word alone (a literal takes one
// byte, a copy two, a run four), so walking the copies waits only for the
// output position. Literals and copies move in whole words, which may write
// past the item; later items write those bytes again. Needs o >= 16, so that
// one comparison finds the copies that reach before the chunk's start or
// come from fewer than 16 bytes back.
//
// Stops at a group boundary (bits stays kGroupDone), or after a run that
// leaves too little room for the rest of its group, with bits holding the
// flags of the items still to come. Returns 0, or the decoder's result for a
// reference before the chunk's start or a run beyond the room.
inline int DecodeGroups(const uint8_t* in, int n, uint8_t* out, int room, int& pos, int& o, uint32_t& bits) {
  const uint8_t* ip = in + pos;  // the next control word
  size_t oc = static_cast<size_t>(o);
  const uint8_t* const inLast = in + (n - kGroupIn);
  const size_t outLast = static_cast<size_t>(room - kGroupOut);
  while (ip <= inLast && oc <= outLast) {
    // The chunk is read front to back: ask for its bytes a few groups
    // ahead (an address, not a read, so it may lie past the chunk).
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(ip) + 384));
    const uint32_t ctrl = Load16BE(ip);
    if (ctrl == 0) {  // 16 literals
      CopyWords2(out + oc, ip + 2);
      oc += kGroupItems;
      ip += 2 + kGroupItems;
      continue;
    }
    // ob and ib are the output and the chunk position of the next item, less
    // the number of items taken: literals leave both as they are.
    size_t ob = oc;
    const uint8_t* ib = ip + 2;
    size_t taken = 0;
    uint32_t copies = ItemFlags(ctrl);
    do {
      const size_t item = static_cast<unsigned>(__builtin_ctz(copies));
      copies &= copies - 1;
      CopyWords2(out + ob + taken, ib + taken);  // the literals before the copy
      const uint8_t* const at = ib + item;
      const uint32_t code = Load16BEOf4(at);
      const size_t d = ob + item;  // where the copy goes, at least 16
      const size_t from = d - (code >> 4);
      taken = item + 1;
      // Wraps round (and so is larger) for a copy reaching before the
      // chunk's start, is larger for one from fewer than 16 bytes back.
      if (from > d - 16) [[unlikely]] {
        // Seldom: a run, a copy from fewer than 16 bytes back, or a
        // reference before the chunk's start.
        const size_t dist = code >> 4;
        if (dist > d) return QArchiveCodec::DECODE_MALFORMED;
        if (dist == 0) {
          const size_t len =
              QByteReader::U16BE(at + 1) + static_cast<size_t>(kMinRun);  // the byte after the mark is < 16
          if (len > static_cast<size_t>(room) - d) return QArchiveCodec::DECODE_OVERFLOW;
          std::memset(out + d, at[3], len);
          if (d + len > outLast) {
            // The rest of the group may not fit: item by item.
            bits = GroupBits(ip) << taken;
            pos = static_cast<int>(at + 4 - in);
            o = static_cast<int>(d + len);
            return 0;
          }
          ob += len - 1;
          ib += 3;
          continue;
        }
        CopyMatch(out + d, static_cast<int>(dist), static_cast<int>(code & 15) + kMinMatch);
      } else {
        CopyFar(out + d, out + from);
      }
      ob += (code & 15) + kMinMatch - 1;
      ib += 1;
    } while (copies);
    CopyWords2(out + (ob + taken), ib + taken);  // the literals after the last copy
    oc = ob + kGroupItems;
    ip = ib + kGroupItems;
  }
  pos = static_cast<int>(ip - in);
  o = static_cast<int>(oc);
  return 0;
}

}  // namespace

int QArchiveCodec::Decode(const uint8_t* in, int n, uint8_t* out, int room) {
  if (n <= 0 || room < 0) return DECODE_MALFORMED;
  if (in[0] == MARK_STORED) {
    const int len = n - 1;
    if (len > room) return DECODE_OVERFLOW;
    std::memcpy(out, in + 1, static_cast<size_t>(len));
    return len;
  }
  int pos = 1;  // next chunk byte
  int o = 0;    // next output byte
  // The open group's items still to come, the first in the top bit, then a
  // 1 that marks their end: kGroupDone once all are taken.
  uint32_t bits = kGroupDone;

  // Item by item with every check, near the ends and at the start.
  for (;;) {
    for (; bits != kGroupDone && pos < n; bits <<= 1) {
      if (bits & 0x80000000u) {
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
          CopyMatch(out + o, dist, len);
          o += len;
          pos += 2;
        }
      } else {
        if (o >= room) return DECODE_OVERFLOW;
        out[o++] = in[pos++];
      }
    }
    // Far from both ends, whole groups at once.
    if (bits == kGroupDone && o >= 16 && n - pos >= kGroupIn && room - o >= kGroupOut) {
      const int res = DecodeGroups(in, n, out, room, pos, o, bits);
      if (res < 0) return res;
      if (bits != kGroupDone) continue;
    }
    if (pos >= n) break;
    if (n - pos < 2) return DECODE_MALFORMED;  // half a control word
    bits = GroupBits(in + pos);
    pos += 2;
  }
  return o;
}
