/*
 * Owns the script machines, grouped into lists by kind, together with the function, callback and
 * type tables. Compile turns a source into a compiled file, AddScript loads such a file into a
 * list, and Run steps through one list, resuming, holding or dropping each script by its state.
 * Removals asked for during a run wait until it is over, so the list being walked does not lose
 * entries under it. Shared variables are also written to and read from network messages here.
 */
#include <engine/script/vscriptmanager.h>

#include <engine/script/qscriptcompiler.h>
#include <engine/script/qscriptexfunccallbacks.h>
#include <engine/script/qscriptexfuncinterpreter.h>
#include <engine/script/qscriptsharedvariablestack.h>
#include <engine/script/qscripttyperegistry.h>
#include <engine/script/qscriptvirtualmachine.h>
#include <engine/script/vscriptenginetypes.h>
#include <engine/script/vscriptfunctions.h>
#include <engine/script/vscriptpainter.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vmanager.h>
#include <engine/track/vtriggerline.h>
#include <tessel/qdebug.h>
#include <tessel/qevent.h>
#include <tessel/qeventqueue.h>
#include <wirra/qnmessage.h>

#include <algorithm>
#include <bit>
#include <chrono>

VScriptEntry::VScriptEntry() = default;
VScriptEntry::~VScriptEntry() = default;

namespace {

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// "pause on" and "pause off": the scripts' pause and unpause reach the frame
// through them (a family that has its own handlers keeps them).
void CommandPauseOn(const VCommandCall&) {
  if (vmgr && !vmgr->IsPaused()) vmgr->Pause(true);
}
void CommandPauseOff(const VCommandCall&) {
  if (vmgr && vmgr->IsPaused()) vmgr->Pause(false);
}

}  // namespace

void VScriptManager::OpenScriptConsoleWords() {
  const struct {
    const char* text;
    VCommandHandler handler;
  } pauses[] = {{"pause on", CommandPauseOn}, {"pause off", CommandPauseOff}};
  for (const auto& p : pauses)
    if (VCommandWord* w = VCommandWords::Find(p.text); w && !w->handler) w->handler = p.handler;
  for (int i = 0; i < VCommandWords::Count(); i++) {
    VCommandWord& w = VCommandWords::Get(i);
    // Scripts get the words a trigger line may use, plus ping; the bit is added, so other sources
    // keep their access.
    if (VTriggerLine::IsCommandAllowed(w.text) || std::string(w.text) == "ping")
      w.sources |= VCommandSourceBit(VCMD_SCRIPT);
  }
}

// Fills the tables first and creates the compiler after them, since it takes pointers to them. The
// constructing thread is recorded as the main thread, so the manager has to be created there.
VScriptManager::VScriptManager() : mainThread(std::this_thread::get_id()) {
  header.text = QSCRIPT_HEADER_TEXT;
  header.version = QSCRIPT_VERSION;
  callbacks = std::make_unique<QScriptExFuncCallbacks>(true);
  functions = std::make_unique<QScriptExFuncInterpreter>(true);
  types = std::make_unique<QScriptTypeRegistry>(true);
  shared = std::make_unique<QScriptSharedVariableStack>();
  VScriptRegisterEngineCallbacks(callbacks.get());
  VScriptRegisterEngineFunctions(functions.get());
  // The machines name a function that fails by its pattern.
  for (const auto& [id, info] : functions->Functions()) callbacks->SetName(id, info->name.cstr());
  VScriptRegisterEngineTypes(types.get(), &handles);
  compiler = std::make_unique<QScriptCompiler>(header, functions.get(), callbacks.get(), types.get());
  AddList(KIND_RUN_ONCE);
  painter = std::make_unique<VScriptPainter>();
  OpenScriptConsoleWords();
}

VScriptManager::~VScriptManager() {
  // Entries go first, because their machines were given pointers to the callbacks and types, and
  // DeleteEntry still needs the painter.
  RemoveAllNow();
  // Machines are gone; the painter's fonts and the rest follow.
  shared.reset();
  painter.reset();
  compiler.reset();
  callbacks.reset();
  functions.reset();
  types.reset();
}

bool VScriptManager::AddList(int kind) {
  return lists.emplace(kind, List()).second;
}

int VScriptManager::GetScriptCount(int kind) const {
  auto it = lists.find(kind);
  return it == lists.end() ? 0 : int(it->second.size());
}

VScriptEntry* VScriptManager::GetEntry(int kind, int index) const {
  auto it = lists.find(kind);
  if (it == lists.end() || index < 0 || index >= int(it->second.size())) return nullptr;
  return it->second[size_t(index)].get();
}

// Loads a compiled file and appends it to the list of its kind. It returns null, with the lists
// unchanged, when that list does not exist or the file does not load. The entry belongs to the
// manager; the returned pointer holds until the script is removed.
VScriptEntry* VScriptManager::AddScript(int kind, const char* path, void* owner) {
  auto it = lists.find(kind);
  if (it == lists.end()) return nullptr;
  auto vm = std::make_unique<QScriptVirtualMachine>(header, callbacks.get(), types.get(), this);
  const int r = vm->LoadFile(path);
  if (r != 0) {
    static const char* const texts[] = {"No file loaded. ", "The file is not a supported script file. ",
                                        "The compiled script file is older than the Virtual machine. ",
                                        "The compiled script file is newer than the Virtual machine. ",
                                        "Runtime error. "};
    const char* text = r >= 3 && r <= 7 ? texts[r - 3] : "";
    qwarn("%s", (std::string("Error:") + text + (path ? path : "")).c_str());
    return nullptr;
  }
  vm->GetVariableStack()->SetSharedStack(shared.get());
  vm->SetStepLimit(stepLimit);
  vm->GetFiles()->SetBudget(&writeBudget);
  // Keyed by the target path given to Compile, so a table is found only if this manager compiled
  // the file under the same path string.
  if (auto lt = lineTables.find(path ? path : ""); lt != lineTables.end()) vm->SetLineTable(lt->second);
  auto e = std::make_unique<VScriptEntry>();
  e->vm = std::move(vm);
  e->owner = owner;
  e->killAfterRun = kind == KIND_RUN_ONCE;
  VScriptEntry* raw = e.get();
  it->second.push_back(std::move(e));
  return raw;
}

// Releases what a script holds in the painter; the caller then erases the entry itself. The
// handles are forgotten first, while the texture pointers can still be listed.
void VScriptManager::DeleteEntry(VScriptEntry* e) {
  if (const auto* objs = painter->ObjectsOf(e->vm.get()))
    for (const DTexture* t : *objs) handles.Forget(t);
  painter->RemoveObjects(e->vm.get());
}

// From another thread this only leaves the flag, which RunMainThreadWork picks up later, for
// instance at the next paint run.
void VScriptManager::RequestExit() {
  exitPending = true;
  if (IsMainThread()) RunMainThreadWork();
}

void VScriptManager::RunMainThreadWork() {
  // exchange reads and clears the flag in one step, so several requests before this point lead to
  // one event.
  if (!IsMainThread() || !exitPending.exchange(false)) return;
  QEvent e{};
  e.type = QEvent::KEYPRESS;
  e.n = 27;
  QEventPush(e);
}

void VScriptManager::Run(int kind) {
  if (running) return;  // a callback may not run a list inside a run
  if (kind == KIND_PAINT && IsMainThread()) RunMainThreadWork();
  if (kind == KIND_PAINT && !IsMainThread()) {
    static bool warned = false;
    if (!warned) qwarn("VScriptManager:Run(1); paint scripts run only on the main thread's paint pass");
    warned = true;
    return;
  }
  now = clock ? clock() : (vmgr ? vmgr->GetSimTimeMs() : 0);
  List& list = lists[kind];
  const int64_t started = list.empty() ? 0 : SteadyNs();
  running = true;
  // The size is read anew at each step, so a script added to this list during the run is reached
  // in the same pass.
  for (size_t i = 0; i < list.size(); i++) {
    VScriptEntry* e = list[i].get();
    current = e;
    if (e->state == QSCRIPT_INTERRUPTED) {
      e->interval = now - e->last;
      // The wait is tested before it is reduced: with 100 left and ticks 40 ms apart it goes to
      // 60, 20 and -20 without a run, and the fourth tick resumes the script.
      if (e->wait >= 1) {
        e->wait -= e->interval;
        e->last = now;
        continue;
      }
      e->last = now;
      e->state = e->vm->Run();
    } else if (e->killAfterRun) {
      // The script is not interrupted and not to be repeated. DeleteEntry needs its machine, so it
      // comes before erase destroys it.
      DeleteEntry(e);
      list.erase(list.begin() + std::ptrdiff_t(i));
      // Stays on the entry that moved up; at 0 the unsigned index wraps and the loop's i++ brings
      // it back to 0.
      i--;
    } else {
      e->last = now;
      e->state = e->vm->Run();
    }
  }
  current = nullptr;
  running = false;
  if (started) AddRunTime(kind, SteadyNs() - started);
  if (pendingRemoveAll) {
    pendingRemoveAll = false;
    pendingOwners.clear();
    RemoveAllNow();
  }
  std::vector<const void*> owners;
  owners.swap(pendingOwners);
  for (const void* o : owners) RemoveOwnerNow(o);
}

void VScriptManager::RemoveAllScripts() {
  if (running) {
    pendingRemoveAll = true;
    return;
  }
  RemoveAllNow();
}

void VScriptManager::RemoveAllNow() {
  for (auto& [kind, list] : lists)
    for (auto& e : list) DeleteEntry(e.get());
  // The lists go along with their scripts, so AddScript returns null for a kind until its list
  // exists again.
  lists.clear();
  // No script is left to hold a value.
  handles.Clear();
  // Loaded anew, a source that fails is reported again.
  failedSources.clear();
}

void VScriptManager::RemoveOwnerScripts(const void* owner) {
  if (running) {
    pendingOwners.push_back(owner);
    return;
  }
  RemoveOwnerNow(owner);
}

// Walks each list backwards, so an erase moves only entries already looked at.
void VScriptManager::RemoveOwnerNow(const void* owner) {
  for (auto& [kind, list] : lists)
    for (size_t i = list.size(); i-- > 0;)
      if (list[i]->owner == owner) {
        DeleteEntry(list[i].get());
        list.erase(list.begin() + std::ptrdiff_t(i));
      }
  handles.Forget(owner);
}

// The limit is set on each machine, so those already loaded are updated too; zero or less selects
// the default.
void VScriptManager::SetStepLimit(int64_t limit) {
  stepLimit = limit > 0 ? limit : DEFAULT_STEP_LIMIT;
  for (auto& [kind, list] : lists)
    for (auto& e : list) e->vm->SetStepLimit(stepLimit);
}

// Returns whether the source compiled. On success it forgets an earlier failure and keeps the line
// table for AddScript; on failure it keeps the message, but logs it only if it differs from the
// last one for this source.
bool VScriptManager::Compile(const char* sourcePath, const char* targetPath) {
  lastCompileRepeated = false;
  const std::string source = sourcePath ? sourcePath : "";
  if (compiler->Compile(sourcePath, targetPath)) {
    failedSources.erase(source);
    compileMessage = "";
    if (targetPath) lineTables[targetPath] = compiler->GetLineTable();
    return true;
  }
  compileMessage = compiler->GetMessages().cstr() ? compiler->GetMessages().cstr() : "";
  // Every car of a kind loads the same source: its failure is reported for
  // the first, until the scripts are loaded anew or the messages change.
  auto known = failedSources.find(source);
  if (known != failedSources.end() && known->second == compileMessage) {
    lastCompileRepeated = true;
    return false;
  }
  failedSources[source] = compileMessage;
  qwarn("%s", compileMessage.c_str());
  return false;
}

void VScriptManager::AddRunTime(int kind, int64_t ns) {
  const int64_t t = SteadyNs();
  if (periodStartNs == 0) periodStartNs = t;
  if (t - periodStartNs >= 1000000000) {
    // A new second: the one that ended is what the statistics show.
    for (auto& [k, timing_] : timing) {
      // Scaled to one second, as a period ends only with the first run after it: 5 ms of script
      // time over 2 s gives 5 * 1e9 / 2e9 = 2.5.
      timing_.last.msPerSecond = double(timing_.periodNs) * 1e-6 * 1e9 / double(t - periodStartNs);
      timing_.last.longestTickMs = double(timing_.longestNs) * 1e-6;
      timing_.periodNs = 0;
      timing_.longestNs = 0;
    }
    periodStartNs = t;
  }
  Timing& k = timing[kind];
  k.periodNs += ns;
  k.longestNs = std::max(k.longestNs, ns);
}

VScriptManager::RunTime VScriptManager::GetRunTime(int kind) const {
  auto it = timing.find(kind);
  return it == timing.end() ? RunTime() : it->second.last;
}

void VScriptManager::SetWriteLimits(int64_t perFile, int64_t perRun) {
  writeBudget.perFile = perFile > 0 ? perFile : QScriptWriteBudget::DEFAULT_PER_FILE;
  writeBudget.perRun = perRun > 0 ? perRun : QScriptWriteBudget::DEFAULT_PER_RUN;
}

qstring VScriptManager::GetCompileMessage() const {
  return qstring(compileMessage.c_str());
}

// The shared-variable list: per variable in the stack's order a type
// (int32: 10002 float, 10003 int, 10004 string), the variable id (int32)
// and the value (int32, float, or a 16-bit length and the bytes); an int32
// -1 ends the list. A changed-only list carries the variables changed since
// the last one and clears their flags, so that each change travels once.
bool VScriptManager::WriteSharedVariables(QNMessage* msg, bool changedOnly) {
  if (!msg || !shared) return false;
  // With nothing changed not even the closing -1 is written, and false tells the caller that the
  // message got nothing.
  if (changedOnly && !shared->IsChanged()) return false;
  for (int i = 0; i < shared->Count(); i++) {
    const QScriptSharedVariableStack::Entry& e = shared->EntryAt(i);
    if (changedOnly && !e.changed) continue;
    msg->AddInt(e.type);
    msg->AddInt(e.varId);
    if (e.type == QSCRIPT_TYPE_INT)
      msg->AddInt(int32_t(e.word));
    else if (e.type == QSCRIPT_TYPE_FLOAT)
      msg->AddFloat(std::bit_cast<float>(e.word));
    else if (e.type == QSCRIPT_TYPE_STRING)
      msg->AddString(shared->StringOf(e).c_str());
  }
  msg->AddInt(-1);
  // A full list leaves the flags set, so the changes still travel in the next changed-only list.
  if (changedOnly) shared->ClearChanged();
  return true;
}

// Stores each entry as it is read, so a list that breaks off keeps its entries up to that point.
// The mark is handed on with each value.
void VScriptManager::ReadSharedVariables(QNMessage* msg, bool mark) {
  if (!msg || !shared) return;
  // Bytes still unread. Each read is checked against it: with 10 left, type and id of an int fit,
  // 2 bytes remain for the value, and reading stops.
  auto left = [msg] { return msg->GetLength() - msg->GetReadIndex(); };
  while (left() >= 4) {
    const int32_t type = msg->GetInt();
    if (type == -1 || left() < 4) return;
    const int32_t id = msg->GetInt();
    if (type == QSCRIPT_TYPE_INT) {
      if (left() < 4) return;
      shared->SetWord(type, id, uint32_t(msg->GetInt()), mark);
    } else if (type == QSCRIPT_TYPE_FLOAT) {
      if (left() < 4) return;
      shared->SetWord(type, id, std::bit_cast<uint32_t>(msg->GetFloat()), mark);
    } else if (type == QSCRIPT_TYPE_STRING) {
      if (left() < 2) return;
      qstring text;
      const int before = msg->GetReadIndex();
      msg->GetString(text);
      if (msg->GetReadIndex() == before) return;  // a length past the end
      const char* s = text.cstr() ? text.cstr() : "";
      shared->SetString(id, s, std::strlen(s), mark);
    } else {
      // A type without a value: where the next entry begins is unknown.
      qwarn("VScriptManager:ReadSharedVariables(); unknown type %d of variable %d; rest of the list skipped",
            int(type), int(id));
      return;
    }
  }
}
