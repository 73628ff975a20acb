#include <marl/dmodeldialogs.h>
#include <tessel/qdebug.h>

namespace {

// Until the toolkit's dialogs are connected, messages go to the reporters
// and progress to the debug output; nothing blocks.
void ReportMessage(const char* title, const char* text) {
  qwarn("%s: %s", title ? title : "", text ? text : "");
}

void ProgressOpen(const char* title, const char* text) {
  qdbg("%s: %s\n", title ? title : "", text ? text : "");
}

void ProgressSet(const char* state, int current, int total) {
  qdbg("%s (%d/%d)\n", state ? state : "", current, total);
}

bool ProgressPoll() {
  return true;
}

void ProgressClose() {}

const DModelDialogs g_default = {ReportMessage, ProgressOpen, ProgressSet, ProgressPoll, ProgressClose};
const DModelDialogs* g_active = nullptr;

}  // namespace

const DModelDialogs& DModelDialogs::Get() {
  return g_active ? *g_active : g_default;
}

void DModelDialogs::Install(const DModelDialogs* table) {
  g_active = table;
}

const DModelDialogs& DModelDialogs::Default() {
  return g_default;
}
