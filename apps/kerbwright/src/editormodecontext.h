// EditorModeContext: the editor as its editing modes see it (the open
// track, the view, the pick line, the prompts, the overlay text and the
// frame's services), and the procedures that install the modes in the
// frame's mode table and route picks and new tracks to them.
//
// Main thread only.
#pragma once

#include <kerbwright_modes/modecontext.h>

#include <marl/dvector3.h>

class DBox;
class EditingModes;

class EditorModeContext : public ModeContext {
 public:
  VTrack* GetTrack() override;
  DAnimatedCamera* GetCameraPath(int camera) override;
  int GetModelCount() override;
  EditorModel GetModel(int index) override;

  void GetViewPosition(float* xyz) override;
  void SetViewPosition(const float* xyz) override;
  void GetViewAngles(float* pitch, float* heading, float* roll) override;
  void SetViewAngles(float pitch, float heading, float roll) override;
  float GetFov() override;
  void SetFov(float degrees) override;
  const float* GetPickStart() override;
  const float* GetPickEnd() override;
  void GotoPick() override;
  int GetSelectedSplineLine() override;
  void SetSelectedSplineLine(int line) override;

  int AskIndex(const char* prompt, int count, int current) override;
  bool AskString(const char* title, const char* question, const char* initial, int maxLength,
                 qstring& result) override;
  int AskList(const char* title, const std::vector<const char*>& entries, int current) override;
  void Message(const char* title, const char* text) override;
  void ErrorBox(const char* text) override;

  void SetOperationLabels(const char* const* labels) override;
  void PrintOverlayLine(const char* text) override;
  void PaintOverlays(int flags) override;
  void QueueKey(int key) override;
  void SetModified() override;
  bool OpenTextViewer(const char* file) override;
  const QInfo* GetSettings() override;
  uint32_t Milliseconds() override;
  void Sleep(int ms) override;

  // Paint flags a mode asked for with PaintOverlays, for the frame it
  // paints in answer (0 otherwise).
  int GetPendingPaintFlags() const { return pendingPaintFlags; }

 private:
  float pickStart[3] = {}, pickEnd[3] = {};
  int pendingPaintFlags = 0;
};

// Creates the editing modes (once) and puts them in the frame's mode table.
void InstallEditingModes();
// The editing modes, or null before they are installed.
EditingModes* GetEditingModes();
// A new track replaced the old one: the modes forget their selections.
void ResetModeSelections();
// The box (world space) of the model selected in the model-properties
// mode; false when that mode is not current or nothing is selected.
bool GetSelectedModelBox(DBox* box);
// Picking hit a node (-1: nothing) at hit, snapped to a triangle corner
// when snapped is set: the spline line through the corner is selected and
// the current mode is told of the pick.
void OnEditorPick(int node, bool snapped, const DVector3& hit);
