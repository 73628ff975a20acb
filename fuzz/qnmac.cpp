// Fuzz target: MAC address text (QNMAC::Parse, strict and the ini-file
// form). A text that parses prints back as six lower-case hex pairs, and
// that text parses to the same bytes.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <wirra/qnmac.h>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (bool strict : {true, false}) {
    QNMAC m;
    std::memset(m.b, 0xA5, sizeof(m.b));
    const QNMAC before = m;
    if (!m.Parse(text.c_str(), strict)) {
      if (!(m == before)) std::abort();  // a refused text leaves the bytes
      continue;
    }
    char out[QNMAC::TEXT_LEN + 1];
    m.ToString(out, sizeof(out));
    if (std::strlen(out) != QNMAC::TEXT_LEN) std::abort();
    for (int i = 0; i < QNMAC::TEXT_LEN; i++) {
      const bool sep = i % 3 == 2;
      if (sep ? out[i] != '-'
              : !(std::isdigit(static_cast<unsigned char>(out[i])) || (out[i] >= 'a' && out[i] <= 'f')))
        std::abort();
    }
    QNMAC again;
    if (!again.Parse(out, true) || !(again == m)) std::abort();
    char tiny[4];
    m.ToString(tiny, sizeof(tiny));  // cut, never overrun
  }
  return 0;
}
