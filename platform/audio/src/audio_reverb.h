// The environment presets of the reverb, as EFX reverb records. Private to
// the audio layer.
#pragma once

#define AL_ALEXT_PROTOTYPES
#include <AL/efx-presets.h>

namespace platform {

struct AudioReverbPreset {
  const char* name;
  bool off;  // preset 0: no reverb at all
  EFXEAXREVERBPROPERTIES props;
};

// AUDIO_REVERB_PRESETS entries, index = environment number + 1.
const AudioReverbPreset* AudioReverbTable();

}  // namespace platform
