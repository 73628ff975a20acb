// VScriptManager: binds the script language to the engine. It owns what the
// compiler and the virtual machines share (header, function descriptions
// and callbacks, the type registry with the engine's object types, the
// shared variable stack, the handles of engine objects), compiles sources,
// loads compiled scripts into machines kept in one list per kind, runs a
// kind's list when the engine asks, and keeps the scripts' paint state.
//
// Kinds: 0 run once (console "run"; every 128 ms of simulation), 1 paint
// (the "paint" folders; run by a host from its 2-D pass on the main
// thread), 2 physics (the "physics" folders; every 1 ms step).
//
// Entry states: 2 interrupted (also a new entry: its first tick runs it),
// 1 finished a pass (runs again from the start on its next tick unless
// killAfterRun), 3..7 errors (inert). A kind-0 entry, or one whose script
// set killAfterRun, is deleted on the first tick that finds it not in 2.
//
// Removing scripts while a list is being walked (a callback or a command
// that reaches the manager from inside a run) is deferred to the end of the
// walk, so the running machine and the walk stay valid.
//
// Threads: Run(0) and Run(2) on the thread that steps the simulation (the
// physics worker with physics.async); Run(1) only on the thread that
// created the manager (the main thread, with the GL context) and refused
// elsewhere. Adding, removing and compiling on the main thread while no
// run is in progress on another thread.
#pragma once

#include <engine/script/qscriptfiletable.h>
#include <engine/script/qscriptheader.h>
#include <engine/script/qscriptlinetable.h>
#include <engine/script/vscripthandles.h>
#include <tessel/qstring.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QNMessage;
class QScriptCompiler;
class QScriptExFuncCallbacks;
class QScriptExFuncInterpreter;
class QScriptSharedVariableStack;
class QScriptTypeRegistry;
class QScriptVirtualMachine;
class VScriptMovables;
class VScriptPainter;

// One running script.
struct VScriptEntry {
  std::unique_ptr<QScriptVirtualMachine> vm;
  void* owner = nullptr;  // the car of a car's script; null for track and console scripts
  int state = 2;          // last result of the machine's run
  int wait = 0;           // ms still to wait before an interrupted script resumes
  int last = 0;           // simulation time (ms) of the last run or countdown
  int interval = 0;       // ms between the current tick and the previous one
  bool killAfterRun = false;

  VScriptEntry();
  ~VScriptEntry();
};

class VScriptManager {
 public:
  enum Kind { KIND_RUN_ONCE = 0, KIND_PAINT = 1, KIND_PHYSICS = 2 };

  VScriptManager();
  ~VScriptManager();
  VScriptManager(const VScriptManager&) = delete;
  VScriptManager& operator=(const VScriptManager&) = delete;

  // Inserts an empty list for the kind; false when it had one.
  bool AddList(int kind);
  // Loads a compiled file into a new machine appended to the kind's list;
  // null (silently) without a list, null (warned) when the file does not
  // load. The caller may set the entry's owner.
  VScriptEntry* AddScript(int kind, const char* path, void* owner = nullptr);
  bool AddRunOnceScript(const char* path) { return AddScript(KIND_RUN_ONCE, path) != nullptr; }
  // One tick of every script of the kind.
  void Run(int kind);
  // Every script of every kind, and the lists themselves.
  void RemoveAllScripts();
  // Every script whose owner is the object (the lists stay); the object's
  // handles are forgotten (a car being deleted).
  void RemoveOwnerScripts(const void* owner);
  // Compiles a source into a compiled file; false with the compiler's
  // messages warned. A source that fails again with the same messages (each
  // car of a kind loading it) is not reported again, and
  // LastCompileRepeated() answers true, until RemoveAllScripts (a reload).
  bool Compile(const char* sourcePath, const char* targetPath);
  bool LastCompileRepeated() const { return lastCompileRepeated; }
  // The messages of the last compile ("" after a success).
  qstring GetCompileMessage() const;

  // Shared variables into / out of a network message (see the .cpp).
  bool WriteSharedVariables(QNMessage* msg, bool changedOnly);
  void ReadSharedVariables(QNMessage* msg, bool mark);

  // --- For the engine's script functions ------------------------------------
  // The entry being run, null outside a run.
  VScriptEntry* GetCurrent() const { return current; }
  VScriptHandles& GetHandles() { return handles; }
  VScriptPainter* GetPainter() const { return painter.get(); }
  // The movable objects' access (not owned; null: none).
  void SetMovables(VScriptMovables* m) { movables = m; }
  VScriptMovables* GetMovables() const { return movables; }
  // The simulation time source (default: the engine manager's clock).
  void SetClock(std::function<int()> clock_) { clock = std::move(clock_); }
  int GetNow() const { return now; }
  // "exit" queues an Escape key press, which only the main thread may do:
  // from the stepping worker it is left here until the main thread calls
  // RunMainThreadWork (each frame) or runs the paint list.
  void RequestExit();
  void RunMainThreadWork();
  bool IsMainThread() const { return std::this_thread::get_id() == mainThread; }
  // Instructions a single run of one script may take: a script that takes
  // more is stopped with a runtime error (reported once, with its file and
  // line) and stays inert in its list. Every manager starts with
  // DEFAULT_STEP_LIMIT; a limit below 1 sets the default. Applies to the
  // scripts already loaded too.
  static constexpr int64_t DEFAULT_STEP_LIMIT = 1000000;
  void SetStepLimit(int64_t limit);
  int64_t GetStepLimit() const { return stepLimit; }

  // Bytes the scripts' file writes may take, per file and in all while the
  // manager lives (scripts.max_file_bytes, scripts.max_run_bytes); a value
  // below 1 keeps that cap's default. Applies to the scripts already loaded.
  void SetWriteLimits(int64_t perFile, int64_t perRun);
  const QScriptWriteBudget& GetWriteBudget() const { return writeBudget; }

  // The real time a kind's ticks took in the last whole second of real time
  // (milliseconds, summed), and its longest tick in that second; both 0
  // before the first second has passed. The statistics page of processor
  // shares shows them.
  struct RunTime {
    double msPerSecond = 0;
    double longestTickMs = 0;
  };
  RunTime GetRunTime(int kind) const;

  // --- Parts, for tests and tools --------------------------------------------
  const QScriptHeader& GetHeader() const { return header; }
  QScriptTypeRegistry* GetTypes() const { return types.get(); }
  QScriptExFuncInterpreter* GetFunctions() const { return functions.get(); }
  QScriptExFuncCallbacks* GetCallbacks() const { return callbacks.get(); }
  QScriptSharedVariableStack* GetSharedStack() const { return shared.get(); }
  QScriptCompiler* GetCompiler() const { return compiler.get(); }
  bool HasList(int kind) const { return lists.count(kind) != 0; }
  int GetScriptCount(int kind) const;
  VScriptEntry* GetEntry(int kind, int index) const;

  // The console words scripts may run ("send.$.to.console"): the words a
  // track's trigger line may run, and "ping". Opened by the constructor.
  static void OpenScriptConsoleWords();

 private:
  using List = std::vector<std::unique_ptr<VScriptEntry>>;
  void DeleteEntry(VScriptEntry* e);
  void RemoveOwnerNow(const void* owner);
  void RemoveAllNow();

  std::unique_ptr<VScriptPainter> painter;
  QScriptHeader header;
  std::unique_ptr<QScriptExFuncCallbacks> callbacks;
  std::unique_ptr<QScriptExFuncInterpreter> functions;
  std::unique_ptr<QScriptTypeRegistry> types;
  std::unique_ptr<QScriptSharedVariableStack> shared;
  std::unique_ptr<QScriptCompiler> compiler;
  VScriptHandles handles;
  VScriptEntry* current = nullptr;
  std::map<int, List> lists;
  int now = 0;

  VScriptMovables* movables = nullptr;
  std::function<int()> clock;
  int64_t stepLimit = DEFAULT_STEP_LIMIT;
  QScriptWriteBudget writeBudget;
  // Real time of the kinds' ticks in the period going on and in the last whole one.
  struct Timing {
    int64_t periodNs = 0;
    int64_t longestNs = 0;
    RunTime last;
  };
  void AddRunTime(int kind, int64_t ns);
  std::map<int, Timing> timing;
  int64_t periodStartNs = 0;
  // The statement lines of the scripts this manager compiled, by compiled
  // file, handed to their machines when they load.
  std::map<std::string, QScriptLineTable> lineTables;
  // Sources whose compile failed and was reported, by path, with the messages.
  std::map<std::string, std::string> failedSources;
  std::string compileMessage;
  bool lastCompileRepeated = false;
  std::thread::id mainThread;
  std::atomic<bool> exitPending{false};
  // Removals asked for while a list is being walked.
  bool running = false;
  bool pendingRemoveAll = false;
  std::vector<const void*> pendingOwners;
};

// Hands the engine manager the maker of its script manager
// (VManager::SetScriptManagerMaker): VManager::Create then builds one after
// the console, with the step limit of scripts.step_limit (default
// VScriptManager::DEFAULT_STEP_LIMIT), and makes it the script loader's
// target for as long as it lives.
void InstallScriptManager();
