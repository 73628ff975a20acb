/*
 * Binds the functions of a physics plug-in and guards the calls to them. Only Step is required;
 * the others are optional and their absence is logged. Restart marks the plug-in as running, and
 * Stop acts only while that mark is set.
 */
#include <engine/vehicle/vphysicsplugin.h>

#include <tessel/qdebug.h>

VPhysicsPlugin::VPhysicsPlugin(const char* path) : VPlugin(path, VORTA_PHYSICS_VERSION) {
  Load(path);
  ResolveFunctions();
}

VPhysicsPlugin::~VPhysicsPlugin() {
  // Runs while the library is still loaded, since members and base are destroyed after this body.
  Stop();
}

bool VPhysicsPlugin::ResolveFunctions() {
  // Cleared first, so a failed lookup leaves no pointer from an earlier one.
  step = nullptr;
  getError = nullptr;
  stop = nullptr;
  restart = nullptr;
  if (!library) return false;
  step = reinterpret_cast<VortaStepProc>(GetFunction("Step"));
  if (!step) step = reinterpret_cast<VortaStepProc>(GetFunction("_Step"));
  if (!step) {
    qwarn("VPhysicsPlugin(%s): no Step() function found (fatal - plugin refused)", GetName());
    return false;
  }
  stop = reinterpret_cast<VortaStopProc>(GetFunction("Stop"));
  if (!stop) qwarn("VPhysicsPlugin: no Stop() function found (not fatal)");
  restart = reinterpret_cast<VortaRestartProc>(GetFunction("Restart"));
  if (!restart) qwarn("VPhysicsPlugin: no Restart() function found (not fatal)");
  getError = reinterpret_cast<VortaGetErrorProc>(GetFunction("GetError"));
  if (!getError) qwarn("VPhysicsPlugin(%s): no GetError() function found (not fatal)", GetName());
  return true;
}

bool VPhysicsPlugin::GetError(VortaErrorRecord* error) {
  if (!library || !getError || !error) return false;
  // Emptied first, so a library that reports an error without writing a text yields an empty
  // message.
  error->message[0] = 0;
  const bool said = (getError(error) & 0xFF) != 0;
  // The text is the library's: keep it terminated whatever it wrote.
  error->message[sizeof(error->message) - 1] = 0;
  return said;
}

void VPhysicsPlugin::Restart() {
  if (!library || !restart) {
    qwarn("VPhysicsPlugin:Restart(): no Restart() function in DLL");
    return;
  }
  restart();
  flags |= FLAG_RUNNING | FLAG_RESTARTED;
}

void VPhysicsPlugin::Stop() {
  if (!library || !stop) {
    qwarn("VPhysicsPlugin:Stop(): no Stop() function in DLL");
    return;
  }
  // Makes a second Stop harmless: the library's function runs once per Restart.
  if (!(flags & FLAG_RUNNING)) return;
  stop();
  flags &= ~uint32_t(FLAG_RUNNING);
}
