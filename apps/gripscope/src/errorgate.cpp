/*
 * Decides whether a report becomes a dialog, is gathered or is dropped. Report gathers while a
 * batch is open and otherwise calls Show, and EndBatch sends the joined text through the same
 * Show.
 */
#include "errorgate.h"

#include <algorithm>
#include <cstdio>

bool ErrorGate::Show(const std::string& text) {
  if (showing) return false;
  if (std::find(shown.begin(), shown.end(), text) != shown.end()) return false;
  if (int(shown.size()) >= REMEMBERED) shown.erase(shown.begin());
  shown.push_back(text);
  showing = true;
  if (show) show(text.c_str());
  showing = false;
  return true;
}

bool ErrorGate::Report(const char* text) {
  if (!text) text = "";
  if (showing) return false;
  if (batchDepth > 0) {
    // A file that several wheels share says the same thing for each: the
    // repeat only counts.
    if (int(batch.size()) < BATCH_LINES && std::find(batch.begin(), batch.end(), text) == batch.end())
      batch.emplace_back(text);
    else
      batchMore++;
    return true;
  }
  return Show(text);
}

void ErrorGate::EndBatch() {
  // Only the outermost end goes on, and an end without a begin leaves the depth unchanged.
  if (batchDepth <= 0 || --batchDepth > 0) return;
  if (batch.empty()) return;
  std::string text;
  for (const std::string& line : batch) {
    text += line;
    if (text.empty() || text.back() != '\n') text += '\n';
  }
  if (batchMore > 0) {
    char more[96];
    std::snprintf(more, sizeof more, "... and %d more (see QLOG.txt)\n", batchMore);
    text += more;
  }
  // Emptied before Show, because reports or batches can arrive while its dialog runs.
  batch.clear();
  batchMore = 0;
  Show(text);
}

void ErrorGate::Reset() {
  showing = false;
  batchDepth = 0;
  batch.clear();
  batchMore = 0;
  shown.clear();
}
