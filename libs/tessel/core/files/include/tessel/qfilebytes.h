// Reads a whole file into a counted heap buffer (qmalloc; release with
// qfree). The image readers decode from memory.
#pragma once

#include <cstddef>
#include <cstdint>

enum QFileBytesResult { QFILEBYTES_OK = 0, QFILEBYTES_CANT_OPEN, QFILEBYTES_NO_MEMORY };

QFileBytesResult QLoadFileBytes(const char* name, uint8_t** data, size_t* bytes);
