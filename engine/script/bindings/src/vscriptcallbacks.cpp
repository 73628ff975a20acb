// The callbacks of the engine's script functions. Each pops its parameters
// from the last to the first, finds its objects, acts, pushes its result and
// answers true. Missing objects give default results (0, 0.0, zeros, none,
// ""); a car that is not in the scene counts as missing. A value whose
// object is gone (a handle that no longer resolves: a body, movable, node,
// texture or model deleted since) fails the instruction instead.
//
// Work that must not run inside a step (pausing, resetting, console lines)
// is handed to the main thread through the manager's command queue.
#include <engine/script/qscriptexfunccallbacks.h>
#include <engine/script/qscriptstack.h>
#include <engine/script/vscriptenginetypes.h>
#include <engine/script/vscriptfunctions.h>
#include <engine/script/vscriptmanager.h>
#include <engine/script/vscriptmovables.h>
#include <engine/script/vscriptpainter.h>

#include <dynel/prigidbody.h>
#include <engine/input/qmotionplatform.h>
#include <engine/input/vcontroller.h>
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vmotionfcscontroller.h>
#include <engine/session/hosthooks.h>
#include <engine/session/vcommandqueue.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/track/vsurfacetype.h>
#include <engine/track/vtimeline.h>
#include <engine/track/vtrack.h>
#include <engine/vehicle/vbody.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vdriveline.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vgenericmodel.h>
#include <engine/vehicle/vsteer.h>
#include <engine/vehicle/vwheel.h>
#include <marl/dbitmaptexture.h>
#include <marl/dgl.h>
#include <marl/dtexfont.h>
#include <marl/marlrandom.h>
#include <tessel/qapp.h>
#include <tessel/qbc.h>
#include <tessel/qcanvas.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qfont.h>
#include <tessel/qimage.h>
#include <tessel/qos.h>
#include <tessel/qshell.h>
#include <world/worldnode.h>
#include <world/worldscene.h>

#include <cmath>
#include <string>

namespace {

// The host pointer reaches each callback untyped and is cast here without a check, so whatever
// runs these callbacks has to pass the VScriptManager itself as host.
VScriptManager* Mgr(void* host) {
  return static_cast<VScriptManager*>(host);
}

// --- Popping and pushing -----------------------------------------------------

bool PopInt(QScriptStack* s, int32_t* v) {
  return s->PopInt(v);
}
bool PopFloat(QScriptStack* s, float* v) {
  return s->PopFloat(v);
}
// No expected type is given at this point. The type is named later, when the handle is resolved
// against one of the VSCRIPT_TYPE_ constants, so the word must not be used as an object before
// that.
bool PopHandle(QScriptStack* s, uint32_t* v) {
  return s->PopAnyWord(v);
}
bool PopString(QScriptStack* s, std::string* v) {
  return s->PopString(v);
}
// Pushes x first, so z ends on top of the stack. The && chain stops at the first push that fails
// and answers false. PopModelAndVec takes vectors off in the mirrored order.
bool PushVec(QScriptStack* s, float x, float y, float z) {
  return s->PushFloat(x) && s->PushFloat(y) && s->PushFloat(z);
}
bool PushVec(QScriptStack* s, const DVector3& v) {
  return PushVec(s, v.x, v.y, v.z);
}
// Pushes a result; the answer of the call stays true (the run goes on
// without the value) except for the functions that answer the push.
bool Done(bool) {
  // The argument is a push that has already happened when this is entered; just its answer is
  // dropped.
  return true;
}

// --- Objects -------------------------------------------------------------------

VScene* Scene() {
  return vmgr ? vmgr->GetScene() : nullptr;
}

// The dynamic_cast gives null for a null scene car and also for one that is not a VCar, so both
// end as the handle of a null object. The car is passed a second time as its own owner, in the
// place where GetGenericModel passes the car that owns a model.
uint32_t CarHandle(VScriptManager* m, VSceneCar* sc) {
  VCar* car = dynamic_cast<VCar*>(sc);
  return m->GetHandles().Get(VSCRIPT_TYPE_VCAR, car, car);
}

// A car in the scene, else null (defaults).
VCar* ValidCar(VScriptManager* m, uint32_t h) {
  // Resolve is called without a stale flag here, so a car that is gone and a handle that named no
  // car look alike: both give null, and the caller answers with its default. Having the object is
  // not enough, as it must also have an index in the current scene.
  VCar* car = static_cast<VCar*>(m->GetHandles().Resolve(VSCRIPT_TYPE_VCAR, h));
  VScene* scene = Scene();
  if (!car || !scene || scene->GetCarIndex(car) < 0) return nullptr;
  return car;
}

// The object of a handle of another engine type: *ok false for a handle
// that no longer resolves (the call then fails).
template <class T>
T* Object(VScriptManager* m, int type, uint32_t h, bool* ok) {
  // There are three outcomes: an object with *ok true, null with *ok true (the handle names
  // nothing, so the caller uses its default), and *ok false (stale, so the caller returns false).
  // Callers therefore test *ok before they test the pointer.
  bool stale = false;
  T* o = static_cast<T*>(m->GetHandles().Resolve(type, h, &stale));
  *ok = !stale;
  return o;
}

// A generic model whose car is still in the scene and still has it.
VGenericModel* Model(VScriptManager* m, uint32_t h, bool* ok) {
  // A null model returns with *ok as Object left it, so the stale case stays apart from the empty
  // one.
  VGenericModel* model = Object<VGenericModel>(m, VSCRIPT_TYPE_VCARMODEL, h, ok);
  if (!model) return nullptr;
  // The handle carries the owner car and the slot index that GetGenericModel stored with it. The
  // owner is turned back into a car handle so that ValidCar can apply the same scene check as for
  // any other car.
  VCar* car =
      ValidCar(m, m->GetHandles().Get(VSCRIPT_TYPE_VCAR, const_cast<void*>(m->GetHandles().OwnerOf(h))));
  // The conditions run from left to right: car, then body, then slot. The slot must still hold
  // this very model, so a handle also fails once another model has taken its place.
  if (!car || !car->GetBody() || car->GetBody()->GetGenericModel(m->GetHandles().AuxOf(h)) != model) {
    *ok = false;
    return nullptr;
  }
  return model;
}

// A handle that resolves is checked again against the movables' own list. With no movables, a body
// that resolved counts as gone and the call fails, while a null body stays a valid "none".
PRigidBody* Body(VScriptManager* m, uint32_t h, bool* ok) {
  PRigidBody* b = Object<PRigidBody>(m, VSCRIPT_TYPE_PBODY, h, ok);
  if (b && !(m->GetMovables() && m->GetMovables()->HasBody(b))) {
    *ok = false;
    return nullptr;
  }
  return b;
}

// Works as Body does, with HasMovable as the second check. A non-null result proves that
// GetMovables() is not null, which CommandMovable relies on.
VAnimated* Movable(VScriptManager* m, uint32_t h, bool* ok) {
  VAnimated* a = Object<VAnimated>(m, VSCRIPT_TYPE_VMOVABLE, h, ok);
  if (a && !(m->GetMovables() && m->GetMovables()->HasMovable(a))) {
    *ok = false;
    return nullptr;
  }
  return a;
}

WorldScene* SceneGraph() {
  return vmgr ? vmgr->GetSceneGraph() : nullptr;
}

// A node still in the scene graph under the name it was found by.
WorldNode* Node(VScriptManager* m, uint32_t h, bool* ok) {
  WorldNode* n = Object<WorldNode>(m, VSCRIPT_TYPE_VNODE, h, ok);
  if (!n) return nullptr;
  WorldScene* g = SceneGraph();
  // The lookup by name has to give back this same node. A node without a name fails, and so does
  // one whose name now finds another node first.
  if (!g || !n->GetName() || g->FindNode(n->GetName()) != n) {
    *ok = false;
    return nullptr;
  }
  return n;
}

VTrack* Track() {
  return vmgr ? vmgr->GetCurrentTrack() : nullptr;
}

// Without a manager or a command queue the line is dropped and the caller is not told; the script
// call still succeeds.
void Post(const char* line, VCommandSource source) {
  if (VCommandQueue* q = vmgr ? vmgr->GetCommandQueue() : nullptr) q->Post(line, source);
}

// --- Physics bodies --------------------------------------------------------------

bool GetBodyById(QScriptStack* s, void* host) {
  int32_t id;
  if (!PopInt(s, &id)) return false;
  VScriptManager* m = Mgr(host);
  // Bodies are looked up just while a track is current. Otherwise the script gets the handle of a
  // null body, which later calls treat as "none".
  PRigidBody* b = Track() && m->GetMovables() ? m->GetMovables()->FindBody(id) : nullptr;
  return Done(s->PushWord(VSCRIPT_TYPE_PBODY, m->GetHandles().Get(VSCRIPT_TYPE_PBODY, b)));
}

bool GetBodyPos(QScriptStack* s, void* host) {
  uint32_t h;
  bool ok;
  if (!PopHandle(s, &h)) return false;
  PRigidBody* b = Body(Mgr(host), h, &ok);
  // The order matters: a stale handle fails the instruction, while a handle of no body goes on to
  // push three zeros.
  if (!ok) return false;
  return Done(b ? PushVec(s, b->GetPosition()) : PushVec(s, 0, 0, 0));
}

bool RemoveJoint(QScriptStack* s, void* host) {
  uint32_t h;
  bool ok;
  if (!PopHandle(s, &h)) return false;
  PRigidBody* b = Body(Mgr(host), h, &ok);
  if (!ok) return false;
  if (b) b->DestroyJoint();
  return true;
}

// --- Car lookup ---------------------------------------------------------------------

bool GetLocalCar(QScriptStack* s, void* host) {
  VScene* scene = Scene();
  return Done(s->PushWord(VSCRIPT_TYPE_VCAR, CarHandle(Mgr(host), scene ? scene->GetLocalCar() : nullptr)));
}

bool GetCarCount(QScriptStack* s, void*) {
  VScene* scene = Scene();
  return Done(s->PushInt(scene ? scene->GetCarCount() : 0));
}

bool GetCarByIndex(QScriptStack* s, void* host) {
  int32_t i;
  if (!PopInt(s, &i)) return false;
  VScene* scene = Scene();
  return Done(s->PushWord(VSCRIPT_TYPE_VCAR, CarHandle(Mgr(host), scene ? scene->GetCar(i) : nullptr)));
}

// The owner is first taken as the VSceneCar it was stored as, and the dynamic_cast then finds out
// whether that is a VCar. No running script, no owner, or a scene car of another kind all give the
// handle of a null car.
bool GetScriptOwnerCar(QScriptStack* s, void* host) {
  VScriptManager* m = Mgr(host);
  VScriptEntry* e = m->GetCurrent();
  // A car's scripts are owned by the scene car the loader was given.
  VCar* owner = e && e->owner ? dynamic_cast<VCar*>(static_cast<VSceneCar*>(e->owner)) : nullptr;
  return Done(s->PushWord(VSCRIPT_TYPE_VCAR, m->GetHandles().Get(VSCRIPT_TYPE_VCAR, owner, owner)));
}

// A car that is gone does not fail this call but answers 0, so a script can use it to test a
// handle it has kept.
bool GetCarAlive(QScriptStack* s, void* host) {
  uint32_t h;
  if (!PopHandle(s, &h)) return false;
  return Done(s->PushInt(ValidCar(Mgr(host), h) ? 1 : 0));
}

// --- Car state ----------------------------------------------------------------------

// Pops the car; null when invalid.
bool PopCar(QScriptStack* s, void* host, VCar** car) {
  // The answer tells just whether the pop worked. A missing car still answers true and leaves *car
  // null, so callers need both tests.
  uint32_t h;
  if (!PopHandle(s, &h)) return false;
  *car = ValidCar(Mgr(host), h);
  return true;
}

// The expression is evaluated just when car is not null, so it may follow the pointer freely. With
// answerPush true, a failed push fails the call; with false, the call succeeds regardless.
#define CAR_FLOAT(name, expr, answerPush)                 \
  bool name(QScriptStack* s, void* host) {                \
    VCar* car;                                            \
    if (!PopCar(s, host, &car)) return false;             \
    const bool pushed = s->PushFloat(car ? (expr) : 0.f); \
    return answerPush ? pushed : true;                    \
  }
// The int() conversion turns the boolean expressions in the list below into 0 or 1 and cuts off
// fractions. A failed push is ignored.
#define CAR_INT(name, expr)                   \
  bool name(QScriptStack* s, void* host) {    \
    VCar* car;                                \
    if (!PopCar(s, host, &car)) return false; \
    s->PushInt(car ? int(expr) : 0);          \
    return true;                              \
  }
#define CAR_VEC(name, expr)                                      \
  bool name(QScriptStack* s, void* host) {                       \
    VCar* car;                                                   \
    if (!PopCar(s, host, &car)) return false;                    \
    return Done(car ? PushVec(s, (expr)) : PushVec(s, 0, 0, 0)); \
  }

// The three helpers below return references, so their fallback must be an object that outlives the
// call; a temporary zero vector would dangle.
const DVector3 kZero(0, 0, 0);
const DVector3& BodyPos(VCar* c) {
  return c->GetBody() ? c->GetBody()->GetPosition() : kZero;
}
const DVector3& BodyVel(VCar* c) {
  return c->GetBody() ? c->GetBody()->GetLinearVelocity() : kZero;
}
const DVector3& BodyRotVel(VCar* c) {
  return c->GetBody() ? c->GetBody()->GetAngularVelocity() : kZero;
}
// A car may lack an engine, gearbox, steering or driveline. This accessor and those after it test
// the part first and give zero without it, so the lists below need to guard just the car itself.
float Rpm(VCar* c) {
  return c->GetEngine() ? c->GetEngine()->GetRPM() : 0.f;
}
int Gear(VCar* c) {
  return c->GetGearBox() ? c->GetGearBox()->GetGear() : 0;
}
float Steer(VCar* c) {
  return c->GetSteering() ? c->GetSteering()->GetAngle() : 0.f;
}
float SteerLock(VCar* c) {
  return c->GetSteering() ? c->GetSteering()->GetLock() : 0.f;
}
float Clutch(VCar* c) {
  return c->GetDriveLine() ? c->GetDriveLine()->GetClutchApplication() : 0.f;
}
bool EngineFlag(VCar* c, uint32_t bit) {
  return c->GetEngine() && (c->GetEngine()->GetFlags() & bit);
}

// In the list below, the tacho speed loses its sign and is multiplied by 3.6, the step from metres
// per second to kilometres per hour: a value of -10 is pushed as 36. The brake reads 1.0 while ABS
// is active, whatever GetBrakes() gives at that moment. GetCarSteerAngle and GetCarSteerPos push
// the same steering angle and differ just in whether a failed push fails the call. The flag tests
// are written with != 0 so that a high bit reaches the script as 1.
CAR_VEC(GetCarPos, BodyPos(car))
CAR_VEC(GetCarVelocity, BodyVel(car))
CAR_VEC(GetCarRotVelocity, BodyRotVel(car))
CAR_VEC(GetCarGForce, car->GetAcceleration())
CAR_FLOAT(GetCarRpm, Rpm(car), false)
CAR_FLOAT(GetCarTacho, std::fabs(car->GetVelocityTach()) * 3.6f, false)
CAR_FLOAT(GetCarThrottle, car->GetControls().value[VCarControls::THROTTLE], true)
CAR_FLOAT(GetCarBrake, car->IsABSActive() ? 1.0f : car->GetBrakes(), true)
CAR_FLOAT(GetCarClutch, Clutch(car), true)
CAR_FLOAT(GetCarSteerAngle, Steer(car), true)
CAR_FLOAT(GetCarMaxSteerAngle, SteerLock(car), true)
CAR_FLOAT(GetCarSteerPos, Steer(car), false)
CAR_FLOAT(GetCarNm, car->GetFFValue(), false)
CAR_INT(GetCarGear, Gear(car))
CAR_INT(GetCarTCEnabled, EngineFlag(car, VEngine::TRACTION_CONTROL))
CAR_INT(GetCarTCActive, car->GetEngine() && car->GetEngine()->IsTractionControlActive())
CAR_INT(GetCarASLEnabled, (car->flags & VCar::CAR_ASL) != 0)
CAR_INT(GetCarASLActive, car->IsASLBraking())
CAR_INT(GetCarABSEnabled, (car->flags & VCar::CAR_ABS) != 0)
CAR_INT(GetCarABSActive, car->IsABSActive())
CAR_INT(GetCarIsAI, (car->flags & VSceneCar::FLAG_AI) != 0)

bool GetCarRot(QScriptStack* s, void* host) {
  VCar* car;
  if (!PopCar(s, host, &car)) return false;
  if (!car || !car->GetBody())
    return Done(s->PushFloat(0) && s->PushFloat(0) && s->PushFloat(1) && s->PushFloat(0));
  const DQuaternion& q = car->GetBody()->GetRotation();
  // The components go on as x, y, z, w, which leaves w on top of the stack.
  return Done(s->PushFloat(q.x) && s->PushFloat(q.y) && s->PushFloat(q.z) && s->PushFloat(q.w));
}

// Setters: the int value first, then the car.
bool PopCarAndValue(QScriptStack* s, void* host, VCar** car, int32_t* v) {
  // The value lies above the car on the stack, so it has to come off first. If either pop fails
  // the outputs may be unset, and callers return before reading them.
  return PopInt(s, v) && PopCar(s, host, car);
}

bool SetCarTC(QScriptStack* s, void* host) {
  VCar* car;
  int32_t v;
  if (!PopCarAndValue(s, host, &car, &v)) return false;
  if (car && car->GetEngine()) {
    // Any non-zero value switches traction control on. A missing car or engine changes nothing,
    // and the call still succeeds.
    if (v)
      car->GetEngine()->SetFlags(VEngine::TRACTION_CONTROL);
    else
      car->GetEngine()->ClearFlags(VEngine::TRACTION_CONTROL);
  }
  return true;
}

bool SetCarFlagFromValue(QScriptStack* s, void* host, uint32_t bit) {
  VCar* car;
  int32_t v;
  if (!PopCarAndValue(s, host, &car, &v)) return false;
  // Sets or clears the one bit and keeps the others. With flags 5 and bit 2, a value of 1 gives 7,
  // and a value of 0 then gives 5 again.
  if (car) car->flags = v ? car->flags | bit : car->flags & ~bit;
  return true;
}
bool SetCarASL(QScriptStack* s, void* host) {
  return SetCarFlagFromValue(s, host, VCar::CAR_ASL);
}
bool SetCarABS(QScriptStack* s, void* host) {
  return SetCarFlagFromValue(s, host, VCar::CAR_ABS);
}

// The switch goes through the car's own methods and not through the flag bit that GetCarIsAI
// reads, so unlike ASL and ABS it is not a plain change of flags.
bool SetCarAI(QScriptStack* s, void* host) {
  VCar* car;
  int32_t v;
  if (!PopCarAndValue(s, host, &car, &v)) return false;
  if (car) {
    if (v)
      car->EnableAI();
    else
      car->DisableAI();
  }
  return true;
}

// --- Generic models -------------------------------------------------------------------

bool GetGenericModel(QScriptStack* s, void* host) {
  VCar* car;
  int32_t index;
  // Here the car is on top and the index below it, the reverse of PopWheel, so the two cannot
  // share a helper.
  if (!PopCar(s, host, &car) || !PopInt(s, &index)) return false;
  VGenericModel* model = nullptr;
  // The index comes straight from the script and is checked at both ends before the body is asked
  // for the slot. A negative or too large one gives no model instead of an error.
  if (car && car->GetBody() && index >= 0 && index < VBody::MAX_GENERIC_MODELS) {
    model = car->GetBody()->GetGenericModel(index);
    // A slot may hold a model object that has not loaded; the script is told there is none.
    if (model && !model->IsLoaded()) model = nullptr;
  }
  VScriptHandles& h = Mgr(host)->GetHandles();
  // The car is stored as the handle's owner and the index as its extra value. Model() reads both
  // back each time the handle is used, so they must stay in step with its check.
  return s->PushWord(VSCRIPT_TYPE_VCARMODEL, h.Get(VSCRIPT_TYPE_VCARMODEL, model, car, index));
}

// The vector comes off as z, y, x, and then the model's handle. *ok is written just when all four
// pops succeed, so callers must test the return value first, as their || does.
bool PopModelAndVec(QScriptStack* s, void* host, VGenericModel** model, float v[3], bool* ok) {
  uint32_t h;
  if (!PopFloat(s, &v[2]) || !PopFloat(s, &v[1]) || !PopFloat(s, &v[0]) || !PopHandle(s, &h)) return false;
  *model = Model(Mgr(host), h, ok);
  return true;
}

bool SetModelPosition(QScriptStack* s, void* host) {
  VGenericModel* model;
  float v[3];
  bool ok;
  if (!PopModelAndVec(s, host, &model, v, &ok) || !ok) return false;
  if (model) {
    // Works on a copy of the current matrix, so the rotation is kept while elements 12 to 14, the
    // translation, are replaced. The result goes to the model and to its node alike, and the next
    // GetMatrix() starts from it.
    DMatrix4 m = model->GetMatrix();
    m.m[12] = v[0];
    m.m[13] = v[1];
    m.m[14] = v[2];
    model->SetMatrix(m);
    model->SetNodeMatrix(m);
  }
  return true;
}

bool SetModelRotation(QScriptStack* s, void* host) {
  VGenericModel* model;
  float v[3];
  bool ok;
  if (!PopModelAndVec(s, host, &model, v, &ok) || !ok) return false;
  if (model) {
    // This is a reference into the model, so the new rotation is built in a matrix of its own.
    // FromEuler fills that matrix first, and the old translation is then copied in; the other way
    // round the position could be lost.
    const DMatrix4& old = model->GetMatrix();
    DMatrix4 m;
    m.FromEuler(v[0], v[1], v[2]);
    m.m[12] = old.m[12];
    m.m[13] = old.m[13];
    m.m[14] = old.m[14];
    model->SetMatrix(m);
    model->SetNodeMatrix(m);
  }
  return true;
}

bool SetModelScriptControlled(QScriptStack* s, void* host) {
  int32_t v;
  uint32_t h;
  bool ok;
  // Any non-zero value sets the flag. A handle of no model is accepted and does nothing, while a
  // stale one fails the call.
  if (!PopInt(s, &v) || !PopHandle(s, &h)) return false;
  VGenericModel* model = Model(Mgr(host), h, &ok);
  if (!ok) return false;
  if (model) model->SetFlag(VModel::SCRIPT_CONTROLLED, v != 0);
  return true;
}

// --- Wheels ------------------------------------------------------------------------------

// Pops the index, then the car; the wheel or null.
bool PopWheel(QScriptStack* s, void* host, VCar** car, VWheel** wheel) {
  // The wheel is null when the car is missing or when the car has no such wheel part. A non-null
  // wheel therefore proves a non-null car, and the callers below test the wheel alone.
  int32_t i;
  if (!PopInt(s, &i) || !PopCar(s, host, car)) return false;
  *wheel = *car ? (*car)->GetWheelPart(i) : nullptr;
  return true;
}

// As in CAR_FLOAT, the expression may follow w freely because it is evaluated just when w is set.
// The cast lets fields of other number types be listed too.
#define WHEEL_FLOAT(name, expr)                     \
  bool name(QScriptStack* s, void* host) {          \
    VCar* car;                                      \
    VWheel* w;                                      \
    if (!PopWheel(s, host, &car, &w)) return false; \
    s->PushFloat(w ? float(expr) : 0.f);            \
    return true;                                    \
  }

WHEEL_FLOAT(GetWheelLoad, w->tireLoad)
WHEEL_FLOAT(GetWheelSlipAngle, w->slipAngle)
WHEEL_FLOAT(GetWheelSlipRatio, w->slipRatio)
WHEEL_FLOAT(GetWheelOptimalSlipAngle, w->optimalSlipAngle)
WHEEL_FLOAT(GetWheelOptimalSlipRatio, w->optimalSlipRatio)

bool GetWheelVelocity(QScriptStack* s, void* host) {
  VCar* car;
  VWheel* w;
  if (!PopWheel(s, host, &car, &w)) return false;
  // This is the speed of the car's body at the point where the tyre touches the ground, so it
  // includes the body's turning as well as its travel. It is not the speed at which the wheel
  // spins.
  return Done(w ? PushVec(s, car->GetBodyVelocityAt(w->contactWorld)) : PushVec(s, 0, 0, 0));
}

bool GetWheelContact(QScriptStack* s, void* host) {
  VCar* car;
  VWheel* w;
  if (!PopWheel(s, host, &car, &w)) return false;
  return Done(w ? PushVec(s, w->contactWorld) : PushVec(s, 0, 0, 0));
}

bool GetWheelSurface(QScriptStack* s, void* host) {
  VCar* car;
  VWheel* w;
  if (!PopWheel(s, host, &car, &w)) return false;
  // The type is narrowed to a signed byte before it is widened again, so a stored 255 reaches the
  // script as -1. With no wheel or no surface under it the answer is 0.
  s->PushInt(w && w->surface.surface ? int(int8_t(w->surface.surface->type)) : 0);
  return true;
}

// --- Movables --------------------------------------------------------------------------------

bool GetMovable(QScriptStack* s, void* host) {
  std::string name;
  if (!PopString(s, &name)) return false;
  VScriptManager* m = Mgr(host);
  // A name that is not found, or a call made with no track current, gives the handle of a null
  // movable and not a failure.
  VAnimated* a = Track() && m->GetMovables() ? m->GetMovables()->FindByName(name.c_str()) : nullptr;
  return Done(s->PushWord(VSCRIPT_TYPE_VMOVABLE, m->GetHandles().Get(VSCRIPT_TYPE_VMOVABLE, a)));
}

bool CommandMovable(QScriptStack* s, void* host) {
  std::string text;
  uint32_t h;
  bool ok;
  if (!PopString(s, &text) || !PopHandle(s, &h)) return false;
  VScriptManager* m = Mgr(host);
  VAnimated* a = Movable(m, h, &ok);
  if (!ok) return false;
  // No second test of GetMovables() is needed, since Movable() gives a non-null object just after
  // finding it there.
  if (a) m->GetMovables()->Command(a, text.c_str());
  return true;
}

// --- Scheduling and the running script ----------------------------------------------------

bool Wait(QScriptStack* s, void* host) {
  int32_t ms;
  if (!PopInt(s, &ms)) return false;
  // This stores the number in the running script's entry and returns at once; the callback itself
  // does not block. With no script running, the value is popped and dropped.
  if (VScriptEntry* e = Mgr(host)->GetCurrent()) e->wait = ms;
  return true;
}

bool Interval(QScriptStack* s, void* host) {
  VScriptEntry* e = Mgr(host)->GetCurrent();
  s->PushInt(e ? e->interval : 0);
  return true;
}

bool SetKillAfterRun(QScriptStack* s, void* host) {
  int32_t v;
  if (!PopInt(s, &v)) return false;
  // Exactly 1 turns it on. A value such as 2 or -1 turns it off, unlike the car switches, where
  // any non-zero value means on.
  if (VScriptEntry* e = Mgr(host)->GetCurrent()) e->killAfterRun = v == 1;
  return true;
}

bool GetKillAfterRun(QScriptStack* s, void* host) {
  VScriptEntry* e = Mgr(host)->GetCurrent();
  return s->PushInt(e && e->killAfterRun ? 1 : 0);
}

bool SimTime(QScriptStack* s, void* host) {
  s->PushInt(Mgr(host)->GetNow());
  return true;
}

bool Random(QScriptStack* s, void*) {
  s->PushInt(marlRandom());
  return true;
}

// --- Session and environment ------------------------------------------------------------------

bool Resolution(QScriptStack* s, void*) {
  // Both sizes are held at 1 or more, so a script can divide by them. Without a manager the answer
  // is 1 by 1. The width is pushed first and the height lies on top.
  const int w = vmgr ? vmgr->GetResWidth() : 1, h = vmgr ? vmgr->GetResHeight() : 1;
  return Done(s->PushInt(w < 1 ? 1 : w) && s->PushInt(h < 1 ? 1 : h));
}

// Pausing stops the stepper, which may be the thread running this script:
// the frame does it.
bool Pause(QScriptStack*, void*) {
  // Posted with the engine's source, not the script's, so the line is not taken as one a script
  // wrote itself through SendToConsole.
  Post("pause on", VCMD_ENGINE);
  return true;
}
bool Unpause(QScriptStack*, void*) {
  Post("pause off", VCMD_ENGINE);
  return true;
}
bool Paused(QScriptStack* s, void*) {
  s->PushInt(vmgr && vmgr->IsPaused() ? 1 : 0);
  return true;
}
bool Reset(QScriptStack*, void*) {
  Post("reset", VCMD_ENGINE);
  return true;
}

bool Exit(QScriptStack*, void* host) {
  // Ending goes through a request on the script manager and not through a console line, so it does
  // not depend on the command queue being there.
  Mgr(host)->RequestExit();
  return true;
}

bool Multiview(QScriptStack* s, void*) {
  s->PushInt(vmgr && vmgr->IsMultiviewSlave() ? 1 : 0);
  return true;
}

bool Spectator(QScriptStack* s, void*) {
  s->PushInt(vmgr && (vmgr->GetFlags() & VManager::MULTIPLAYER_AUDIENCE) ? 1 : 0);
  return true;
}

bool TrackDir(QScriptStack* s, void*) {
  VTrack* t = Track();
  // cstr() can be null for an empty qstring, so it is tested and the stack gets a real string in
  // each case.
  s->PushString(t && t->GetDir().cstr() ? t->GetDir().cstr() : "");
  return true;
}

bool TimelinePos(QScriptStack* s, void*) {
  int32_t i;
  if (!PopInt(s, &i)) return false;
  VTrack* t = Track();
  const VTimeLine* line = t ? t->GetTimeLine(i) : nullptr;
  return Done(line ? PushVec(s, line->GetFrom()) : PushVec(s, 0, 0, 0));
}

bool SetPaintRaceStats(QScriptStack* s, void*) {
  int32_t v;
  if (!PopInt(s, &v)) return false;
  // The race's flag has the opposite sense to the script's value: 0 sets "no race view" and any
  // other value clears it.
  if (VRace* race = vmgr ? vmgr->GetRace() : nullptr) race->SetFlag(VRace::FLAG_NO_RACE_VIEW, v == 0);
  return true;
}

// --- Console, debug output and keys -----------------------------------------------------------

bool Debug(QScriptStack* s, void*) {
  std::string text;
  if (!PopString(s, &text)) return false;
  // The script's text is passed as an argument and not as the format, so a percent sign in it is
  // printed as it stands.
  qdbg("%s", text.c_str());
  return true;
}

// The line runs on the main thread after the frame's steps, with the
// script source: only the words scripts may run (see
// VScriptManager::OpenScriptConsoleWords) take effect.
bool SendToConsole(QScriptStack* s, void*) {
  std::string text;
  if (!PopString(s, &text)) return false;
  Post(text.c_str(), VCMD_SCRIPT);
  return true;
}

bool IsKeyPressed(QScriptStack* s, void*) {
  int32_t key;
  if (!PopInt(s, &key)) return false;
  // The range is tested before the host is asked, so -1 or 256 answers 0 without reaching
  // HostIsKeyDown.
  s->PushInt(key >= 0 && key <= 255 && HostIsKeyDown(key) ? 1 : 0);
  return true;
}

// --- Scene-graph nodes ------------------------------------------------------------------------

bool GetNode(QScriptStack* s, void* host) {
  std::string name;
  if (!PopString(s, &name)) return false;
  WorldScene* g = SceneGraph();
  WorldNode* n = g ? g->FindNode(name.c_str()) : nullptr;
  return Done(s->PushWord(VSCRIPT_TYPE_VNODE, Mgr(host)->GetHandles().Get(VSCRIPT_TYPE_VNODE, n)));
}

// The shared body of the two callbacks below, which exist because the table's function type has no
// room for the third parameter. A node that is gone fails the call, and a handle of none does
// nothing.
bool ShowNode(QScriptStack* s, void* host, bool show) {
  uint32_t h;
  bool ok;
  if (!PopHandle(s, &h)) return false;
  WorldNode* n = Node(Mgr(host), h, &ok);
  if (!ok) return false;
  if (n) {
    if (show)
      n->Enable();
    else
      n->Disable();
  }
  return true;
}
bool HideNode(QScriptStack* s, void* host) {
  return ShowNode(s, host, false);
}
bool ShowNodeOn(QScriptStack* s, void* host) {
  return ShowNode(s, host, true);
}

// --- Motion platform ----------------------------------------------------------------------------

// Motion hardware takes the factor within 0..1 (0: no motion, 1: the
// platform's full set-up motion); anything else, or not a number, is held
// there before it reaches a platform.
bool ScaleMotion(QScriptStack* s, void*) {
  float f;
  if (!PopFloat(s, &f)) return false;
  // NaN has to be tested first: it compares false with everything, so the range tests alone would
  // let it through. A factor of 1.5 becomes 1, -0.2 becomes 0 and 0.4 stays.
  f = std::isnan(f) ? 0.f : f < 0 ? 0.f : f > 1 ? 1.f : f;
  VControllerEngine* ce =
      vmgr ? static_cast<VControllerEngine*>(vmgr->GetSlot(VManager::SLOT_CONTROLLER_ENGINE).object)
           : nullptr;
  if (!ce) return true;
  for (int i = 0; i < ce->GetControllerCount(); i++) {
    VController* c = ce->GetController(i);
    // The type name decides which cast is made below, so a controller of another kind must not
    // answer "motionfcs". A null controller gives an empty name, which matches neither branch and
    // is passed over.
    const std::string type = c ? c->TypeName() : "";
    if (type == "motione2m") {
      qerr("Scale motion n/s on e2m platforms.");
    } else if (type == "motionfcs") {
      auto* fcs = static_cast<VMotionFCSController*>(c);
      // A controller may have no platform behind it yet; it is then skipped and the loop goes on
      // to the next one.
      if (QMotionPlatform* p = reinterpret_cast<QMotionPlatform*>(fcs->GetPlatform())) p->ScaleMotion(f);
    }
  }
  return true;
}

// --- Painting -------------------------------------------------------------------------------------

QCanvas* MainCanvas() {
  // The canvas of app->GetBC() is preferred when there is one, and the shell's is used otherwise.
  // The result can be null, so callers must test it.
  if (!app) return nullptr;
  if (app->GetBC()) return app->GetBC()->GetCanvas();
  return app->GetShell() ? app->GetShell()->GetCanvas() : nullptr;
}

// The shell's height is taken first and the set resolution just without a shell. PaintRect needs
// the height to turn its y round.
int WindowHeight() {
  return app && app->GetShell() ? app->GetShell()->GetHeight() : (vmgr ? vmgr->GetResHeight() : 0);
}

// Culling is off so that a shape shows whichever way its corners run. These settings are not put
// back afterwards, so PaintTexture sets its own texture mode instead of counting on the one
// before.
void PaintState() {
  const DGL& gl = DGL::Get();
  gl.Disable(GL_CULL_FACE);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  gl.Enable(GL_BLEND);
}

bool SetColor(QScriptStack* s, void* host) {
  float r, g, b, a;
  // Alpha was pushed last and comes off first. The colour is kept in the painter and not sent to
  // GL, so it holds for each later text and rectangle until it is set again.
  if (!PopFloat(s, &a) || !PopFloat(s, &b) || !PopFloat(s, &g) || !PopFloat(s, &r)) return false;
  Mgr(host)->GetPainter()->SetColor(r, g, b, a);
  return true;
}

bool SetFont(QScriptStack* s, void* host) {
  std::string name;
  if (!PopString(s, &name)) return false;
  // Cuts off an extension, but just when the last dot comes after the last slash: "fonts/big.dtf"
  // becomes "fonts/big", while "v1.2/big" stays whole because its dot belongs to the folder.
  const size_t slash = name.find_last_of("/\\"), dot = name.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
  // The painter sets this when a failure is to be reported, so a script that asks for the same bad
  // font on each run does not repeat the warning. The call succeeds either way.
  bool first = false;
  if (!Mgr(host)->GetPainter()->SetFont(name.c_str(), &first) && first)
    qwarn(
        "set.font.$: Font '%s' can't be loaded (no texture font '%s.dtf' that reads); the current font "
        "stays.%s",
        name.c_str(), name.c_str(), s->GetFiles() ? s->GetFiles()->Where().c_str() : "");
  return true;
}

bool SetFontSize(QScriptStack* s, void* host) {
  float x, y;
  if (!PopFloat(s, &y) || !PopFloat(s, &x)) return false;
  // The scale is set on the font that is current now, so a script must choose the font before its
  // size. Without a font the two values are dropped.
  if (QFont* f = Mgr(host)->GetPainter()->GetFont()) f->SetScale(x, y);
  return true;
}

bool PaintText(QScriptStack* s, void* host) {
  int32_t x, y;
  std::string text;
  if (!PopInt(s, &y) || !PopInt(s, &x) || !PopString(s, &text)) return false;
  VScriptPainter* p = Mgr(host)->GetPainter();
  QFont* f = p->GetFont();
  // All parameters are off the stack by now, so leaving without a font draws nothing and still
  // counts as success.
  if (!f || !f->GetTexFont()) return true;
  PaintState();
  if (QCanvas* cv = MainCanvas()) cv->SetColor(p->GetColor());
  // The colour lives in the painter and the font keeps one of its own, so it has to be copied over
  // before each paint or the text would keep an earlier colour.
  f->GetTexFont()->color = p->GetColor();
  f->GetTexFont()->Paint(text.c_str(), float(x), float(y), int(text.size()));
  return true;
}

bool PaintRect(QScriptStack* s, void* host) {
  int32_t x, y, w, h;
  if (!PopInt(s, &h) || !PopInt(s, &w) || !PopInt(s, &y) || !PopInt(s, &x)) return false;
  QCanvas* cv = MainCanvas();
  if (!cv) return true;
  PaintState();
  cv->SetColor(Mgr(host)->GetPainter()->GetColor());
  // The script gives y from the top, and the canvas is handed the distance from the bottom to the
  // rectangle's lower edge. With a window 600 high, y 10 and h 20, that is 600 - 10 - 20 = 570.
  cv->Rectfill(x, WindowHeight() - y - h, w, h);
  return true;
}

bool PaintTexture(QScriptStack* s, void* host) {
  int32_t x, y, w, h;
  uint32_t th;
  bool ok;
  if (!PopInt(s, &h) || !PopInt(s, &w) || !PopInt(s, &y) || !PopInt(s, &x) || !PopHandle(s, &th))
    return false;
  // The two tests below keep the cases apart: a texture that has been deleted fails the call,
  // while a handle of none, such as CreateTexture gives for a bad file, just draws nothing.
  DBitMapTexture* t = Object<DBitMapTexture>(Mgr(host), VSCRIPT_TYPE_VTEX, th, &ok);
  if (!ok) return false;
  if (!t) return true;
  const DGL& gl = DGL::Get();
  // All the state the quad depends on is set here. In modulate mode the texture is multiplied by
  // the current colour, so the white below leaves its colours as they are; without it the last
  // colour used would tint the picture.
  t->Select();
  gl.Enable(GL_TEXTURE_2D);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.Disable(GL_LIGHTING);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gl.Color4f(1, 1, 1, 1);
  gl.Begin(GL_QUADS);
  // Texture corner (0, 0) goes to (x, y) and (1, 1) to (x + w, y + h), with the corners taken in
  // order round the edge. Unlike PaintRect, y is used as given, without the window height.
  gl.TexCoord2f(0, 0);
  gl.Vertex2f(float(x), float(y));
  gl.TexCoord2f(1, 0);
  gl.Vertex2f(float(x + w), float(y));
  gl.TexCoord2f(1, 1);
  gl.Vertex2f(float(x + w), float(y + h));
  gl.TexCoord2f(0, 1);
  gl.Vertex2f(float(x), float(y + h));
  gl.End();
  return true;
}

bool CreateTexture(QScriptStack* s, void* host) {
  std::string name;
  if (!PopString(s, &name)) return false;
  VScriptManager* m = Mgr(host);
  const VScriptEntry* e = m->GetCurrent();
  // The script's machine serves as half of the key and the file name as the other half, so two
  // scripts that name the same file each get a texture of their own. With no script running the
  // key is null.
  const void* machine = e ? e->vm.get() : nullptr;
  VScriptPainter* p = m->GetPainter();
  // The same file asked for again by the same script: the texture it made,
  // or no texture again, unreported, for a file that gave none.
  DTexture* t = p->FindObject(machine, name);
  // A file that failed before is not opened again while the note stands, which spares a script
  // that asks on each run the disk access and the log the same warning.
  if (!t && !p->HasFailed(machine, name)) {
    const char* why = nullptr;
    QImage img;
    if (!QFileExists(name.c_str())) {
      why = "there is no such file";
    } else if (!img.Read(name.c_str())) {
      why = "it is no picture the engine reads";
    } else {
      // The texture takes its pixels from img while that local image still exists. It is then
      // recorded with the painter under machine and name, which is how FindObject gives the same
      // one back next time.
      auto* made = new DBitMapTexture();
      made->SetName(name.c_str());
      made->FromBitMap(&img);
      t = made;
      p->AddObject(machine, t, name);
    }
    if (why) {
      // Noted before the warning is written, so the next request for this file is skipped above.
      // The script still goes on and gets the handle of a null texture.
      p->NoteFailed(machine, name);
      qwarn("create.tex.$: No texture from '%s': %s.%s", name.c_str(), why,
            s->GetFiles() ? s->GetFiles()->Where().c_str() : "");
    }
  }
  return Done(s->PushWord(VSCRIPT_TYPE_VTEX, m->GetHandles().Get(VSCRIPT_TYPE_VTEX, t)));
}

// Pairs the number by which a script function is known with the code that runs it.
struct Callback {
  int id;
  QScriptExFunc f;
};

// The order of the rows has no effect, as each one is registered under its own id. The ids must
// agree with those of the function table that VScriptDescribeFunction describes, and must stay
// inside the ranges listed in vscriptdocs.cpp to appear in the written reference.
const Callback kCallbacks[] = {
    // General, nodes, motion.
    {3001, Wait},
    {3002, Resolution},
    {3003, PaintText},
    {3004, SetColor},
    {3005, SetFont},
    {3006, SetFontSize},
    {3007, Interval},
    {3008, Random},
    {3009, Pause},
    {3010, Unpause},
    {3011, Paused},
    {3012, Reset},
    {3013, Exit},
    {3014, SimTime},
    {3015, Multiview},
    {3016, Spectator},
    {3017, TrackDir},
    {3018, Debug},
    {3019, TimelinePos},
    {3020, SetPaintRaceStats},
    {3021, SendToConsole},
    {3022, IsKeyPressed},
    {3023, PaintRect},
    {3024, PaintTexture},
    {3025, CreateTexture},
    {3026, SetKillAfterRun},
    {3027, GetKillAfterRun},
    {4001, GetNode},
    {4002, HideNode},
    {4003, ShowNodeOn},
    {5001, ScaleMotion},
    // Movables.
    {2001, GetMovable},
    {2002, CommandMovable},
    // Physics bodies.
    {1, GetBodyById},
    {2, GetBodyPos},
    {3, RemoveJoint},
    // Cars.
    {1001, GetLocalCar},
    {1002, GetCarCount},
    {1003, GetCarByIndex},
    {1004, GetScriptOwnerCar},
    {1051, GetCarPos},
    {1052, GetCarRot},
    {1053, GetCarVelocity},
    {1054, GetCarRotVelocity},
    {1055, GetCarRpm},
    {1056, GetCarTacho},
    {1057, GetCarGear},
    {1058, GetCarTCEnabled},
    {1059, GetCarASLEnabled},
    {1060, GetCarABSEnabled},
    {1061, SetCarTC},
    {1062, SetCarASL},
    {1063, SetCarABS},
    {1064, GetCarTCActive},
    {1065, GetCarASLActive},
    {1066, GetCarABSActive},
    {1067, GetCarThrottle},
    {1068, GetCarBrake},
    {1069, GetCarClutch},
    {1070, GetCarSteerAngle},
    {1071, GetCarMaxSteerAngle},
    {1072, GetGenericModel},
    {1073, SetModelPosition},
    {1074, SetModelRotation},
    {1075, SetModelScriptControlled},
    {1201, GetCarSteerPos},
    {1202, GetCarNm},
    {1203, GetCarGForce},
    {1204, GetCarIsAI},
    {1205, SetCarAI},
    {1206, GetCarAlive},
    {1301, GetWheelVelocity},
    {1302, GetWheelContact},
    {1303, GetWheelLoad},
    {1304, GetWheelSlipAngle},
    {1305, GetWheelSlipRatio},
    {1306, GetWheelOptimalSlipAngle},
    {1307, GetWheelOptimalSlipRatio},
    {1308, GetWheelSurface},
};
// A function added to the table without a row here, or a row without a function, stops the build.
// The test compares counts and not ids, so the numbers themselves have to be matched by hand.
static_assert(sizeof(kCallbacks) / sizeof(kCallbacks[0]) == VSCRIPT_FUNCTION_COUNT,
              "one callback per function");

}  // namespace

// The one name of this code visible outside. It hands over plain function pointers without a host;
// the host comes with each call. A null registry is ignored.
void VScriptRegisterEngineCallbacks(QScriptExFuncCallbacks* callbacks) {
  if (!callbacks) return;
  for (const Callback& c : kCallbacks) callbacks->Add(c.id, c.f);
}
