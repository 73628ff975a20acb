// Mode 1, "Track cameras (F2)": creates the track's cameras and edits their
// position, pick-up radius, group, dolly end, zoom cubes and zoom angles.
// The selected camera is shared with the key-frame cameras mode.
//
// Main thread only.
#pragma once

#include <kerbwright_modes/editingmode.h>
#include <kerbwright_modes/trackaccess.h>

class KeyframeCamerasMode;

class TrackCamerasMode : public EditingMode {
 public:
  enum Operation {
    OP_GOTO_PICK,
    OP_DECLARE,
    OP_RADIUS,
    OP_GROUP,
    OP_DOLLY,
    OP_EDGE_CUBE,
    OP_CLOSE_CUBE,
    OP_FAR_CUBE,
    OP_PREVIEW,
    OP_GOTO_CAMERA,
    OP_ANGLES,
    OP_SELECT,
  };
  // Flag bits of a track camera that this mode sets.
  enum { FLAG_SELECTED = 4, FLAG_DOLLY = 8 };
  static constexpr int PREVIEW_MS = 3000;
  // Values of a declared camera.
  static constexpr float DEFAULT_RADIUS = 20, DEFAULT_ZOOM_EDGE = 20, DEFAULT_ZOOM_CLOSE = 30,
                         DEFAULT_ZOOM_FAR = 20;

  explicit TrackCamerasMode(ModeContext& context) : EditingMode(context) {}

  // The key-frame mode whose camera stepping Page Up and Page Down use.
  void SetKeyframeMode(KeyframeCamerasMode* mode) { keyframes = mode; }

  void Enter() override;
  void OperationClick(int i) override;
  bool KeyPress(int key) override;
  void Paint3D(int flags) override;
  void OverlayText() override;
  void ResetSelection() override { selected = -1; }

  // The selected camera (null for none, or when the track lost it) and its
  // index (-1 for none).
  TrackAccess::Cam* GetSelected();
  int GetSelectedIndex();
  // Selects camera i (-1 for none) and renews the selected-camera flags.
  void Select(int i);
  // Sets flag 4 on exactly the selected camera.
  void MarkSelected();

  // ask: prompt for the index, else append. A camera beyond the track's
  // capacity is refused and nothing new is selected.
  void DeclareCamera(bool ask);
  void EditRadius();
  void EditGroup();
  void DefineDolly();
  // k: 0 edge, 1 close, 2 far.
  void DefineCube(int k);
  void PreviewMotion();
  void GotoCamera();
  void EditCamAngles();
  void SelectCamera();

  const float* GetPreviewPoint() const { return previewPoint; }

 private:
  int selected = -1;
  float previewPoint[3] = {0, 0, 0};
  KeyframeCamerasMode* keyframes = nullptr;
};
