// The chunk coder of "AR01" archives: an LZ77 coder with a direct-mapped
// hash of 4,096 three-byte keys, 12-bit distances, match lengths 3..18, a
// run form for 16..4,095 equal bytes and 16-item control words.
//
// A member is cut into pieces of at most PIECE_SIZE bytes; each piece becomes
// one chunk (its bytes are what the archive stores behind a 16-bit size).
// The encoder is deterministic, so archives written here are byte-identical
// to archives written by any other implementation of the same rules.
#pragma once

#include <cstdint>

class QArchiveCodec {
 public:
  // Bytes of a member per chunk.
  static constexpr int PIECE_SIZE = 16384;
  // Largest chunk a reader accepts, and the largest output of one chunk.
  static constexpr int MAX_CHUNK = 20000;
  // Worst encoded size before the stored fallback kicks in: '@', every item
  // a literal, one 2-byte control word per 16 items.
  static constexpr int ENCODE_BOUND = 1 + PIECE_SIZE + 2 * ((PIECE_SIZE + 15) / 16);
  static_assert(ENCODE_BOUND <= MAX_CHUNK, "an encoded piece must fit a chunk");

  // First byte of a chunk that holds its bytes as they are.
  static constexpr uint8_t MARK_STORED = 0x80;
  // First byte the encoder writes for an encoded chunk.
  static constexpr uint8_t MARK_ENCODED = '@';

  // Results of Decode below zero.
  static constexpr int DECODE_OVERFLOW = -1;   // output would exceed the room given
  static constexpr int DECODE_MALFORMED = -2;  // truncated item, reference before the chunk start

  QArchiveCodec();

  // Encodes n bytes (0 < n <= PIECE_SIZE) into out, which holds at least
  // ENCODE_BOUND bytes. Returns the chunk size (at most n + 1: larger
  // encodings are replaced by the stored form). Returns 0 for a bad n.
  int Encode(const uint8_t* in, int n, uint8_t* out);

  // Decodes one chunk of n bytes into out, writing at most room bytes.
  // Back-references may only reach bytes this chunk produced (the encoder
  // never crosses chunks), so any input stays inside both buffers.
  // Returns the output size, DECODE_OVERFLOW or DECODE_MALFORMED. The bytes
  // of out after the output (up to room) are scratch space: they may be
  // changed.
  static int Decode(const uint8_t* in, int n, uint8_t* out, int room);

  // Which instructions Decode uses for whole groups far from the chunk's
  // ends: the quickest set the processor offers (PATH_AUTO, the default), or
  // one set for tests: plain ones (any processor), or on x86-64 BMI1, POPCNT
  // and MOVBE. Every path gives the same results. False when the processor
  // cannot take the path asked for.
  enum DecodePath { PATH_AUTO, PATH_PLAIN, PATH_BIT_OPS };
  static bool SetDecodePath(DecodePath path);

  // The encoder's working tables, side by side so that the coding loop
  // reaches all three from one base (the loop runs short of registers).
  static constexpr int kHashSize = 4096;
  struct Tables {
    uint32_t hash[kHashSize];    // per slot the entry of the last position coded there; 0: none
    uint16_t slot[PIECE_SIZE];   // hash slot of each position of the piece being coded
    uint32_t entry[PIECE_SIZE];  // and the entry it leaves in its slot
  };

 private:
  Tables tables;
};
