// EditorContext: what an editing mode may reach of the editor: the open
// track, the pick points, the camera, the overlay text and operation
// buttons, the prompts and the modified flag. The editor passes one to the
// modes it creates; modes keep no other link to the frame.
#pragma once

#include <marl/dvector3.h>

class EditTrack;
class FlyCamera;

class EditorContext {
 public:
  virtual ~EditorContext() = default;
  // The open track, or null.
  virtual EditTrack* GetTrack() = 0;
  virtual FlyCamera* GetCamera() = 0;
  virtual int GetMode() const = 0;
  virtual const DVector3& GetPickStart() const = 0;
  virtual const DVector3& GetPickEnd() const = 0;
  // Up to 12 labels ended by null or an empty text; the rest are hidden.
  virtual void SetOperationLabels(const char* const* labels) = 0;
  virtual void PrintOverlayLine(const char* text) = 0;
  // The prompts; see the editor's frame.
  virtual int AskIndex(const char* prompt, int count, int current) = 0;
  virtual bool AskString(const char* title, const char* question, const char* initial, char* result,
                         int resultSize) = 0;
  virtual void ErrorBox(const char* text) = 0;
  virtual void SetModified() = 0;
  virtual bool IsModified() const = 0;
};
