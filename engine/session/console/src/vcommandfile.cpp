/*
 * Runs text files of console lines: a name is checked against what its source may reach, turned
 * into a path, and the file's lines go one by one to ExecCommand, which can lead back here through
 * the "run " word. Such nested runs share a depth counter and a list of running paths, kept in
 * step by a scope guard. Events and the generic controls enter quietly as the engine, while the
 * console word enters with its caller's source and has missing files reported. A name holding
 * ".vcx" goes to the script manager instead.
 */
#include <engine/session/execcommand.h>
#include <engine/session/vcommandfile.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscriptloader.h>

#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qos.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kScriptFolder = "data/scripts/";
constexpr int kPathRoom = 300;

// Can be larger than g_running.size(), since RunText adds a level without a path.
int g_depth = 0;
// The paths of the files running now, outermost first.
std::vector<std::string> g_running;

// The depth counter (and the chain of running files) follows the files that
// run, however they end.
struct DepthGuard {
  explicit DepthGuard(const char* path = nullptr) : named(path != nullptr) {
    ++g_depth;
    if (named) g_running.push_back(path);
  }
  ~DepthGuard() {
    --g_depth;
    if (named) g_running.pop_back();
  }
  bool named;
};

// Compares the text of the paths. A loop that reaches one file under different spellings is ended
// by MAX_DEPTH instead.
bool IsRunning(const char* path) {
  for (const std::string& p : g_running)
    if (p == path) return true;
  return false;
}

// Reads one line of at most size - 1 bytes (its line feed and any carriage
// returns before it dropped); the rest of a longer line is read and dropped,
// so it never becomes a line of its own. False at the end of the file with
// nothing read.
bool ReadLine(QFile& f, char* line, int size) {
  int n = 0;
  bool any = false;
  for (;;) {
    // The end of the file shows after a read has been tried, so IsEOF is asked before the
    // character is used. A last line without a line feed still counts, because any is already set.
    const int c = f.GetChar();
    if (f.IsEOF()) break;
    any = true;
    if (c == '\n') break;
    if (n < size - 1) line[n++] = static_cast<char>(c);
  }
  while (n > 0 && line[n - 1] == '\r') n--;
  line[n] = 0;
  return any;
}

void RunLines(QFile& f, VCommandSource source) {
  // Each nesting level has its own buffer, so a "run " line does not overwrite the line of the
  // file that called it.
  char line[VCommandFile::MAX_LINE];
  while (ReadLine(f, line, sizeof(line))) ExecCommand(line, source);
}

bool IsAbsolute(const char* name) {
  if (name[0] == '/' || name[0] == '\\') return true;
  // A drive letter ("c:") of data made on Windows.
  return ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')) && name[1] == ':';
}

// Matches ".." as a whole path step: "a/../b" is caught, "a..b" and "..." are not.
bool HasParentStep(const char* name) {
  for (const char* p = name; *p; p++) {
    const bool start = p == name || p[-1] == '/' || p[-1] == '\\';
    if (start && p[0] == '.' && p[1] == '.' && (p[2] == 0 || p[2] == '/' || p[2] == '\\')) return true;
  }
  return false;
}

bool IsTrusted(VCommandSource source) {
  return source == VCMD_CONSOLE || source == VCMD_ENGINE;
}

VScriptLoader::Target* ScriptTarget() {
  return VScriptLoader::GetTarget();
}

}  // namespace

bool VCommandFile::IsReachable(const char* name, VCommandSource source) {
  if (!name || !*name) return false;
  if (IsTrusted(source)) return true;
  for (const char* p = name; *p; p++)
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return false;
  return !IsAbsolute(name) && !HasParentStep(name);
}

bool VCommandFile::Resolve(const char* name, VCommandSource source, char* path, int size) {
  if (size <= 0) return false;
  path[0] = 0;
  if (!IsReachable(name, source)) return false;
  int n;
  if (IsTrusted(source) && QFileExists(name))
    n = std::snprintf(path, size_t(size), "%s", name);
  else
    n = std::snprintf(path, size_t(size), "%s%s.vex", kScriptFolder, name);
  // snprintf returns the length it needed, so n >= size means the path was cut. It is refused, as
  // a cut path could name another file.
  if (n < 0 || n >= size) {
    path[0] = 0;
    return false;
  }
  return true;
}

bool VCommandFile::Run(const char* name, bool quiet, VCommandSource source) {
  if (!name) return false;
  // Not subject to quiet: a name outside the source's reach is reported even then, and so is an
  // empty one.
  if (!IsReachable(name, source)) {
    qwarn("VScriptFile(); script '%.80s' may not be run from a %s", name, VCommandWords::SourceName(source));
    CommandPrintf("Script '%.80s' may not be run from a %s\n", name, VCommandWords::SourceName(source));
    return false;
  }
  if (g_depth >= MAX_DEPTH) {
    qerr("VScriptFile(); command files nested deeper than %d; '%.80s' not run", MAX_DEPTH, name);
    CommandPrintf("Command files nested deeper than %d; '%.80s' not run\n", MAX_DEPTH, name);
    return false;
  }
  char path[kPathRoom];
  QFile* f = nullptr;
  if (Resolve(name, source, path, sizeof(path))) {
    f = new QFile(path, QFile::READ);
    if (!f->IsOpen()) {
      delete f;
      f = nullptr;
    }
  }
  if (!f) {
    if (!quiet) {
      qwarn("VScriptFile(); can't find script '%s'", name);
      CommandPrintf("Can't find script '%s'\n", name);
    }
    return false;
  }
  // A file that runs itself, directly or through others, would never end.
  if (IsRunning(path)) {
    qerr("VScriptFile(); '%.80s' runs itself; not run again", name);
    CommandPrintf("Command file '%.80s' runs itself; not run again\n", name);
    delete f;
    return false;
  }
  {
    // The file's lines run as VCMD_FILE whoever named it, so a file started by the engine does not
    // pass the engine's reach on to its lines.
    DepthGuard depth(path);
    RunLines(*f, VCMD_FILE);
  }
  delete f;
  return true;
}

void VCommandFile::RunText(const char* text, int length, VCommandSource source) {
  if (!text || length <= 0) return;
  QFile f("text", const_cast<char*>(text), length);
  DepthGuard depth;
  RunLines(f, source);
}

int VCommandFile::GetDepth() {
  return g_depth;
}

void VCommandFile::Event(const char* name) {
  Run(name, true, VCMD_ENGINE);
}

void VCommandFile::FillRaceHooks(VRaceHooks* hooks) {
  if (!hooks) return;
  hooks->event = Event;
  hooks->resetRace = [] {
    if (vmgr) vmgr->ResetRace();
  };
}

void VCommandFile::RunGenericControls(Controls* controls) {
  if (!controls) return;
  for (int n = 1; n <= GENERIC_CONTROLS; n++) {
    // Control 1 is type 28 and control 6 is type 33.
    const int type = GENERIC_CONTROL_TYPE + n - 1;
    if (controls->GetValue(type) == 0) continue;
    controls->WaitForRelease(type);
    char name[16];
    std::snprintf(name, sizeof(name), "ongeneric%d", n);
    Event(name);
  }
}

void VCommandFile::CommandRun(const VCommandCall& call) {
  const char* name = call.args;
  // Looks for ".vcx" anywhere in the name, and such a name is used as it stands, without the
  // script folder or the ".vex" ending.
  if (std::strstr(name, ".vcx")) {
    if (!IsReachable(name, call.source)) {
      qwarn("VScriptFile(); script '%.80s' may not be run from a %s", name,
            VCommandWords::SourceName(call.source));
      CommandPrintf("Script '%.80s' may not be run from a %s\n", name,
                    VCommandWords::SourceName(call.source));
      return;
    }
    VScriptLoader::Target* target = ScriptTarget();
    if (!target) {
      qerr("VScriptFile(); no script manager to run '%.80s'", name);
      return;
    }
    target->RunScript(name);
    return;
  }
  Run(name, false, call.source);
}

void VScriptFile(const char* name, bool quiet) {
  VCommandFile::Run(name, quiet, VCMD_ENGINE);
}
