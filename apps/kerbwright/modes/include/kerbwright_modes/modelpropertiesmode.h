// Mode 3, "Model properties (F4)": selects one of the track's models (by
// picking, by stepping through the node list or from a list) and edits its
// flags, which the track saves as each object's flags in geometry.ini. It
// also copies one model's flags to every model whose file name matches a
// wildcard pattern, and writes a report on the selected model.
//
// Main thread only.
#pragma once

#include <kerbwright_modes/editingmode.h>

#include <cstdint>

struct EditorModel;

class ModelPropertiesMode : public EditingMode {
 public:
  enum Operation {
    OP_GOTO_PICK,
    OP_SKY,
    OP_COLLIDE,
    OP_SURFACE,
    OP_RELATIVE,
    OP_MOVABLE,
    OP_RECEIVE_SHADOW,
    OP_RECEIVE_LIGHT,
    OP_COPY_TO_GROUP,
    OP_REPORT,
  };
  // Node flag bits.
  enum Flag : uint32_t {
    SKY = 1,
    COLLIDE = 2,
    SURFACE = 4,
    RELATIVE = 8,
    INVISIBLE = 16,
    NO_CULLING = 32,
    NO_ZBUFFER = 64,
    DECAL = 128,
    RECEIVE_SHADOW = 256,
    RECEIVE_LIGHT = 512,
    MOVABLE = 1024,
  };
  // Geob flags that follow the node's shadow and light flags.
  enum { GEOB_RECEIVE_SHADOW = 4, GEOB_RECEIVE_LIGHT = 8 };
  static constexpr int MAX_PATTERN = 256;
  static constexpr const char* REPORT_FILE = "report.txt";

  explicit ModelPropertiesMode(ModeContext& context);
  ~ModelPropertiesMode() override;

  void Enter() override;
  void Leave() override;
  void OperationClick(int i) override;
  bool KeyPress(int key) override;
  void Paint3D(int flags) override;
  void OverlayText() override;
  void ResetSelection() override;

  // Picking found a model: it becomes the selection (with its index).
  void SelectModel(int index);
  // The same for 0 <= i < model count and an existing model only.
  void SelectModelByIndex(int i);
  int GetSelectedIndex() const { return selected; }

  void ToggleFlag(uint32_t bit);
  // Asks for the pattern (pre-filled with the selected model's file name).
  void CopyFlagsToGroup();
  // Gives every model whose file name matches the selected model's flag
  // word; the number of models matched (-1 without a selection).
  int CopyFlagsToGroup(const char* pattern);
  // Writes report.txt on the selected model and opens it in the viewer.
  void WriteModelReport();
  // The list of every model's object name; the chosen one is selected.
  void ChooseModel();

  // The flag names of a flag word as the overlay shows them.
  static void FlagNames(uint32_t flags, char* out, int size);

 private:
  bool Selected(EditorModel* out);
  void ShowSelected();

  int selected = -1;
  uint32_t blinkStart = 0;
  // Marches the dashes of the box outline; started on first use.
  bool dashStarted = false;
  uint32_t dashStart = 0;
};
