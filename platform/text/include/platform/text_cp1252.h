// Windows-1252, the 8-bit text of the whole system, and Unicode: the one
// conversion between them. Bytes below 0x80 and from 0xA0 on are their own
// code points (0xB5 is the micro sign); 0x80-0x9F hold the typographic marks
// of Windows-1252 (0x80 is the euro sign). The five bytes Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become, as the caller asks, the
// C1 control code of the same value (what the system's own conversion does,
// and what a font is asked for) or U+FFFD (text handed to the desktop). No
// code point outside the table comes back as one of them: UTF-8 text turns
// what Windows-1252 cannot hold, C1 controls included, into the substitute.
//
// Any thread; no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// What stands for a character that Windows-1252 cannot hold.
constexpr char CP1252_SUBSTITUTE = '?';

enum class Cp1252Undefined {
  CONTROL_CODE,  // U+0081, U+008D, ...
  REPLACEMENT,   // U+FFFD
};

uint32_t Cp1252ToUnicode(uint8_t byte, Cp1252Undefined undefined);
// The byte of a code point, or the substitute.
char Cp1252FromUnicode(uint32_t codePoint, char substitute = CP1252_SUBSTITUTE);
// The zero-terminated text (null reads as empty) as UTF-8.
std::string Cp1252ToUtf8(const char* cp1252, Cp1252Undefined undefined = Cp1252Undefined::REPLACEMENT);
// Reads len bytes of UTF-8 (or up to the first 0) and writes at most
// size - 1 characters and a terminating 0 into out; the number written. A
// byte that starts no valid sequence (overlong forms, surrogates, past
// U+10FFFF, cut short) becomes one substitute.
int Utf8ToCp1252(const char* utf8, size_t len, char* out, int size, char substitute = CP1252_SUBSTITUTE);

}  // namespace platform
