// What a host and the libraries above the engine manager hand it before it
// is made: the step and print hooks, the main ini file's name, and the
// makers of the engine objects whose code sits above the manager (the
// controller engine, the console, the multiplayer session, the remote-start
// link, the script manager, the statistics client). VManager derives from
// VManagerMakers, so they read as VManager::SetConsoleMaker(...) and so on.
// The setters are static: a maker set once serves every manager after it.
// Defined in vmanager.cpp.
#pragma once

class QInfo;
class VCarResult;
class VManager;
struct VRaceHooks;
struct VSceneHooks;
struct VStandingsHooks;

struct VManagerMakers {
  // Called with the name of every start-up and tear-down step as it runs,
  // and whether the step left an object in place (for a step of settings
  // only: true). Null (the default) calls nothing.
  typedef void (*StepHook)(const char* step, bool filled);
  static void SetStepHook(StepHook hook);
  // Where console prints go until the console exists (null: nowhere).
  typedef void (*PrintHook)(const char* text);
  static void SetConsolePrintHook(PrintHook hook);
  // The main ini file's name ("vorta.ini" when none is set).
  static void SetMainIniName(const char* name);
  // A fresh copy of the main ini tree as the file holds it now (the caller
  // deletes it).
  static QInfo* OpenMainIniCopy();
  // The controller engine's maker, handed in by the library that has it
  // (the manager sits below it): create builds an empty engine for the
  // manager, load reads the controls file and connects the controllers,
  // destroy disconnects and deletes. Null (the default): the slot stays
  // empty. The maker must outlive every manager.
  struct ControllerEngineMaker {
    void* (*create)(VManager* manager);
    bool (*load)(void* engine);
    void (*destroy)(void* engine);
    // One 1 ms step: input, safety, the local car's controls, outputs.
    void (*update)(void* engine);
    // Engages the controllers, on a thread of their own when threaded.
    bool (*engage)(void* engine, bool threaded);
    void (*outputAll)(void* engine);
    bool (*gotoRest)(void* engine);
    // The local car's steering feedback into the engine's effects (null:
    // none).
    void (*updateFeedback)(void* engine) = nullptr;
    // The merged value of a control type (the HUD's indicators and high
    // beam; null: every control reads 0).
    float (*controlValue)(const void* engine, int type) = nullptr;
  };
  static void SetControllerEngineMaker(const ControllerEngineMaker* maker);
  static const ControllerEngineMaker* GetControllerEngineMaker();
  // The console's maker, handed in by the library that has it: create
  // builds the console from the main tree (null: none), print prints on
  // it, poll runs at most one network command, paint paints the box. Null
  // (the default): the console slot stays empty and prints go to the print
  // hook. The maker must outlive every manager.
  struct ConsoleMaker {
    void* (*create)(VManager* manager);
    void (*destroy)(void* console);
    void (*print)(void* console, const char* text);
    bool (*poll)(void* console);
    void (*paint)(void* console);
  };
  static void SetConsoleMaker(const ConsoleMaker* maker);
  static const ConsoleMaker* GetConsoleMaker();
  // The multiplayer session's maker, handed in by the library that has it:
  // create builds the session from the main tree while the engine is
  // built (and starts it with multiplayer.enable); handle is the race
  // frame's message pump; destroy deletes it. Null (the default): the
  // network slot stays empty. The maker must outlive every manager.
  // fillRaceHooks writes the session's slots of the race's and the
  // standings' hooks (either may be null); fillSceneHooks those of the
  // scene's (the per-step work: the cars' states sent, the other
  // machines' cars placed, the shared variables; the reset).
  struct NetworkMaker {
    void* (*create)(VManager* manager);
    void (*destroy)(void* network);
    void (*handle)(void* network);
    void (*fillRaceHooks)(VRaceHooks* race, VStandingsHooks* standings) = nullptr;
    void (*fillSceneHooks)(VSceneHooks* scene) = nullptr;
  };
  static void SetNetworkMaker(const NetworkMaker* maker);
  static const NetworkMaker* GetNetworkMaker();
  // The session's slots of the race's and the standings' hooks, through
  // the network maker (nothing without one). The manager's start-up puts
  // them into the race's hooks installed then; a program that installs its
  // own race or standings hooks later fills them through this first.
  static void FillNetworkRaceHooks(VRaceHooks* race, VStandingsHooks* standings);
  // The remote-start link's maker, handed in by the library that has it
  // (null, the default: the slot stays empty, no port is opened). create
  // builds it from the main tree; null: none. The maker must outlive every
  // manager.
  struct AutoJoinMaker {
    void* (*create)(VManager* manager);
    void (*destroy)(void* autojoin);
  };
  static void SetAutoJoinMaker(const AutoJoinMaker* maker);
  static const AutoJoinMaker* GetAutoJoinMaker();
  // The script manager's maker, handed in by the script library (the
  // manager sits below it): create builds the script manager after the
  // console (SLOT_SCRIPT_MANAGER) and makes it the script loader's target;
  // run runs one kind's list (0 run once, 1 paint, 2 physics); removeAll
  // stops and deletes every script; destroy deletes the manager. Null (the
  // default): the slot stays empty and no script runs. The maker must
  // outlive every manager.
  struct ScriptManagerMaker {
    void* (*create)(VManager* manager);
    void (*destroy)(void* scripts);
    void (*run)(void* scripts, int kind);
    void (*removeAll)(void* scripts);
  };
  static void SetScriptManagerMaker(const ScriptManagerMaker* maker);
  static const ScriptManagerMaker* GetScriptManagerMaker();
  // The statistics client's maker, handed in by the library that has it
  // (null, the default: the slot stays empty). create builds it from the
  // main tree's "statsclient" keys; update sends what it queued (once per
  // frame, outside the steps); carResult stores one car's result (the
  // cars' result sink, VCar::OutRaceResult). The maker must outlive every
  // manager.
  struct StatsClientMaker {
    void* (*create)(VManager* manager);
    void (*destroy)(void* client);
    void (*update)(void* client);
    void (*carResult)(void* client, const VCarResult& result);
  };
  static void SetStatsClientMaker(const StatsClientMaker* maker);
  static const StatsClientMaker* GetStatsClientMaker();
};
