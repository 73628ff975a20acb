/*
 * Compares a saved ini file with its original by meaning and by text. For the meaning, both files
 * become QInfo trees; the original's is walked depth first and its keys are looked up in the saved
 * one by full path, so their order in the file does not matter. For the text, a line diff does the
 * work and its result can be printed.
 */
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
    // The whole word must be a number: "12abc" stops at the a and makes the value text.
    if (!end || *end) return false;
    out->push_back(v);
  }
  // An empty value is not a number, so it is compared as text.
  return !out->empty();
}

bool SameValue(const char* a, const char* b) {
  std::vector<double> x, y;
  if (Numbers(a, &x) && Numbers(b, &y) && x.size() == y.size()) {
    // The tolerance is relative above 1 and absolute below: 1000 and 1000.005 are equal, 0 and
    // 0.001 are not.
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
    // Checked before reading, since the default "" would make a missing key look like an empty
    // one.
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
  // An unreadable file yields a line too, so it cannot pass for a save without losses.
  if (!original.FileExists() || !saved.FileExists()) {
    out.push_back("cannot read " + (original.FileExists() ? savedPath : originalPath));
    return out;
  }
  Walk(original.GetRoot() ? original.GetRoot()->GetChild() : nullptr, saved, &out);
  return out;
}

LineChanges Lines(const std::string& original, const std::string& saved) {
  return testkit::DiffLines(original, saved);
}

std::string Describe(const LineChanges& changes) {
  std::string out;
  for (const std::string& l : changes.removed) out += "-" + l + "\n";
  for (const std::string& l : changes.added) out += "+" + l + "\n";
  return out;
}

}  // namespace inidiff
