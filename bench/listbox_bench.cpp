// The list box filled from a folder of 10,000 entries (ReadDirectory: list,
// add, sort), beside:
// - the same work done item by item as the list's description gives it:
//   every AddItem refreshing the rows and the scroll bar, then the exchange
//   sort that compares every pair (quadratic);
// - the bare job with the standard library (std::filesystem listing and
//   std::sort of the names), the peer of the ratio.
// All three give the same names in the same order (checked once).
#include <benchmark/benchmark.h>

#include <tessel/qapp.h>
#include <tessel/qdirectory.h>
#include <tessel/qlistbox.h>
#include <tessel/qshell.h>
#include <testkit/tempdir.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int kEntries = 10000;

// The folder, made once for the whole run.
const testkit::TempDir& Folder() {
  static testkit::TempDir* dir = [] {
    auto* d = new testkit::TempDir();
    char name[32];
    // Names in no particular order, mixed case.
    for (int i = 0; i < kEntries; i++) {
      const unsigned h = unsigned(i) * 2654435761u;
      std::snprintf(name, sizeof name, "%c%08x_%05d.ini", (h >> 28) < 8 ? 'T' : 't', h, i);
      std::ofstream(d->file(name)).put('x');
    }
    return d;
  }();
  return *dir;
}

// A frame to make the list in (a display when there is one, else none).
struct Frame {
  Frame() {
    if (!app) {
      own = new QApp("listbench", "List box benchmark");
      own->SetWindowRect(QRect(0, 0, 320, 240));
      own->PrefNoBC();
      own->PrefNoStateManager();
      own->Create();
    }
  }
  ~Frame() { delete own; }
  QApp* own = nullptr;
};

std::vector<std::string> Texts(const QListBox& l) {
  std::vector<std::string> t;
  for (int i = 0; i < l.GetItemCount(); i++) t.push_back(l.GetItemText(i));
  return t;
}

void ReadAsDescribed(QListBox& l, const char* folder) {
  l.Empty();
  QDirectory dir(folder);
  qstring name;
  while (dir.ReadFile(name))
    if (!(name == ".")) l.AddItem(name.cstr());
  const int n = l.GetItemCount();
  for (int i = 1; i < n; i++)
    for (int j = 0; j < i; j++)
      if (std::strcmp(l.GetItemText(i), l.GetItemText(j)) < 0) std::swap(*l.GetItem(i), *l.GetItem(j));
}

std::vector<std::string> ReadWithStd(const std::string& folder) {
  std::vector<std::string> names{".."};
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin() + 1, names.end());
  return names;
}

bool SameResult(const std::string& folder) {
  Frame f;
  QListBox a(app->GetShell(), QRect(0, 0, 200, 200), 0);
  QListBox b(app->GetShell(), QRect(0, 0, 200, 200), 0);
  a.ReadDirectory(folder.c_str());
  ReadAsDescribed(b, folder.c_str());
  std::vector<std::string> peer = ReadWithStd(folder);
  // ".." sorts first with these names (all start with a letter).
  return Texts(a) == Texts(b) && Texts(a) == peer && int(peer.size()) == kEntries + 1;
}

void BM_QListBox_ReadDirectory10000(benchmark::State& state) {
  const std::string folder = Folder().path().string();
  if (!SameResult(folder)) {
    state.SkipWithError("the three readings differ");
    return;
  }
  Frame f;
  QListBox l(app->GetShell(), QRect(0, 0, 200, 200), 0);
  for (auto _ : state) {
    l.ReadDirectory(folder.c_str());
    benchmark::DoNotOptimize(l.GetItemCount());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_QListBox_ReadDirectory10000)->Unit(benchmark::kMillisecond);

void BM_QListBox_ReadDirectoryItemByItemExchangeSort10000(benchmark::State& state) {
  const std::string folder = Folder().path().string();
  Frame f;
  QListBox l(app->GetShell(), QRect(0, 0, 200, 200), 0);
  for (auto _ : state) {
    ReadAsDescribed(l, folder.c_str());
    benchmark::DoNotOptimize(l.GetItemCount());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_QListBox_ReadDirectoryItemByItemExchangeSort10000)->Unit(benchmark::kMillisecond)->Iterations(2);

// A list that sizes itself to its items makes a new scroll bar for every
// item it gains.
void BM_QListBox_AutoSizeAdd10000(benchmark::State& state) {
  Frame f;
  for (auto _ : state) {
    QListBox l(app->GetShell(), QRect(0, 0, 200, 200), QListBox::AUTOSIZE);
    for (int i = 0; i < kEntries; i++) l.AddItem("entry");
    benchmark::DoNotOptimize(l.GetItemCount());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_QListBox_AutoSizeAdd10000)->Unit(benchmark::kMillisecond);

void BM_StdFilesystem_ListAndSort10000(benchmark::State& state) {
  const std::string folder = Folder().path().string();
  for (auto _ : state) {
    std::vector<std::string> names = ReadWithStd(folder);
    benchmark::DoNotOptimize(names.size());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_StdFilesystem_ListAndSort10000)->Unit(benchmark::kMillisecond);
}  // namespace
