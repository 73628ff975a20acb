/*
 * Runs a track object's motion library: the base class loads it, ResolveFunctions looks up its
 * entry point, and Execute then passes it the object's record once per step. The time fields
 * advance on a step even when there is no function to call.
 */
#include <engine/vehicle/vmotionplugin.h>

#include <tessel/qdebug.h>

VMotionPlugin::VMotionPlugin(const char* objectName) : VPlugin(objectName, VORTA_MOTION_VERSION) {}

qstring VMotionPlugin::LibraryPath(const char* name) {
  qstring path = "data/plugins/motion/";
  path += name ? name : "";
  path += ".so";
  return path;
}

bool VMotionPlugin::ResolveFunctions() {
  execute = nullptr;
  if (!library) return false;
  execute = reinterpret_cast<VortaExecuteProc>(GetFunction("Execute"));
  if (!execute) {
    qwarn("VMotionPlugin: no Execute() function found");
    return false;
  }
  return true;
}

void VMotionPlugin::Execute(VortaMotionRecord* record, int simTime) {
  // Previous time minus new, so it must be taken before time is overwritten: stepping from 5000 to
  // 5001 gives -1.
  header.timeDifference = header.time - simTime;
  header.time = simTime;
  if (!record) return;
  record->plugin = &header;
  if (library && execute) execute(record);
}
