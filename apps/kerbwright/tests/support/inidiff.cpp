#include "support/inidiff.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include <tessel/qinfo.h>

namespace inidiff {

namespace {

// The value as numbers separated by spaces; false when it is not all
// numbers.
bool Numbers(const char* text, std::vector<double>* out) {
  std::istringstream s(text ? text : "");
  std::string word;
  while (s >> word) {
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (!end || *end) return false;
    out->push_back(v);
  }
  return !out->empty();
}

bool SameValue(const char* a, const char* b) {
  std::vector<double> x, y;
  if (Numbers(a, &x) && Numbers(b, &y) && x.size() == y.size()) {
    for (size_t i = 0; i < x.size(); i++)
      if (std::fabs(x[i] - y[i]) > 1e-5 * std::fmax(1.0, std::fabs(x[i]))) return false;
    return true;
  }
  return std::string(a ? a : "") == std::string(b ? b : "");
}

void Walk(const QInfoNode* n, const QInfo& saved, std::vector<std::string>* out) {
  for (; n; n = n->GetNext()) {
    if (n->IsDeleted() || n->IsComment()) continue;
    qstring path;
    n->GetPath(path);
    if (n->IsTree()) {
      Walk(n->GetChild(), saved, out);
      continue;
    }
    if (!n->IsKey()) continue;
    const char* was = n->GetValue();
    if (!saved.IsKey(path.cstr())) {
      out->push_back(std::string(path.cstr()) + ": " + (was ? was : "") + " -> (missing)");
      continue;
    }
    const char* now = saved.GetStringDirect(path.cstr(), "");
    if (!SameValue(was, now))
      out->push_back(std::string(path.cstr()) + ": " + (was ? was : "") + " -> " + now);
  }
}

}  // namespace

std::vector<std::string> Losses(const std::string& originalPath, const std::string& savedPath) {
  std::vector<std::string> out;
  QInfo original(originalPath.c_str(), QInfo::QUIET), saved(savedPath.c_str(), QInfo::QUIET);
  if (!original.FileExists() || !saved.FileExists()) {
    out.push_back("cannot read " + (original.FileExists() ? savedPath : originalPath));
    return out;
  }
  Walk(original.GetRoot() ? original.GetRoot()->GetChild() : nullptr, saved, &out);
  return out;
}

LineChanges Lines(const std::string& original, const std::string& saved) {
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
  const std::vector<std::string> a = split(original), b = split(saved);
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

std::string Describe(const LineChanges& changes) {
  std::string out;
  for (const std::string& l : changes.removed) out += "-" + l + "\n";
  for (const std::string& l : changes.added) out += "+" + l + "\n";
  return out;
}

}  // namespace inidiff
