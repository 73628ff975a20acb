// The system clipboard's plain text, through the window layer. Text inside
// the system is Windows-1252; the system clipboard holds UTF-8: this layer
// converts both ways. A character that Windows-1252 cannot hold, and a byte
// that is not part of valid UTF-8, arrives as CLIPBOARD_SUBSTITUTE. Line
// ends arrive as the clipboard holds them.
//
// Without a display the text stays inside this process (held as UTF-8, as
// the system would hold it), so that copying and pasting still work between
// the program's own fields. Nothing here blocks.
#pragma once

#include <platform/text_cp1252.h>

#include <cstddef>
#include <string>

namespace platform {

constexpr char CLIPBOARD_SUBSTITUTE = CP1252_SUBSTITUTE;

// Puts the Windows-1252 text on the clipboard (null clears it); false when
// the system refused it.
bool ClipboardSetText(const char* cp1252);
// Copies the clipboard's text, converted, into buf: at most size - 1
// characters and a terminating 0. The number of characters copied; 0 (and
// an empty text) when the clipboard holds no text.
int ClipboardGetText(char* buf, int size);
// The clipboard as the system holds it.
bool ClipboardSetUtf8(const char* utf8);
std::string ClipboardGetUtf8();

// The conversions themselves are the text layer's (Cp1252ToUtf8 and
// Utf8ToCp1252 of <platform/text_cp1252.h>); the undefined bytes of
// Windows-1252 reach the desktop as U+FFFD.

}  // namespace platform
