// Mode 2, "Track keyframe cameras (F3)": gives a track camera a key-framed
// path. A key frame's time is the distance along the road (the baseT of a
// line of the track's road spline, metres); the user picks a road line, puts
// the view where the camera should be and stores a key frame for that line.
// The selected camera is the track cameras mode's.
//
// Main thread only.
#pragma once

#include <kerbwright_modes/editingmode.h>

#include <marl/danimatedcamera.h>

class DAnimatedCamera;
class TrackCamerasMode;

class KeyframeCamerasMode : public EditingMode {
 public:
  enum Operation {
    OP_ADD_CAMERA,
    OP_SET_KEYFRAME,
    OP_PREVIEW,
    OP_GOTO_KEYFRAME,
    OP_PREVIOUS_KEYFRAME,
    OP_NEXT_KEYFRAME,
    OP_DELETE_KEYFRAME,
    OP_SHIFT_PREVIOUS,
    OP_SHIFT_NEXT,
    OP_CLONE_KEYFRAME,
  };
  // Speed of the preview along the path (units per second) and its pauses.
  static constexpr float PREVIEW_SPEED = 22.222223f;
  static constexpr int PREVIEW_PAUSE_MS = 500;

  KeyframeCamerasMode(ModeContext& context, TrackCamerasMode& cameras)
      : EditingMode(context), cameras(cameras) {}

  void Enter() override;
  void OperationClick(int i) override;
  bool KeyPress(int key) override;
  void Paint3D(int flags) override;
  void OverlayText() override;
  void ResetSelection() override;

  // Picking selected a road line: the key frame on it (if any) becomes the
  // selected one.
  void KeyframeFromLine();

  // False (with the reason shown) unless the track has road lines, a camera
  // is selected and a road line is selected.
  bool CheckKeyframeEdit();
  // The last road line, searching from the end, whose baseT is at most t;
  // -1 when none.
  int LineOfTime(float t);
  void SelectKeyframe(int i);
  void SetKeyframe();
  void GotoKeyframe();
  void NextKeyframe();
  void PreviousKeyframe();
  void DeleteKeyframe();
  // direction: -1 previous line, +1 next line.
  void ShiftKeyframe(int direction);
  void CloneKeyframe();
  void NextCamera();
  void PreviousCamera();
  void PreviewPath();

  int GetSelectedKeyframe() const { return selectedKeyframe; }
  bool IsPreviewing() const { return previewing; }
  float GetPreviewTime() const { return previewTime; }
  const DAnimatedCameraKey& GetPreviewFrame() const { return previewFrame; }
  // Where the preview marker stands on the road for the current preview
  // time; false without road lines or path.
  bool GetPreviewMarker(float* out);

 private:
  DAnimatedCamera* SelectedPath();
  // The view takes a key frame's position, angles and field of view.
  void ViewFromKey(const DAnimatedCameraKey& key);
  void PaintSpan(int camera, float r, float g, float b);

  TrackCamerasMode& cameras;
  int selectedKeyframe = -1;
  bool previewing = false;
  float previewTime = 0;
  float previewStart = 0;
  DAnimatedCameraKey previewFrame = {};
};
