/* vortaplugin.h: what a plug-in library exchanges with the engine. This
 * header is for plug-in makers as well as for the engine: plain C, no
 * engine header, no engine library to link.
 *
 * A plug-in is a native shared object (".so") whose entry points are plain
 * C functions exported under the names below (declare them with
 * VORTA_EXPORT). All numbers are little-endian 32-bit integers and IEEE
 * single floats; every byte the engine does not fill is zero.
 *
 * Three kinds of plug-in:
 *  - track-object motion plug-ins, data/plugins/motion/<name>.so:
 *    "Version" (at least VORTA_MOTION_VERSION), "Init" (optional), "Type"
 *    (optional), "Execute" once per simulation step;
 *  - car physics plug-ins, data/cars/<car>/plugins/<name>.so: "Version"
 *    (at least VORTA_PHYSICS_VERSION), "Init", "Step" (or "_Step"), "Stop",
 *    "Restart", "GetError";
 *  - partial-physics plug-ins, data/cars/<car>/plugins/<name>.so:
 *    "GetPluginInfo", "GlobalSetState", "StepSetState", "CarSetState",
 *    "EngineStep", "AeroStep", "DebugGetString".
 * Plug-in names (in car.ini and geometry.ini) are plain names: 1 to 32
 * letters, digits and underscores.
 *
 * The car records hold no addresses and keep their byte layouts. The motion
 * records carry addresses: they are laid out with pointer-sized fields, and
 * a motion plug-in must report VORTA_MOTION_VERSION (200) or more, so a
 * library built for the older 32-bit layout (versions 100 to 199) is
 * refused instead of misreading the record.
 *
 * Axes: the engine's world has y up. Records marked "plug-in axes" use
 * plug-in x = engine z, plug-in y = engine x, plug-in z = engine y. Angles
 * in radians, lengths in metres, times in seconds unless stated.
 */
#ifndef VORTA_PLUGIN_H
#define VORTA_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define VORTA_EXPORT extern "C" __attribute__((visibility("default")))
#define VORTA_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define VORTA_EXPORT __attribute__((visibility("default")))
#define VORTA_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

/* Interface versions that "Version" must report at least. */
#define VORTA_PHYSICS_VERSION 100
#define VORTA_MOTION_VERSION 200
/* The partial-physics information record's version. */
#define VORTA_PARTIAL_VERSION 1

/* A boolean result: only the low 8 bits count. */
typedef unsigned char VortaBool;

/* ---- Motion plug-ins ---------------------------------------------------- */

/* The plug-in object as a motion plug-in sees it. */
typedef struct VortaMotionHeader {
  void* engine;           /* reserved for the engine */
  const char* name;       /* the track object's name, zero-terminated */
  int32_t time;           /* simulated time in ms at this call */
  int32_t timeDifference; /* the previous call's time minus this one's (the
                             first call gives minus the current time) */
} VortaMotionHeader;

/* Lives in the track object; handed to "Execute" by address. */
typedef struct VortaMotionRecord {
  uintptr_t user;            /* zero when the object is made; the engine never
                                 touches it again: the plug-in's own word */
  VortaMotionHeader* plugin; /* set before every call */
  void* model;               /* the track object's model, set before every call */
} VortaMotionRecord;

typedef int32_t (*VortaVersionProc)(void);
typedef void (*VortaInitProc)(void);
typedef const char* (*VortaTypeProc)(void);
typedef void (*VortaExecuteProc)(VortaMotionRecord* record);

/* ---- Car physics plug-ins ----------------------------------------------- */

typedef struct VortaWheelInput {
  int32_t surfaceType; /* 0 road, 1 grass, 2 gravel, 3 stone, 4 water, 5 kerb,
                          6 ice, 7 snow, 8 mud, 9 sand */
  float normal[3];     /* contact normal, engine axes */
  float deflection;    /* tyre penetration along the normal, m */
} VortaWheelInput;

typedef struct VortaPhysicsInput {
  float dt;                 /*   0: step length, 0.001 s */
  int32_t time;             /*   4: simulated time, ms */
  float placementPos[3];    /*   8: where the car was last placed, engine axes */
  float placementQuat[4];   /*  20: its orientation w, x, y, z */
  uint8_t reserved36[32];   /*  36 */
  float steer;              /*  68: steering angle, rad, left positive */
  float throttle;           /*  72 */
  float brakes;             /*  76 */
  float clutch;             /*  80 */
  float handbrake;          /*  84 */
  uint8_t shiftDown;        /*  88 */
  uint8_t shiftUp;          /*  89 */
  uint8_t gearButton[8];    /*  90: gears 1 to 7 and reverse (always 0) */
  uint8_t custom[70];       /*  98: custom[0] is the speed limiter; the rest 0 */
  float sideLoad;           /* 168: -1 to 1 */
  VortaWheelInput wheel[4]; /* 172 */
  float spare[30];          /* 252: spare 0 brakes, 1 rear brakes, 2 + i wheel
                                i's grip factor; others as set on the console */
} VortaPhysicsInput;

typedef struct VortaWheelOutput {
  float check;              /*  0: not used, tested for finiteness */
  uint8_t unused4[40];      /*  4 */
  float rotationalVelocity; /* 44: rad/s */
  float suspensionLength;   /* 48: m */
  float skid;               /* 52: skid measure (marks, sounds) */
  uint8_t unused56[8];      /* 56 */
} VortaWheelOutput;

/* Written by "Step"; plug-in axes. The engine provides 556 bytes. */
typedef struct VortaPhysicsOutput {
  float position[3];         /*   0: relative to the placement, placement frame */
  float velocity[3];         /*  12: placement frame */
  float acceleration[3];     /*  24 */
  float rotAcceleration[3];  /*  36 */
  float orientation[9];      /*  48: relative to the placement, row by row */
  float engineRotVel;        /*  84: rad/s */
  float steerFeedback;       /*  88: force-feedback value */
  float unused92;            /*  92 */
  float steerPosition;       /*  96 */
  int32_t unused100;         /* 100 */
  int32_t gear;              /* 104: -1 reverse, 0 neutral, 1 and up forward */
  uint8_t unused108[4];      /* 108 */
  VortaWheelOutput wheel[4]; /* 112 */
  uint8_t extra[188];        /* 368: room the plug-in may write, not read */
} VortaPhysicsOutput;

typedef struct VortaErrorRecord {
  int32_t reserved;  /*   0: not read */
  char message[256]; /*   4: zero-terminated */
} VortaErrorRecord;

typedef void (*VortaStepProc)(const VortaPhysicsInput* in, VortaPhysicsOutput* out);
typedef VortaBool (*VortaGetErrorProc)(VortaErrorRecord* error);
typedef void (*VortaStopProc)(void);
typedef void (*VortaRestartProc)(void);

/* ---- Partial-physics plug-ins ------------------------------------------- */

typedef struct VortaPartialInfo {
  int32_t version; /* the engine writes 1; the plug-in answers its own */
  uint8_t reserved[1020];
} VortaPartialInfo;

typedef struct VortaGlobalState {
  int32_t version;   /* 1 */
  float trackLength; /* m along the road */
} VortaGlobalState;

typedef struct VortaStepState {
  int32_t time; /* simulated time, ms */
} VortaStepState;

#define VORTA_CAR_AI 1u      /* a computer driver drives the car */
#define VORTA_CAR_NETWORK 2u /* a network car */
#define VORTA_MAX_OPPONENTS 10

typedef struct VortaOpponent {
  int32_t index;
  uint32_t flags;
  float longitudinal; /* m along the track in the current lap */
  float lateral;
  float position[3];
  float velocity[3];
  float quat[4]; /* w, x, y, z */
} VortaOpponent;

/* Engine axes, y up. */
typedef struct VortaCarState {
  int32_t index;                               /*   0: the car's index in the scene */
  uint32_t flags;                              /*   4: VORTA_CAR_AI, VORTA_CAR_NETWORK */
  char name[32];                               /*   8: short name, zero-terminated */
  float position[3];                           /*  40 */
  float velocity[3];                           /*  52 */
  float quat[4];                               /*  64: w, x, y, z */
  float longitudinal;                          /*  80 */
  float lateral;                               /*  84 */
  float rpm;                                   /*  88 */
  float throttle;                              /*  92 */
  float brakes;                                /*  96 */
  float clutch;                                /* 100 */
  uint8_t reserved104[8];                      /* 104 */
  float cgHeight;                              /* 112 */
  float wheelHeight[4];                        /* 116: suspension length + deflection + radius */
  float wheelAngle[4];                         /* 132: rad */
  int32_t opponentCount;                       /* 148: 0 to 10 */
  VortaOpponent opponent[VORTA_MAX_OPPONENTS]; /* 152: nearest first */
} VortaCarState;

#define VORTA_MAX_AERO 10
typedef struct VortaAeroForce {
  float point[3]; /* body frame, plug-in axes */
  float force[3]; /* body frame, plug-in axes, N */
} VortaAeroForce;

typedef struct VortaAero {
  int32_t count; /* forces used: the first count, at most 10 */
  VortaAeroForce force[VORTA_MAX_AERO];
} VortaAero;

#define VORTA_DEBUG_TEXT 1024

typedef void (*VortaGetPluginInfoProc)(VortaPartialInfo* info);
typedef void (*VortaGlobalSetStateProc)(const VortaGlobalState* state);
typedef void (*VortaStepSetStateProc)(const VortaStepState* state);
typedef void (*VortaCarSetStateProc)(const VortaCarState* state);
/* `unused` points to a float the engine neither sets nor reads. */
typedef void (*VortaEngineStepProc)(float* unused, float* torque);
typedef void (*VortaAeroStepProc)(void* unused, VortaAero* aero);
typedef VortaBool (*VortaDebugGetStringProc)(char* buffer, int32_t size);

/* ---- Layouts ------------------------------------------------------------- */

VORTA_STATIC_ASSERT(sizeof(VortaMotionHeader) == 2 * sizeof(void*) + 8, "motion header");
VORTA_STATIC_ASSERT(offsetof(VortaMotionHeader, time) == 2 * sizeof(void*), "motion header time");
VORTA_STATIC_ASSERT(sizeof(VortaMotionRecord) == 3 * sizeof(void*), "motion record");
VORTA_STATIC_ASSERT(sizeof(VortaWheelInput) == 20, "wheel input");
VORTA_STATIC_ASSERT(sizeof(VortaPhysicsInput) == 372, "physics input");
VORTA_STATIC_ASSERT(offsetof(VortaPhysicsInput, placementQuat) == 20, "input quaternion");
VORTA_STATIC_ASSERT(offsetof(VortaPhysicsInput, steer) == 68, "input steer");
VORTA_STATIC_ASSERT(offsetof(VortaPhysicsInput, shiftDown) == 88, "input shift down");
VORTA_STATIC_ASSERT(offsetof(VortaPhysicsInput, custom) == 98, "input custom buttons");
VORTA_STATIC_ASSERT(offsetof(VortaPhysicsInput, sideLoad) == 168, "input side load");
VORTA_STATIC_ASSERT(offsetof(VortaPhysicsInput, wheel) == 172, "input wheels");
VORTA_STATIC_ASSERT(offsetof(VortaPhysicsInput, spare) == 252, "input spares");
VORTA_STATIC_ASSERT(sizeof(VortaWheelOutput) == 64, "wheel output");
VORTA_STATIC_ASSERT(offsetof(VortaWheelOutput, rotationalVelocity) == 44, "wheel output spin");
VORTA_STATIC_ASSERT(offsetof(VortaWheelOutput, skid) == 52, "wheel output skid");
VORTA_STATIC_ASSERT(sizeof(VortaPhysicsOutput) == 556, "physics output");
VORTA_STATIC_ASSERT(offsetof(VortaPhysicsOutput, orientation) == 48, "output orientation");
VORTA_STATIC_ASSERT(offsetof(VortaPhysicsOutput, engineRotVel) == 84, "output engine");
VORTA_STATIC_ASSERT(offsetof(VortaPhysicsOutput, steerPosition) == 96, "output steer position");
VORTA_STATIC_ASSERT(offsetof(VortaPhysicsOutput, gear) == 104, "output gear");
VORTA_STATIC_ASSERT(offsetof(VortaPhysicsOutput, wheel) == 112, "output wheels");
VORTA_STATIC_ASSERT(offsetof(VortaPhysicsOutput, extra) == 368, "output defined part");
VORTA_STATIC_ASSERT(sizeof(VortaErrorRecord) == 260, "error record");
VORTA_STATIC_ASSERT(sizeof(VortaPartialInfo) == 1024, "partial info");
VORTA_STATIC_ASSERT(sizeof(VortaGlobalState) == 8, "global state");
VORTA_STATIC_ASSERT(sizeof(VortaStepState) == 4, "step state");
VORTA_STATIC_ASSERT(sizeof(VortaOpponent) == 56, "opponent");
VORTA_STATIC_ASSERT(sizeof(VortaCarState) == 712, "car state");
VORTA_STATIC_ASSERT(offsetof(VortaCarState, longitudinal) == 80, "car state longitudinal");
VORTA_STATIC_ASSERT(offsetof(VortaCarState, cgHeight) == 112, "car state cg height");
VORTA_STATIC_ASSERT(offsetof(VortaCarState, wheelAngle) == 132, "car state wheel angles");
VORTA_STATIC_ASSERT(offsetof(VortaCarState, opponentCount) == 148, "car state opponent count");
VORTA_STATIC_ASSERT(offsetof(VortaCarState, opponent) == 152, "car state opponents");
VORTA_STATIC_ASSERT(sizeof(VortaAero) == 244, "aero record");

#endif
