// Mode 5, "Ambient sounds (F6)": places the track's ambient sound sources
// (a looping sample heard within a radius of a point; at most
// VTrack::MAX_AUDIO). A current source is chosen with Page Up and Page Down
// or made by the create buttons; the track marks it selected (flag bit 0)
// and paints every source's radius ring.
//
// Main thread only.
#pragma once

#include <kerbwright_modes/editingmode.h>

class VTrackAudio;

class AmbientSoundsMode : public EditingMode {
 public:
  enum Operation {
    OP_CREATE_AT_CAMERA,
    OP_CREATE_AT_SELECTION,
    OP_MOVE_TO_SELECTION,
    OP_EDIT_RADIUS,
    OP_GOTO_SOURCE,
    OP_SELECT_SAMPLE,
  };
  // Where MoveAudioTo puts a source.
  enum Place { AT_CAMERA = 0, AT_SELECTION = 1 };
  static constexpr float DEFAULT_RADIUS = 30.0f;
  static constexpr const char* DEFAULT_SAMPLE = "ambient.wav";
  static constexpr int MAX_SAMPLE_NAME = 255;

  explicit AmbientSoundsMode(ModeContext& context) : EditingMode(context) {}

  void Enter() override;
  void OperationClick(int i) override;
  // Page Up / Page Down step the current source; never consumed.
  bool KeyPress(int key) override;
  void Paint3D(int flags) override;
  void OverlayText() override;
  void ResetSelection() override { current = -1; }

  // Asks for the sample and the index, places the source (pos: Place) and
  // gives it the default radius.
  void AddAudioSource(int pos);
  // False (with the error reported) for an unknown place or source.
  bool MoveAudioTo(int index, int pos);
  void EditAudioRadius();
  void GotoSource();
  void ReplaceAudioSample();
  void SelectNext();
  void SelectPrevious();

  // The current source (null for none) and its index (-1 for none).
  VTrackAudio* GetCurrent();
  int GetCurrentIndex();

 private:
  // Sets bit 0 on the current source and clears it on every other one.
  void RefreshSelection();
  // The sample's file: the track's folder, then the installation's audio.
  const char* SamplePath(const char* name);

  // An index rather than a pointer: the track's list moves its records
  // when it grows.
  int current = -1;
};
