#include <engine/track/vcommandsink.h>
#include <engine/track/vtriggerline.h>

#include <tessel/qdebug.h>

#include <atomic>
#include <cstring>

namespace {

std::atomic<VCommandSink*> g_commandSink{nullptr};

// Console words a trigger line may use, matched the way the console matches
// them: a prefix word at the start of the line, a whole-line word exactly.
const char* const kPrefixWords[] = {
    "anicmd",  // animated track objects (gates, flags, lights)
    "info ",   // a timed message on screen
    "flag ",   // race flags of the focused car
    "rain ",        "snow ",         "thunder ",        "clouds ",
    "cloudheight ", "sunny ",        "fog density ",    "fog rayleigh ",
    "fog mie ",     "exposure ",     "exposurefactor ", "extinctionfactor ",
    "time ",        "visibility ",   "sun intensity ",  "sun ambient ",
    "sun diffuse ", "sun specular ", "sound reverb ",   "particles spawn ",
};
const char* const kWholeLineWords[] = {"trigger lights", "lights on", "lights off"};

}  // namespace

bool VTriggerLine::IsCommandAllowed(const char* line) {
  if (!line || !*line) return true;
  for (const char* p = line; *p; p++)
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return false;
  for (const char* w : kWholeLineWords)
    if (std::strcmp(line, w) == 0) return true;
  for (const char* w : kPrefixWords)
    if (std::strncmp(line, w, std::strlen(w)) == 0) return true;
  return false;
}

void VTriggerLine::SetCommandSink(VCommandSink* sink) {
  g_commandSink.store(sink);
}

VCommandSink* VTriggerLine::GetCommandSink() {
  return g_commandSink.load();
}

bool VTriggerLine::Check(const DVector3& previous, const DVector3& current) const {
  if (!IsCrossed(previous, current)) return false;
  if (!IsCommandAllowed(command.cstr())) {
    qwarn("VTriggerLine:Check(); command '%.80s' of trigger line '%s' is not one a track may run",
          command.cstr(), name.cstr());
    return true;
  }
  if (VCommandSink* sink = g_commandSink.load()) sink->RunCommand(command.cstr());
  return true;
}
