#include <tessel/qarchivecodec.h>

#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>

#include <atomic>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Eight 16-bit numbers as a vector (GCC and Clang vector extensions; SSE2
// on x86-64, plain code elsewhere).
typedef uint16_t V8u16 __attribute__((vector_size(16)));

// The table entry of a position p whose three bytes are b0, b1, b2 (see
// Encode).
constexpr uint32_t kTagMark = 0x1000;
inline uint32_t EntryOf(uint32_t b0, uint32_t b1, uint32_t b2, int p) {
  const uint32_t key = (((b0 << 4) ^ b1) << 4) ^ b2;
  const uint32_t tag = ((key * kHashFactor) & 15) | (b1 << 4) | kTagMark;
  return (tag << 16) | static_cast<uint32_t>(p);
}

// The same for eight positions at once (on a little-endian host): x holds
// the first two bytes of each in its lane, y the third in its low byte.
inline void KeysOf(V8u16 x, V8u16 y, V8u16& slots, V8u16& tags) {
  const V8u16 b1 = (x >> 4) & 0xFF0;  // the second byte, 4 bits up
  const V8u16 product = ((x << 8) ^ b1 ^ (y & 0xFF)) * static_cast<uint16_t>(kHashFactor);
  slots = product >> 4;
  tags = (product & 15) | b1 | kTagMark;
}

// Sixteen bytes as eight 16-bit lanes in the host's order, and back.
inline V8u16 Load8x16(const uint8_t* p) {
  V8u16 v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}
inline void Store8x16(void* p, V8u16 v) {
  std::memcpy(p, &v, sizeof(v));
}

// Eight bytes as one word in the host's order; only compared with XOR, so the
// order matters only in FirstDiffByte.
inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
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

// How many leading bytes two words that were XORed (x) agree in: 8 when
// x is 0.
inline int EqualBytes(uint64_t x) {
  if constexpr (std::endian::native == std::endian::little)
    return std::countr_zero(x) >> 3;
  else
    return std::countl_zero(x) >> 3;
}

// The length (kMinMatch..kMaxMatch) of the match of a with b, whose first
// kMinMatch bytes agree; reads kMaxMatch bytes at both. Without a branch,
// which the data would make unpredictable.
inline int MatchLength(const uint8_t* a, const uint8_t* b) {
  const uint64_t x = Load64(a + kMinMatch) ^ Load64(b + kMinMatch);
  const uint64_t y = Load64(a + kMaxMatch - 8) ^ Load64(b + kMaxMatch - 8);
  const int first = EqualBytes(x);
  const int second = kMaxMatch - 8 - kMinMatch + EqualBytes(y);  // x is 0: byte 10 agrees
  return kMinMatch + (x ? first : second);
}

// Codes the item at p when it is not a run: a copy if the entry last put in
// its slot is near and has its three bytes (see Encode), else a literal.
// Puts the item at op and moves p and op past it; 1 for a copy. There must be
// kMaxMatch bytes from p on.
inline uint32_t CodeItem(const uint8_t* in, QArchiveCodec::Tables& t, size_t& p, uint8_t*& op) {
  const uint32_t h = t.slot[p];
  const uint32_t e = t.entry[p];
  const uint32_t dist = e - t.hash[h];
  t.hash[h] = e;
  if (dist <= static_cast<uint32_t>(kMaxDistance)) {
    const uint32_t len = static_cast<uint32_t>(MatchLength(in + p, in + p - dist));
    QByteWriter::U16BE(op, static_cast<uint16_t>((dist << 4) + len - kMinMatch));
    op += 2;
    p += len;
    return 1;
  }
  *op++ = in[p++];
  return 0;
}

// CodeItem for the items of a whole group, whose 16 bytes from p on are
// already at the output: a literal's byte is there, and a copy puts the 16
// bytes after it, so 16 more must follow it in the piece. The output
// position is the address base + p, so a literal only moves p.
inline uint32_t CodeGroupItem(const uint8_t* in, QArchiveCodec::Tables& t, size_t& p, uintptr_t& base) {
  const uint32_t h = t.slot[p];
  const uint32_t e = t.entry[p];
  const uint32_t dist = e - t.hash[h];
  t.hash[h] = e;
  if (dist <= static_cast<uint32_t>(kMaxDistance)) {
    const uint8_t* a = in + p;
    const uint8_t* b = a - dist;
    const uint64_t x = Load64(a + kMinMatch) ^ Load64(b + kMinMatch);
    const uint64_t y = Load64(a + kMaxMatch - 8) ^ Load64(b + kMaxMatch - 8);
    if ((x | y) == 0) {
      // The longest copy, a branch of its own: in repeating data the next
      // position is then known without waiting for the bytes compared.
      QByteWriter::U16BE(reinterpret_cast<uint8_t*>(base + p),
                         static_cast<uint16_t>((dist << 4) + kMaxMatch - kMinMatch));
      base -= kMaxMatch - 2;
      p += kMaxMatch;
      std::memcpy(reinterpret_cast<uint8_t*>(base + p), in + p, kGroupItems);
      return 1;
    }
    if (EqualBytes(x) == 0) {
      // The shortest copy, the commonest in text and in tables of numbers
      // (their last bytes repeat), a branch of its own too: the processor
      // goes on three bytes further while the compare is still under way,
      // where a length taken from the compare would hold the next position
      // back until it is done.
      QByteWriter::U16BE(reinterpret_cast<uint8_t*>(base + p), static_cast<uint16_t>(dist << 4));
      base -= kMinMatch - 2;
      p += kMinMatch;
      std::memcpy(reinterpret_cast<uint8_t*>(base + p), in + p, kGroupItems);
      return 1;
    }
    const uint32_t len = static_cast<uint32_t>(MatchLength(a, b));
    QByteWriter::U16BE(reinterpret_cast<uint8_t*>(base + p),
                       static_cast<uint16_t>((dist << 4) + len - kMinMatch));
    base -= len - 2;
    p += len;
    std::memcpy(reinterpret_cast<uint8_t*>(base + p), in + p, kGroupItems);
    return 1;
  }
  ++p;
  return 0;
}

// The first position from `from` on where kMinRun equal bytes start; n when
// there is none. Such a stretch holds a whole word at a multiple of 8, so
// only those words are tested.
int NextRunStart(const uint8_t* in, int from, int n) {
  int k = (from + 7) & ~7;
  for (;;) {
#if defined(__SSE2__)
    // Four words a step, to the first four of which one is all one byte:
    // bit i of m says whether byte i equals the byte after it, so a word is
    // all one byte where its byte of m has the low 7 bits set.
    for (; k + 33 <= n; k += 32) {
      const __m128i* const at = reinterpret_cast<const __m128i*>(in + k);
      const __m128i* const on = reinterpret_cast<const __m128i*>(in + k + 1);
      const uint32_t low =
          static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(at), _mm_loadu_si128(on))));
      const uint32_t high = static_cast<uint32_t>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(at + 1), _mm_loadu_si128(on + 1))));
      const uint32_t t = ~(low | (high << 16)) & 0x7F7F7F7Fu;  // a byte 0 where a word is all one byte
      if ((t - 0x01010101u) & ~t & 0x80808080u) break;
    }
#endif
    // Two words a step, to the first that is all one byte.
    for (; k + 16 <= n; k += 16) {
      const uint64_t v = Load64(in + k);
      const uint64_t u = Load64(in + k + 8);
      if (static_cast<int>(v == std::rotr(v, 8)) | static_cast<int>(u == std::rotr(u, 8))) break;
    }
    if (k + 8 > n) return n;
    const uint64_t v = Load64(in + k);
    if (v != std::rotr(v, 8)) {
      k += 8;
      continue;
    }
    const uint8_t c = in[k];
    int s = k;
    while (s > from && in[s - 1] == c) --s;
    const int room = n - k - 8;
    const int e = k + 8 + EqualLength(in + k + 8, c, room < kMinRun ? room : kMinRun);
    if (e - s >= kMinRun) return s;
    k = (e + 7) & ~7;
  }
}

// Ahead of the coding loop, in a pass of vectors, for the positions from
// `from` on (at least to `to`, at most to the last with two bytes after it):
// each one's hash slot, and the entry it leaves in the table. An entry holds
// the position in its low 16 bits and above them a tag: the low 4 bits of the
// product the slot comes from, and the second byte. The key without the
// second byte is the first and the third, and the product is the key mixed
// without loss (the factor is odd), so slot and tag together tell the three
// bytes. Bit 12 of the tag is always set, so no entry is 0 (empty). An entry
// minus an earlier one of the same slot is thus the distance when their
// three bytes agree, and more than kMaxDistance when they do not. Returns
// the first position not done.
int KeyPositions(const uint8_t* in, int n, int from, int to, QArchiveCodec::Tables& t) {
  uint16_t* const slot = t.slot;
  uint32_t* const entry = t.entry;
  const int keyed = n - 2;
  int i = from;
  if constexpr (std::endian::native == std::endian::little) {
    // Sixteen positions a step, the even and the odd ones apart: a 16-bit
    // lane read at a position holds its first two bytes, one read two bytes
    // on its third. Stops where the last read would pass the piece.
    const uint16_t at = static_cast<uint16_t>(from);
    V8u16 low = V8u16{0, 1, 2, 3, 4, 5, 6, 7} + at;
    V8u16 high = low + 8;
    for (; i < to && i + 19 <= n; i += 16) {
      V8u16 slotEven, slotOdd, tagEven, tagOdd;
      KeysOf(Load8x16(in + i), Load8x16(in + i + 2), slotEven, tagEven);
      KeysOf(Load8x16(in + i + 1), Load8x16(in + i + 3), slotOdd, tagOdd);
      Store8x16(slot + i, __builtin_shufflevector(slotEven, slotOdd, 0, 8, 1, 9, 2, 10, 3, 11));
      Store8x16(slot + i + 8, __builtin_shufflevector(slotEven, slotOdd, 4, 12, 5, 13, 6, 14, 7, 15));
      const V8u16 tagLow = __builtin_shufflevector(tagEven, tagOdd, 0, 8, 1, 9, 2, 10, 3, 11);
      const V8u16 tagHigh = __builtin_shufflevector(tagEven, tagOdd, 4, 12, 5, 13, 6, 14, 7, 15);
      // Position below tag in each 32-bit entry.
      Store8x16(entry + i, __builtin_shufflevector(low, tagLow, 0, 8, 1, 9, 2, 10, 3, 11));
      Store8x16(entry + i + 4, __builtin_shufflevector(low, tagLow, 4, 12, 5, 13, 6, 14, 7, 15));
      Store8x16(entry + i + 8, __builtin_shufflevector(high, tagHigh, 0, 8, 1, 9, 2, 10, 3, 11));
      Store8x16(entry + i + 12, __builtin_shufflevector(high, tagHigh, 4, 12, 5, 13, 6, 14, 7, 15));
      low += 16;
      high += 16;
    }
  }
  const int end = to < keyed ? to : keyed;
  for (; i < end; ++i) {
    slot[i] = static_cast<uint16_t>(HashOf(in[i], in[i + 1], in[i + 2]));
    entry[i] = EntryOf(in[i], in[i + 1], in[i + 2], i);
  }
  return i;
}

// The stored form of a piece.
int EncodeStored(const uint8_t* in, int n, uint8_t* out) {
  out[0] = QArchiveCodec::MARK_STORED;
  std::memcpy(out + 1, in, static_cast<size_t>(n));
  return n + 1;
}

// The flags of a full group behind the leading 1 the encoder keeps.
constexpr uint32_t kGroupFull = 1u << kGroupItems;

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
// word, 16 items of at most 2 bytes, and 16 literals read as a word after the
// last; after a run, which takes 4 bytes, the rest of the group goes on only
// where kRestIn bytes are left), and write from the group's first output byte
// (16 items of at most 18 bytes, then the literals after the last copy moved
// as a word of 16; a last copy moved as 24 bytes writes less).
constexpr int kGroupIn = 2 + 16 * 2 + 16;
constexpr int kRestIn = 15 * 2 + 16;
constexpr int kGroupOut = 16 * 18 + 16;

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

}  // namespace

QArchiveCodec::QArchiveCodec() {
  std::memset(tables.hash, 0, sizeof(tables.hash));
}

int QArchiveCodec::Encode(const uint8_t* in, int n, uint8_t* out) {
  if (n <= 0 || n > PIECE_SIZE) return 0;
  std::memset(tables.hash, 0, sizeof(tables.hash));  // every slot empty
  uint32_t* const table = tables.hash;

  out[0] = MARK_ENCODED;
  uint8_t* op = out + 1;
  // The open group: where its control word goes, and its item flags so far
  // behind a leading 1 (the first item's flag highest); full at kGroupFull.
  uint8_t* ctrl = op;
  op += 2;
  uint32_t acc = 1;
  // Once the output is longer than n bytes the stored form wins; no need to
  // go on.
  uint8_t* const storedAt = out + n;
  int p = 0;

  // Positions before fastEnd have kMaxMatch bytes to compare; there, a run
  // can only start at or after nextRun, so up to the nearer of the two each
  // item is a literal or a copy.
  const int fastEnd = n > kMaxMatch ? n - kMaxMatch + 1 : 0;
  // Writes the open group's control word and opens the next group; false
  // once the output has passed the stored form's size.
  const auto closeGroup = [&](uint32_t bits) {
    QByteWriter::U16BE(ctrl, static_cast<uint16_t>(bits));
    if (op > storedAt) return false;
    ctrl = op;
    op += 2;
    return true;
  };
  int nextRun = NextRunStart(in, 0, n);
  // Positions before `keyedTo` have their slot and entry; those inside runs
  // are never tried, so the keys are worked out only up to each run.
  int keyedTo = 0;
  for (;;) {
    const int limit = nextRun < fastEnd ? nextRun : fastEnd;
    if (keyedTo < limit) keyedTo = KeyPositions(in, n, keyedTo > p ? keyedTo : p, limit, tables);
    // A full-width position: no widening before each table index.
    size_t q = static_cast<size_t>(p);
    const size_t qLimit = static_cast<size_t>(limit);
    while (q < qLimit) {
      if (acc == 1 && qLimit - q >= kGroupItems * kMaxMatch) {
        // A whole group fits before the limit: its items without a check.
        // The next 16 bytes are put at the output in advance: a literal then
        // only moves past its byte, and a copy puts the 16 bytes after it.
        std::memcpy(op, in + q, kGroupItems);
        uint32_t bits = 0;
        // The output position as the address base + q (an integer: base
        // itself may lie before the output): a literal moves only q.
        uintptr_t base = reinterpret_cast<uintptr_t>(op) - q;
#pragma GCC unroll 16
        for (int i = 0; i < kGroupItems; ++i)
          bits |= CodeGroupItem(in, tables, q, base) << (kGroupItems - 1 - i);
        op = reinterpret_cast<uint8_t*>(base + q);
        if (!closeGroup(bits)) return EncodeStored(in, n, out);
        continue;
      }
      acc = acc * 2 + CodeItem(in, tables, q, op);
      if (acc >= kGroupFull) {
        if (!closeGroup(acc)) return EncodeStored(in, n, out);
        acc = 1;
      }
    }
    p = static_cast<int>(q);
    if (p >= fastEnd) break;
    // At or past nextRun: a run here, or look for the next one.
    const uint8_t c = in[p];
    const int left = n - p;
    const int run = 1 + EqualLength(in + p + 1, c, (left < kMaxRun ? left : kMaxRun) - 1);
    if (run >= kMinRun) {
      op = PutRun(op, run, c);
      p += run;
      acc = acc * 2 + 1;
      if (acc >= kGroupFull) {
        if (!closeGroup(acc)) return EncodeStored(in, n, out);
        acc = 1;
      }
    } else {
      nextRun = NextRunStart(in, p, n);
    }
  }

  // The last positions, each with every check. Bytes past the piece take
  // part in the last two keys as 0; such a position can never yield a match
  // of 3, so the value does not reach the output.
  while (p < n) {
    const int left = n - p;
    const uint8_t c = in[p];
    int len = 0;
    uint32_t dist = 0;
    if (left > 1 && in[p + 1] == c) {
      const int run = 1 + EqualLength(in + p + 1, c, (left < kMaxRun ? left : kMaxRun) - 1);
      if (run >= kMinRun) {
        op = PutRun(op, run, c);
        p += run;
        acc = acc * 2 + 1;
        len = -1;
      }
    }
    if (len == 0) {
      const uint32_t b1 = left > 1 ? in[p + 1] : 0;
      const uint32_t b2 = left > 2 ? in[p + 2] : 0;
      const int h = HashOf(c, b1, b2);
      const uint32_t old = table[h];
      table[h] = EntryOf(c, b1, b2, p);
      const int cand = static_cast<int>(old & 0xFFFF);
      if (old != 0 && p - cand <= kMaxDistance) {
        dist = static_cast<uint32_t>(p - cand);
        len = CommonLength(in + p, in + cand, left < kMaxMatch ? left : kMaxMatch);
      }
      if (len >= kMinMatch) {
        QByteWriter::U16BE(op, static_cast<uint16_t>((dist << 4) + static_cast<uint32_t>(len - kMinMatch)));
        op += 2;
        p += len;
        acc = acc * 2 + 1;
      } else {
        *op++ = c;
        ++p;
        acc *= 2;
      }
    }
    if (acc >= kGroupFull) {
      QByteWriter::U16BE(ctrl, static_cast<uint16_t>(acc));
      ctrl = op;
      op += 2;
      acc = 1;
    }
  }
  if (acc == 1) {
    op -= 2;  // the group opened last has no items
  } else {
    const int items = std::bit_width(acc) - 1;
    QByteWriter::U16BE(ctrl, static_cast<uint16_t>(acc << (kGroupItems - items)));
  }

  if (op > storedAt) return EncodeStored(in, n, out);
  return static_cast<int>(op - out);
}

namespace {

// Repeats the 3..18 bytes that start at s, 16 or more bytes before d, in a
// move of 16 and one of 8 (the second reads only bytes the first wrote or
// bytes before d); 24 bytes are written.
inline void CopyFar(uint8_t* d, const uint8_t* s) {
  CopyWords2(d, s);
  MoveWord(d + 16, s + 16);
}

// The same for a copy that reaches back at least its own length (or
// kFarther bytes), both words read before either is written: the copy's
// bytes all lie before d (the bytes read past its length are written again
// later), so the second read need not wait for the first write.
constexpr uint32_t kFarther = kMaxMatch;
inline void CopyFarther(uint8_t* d, const uint8_t* s) {
  uint8_t head[16];
  uint64_t tail;
  std::memcpy(head, s, 16);
  std::memcpy(&tail, s + 16, 8);
  std::memcpy(d, head, 16);
  std::memcpy(d + 16, &tail, 8);
}

// True when the 16 copy codes at ib all reach kFarther or more bytes back,
// and at most reach bytes (the output so far).
typedef int16_t V8i16 __attribute__((vector_size(16)));
inline bool AllFarCopies(const uint8_t* ib, int reach) {
  if constexpr (std::endian::native != std::endian::little) {
    return false;
  } else {
    const V8u16 a = Load8x16(ib);
    const V8u16 b = Load8x16(ib + 16);
    // The codes are big-endian; the distance fits a signed lane.
    const V8i16 da = reinterpret_cast<V8i16>(((a << 8) | (a >> 8)) >> 4);
    const V8i16 db = reinterpret_cast<V8i16>(((b << 8) | (b >> 8)) >> 4);
    const int16_t lo = static_cast<int16_t>(kFarther);
    const int16_t hi = static_cast<int16_t>(reach);
    const V8i16 bad = (da < lo) | (da > hi) | (db < lo) | (db > hi);
    uint64_t w[2];
    std::memcpy(w, &bad, sizeof(w));
    return (w[0] | w[1]) == 0;
  }
}

// True when the 16 copy codes at ib are all code.
inline bool AllCodesAre(const uint8_t* ib, uint32_t code) {
  uint8_t pair[2] = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
  uint16_t v;
  std::memcpy(&v, pair, 2);
  const V8u16 a = Load8x16(ib);
  const V8u16 b = Load8x16(ib + 16);
  const V8u16 differ = (a ^ v) | (b ^ v);
  uint64_t w[2];
  std::memcpy(w, &differ, sizeof(w));
  return (w[0] | w[1]) == 0;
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

// The number of copies and runs of a control word.
constexpr uint8_t kFlagCount[256] = {
#define C2(x) (x), (x) + 1, (x) + 1, (x) + 2
#define C4(x) C2(x), C2((x) + 1), C2((x) + 1), C2((x) + 2)
#define C6(x) C4(x), C4((x) + 1), C4((x) + 1), C4((x) + 2)
    C6(0), C6(1), C6(1), C6(2)
#undef C6
#undef C4
#undef C2
};
inline int FlagCount(uint32_t ctrl) {
  return kFlagCount[ctrl & 0xFF] + kFlagCount[ctrl >> 8];
}

// The flags of the open group's items still to come as the fast decoder
// walks them: the next item's flag in bit 0, a 1 after the last item. Both
// ways of walking use this layout; they differ in the instructions the
// processor offers (counting the copies of a control word).
template <bool kBitOps>
struct Walk {
  static __attribute__((always_inline)) inline uint32_t Open(uint32_t ctrl) {
    return ItemFlags(ctrl) | kGroupFull;
  }
  // The number of copies and runs of a control word.
  static __attribute__((always_inline)) inline int Count(uint32_t ctrl) {
    if constexpr (kBitOps)
      return __builtin_popcount(ctrl);
    else
      return FlagCount(ctrl);
  }
  // The walk in GroupBits's layout.
  static __attribute__((always_inline)) inline uint32_t Bits(uint32_t w) {
    return (ItemFlags(w & 0xFFFF) << 16) | ((w & kGroupFull) ? 0x8000u : 0u);
  }
};

// The items of one group from out + d and ib on (see DecodeGroups): walk
// holds the flags of the items still to come, the next item's in bit 0,
// below a 1 that marks the group's end, so the lowest bit set is the next
// copy, or the end, and the literals before it are the items between;
// count is the number of copies and runs among them. The loop ends on count
// rather than on the walk: the count is known before the first item, so the
// processor finds a wrong guess about the last turn without waiting for the
// walk. With kNearStart the group starts less than kMaxDistance bytes into the
// output, so a copy may reach before the chunk's start. Returns 1 when the
// group is done, 0 after a run that leaves too little room for the rest of
// it (walk then holds the items still to come), or the decoder's result for a
// reference before the chunk's start or a run beyond the room.
template <bool kBitOps, bool kNearStart>
__attribute__((always_inline)) inline int DecodeGroup(uint8_t* const out, uint8_t* const outEnd,
                                                      uint8_t* const opLast, const uint8_t* const ibLast,
                                                      uint8_t*& opRef, const uint8_t*& ibRef,
                                                      uint32_t& walkRef, int count) {
  uint8_t* op = opRef;
  const uint8_t* ib = ibRef;
  // The flags stay where they are and the copy taken is cleared, so the
  // next copy is known one instruction after the last (shifting the flags
  // would put a count and a shift between them); next is the index of the
  // item after it.
  uint32_t walk = walkRef;
  uint32_t next = 0;
  int res = 1;
  for (int left = count;; --left) {
    const uint32_t at = static_cast<uint32_t>(__builtin_ctz(walk));
    const uint32_t literals = at - next;
    CopyWords2(op, ib);
    op += literals;
    ib += literals;
    if (left == 0) break;
    walk &= walk - 1;
    next = at + 1;
    const uint32_t code = Load16BE(ib);
    const uint32_t dist = code >> 4;
    const uint32_t len = (code & 15) + kMinMatch;
    // A copy that reaches back at least its own length reads only bytes
    // that are already final, so it moves as one read and one write of 24
    // bytes (those past its end are written again later); far enough into
    // the output it needs no other check.
    if (kNearStart ? static_cast<int>(dist < len) | static_cast<int>(dist > static_cast<size_t>(op - out))
                   : dist < len) [[unlikely]] {
      // Seldom: a run, a copy that overlaps its own output, or a reference
      // before the chunk's start.
      if (dist > static_cast<size_t>(op - out)) {
        res = QArchiveCodec::DECODE_MALFORMED;
        break;
      }
      if (dist == 0) {
        const size_t run =
            QByteReader::U16BE(ib + 1) + static_cast<size_t>(kMinRun);  // the byte after the mark is < 16
        if (run > static_cast<size_t>(outEnd - op)) {
          res = QArchiveCodec::DECODE_OVERFLOW;
          break;
        }
        std::memset(op, ib[3], run);
        op += run;
        ib += 4;
        if (op > opLast || ib > ibLast) {  // the rest of the group may not fit
          walk >>= next;
          res = 0;
          break;
        }
        continue;
      }
      if (dist < 16) {
        CopyMatch(op, static_cast<int>(dist), static_cast<int>(len));
      } else {
        CopyFar(op, op - dist);
      }
    } else {
      CopyFarther(op, op - dist);
    }
    op += len;
    ib += 2;
  }
  opRef = op;
  ibRef = ib;
  walkRef = walk;
  return res;
}

// Decodes whole groups from the control word at in + pos on, while they lie
// far from both ends: a group starting at most kGroupIn bytes before the
// chunk's end finds all it reads in the chunk, one starting at most
// kGroupOut bytes before the room's end has room for all it writes unless it
// holds a run. No item is checked against either end, and where each item
// lies in the chunk follows from the control word alone (a literal takes one
// byte, a copy two, a run four), so walking the copies waits only for the
// output position. Literals and copies move in whole words, which may write
// past the item; later items write those bytes again.
//
// Stops at a group boundary (bits stays kGroupDone), or after a run that
// leaves too little room for the rest of its group, with bits holding the
// flags of the items still to come. Returns 0, or the decoder's result for a
// reference before the chunk's start or a run beyond the room.
template <bool kBitOps>
__attribute__((always_inline)) inline int DecodeGroups(const uint8_t* in, int n, uint8_t* out, int room,
                                                       int& pos, int& o, uint32_t& bits) {
  using W = Walk<kBitOps>;
  const uint8_t* ip = in + pos;  // the next control word
  size_t oc = static_cast<size_t>(o);
  const uint8_t* const inLast = in + (n - kGroupIn);
  const uint8_t* const ibLast = in + (n - kRestIn);
  const size_t outLast = static_cast<size_t>(room - kGroupOut);
  uint32_t ctrl = Load16BE(ip);
  uint32_t walk = W::Open(ctrl);
  while (ip <= inLast && oc <= outLast) {
    if (ctrl == 0) {  // 16 literals, often many groups of them
      // Two groups a step while both are literals and lie far from the
      // ends.
      for (; ip + (2 + kGroupItems) <= inLast && oc + kGroupItems <= outLast; ip += 2 * (2 + kGroupItems)) {
        uint16_t first, second;
        std::memcpy(&first, ip, 2);
        std::memcpy(&second, ip + 2 + kGroupItems, 2);
        if ((first | second) != 0) break;
        CopyWords2(out + oc, ip + 2);
        CopyWords2(out + oc + kGroupItems, ip + 4 + kGroupItems);
        oc += 2 * kGroupItems;
      }
      ctrl = Load16BE(ip);
      while (ctrl == 0 && ip <= inLast && oc <= outLast) {
        CopyWords2(out + oc, ip + 2);
        oc += kGroupItems;
        ip += 2 + kGroupItems;
        ctrl = Load16BE(ip);
      }
      walk = 0;  // not worked out yet
      continue;
    }
    if (ctrl == 0xFFFF &&
        AllFarCopies(ip + 2, oc < static_cast<size_t>(kMaxDistance) ? static_cast<int>(oc) : kMaxDistance)) {
      // 16 copies from far enough back (long repeats): each code is two bytes
      // on, with no literal or check between them.
      uint8_t* op = out + oc;
      const uint8_t* const ib = ip + 2;
      const uint32_t first = Load16BE(ib);
      if (AllCodesAre(ib, first)) {
        // One repeat split in 16 equal copies: 16 times the length, moved
        // as that many words of 16 bytes (each reads bytes already final),
        // in the same strides as the words they read were written.
        const uint8_t* const from = op - (first >> 4);
        const uint32_t words = (first & 15) + kMinMatch;
        for (uint32_t w = 0; w < words; ++w) CopyWords2(op + 16 * w, from + 16 * w);
        op += 16 * words;
      } else {
#pragma GCC unroll 16
        for (int k = 0; k < kGroupItems; ++k) {
          const uint32_t code = Load16BE(ib + 2 * k);
          CopyFarther(op, op - (code >> 4));
          op += (code & 15) + kMinMatch;
        }
      }
      oc = static_cast<size_t>(op - out);
      ip = ib + 2 * kGroupItems;
      ctrl = Load16BE(ip);
      walk = 0;
      continue;
    }
    if (walk == 0) walk = W::Open(ctrl);
    // Where the next group starts unless this one holds a run, and its
    // control word, read while this group is decoded.
    const int count = W::Count(ctrl);
    const uint8_t* const next = ip + 2 + kGroupItems + count;
    const uint32_t nextCtrl = Load16BE(next);
    const uint32_t nextWalk = W::Open(nextCtrl);
    uint8_t* op = out + oc;
    const uint8_t* ib = ip + 2;
    const int res =
        oc < static_cast<size_t>(kMaxDistance)
            ? DecodeGroup<kBitOps, true>(out, out + room, out + outLast, ibLast, op, ib, walk, count)
            : DecodeGroup<kBitOps, false>(out, out + room, out + outLast, ibLast, op, ib, walk, count);
    const size_t d = static_cast<size_t>(op - out);
    if (res <= 0) {
      if (res < 0) return res;
      // The rest of the group item by item.
      bits = W::Bits(walk);
      pos = static_cast<int>(ib - in);
      o = static_cast<int>(d);
      return 0;
    }
    oc = d;
    ip = ib;
    if (ib == next) [[likely]] {
      ctrl = nextCtrl;
      walk = nextWalk;
    } else {
      ctrl = Load16BE(ib);
      walk = W::Open(ctrl);
    }
  }
  pos = static_cast<int>(ip - in);
  o = static_cast<int>(oc);
  return 0;
}

// DecodeGroups for any processor.
int DecodeGroupsPlain(const uint8_t* in, int n, uint8_t* out, int room, int& pos, int& o, uint32_t& bits) {
  return DecodeGroups<false>(in, n, out, room, pos, o, bits);
}

#if defined(__x86_64__) || defined(__i386__)
// With GCC the loops of the group decoder start on a 64-byte line while
// other branch targets are padded to 16 bytes at most, which keeps the copy
// walk in as few fetch lines as it can; about 2% faster. Clang takes no such
// attribute.
#if defined(__clang__)
#define QARCHIVE_WALK_LAYOUT
#else
#define QARCHIVE_WALK_LAYOUT , optimize("align-loops=64", "align-jumps=16")
#endif

// DecodeGroups for processors with BMI1 (TZCNT and BLSR find and clear the
// next copy's flag), POPCNT and MOVBE (which reads the big-endian codes in
// one step).
__attribute__((target("bmi,popcnt,movbe") QARCHIVE_WALK_LAYOUT)) int DecodeGroupsBitOps(
    const uint8_t* in, int n, uint8_t* out, int room, int& pos, int& o, uint32_t& bits) {
  return DecodeGroups<true>(in, n, out, room, pos, o, bits);
}

// True when the processor has BMI1 (CPUID 7, EBX bit 3), POPCNT and MOVBE
// (CPUID 1, ECX bits 23 and 22).
bool HasBitOps() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  const unsigned popcntMovbe = (1u << 23) | (1u << 22);
  if (!__get_cpuid(1, &a, &b, &c, &d) || (c & popcntMovbe) != popcntMovbe) return false;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & (1u << 3));
}
#else
int DecodeGroupsBitOps(const uint8_t* in, int n, uint8_t* out, int room, int& pos, int& o, uint32_t& bits) {
  return DecodeGroups<true>(in, n, out, room, pos, o, bits);
}

bool HasBitOps() {
  return true;  // elsewhere counting bits is a plain instruction
}
#endif

using GroupDecoder = int (*)(const uint8_t*, int, uint8_t*, int, int&, int&, uint32_t&);
std::atomic<GroupDecoder> gDecodeGroups{HasBitOps() ? DecodeGroupsBitOps : DecodeGroupsPlain};

}  // namespace

bool QArchiveCodec::SetDecodePath(DecodePath path) {
  const bool bitOps = path == PATH_BIT_OPS || (path == PATH_AUTO && HasBitOps());
  if (bitOps && !HasBitOps()) return false;
  gDecodeGroups.store(bitOps ? DecodeGroupsBitOps : DecodeGroupsPlain, std::memory_order_relaxed);
  return true;
}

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
    if (bits == kGroupDone && n - pos >= kGroupIn && room - o >= kGroupOut) {
      const int res = gDecodeGroups.load(std::memory_order_relaxed)(in, n, out, room, pos, o, bits);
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
