// The environment maps the manager makes at start-up from its settings: the
// live track map's cube render target and the default environment map.
// Each is handed to the graphics library's global while its slot holds it,
// and taken back from there when the slot lets it go. Main thread, with the
// GL context current.
#pragma once

#include <engine/session/vmanagerflags.h>

// A cube render target of size x size texels per face (16-bit float colour
// when asked), its texture the live track environment map; an empty slot
// when the driver makes none.
VManagerSlot MakeLiveEnvmapTarget(int size, bool floatColour);

// The image name looked up among the installation's images, read and made
// the default environment map; an empty slot when the name is empty or the
// image does not read.
VManagerSlot MakeDefaultEnvmap(const char* name);
