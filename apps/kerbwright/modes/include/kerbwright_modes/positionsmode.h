// Mode 0, "Positions (F1)": declares the track's grid and pit positions,
// timelines, the four pit lines and trigger lines from the pick line (the
// first pick point becomes the from point, the second the to point).
//
// Main thread only.
#pragma once

#include <kerbwright_modes/editingmode.h>

class PositionsMode : public EditingMode {
 public:
  enum Operation {
    OP_GOTO_PICK,
    OP_GRID_POS,
    OP_PIT_POS,
    OP_TIMELINE,
    OP_PIT_IN,
    OP_PIT_IN_SPEED_LIMIT,
    OP_PIT_OUT_SPEED_LIMIT,
    OP_PIT_OUT,
    OP_TRIGGER_LINE,
  };

  explicit PositionsMode(ModeContext& context) : EditingMode(context) {}

  void Enter() override;
  void OperationClick(int i) override;
  void Paint3D(int flags) override;
  void OverlayText() override;

  void DeclareGridPos();
  void DeclarePitPos();
  void DeclareTimeline();
  // k: 0 pit in, 1 pit-in speed limit, 2 pit-out speed limit, 3 pit out.
  void DeclarePitline(int k);
  void DeclareTriggerline();
};
