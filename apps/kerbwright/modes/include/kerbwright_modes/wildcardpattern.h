// A wildcard pattern read once and matched against many names: the same
// answers as QMatchWildcard ('*' any run, '?' one character, letters
// ignoring case, '!' negating the rest, '(' and ')' ignored), without its
// per-call work. Patterns of '*', '?' and plain characters are matched by a
// backtracking scan that stops at the first mismatch; patterns using '!',
// '(' or ')' go to QMatchWildcard.
//
// Any thread; an object is not shared between threads.
#pragma once

#include <string>

class WildcardPattern {
 public:
  explicit WildcardPattern(const char* pattern);

  bool Match(const char* name) const;

 private:
  std::string pattern;  // as given (for the general matcher)
  std::string folded;   // lower case (for the scan)
  bool general = false;
};
