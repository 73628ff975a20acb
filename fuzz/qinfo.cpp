// Fuzz target: the ini-tree reader, then lookups along every path, a few
// changes and the writer. Lookups through the tree's path index must answer
// as the walk of the tree does: after reading, after the changes (whether
// they left the index in use or not), and with the index made again.
#include <tessel/qinfo.h>
#include <tessel/qstring.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {

// The paths of the tree (at most 2000), each also with odd forms.
std::vector<std::string> Paths(QInfo& info) {
  std::vector<std::string> out = {"", ".", "a..b", "missing"};
  QInfoIterator it(&info);
  qstring path;
  for (int n = 0; it.GetNext(path, true) && n < 2000; n++) {
    const std::string p = path.cstr();
    out.push_back(p);
    out.push_back(p + ".x");
    out.push_back(p + ".");
    out.push_back(p.substr(0, p.size() / 2));
  }
  return out;
}

std::string Answer(const QInfo& info, const std::string& path) {
  qstring v;
  std::string a = info.GetString(path.c_str(), v, nullptr) ? "1" : "0";
  a += v.cstr();
  const QInfoNode* n = info.FindNode(path.c_str());
  a += n ? std::to_string(reinterpret_cast<uintptr_t>(n)) : "-";
  a += info.IsTree(path.c_str()) ? "T" : "t";
  return a;
}

// Aborts when the answers as the tree stands differ from the walk's; the
// tree is left with a fresh index.
void CheckAgainstWalk(QInfo& info) {
  const std::vector<std::string> paths = Paths(info);
  std::vector<std::string> now;
  now.reserve(paths.size());
  for (const std::string& p : paths) now.push_back(Answer(info, p));
  info.DropIndex();
  for (size_t i = 0; i < paths.size(); i++)
    if (Answer(info, paths[i]) != now[i]) std::abort();
  info.BuildIndex();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  QInfo info("", QInfo::QUIET);
  info.ReadText(reinterpret_cast<const char*>(data), size);
  CheckAgainstWalk(info);
  QInfoIterator it(&info);
  qstring path, value;
  int n = 0;
  while (it.GetNext(path, true) && n++ < 2000) {
    info.GetString(path, value, "d");
    info.GetInt(path.cstr(), 1);
    float f[3];
    info.GetFloats(path.cstr(), 3, f, nullptr);
    info.IsTree(path.cstr());
    if (n % 7 == 0) info.Delete(path.cstr());
    if (n % 5 == 0) info.SetString(path.cstr(), "x");
  }
  info.SetString("fuzz.added", "1");
  CheckAgainstWalk(info);
  // Values changed in place keep the index; then a sort.
  n = 0;
  for (const std::string& p : Paths(info))
    if (n++ % 3 == 0 && info.IsKey(p.c_str())) info.SetString(p.c_str(), "y");
  CheckAgainstWalk(info);
  info.Sort();
  CheckAgainstWalk(info);
  info.Write("/dev/null");
  return 0;
}
