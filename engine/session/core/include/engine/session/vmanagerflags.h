// The engine manager's names: the bits of its three switch words, its
// named slots of engine objects, the step flags, the editing state word and
// the sizes of its tables. VManager derives from VManagerFlags, so every
// name reads as VManager::ABS, VManager::SLOT_RACE and so on; the engine's
// parts and the console's words test and set the bits through the
// manager's GetFlags/SetFlag and the like.
#pragma once

#include <cstdint>

// An engine object that a later part of the engine creates: the object and
// how to delete it. Empty (both null) until filled.
struct VManagerSlot {
  void* object = nullptr;
  void (*destroy)(void* object) = nullptr;

  bool IsEmpty() const { return object == nullptr; }
  // Deletes the object (when there is one) and empties the slot.
  void Clear();
};

struct VManagerFlags {
  // Bits of the main switch word.
  enum {
    NO_CONTROLLERS = 1 << 0,
    NO_AUDIO = 1 << 1,
    SHOW_VIEWS = 1 << 2,
    CONTROLS_THREAD_ENGAGE = 1 << 3,
    NO_ENVMAP = 1 << 4,
    SHOW_NAMES = 1 << 5,
    AUTO_LIGHTS = 1 << 6,
    AUTO_CLUTCH = 1 << 7,
    AUTO_SHIFT = 1 << 8,
    PROJECTED_SHADOWS = 1 << 9,
    LIVE_TRACK_ENVMAP = 1 << 10,
    AUDIO_HOOK_INCAR_TO_CAMERA = 1 << 11,
    GHOST_ENABLE = 1 << 12,
    TEXTURE_MIRRORS = 1 << 13,
    SIMPLE_MIRRORS = 1 << 14,
    NO_KEYBOARD = 1 << 15,
    MINIMAP_ENABLE = 1 << 16,
    AUTO_SWITCH_DIRECTOR_TRACK_CAM = 1 << 17,
    TRACTION_CONTROL = 1 << 18,
    ABS = 1 << 19,
    ASL = 1 << 20,
    MULTIPLAYER_AUDIENCE = 1 << 21,
    // The local car was rewound (vrewind.h); the lap in progress does not
    // enter the lap records. Cleared by that lap's end.
    REWOUND = 1 << 22,
  };
  // Bits of the debug and display word.
  enum {
    DBG_FLASH_NETWORK = 1 << 0,
    DBG_DRAW_EVERY_STEP = 1 << 1,
    DBG_SHOW_SPLINE_TRIS = 1 << 2,
    DBG_SHOW_CAR_BBOX = 1 << 3,
    DBG_WIRE_PHYSICS = 1 << 4,
    DBG_SHOW_CAR_POINTS = 1 << 5,
    DBG_SHOW_MOVABLES_BBOX = 1 << 6,
    DBG_SHOW_AI_LINES = 1 << 7,
    DBG_SHOW_TIMELINES = 1 << 8,
    DBG_NO_SPLINES = 1 << 9,
    DBG_USE_SUSP_AS_LOAD = 1 << 10,
    DBG_NO_SUSPENSION = 1 << 11,
    DBG_NO_GRAVITY_BODY = 1 << 12,
    DBG_NO_LATERAL_TIRE_FORCES = 1 << 13,
    DBG_NO_AABB_TREE = 1 << 14,
    DBG_NO_CAMBER = 1 << 15,
    DBG_NO_SA = 1 << 16,
    DBG_NO_JACK_PITCH = 1 << 17,
    DBG_NO_JACK_ROLL = 1 << 18,
    DBG_NO_WHEEL_ROAD = 1 << 19,
    DBG_CONSERVE_MOMENTUM = 1 << 20,
    DBG_AI_COLLIDE_ROCK = 1 << 21,
    DBG_REPORT_CAR_TRACK_COLLISION = 1 << 22,
    DBG_AI_DRIVE_ALONGSIDE = 1 << 23,
    DBG_AI_IGNORE_CARS = 1 << 24,
    DBG_NO_CONTROLS_UPDATE = 1 << 25,
    DBG_APPLY_FRICTION_CIRCLE = 1 << 26,
    DBG_USE_SLIP2FC = 1 << 27,
    DBG_WHEEL_LOCK_ADJUST = 1 << 28,
    DBG_NO_TRACK_COLLISION = 1 << 29,
    // The track's trigger lines (gfx.show_triggerlines): an overlay of its
    // own, not the movables' flag.
    DBG_SHOW_TRIGGERLINES = 1 << 30,
  };
  // Bits of the third word.
  enum {
    X_IGNORE_SAFETY = 1 << 0,
    X_NO_LOCAL_CAR_SOUND = 1 << 1,
    X_NOTE_INI_FALLBACK = 1 << 2,
    X_CHECK_OPENGL_ERRORS = 1 << 3,
    X_SHOW_AERO = 1 << 4,
    X_SUSP_IMPLICIT_INTEGRATION = 1 << 5,
    X_SIMPLE_SUSP_LIVE_RATE_SLOPE = 1 << 6,
    X_DAMP_VERTICAL_VELOCITY_REVERSAL = 1 << 7,
    X_TUSTIN_TIRE = 1 << 8,
    X_IMPLICIT_ADD_JACKING_FORCES = 1 << 9,
    X_LIMIT_ARB_FORCES = 1 << 10,
    X_FLIP_TAN = 1 << 11,
    X_MOVE_CG = 1 << 12,
    // The track's line overlay of posts and edges (run time only).
    X_SHOW_TRACK_LINES = 1 << 13,
  };

  // Named slots of objects built by later parts of the engine.
  enum Slot {
    SLOT_TEXFONT,
    SLOT_FONT_BIG,
    SLOT_FONT_SMALL,
    SLOT_FONT_DEFAULT,
    SLOT_GPU_COUNTERS,
    SLOT_SCENE_GRAPH,  // a WorldScene
    SLOT_DIALS_NODE,
    SLOT_CONSOLE,
    SLOT_COMM,
    SLOT_MOTION_TEST_SCREEN,
    SLOT_TIRE_ANALYSIS,
    SLOT_SCRIPT_MANAGER,
    SLOT_FRAME_LOCK,
    SLOT_ENGAGE_THREAD,  // the controller-engage thread
    SLOT_DIGITAL_COUNTER,
    SLOT_GRAPH_0,
    SLOT_GRAPH_1,
    SLOT_GRAPH_2,
    SLOT_GRAPH_3,
    SLOT_MULTI_GRAPH,
    SLOT_LOG,
    SLOT_LOG_STATS,
    SLOT_PHYSICS_THREAD,
    SLOT_PLUGIN_GROUP,  // the VPluginGroup "motion"
    SLOT_LIVE_ENVMAP,
    SLOT_PHYSICS_WORLD,  // a PNewtonWorld
    SLOT_SKIDMARKS,
    SLOT_RENDER_WORLD,
    SLOT_RAIN,
    SLOT_RAIN_TEXTURE,
    SLOT_SECOND_TEXTURE,  // a texture reference released beside the rain's
    SLOT_EXTRA_NODE,
    SLOT_FOREGROUND,
    SLOT_CAMERA,
    SLOT_PAINT_CAMERA,
    SLOT_ENVMAP_TEXTURE,
    SLOT_MIRROR_FBO_TEXTURE,
    SLOT_MIRROR_FBO,
    SLOT_MIRROR_TEXTURE,
    SLOT_NETWORK,
    SLOT_TELEMETRY_RT,
    SLOT_AUTOJOIN,
    SLOT_REPLAY_0,
    SLOT_REPLAY_1,
    SLOT_REPLAY_2,
    SLOT_REPLAY_BUTTONS,
    SLOT_MUSIC,
    SLOT_RACE,
    SLOT_PHYS_MAT_MGR,  // a VPhysMatMgr
    SLOT_STATS_CLIENT,
    SLOT_SCENE,
    SLOT_CONTROLLER_ENGINE,
    SLOT_CONTROLLER_RECORD,
    SLOT_QUICK_LOG,
    SLOT_TRACK,
    SLOT_CAR_SHARED,
    SLOT_TOD_EDITOR,
    SLOT_RUN_ANALYSER,  // a PAnalyzer, painted over the frame by the scene
    SLOT_STATS_FONT,
    SLOT_COUNT
  };
  // Step flags, recomputed at the start of every step from the simulated
  // time: multiples of 16, 128 and 1024 ms.
  enum : uint32_t { STEP_16 = 1, STEP_128 = 2, STEP_1024 = 4 };
  static constexpr int SURFACE_SOUND_SETS = 10;
  static constexpr int HEAVY_IMPACTS = 4;
  static constexpr int THUNDER_SAMPLES = 6;
  static constexpr int DRIVER_SLOTS = 50;
  // The editing state word: STATE_NORMAL, or STATE_ANIMATED_CAMERA while
  // the scene's animated editing camera is on (VScene::ToggleAnimatedCamera).
  enum : uint32_t { STATE_NORMAL = 0x10000000, STATE_ANIMATED_CAMERA = 0x11000000 };
};
