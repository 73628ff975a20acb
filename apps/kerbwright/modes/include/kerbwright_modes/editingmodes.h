// The editing modes this library holds, built over one editor context and
// wired to each other (the two camera modes share the selected camera).
// The frame asks for a mode by its number; modes 4 to 6 (road splines,
// ambient sounds, animated objects) live elsewhere and answer null here.
//
// Main thread only.
#pragma once

#include <kerbwright_modes/keyframecamerasmode.h>
#include <kerbwright_modes/modelpropertiesmode.h>
#include <kerbwright_modes/positionsmode.h>
#include <kerbwright_modes/trackcamerasmode.h>

class EditingModes {
 public:
  enum { MODE_POSITIONS, MODE_TRACK_CAMERAS, MODE_KEYFRAME_CAMERAS, MODE_MODEL_PROPERTIES, MODES = 7 };

  explicit EditingModes(ModeContext& context);

  // Null for a mode this library does not hold.
  EditingMode* Get(int mode);
  // A new track: every selection is forgotten.
  void ResetSelections();

  PositionsMode positions;
  TrackCamerasMode cameras;
  KeyframeCamerasMode keyframes;
  ModelPropertiesMode models;
};
