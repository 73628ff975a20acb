// VMotionPlugin: a track object's motion plug-in, a library under
// "data/plugins/motion" whose "Execute" moves the object's model once per
// simulation step. Named after its track object; the object owns it and
// keeps its motion record (VortaMotionRecord), which it hands to Execute.
//
// Thread: loaded with the track on the main thread; Execute on the thread
// that steps the simulation.
#pragma once

#include <engine/vehicle/vplugin.h>
#include <tessel/qstring.h>

class VMotionPlugin : public VPlugin {
 public:
  explicit VMotionPlugin(const char* objectName);
  // ClassName stays "VPlugin".

  // "data/plugins/motion/<name>.so" for a plain motion name.
  static qstring LibraryPath(const char* name);

  // Looks up "Execute"; false (warned) when it is missing, false without a
  // message when no library is loaded.
  bool ResolveFunctions() override;
  bool IsValid() const override { return library && execute; }
  // One motion step at simulated time `simTime` (ms): the header's time
  // fields advance, the record is pointed at this object's header, and
  // "Execute" runs with the record.
  void Execute(VortaMotionRecord* record, int simTime);
  VortaExecuteProc GetExecute() const { return execute; }

 private:
  VortaExecuteProc execute = nullptr;
};
