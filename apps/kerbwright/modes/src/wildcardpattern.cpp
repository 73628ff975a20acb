#include <kerbwright_modes/wildcardpattern.h>

#include <tessel/qos.h>

#include <cctype>
#include <cstring>

namespace {

// Lower case of every byte, as tolower in the "C" locale gives it.
struct FoldTable {
  unsigned char lower[256];
  FoldTable() {
    for (int c = 0; c < 256; c++) lower[c] = static_cast<unsigned char>(std::tolower(c));
  }
};
const FoldTable g_fold;

}  // namespace

WildcardPattern::WildcardPattern(const char* text) : pattern(text ? text : "") {
  general = !text || std::strpbrk(text, "!()") != nullptr;
  folded.reserve(pattern.size());
  for (unsigned char c : pattern) folded.push_back(static_cast<char>(g_fold.lower[c]));
}

bool WildcardPattern::Match(const char* name) const {
  if (!name) return false;
  if (general) return QMatchWildcard(pattern.c_str(), name);
  // The usual scan: after a '*' a mismatch takes the star one character
  // further. A '*' that is not the pattern's last character never matches
  // at the very end of the name (the general matcher's rule), so at the end
  // only nothing or one last '*' may be left.
  const char* p = folded.c_str();
  const unsigned char* n = reinterpret_cast<const unsigned char*>(name);
  const char* starP = nullptr;
  const unsigned char* starN = nullptr;
  while (*n) {
    if (*p == '*') {
      starP = ++p;
      starN = n;
      continue;
    }
    if (*p && (*p == '?' || static_cast<unsigned char>(*p) == g_fold.lower[*n])) {
      p++;
      n++;
      continue;
    }
    if (!starP) return false;
    p = starP;
    n = ++starN;
  }
  return *p == 0 || (p[0] == '*' && p[1] == 0);
}
