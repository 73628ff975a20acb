// QNMAC: a six-byte Ethernet MAC address; text form "00-1b-21-a0-ff-7f".
#pragma once

#include <cstdint>

struct QNMAC {
  static constexpr int TEXT_LEN = 17;  // six pairs of hex digits and five separators

  uint8_t b[6] = {0, 0, 0, 0, 0, 0};

  // Reads the hex pairs at positions 0, 3, 6, 9, 12 and 15 (the separators
  // are not checked). Strict: the text must be exactly 17 characters.
  // Otherwise (the ini-file form) longer texts are accepted and only the
  // first 17 characters read. A text that is too short or has a character
  // that is not a hex digit leaves the bytes unchanged and returns false.
  bool Parse(const char* text, bool strict = true);
  // Lower-case text into a buffer of at least 18 bytes; returns the buffer.
  const char* ToString(char* buffer, int size) const;
  bool operator==(const QNMAC& o) const;
};
