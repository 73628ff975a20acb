// The lines of a text against an earlier one, as a line diff gives them
// (the longest common run of lines kept): what went and what came, each in
// file order. For saves that must change only what was edited.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace testkit {

struct LineChanges {
  std::vector<std::string> removed, added;
};

inline LineChanges DiffLines(const std::string& before, const std::string& after) {
  auto split = [](const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      out.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return out;
  };
  const std::vector<std::string> a = split(before), b = split(after);
  // Lines in common from (i, j) to the ends.
  std::vector<std::vector<int>> common(a.size() + 1, std::vector<int>(b.size() + 1, 0));
  for (size_t i = a.size(); i-- > 0;)
    for (size_t j = b.size(); j-- > 0;)
      common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
  LineChanges out;
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && a[i] == b[j]) {
      i++;
      j++;
    } else if (j < b.size() && (i == a.size() || common[i][j + 1] >= common[i + 1][j])) {
      out.added.push_back(b[j++]);
    } else {
      out.removed.push_back(a[i++]);
    }
  }
  return out;
}

}  // namespace testkit
