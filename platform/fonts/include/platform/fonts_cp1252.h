// Windows-1252, the 8-bit text of the whole system, and Unicode: the code
// point of each byte. 0x80-0x9F hold the typographic marks of Windows-1252
// (0x80 is the euro sign); the five bytes Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control code of the same value,
// as the system's own conversion does. Every other byte is its own code
// point (0xB5 is the micro sign).
#pragma once

#include <cstdint>

namespace platform {
uint32_t FontCp1252ToUnicode(uint8_t byte);
}  // namespace platform
