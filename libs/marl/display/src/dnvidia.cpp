/*
 * Reads GPU performance counters through a table of library entry points, which is either passed
 * in or opened from the platform. The constructor initializes the library and sets enabled only if
 * that worked; otherwise the sampling and experiment methods do nothing. Names are registered with
 * AddCounter, then each Update samples the library and stores the values beside the names. Result
 * codes go through Check, which reports a failure and lets the caller go on. An entry point may be
 * null and is tested before its call.
 */
#include <marl/dnvidia.h>
#include <tessel/qdebug.h>

using platform::GpuCounterLibrary;

namespace {
// These strings are handed to the library as they stand, and Update compares against "GPU
// Bottleneck", so that spelling must match in both places.
const char* const kDefaultCounters[] = {
    "OGL FPS",
    "OGL frame time",
    "OGL driver sleeping",
    "OGL % driver waiting",
    "OGL Frame Batch Count",
    "OGL Frame Vertex Count",
    "OGL Frame Primitive Count",
    "GPU Bottleneck",
    "gpu_busy",
    "vertex_shader_busy",
    "pixel_shader_busy",
};
}  // namespace

const char* DNVidia::ResultText(int code) {
  switch (code) {
    case GpuCounterLibrary::ERROR_DRIVER_MISMATCH:
      return "Error: driver mismatch";
    case GpuCounterLibrary::ERROR_NOT_INITIALIZED:
      return "Error: not initialized";
    case GpuCounterLibrary::FAILURE:
      return "Failure";
    case GpuCounterLibrary::LIBRARY_NOT_FOUND:
      return "Library not found (nvpmapi.dll)";
    case GpuCounterLibrary::NO_IMPLEMENTATION:
      return "No implementation";
    case GpuCounterLibrary::FAILURE_32BIT_ON_64BIT:
      return "Failure: 32bit on 64-bit unsupported";
    case GpuCounterLibrary::FAILURE_DISABLED:
      return "Failure: performance disabled in registry";
    default:
      return "NVPM_???";
  }
}

// Zero is the one code taken as success; any other is warned about with its text and hex value.
bool DNVidia::Check(const char* operation, int result) {
  if (result == 0) return true;
  qwarn("DNVidia: %s: %s (0x%x)\n", operation, ResultText(result), unsigned(result));
  return false;
}

bool DNVidia::ListCounter(int index, const char* name, void*) {
  qinfo("nVidia counter %d: '%s'\n", index, name ? name : "");
  return true;
}

DNVidia::DNVidia(bool enable, const GpuCounterLibrary* library) : enabled(0), counters(0), lib(nullptr) {
  if (!enable) return;
  qdbg("DNVidia ctor\n");
  // Starts as a failure, so an opener that returns nothing and leaves the code alone is still
  // reported.
  int result = GpuCounterLibrary::LIBRARY_NOT_FOUND;
  if (library) {
    result = library->init ? library->init() : int(GpuCounterLibrary::NO_IMPLEMENTATION);
  } else {
    library = platform::OpenGpuCounters(&result);
    if (library && result == 0)
      result = library->init ? library->init() : int(GpuCounterLibrary::NO_IMPLEMENTATION);
  }
  if (!Check("NVPMInit", result) || !library) return;
  // Set only after a successful init, so the destructor shuts down just what was started. Failing
  // to count or list the counters below does not prevent enabling.
  lib = library;
  int count = 0;
  Check("NVPMGetNumCounters",
        lib->getNumCounters ? lib->getNumCounters(&count) : int(GpuCounterLibrary::NO_IMPLEMENTATION));
  qdbg("%d available counters:\n", count);
  if (lib->enumerateCounters) Check("NVPMEnumCounters", lib->enumerateCounters(ListCounter, nullptr));
  enabled = 1;
}

DNVidia::~DNVidia() {
  if (lib && lib->shutdown) Check("NVPMShutdown", lib->shutdown());
}

// The name is stored even if the library refuses it, and also while disabled; beyond MAX_COUNTERS
// it is dropped with a warning.
void DNVidia::AddCounter(const char* name) {
  if (counters >= MAX_COUNTERS) {
    qwarn("DNVidia:AddCounter(%s) out of space", name ? name : "");
    return;
  }
  // Only an opened library is asked; a disabled object just keeps the name.
  if (enabled && lib->addCounterByName) Check("AddCounter", lib->addCounterByName(name ? name : ""));
  Counter& c = counter[counters];
  c.name = name ? name : "";
  c.value = 0;
  c.cycles = 0;
  c.text = "";
  counters++;
}

void DNVidia::AddDefaultCounters() {
  if (!enabled) return;
  for (const char* name : kDefaultCounters) AddCounter(name);
}

void DNVidia::Update() {
  if (!enabled) return;
  if (lib->sample) Check("Sample", lib->sample());
  for (int i = 0; i < counters; i++) {
    Counter& c = counter[i];
    if (lib->getCounterValueByName) {
      Check("DbgCounters", lib->getCounterValueByName(c.name.cstr(), &c.value, &c.cycles));
    }
    // This counter's value is a number that the library translates into a unit's name, so it must
    // be read before the lookup.
    if (c.name == "GPU Bottleneck" && lib->getGpuBottleneckName) {
      char unit[256] = {0};
      Check("DbgCounters", lib->getGpuBottleneckName(c.value, unit, int(sizeof(unit))));
      // Ends the text even if the library filled the whole buffer.
      unit[sizeof(unit) - 1] = 0;
      c.text = unit;
    }
  }
}

// Returns the number of passes the library asks for, to be run between BeginPass and EndPass
// before EndExperiment. It is 0 when disabled, so a loop over the passes then runs none.
int DNVidia::BeginExperiment() {
  if (!enabled || !lib->beginExperiment) return 0;
  int passes = 0;
  Check("BeginExperiment", lib->beginExperiment(&passes));
  return passes;
}

void DNVidia::EndExperiment() {
  if (enabled && lib->endExperiment) Check("EndExperiment", lib->endExperiment());
}

void DNVidia::BeginPass(int pass) {
  if (enabled && lib->beginPass) Check("BeginPass", lib->beginPass(pass));
}

void DNVidia::EndPass(int pass) {
  if (enabled && lib->endPass) Check("EndPass", lib->endPass(pass));
}
