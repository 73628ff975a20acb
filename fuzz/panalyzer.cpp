// Fuzz target: a .vtd run opened in the run analyser from disk
// (PAnalyzer::OpenRun: the signal file read, its laps cut from the lap
// signal, the first run's bands shown and zoomed to the whole run), then
// both views, every lap selected and the cursor moved across and past the
// run. The analyser has no window (no buttons or boxes). The input is the
// file. Any values are fine; crashes, hangs and sanitizer reports are not.
#include <dynel/panalyzer.h>
#include <dynel/plaplist.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  static testkit::TempDir dir;  // removed when the process ends
  static const std::string file = dir.file("run.vtd");
  testkit::WriteFile(file, std::string(reinterpret_cast<const char*>(data), size));
  PAnalyzer analyzer;
  analyzer.SetRect(0, 0, 1100, 480);
  if (!analyzer.OpenRun(file.c_str())) return 0;
  for (int view : {PAnalyzer::VIEW_LAPS, PAnalyzer::VIEW_RUN}) {
    analyzer.SetViewType(view);
    for (int i = 0; i < analyzer.GetLaps()->GetCount(); i++) analyzer.SelectLap(i, true);
    for (float at : {-1e30f, -1.0f, 0.0f, 0.5f, 60.0f, 1e30f}) analyzer.SetCursor(at);
    analyzer.MoveCursor(1.0f);
    analyzer.Update();
  }
  return 0;
}
