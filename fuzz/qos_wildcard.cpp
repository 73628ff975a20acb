// Fuzz target: wildcard patterns (QMatchWildcard). The input is a pattern
// and a name, split at the first NUL byte. Every pattern is answered in
// bounded work; for short ones the answer is checked against a plain
// recursive reading of the rules ('*' any run, '?' one character, '!'
// negates the rest, '(' and ')' ignored, the rest compared ignoring case).
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <tessel/qos.h>

#include "fuzz_support.h"

namespace {

bool Reference(const char* p, const char* n) {
  for (;;) {
    switch (*p) {
      case 0:
        return *n == 0;
      case '!':
        return !Reference(p + 1, n);
      case '(':
      case ')':
        ++p;
        continue;
      case '*':
        if (p[1] == 0) return true;
        for (; *n; ++n)
          if (Reference(p + 1, n)) return true;
        return false;
      case '?':
        if (!*n) return false;
        ++p;
        ++n;
        continue;
      default:
        if (!*n ||
            std::tolower(static_cast<unsigned char>(*p)) != std::tolower(static_cast<unsigned char>(*n)))
          return false;
        ++p;
        ++n;
        continue;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  const std::string in(reinterpret_cast<const char*>(data), size);
  const size_t cut = in.find('\0');
  const std::string pattern = in.substr(0, cut);
  const std::string name = cut == std::string::npos ? std::string() : in.substr(cut + 1);
  const bool got = QMatchWildcard(pattern.c_str(), name.c_str());
  // The reference costs up to (name length)^(stars): short inputs with few
  // stars only.
  size_t stars = 0;
  for (char c : pattern) stars += c == '*';
  if (pattern.size() <= 24 && std::strlen(name.c_str()) <= 24 && stars <= 4 &&
      Reference(pattern.c_str(), name.c_str()) != got)
    std::abort();
  return 0;
}
