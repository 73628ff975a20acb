/*
 * Owns one instance of each editing mode, hands them out by mode number, with null for an unknown
 * one, and clears their selections together.
 */
#include <kerbwright_modes/editingmodes.h>

EditingModes::EditingModes(ModeContext& context)
    : positions(context), cameras(context), keyframes(context, cameras), models(context) {
  // Linked afterwards, because keyframes itself takes cameras in its constructor.
  cameras.SetKeyframeMode(&keyframes);
}

EditingMode* EditingModes::Get(int mode) {
  switch (mode) {
    case MODE_POSITIONS:
      return &positions;
    case MODE_TRACK_CAMERAS:
      return &cameras;
    case MODE_KEYFRAME_CAMERAS:
      return &keyframes;
    case MODE_MODEL_PROPERTIES:
      return &models;
    default:
      return nullptr;
  }
}

void EditingModes::ResetSelections() {
  positions.ResetSelection();
  cameras.ResetSelection();
  keyframes.ResetSelection();
  models.ResetSelection();
}
