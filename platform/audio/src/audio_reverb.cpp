/*
 * Holds a constant table of reverb environments and hands out a pointer to its first row. A row's
 * position is its meaning, so rows must not be reordered: "cave" is environment 8 and sits at
 * index 9. The first row carries the generic values only as filler, so a reader of the table has
 * to look at its off flag before using them.
 */
#include "audio_reverb.h"

#include <platform/audio.h>

namespace platform {
namespace {

// The EAX 2.0 environments in the order of their numbers (-1 off, 0 generic
// ... 25 psychotic), with OpenAL's EFX translation of their values.
const AudioReverbPreset kPresets[AUDIO_REVERB_PRESETS] = {
    {"off", true, EFX_REVERB_PRESET_GENERIC},
    {"generic", false, EFX_REVERB_PRESET_GENERIC},
    {"padded cell", false, EFX_REVERB_PRESET_PADDEDCELL},
    {"room", false, EFX_REVERB_PRESET_ROOM},
    {"bathroom", false, EFX_REVERB_PRESET_BATHROOM},
    {"living room", false, EFX_REVERB_PRESET_LIVINGROOM},
    {"stone room", false, EFX_REVERB_PRESET_STONEROOM},
    {"auditorium", false, EFX_REVERB_PRESET_AUDITORIUM},
    {"concert hall", false, EFX_REVERB_PRESET_CONCERTHALL},
    {"cave", false, EFX_REVERB_PRESET_CAVE},
    {"arena", false, EFX_REVERB_PRESET_ARENA},
    {"hangar", false, EFX_REVERB_PRESET_HANGAR},
    {"carpeted hallway", false, EFX_REVERB_PRESET_CARPETEDHALLWAY},
    {"hallway", false, EFX_REVERB_PRESET_HALLWAY},
    {"stone corridor", false, EFX_REVERB_PRESET_STONECORRIDOR},
    {"alley", false, EFX_REVERB_PRESET_ALLEY},
    {"forest", false, EFX_REVERB_PRESET_FOREST},
    {"city", false, EFX_REVERB_PRESET_CITY},
    {"mountains", false, EFX_REVERB_PRESET_MOUNTAINS},
    {"quarry", false, EFX_REVERB_PRESET_QUARRY},
    {"plain", false, EFX_REVERB_PRESET_PLAIN},
    {"parking lot", false, EFX_REVERB_PRESET_PARKINGLOT},
    {"sewer pipe", false, EFX_REVERB_PRESET_SEWERPIPE},
    {"underwater", false, EFX_REVERB_PRESET_UNDERWATER},
    {"drugged", false, EFX_REVERB_PRESET_DRUGGED},
    {"dizzy", false, EFX_REVERB_PRESET_DIZZY},
    {"psychotic", false, EFX_REVERB_PRESET_PSYCHOTIC},
};

}  // namespace

// The table is static and constant, so the pointer stays valid and must not be freed. It carries
// no length; callers keep their index within 0..AUDIO_REVERB_PRESETS - 1.
const AudioReverbPreset* AudioReverbTable() {
  return kPresets;
}

}  // namespace platform
