// What the editing modes need of the editor around them: the track being
// edited, the view and the pick line, the prompts (answered by the user
// through modal dialogs, or by a test), the overlay text writer, a clock and
// the text viewer. The program's frame implements it; the modes hold a
// reference and never own what it hands out.
//
// Main thread only (modal prompts run a nested event loop on it).
#pragma once

#include <cstdint>
#include <vector>

class DAnimatedCamera;
class DGeode;
class QInfo;
class VTrack;
class WorldNode;
class qstring;

// One model of the track as the model-properties mode sees it. The pointers
// belong to the track's node table; flags is null for a missing node.
struct EditorModel {
  uint32_t* flags = nullptr;       // the node's flag word (saved in geometry.ini)
  const char* file = "";           // the model's file name ("objects.<name>.file")
  const char* object = "";         // the object's name in geometry.ini
  DGeode* model = nullptr;         // may be null
  WorldNode* sceneNode = nullptr;  // may be null
};

class ModeContext {
 public:
  virtual ~ModeContext() = default;

  // --- The track (null while none is open) and its parts the track object
  // does not hold itself yet.
  virtual VTrack* GetTrack() = 0;
  // The key-framed path of track camera i, null when the camera has none.
  virtual DAnimatedCamera* GetCameraPath(int camera) = 0;
  // The track's models (the node table of a model-built track).
  virtual int GetModelCount() = 0;
  virtual EditorModel GetModel(int index) = 0;

  // --- View and picking
  // Position (metres) and angles (degrees) of the view transform; the field
  // of view (degrees) of the camera controller.
  virtual void GetViewPosition(float* xyz) = 0;
  virtual void SetViewPosition(const float* xyz) = 0;
  virtual void GetViewAngles(float* pitch, float* heading, float* roll) = 0;
  virtual void SetViewAngles(float pitch, float heading, float roll) = 0;
  virtual float GetFov() = 0;
  virtual void SetFov(float degrees) = 0;
  // The pick line: the first and the second pick point (3 floats each).
  virtual const float* GetPickStart() = 0;
  virtual const float* GetPickEnd() = 0;
  // The camera to the first pick point raised by 4.
  virtual void GotoPick() = 0;
  // The selected line of the road spline (-1 for none), shared with picking.
  virtual int GetSelectedSplineLine() = 0;
  virtual void SetSelectedSplineLine(int line) = 0;

  // --- Prompts
  // An index prompt: an empty answer gives count (append), a number in
  // 0..count-1 itself, cancel -1.
  virtual int AskIndex(const char* prompt, int count, int current) = 0;
  // A text prompt pre-filled with initial, at most maxLength characters;
  // false on cancel (result unchanged).
  virtual bool AskString(const char* title, const char* question, const char* initial, int maxLength,
                         qstring& result) = 0;
  // A modal list of entries; the chosen index, or -1 on cancel.
  virtual int AskList(const char* title, const std::vector<const char*>& entries, int current) = 0;
  // A modal message box.
  virtual void Message(const char* title, const char* text) = 0;
  // The editor's error report: a message box titled "Error".
  virtual void ErrorBox(const char* text) = 0;

  // --- Frame services
  // Relabels the operation buttons (null-ended list of at most 12).
  virtual void SetOperationLabels(const char* const* labels) = 0;
  virtual void PrintOverlayLine(const char* text) = 0;
  // Paints the 3-D mode overlays and the text (previews call it per step).
  virtual void PaintOverlays(int flags) = 0;
  // Queues a key press for the shell window (the editor's own keys).
  virtual void QueueKey(int key) = 0;
  virtual void SetModified() = 0;
  // Opens a text file in the viewer (the command tests replace); false when
  // no viewer took it.
  virtual bool OpenTextViewer(const char* file) = 0;
  // The editor's settings (kerbwright.ini); may be null.
  virtual const QInfo* GetSettings() = 0;
  // A millisecond clock and a pause; tests drive both.
  virtual uint32_t Milliseconds() = 0;
  virtual void Sleep(int ms) = 0;
};
