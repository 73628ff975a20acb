// The code point a font is asked for for a Windows-1252 byte: the text
// layer's conversion (<platform/text_cp1252.h>), the five undefined bytes
// as the C1 control code of the same value.
#pragma once

#include <platform/text_cp1252.h>

#include <cstdint>

namespace platform {
inline uint32_t FontCp1252ToUnicode(uint8_t byte) {
  return Cp1252ToUnicode(byte, Cp1252Undefined::CONTROL_CODE);
}
}  // namespace platform
