// EditingModeAdapter: one editing mode in the frame's mode table. The
// frame's entries map onto the mode's: Enter, Paint3D, PaintText to the
// overlay text, Operation to the operation click, Key to the key press,
// and HidePanel (another mode comes) to Leave.
//
// Main thread only.
#pragma once

#include <kerbwright_modes/editingmode.h>

#include "editormode.h"
#include "editormodecontext.h"

class EditingModeAdapter : public EditorMode {
 public:
  EditingModeAdapter(EditingMode& mode, EditorModeContext& context) : mode(mode), context(context) {}
  void Enter() override { mode.Enter(); }
  void Paint3D(int flags) override { mode.Paint3D(flags | context.GetPendingPaintFlags()); }
  void PaintText() override { mode.OverlayText(); }
  void Operation(int button) override { mode.OperationClick(button); }
  bool Key(int key) override { return mode.KeyPress(key); }
  void HidePanel() override { mode.Leave(); }

 private:
  EditingMode& mode;
  EditorModeContext& context;
};
