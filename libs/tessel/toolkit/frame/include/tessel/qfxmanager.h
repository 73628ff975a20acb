// QFXManager: steps its timed effects (QFX) once per frame, repaints the
// sprites that changed and presents its window. The frame makes three when
// it has a back-buffer canvas window; the image filters register their
// amount controls with the first (QApp::GetFXManager).
//
// The manager does not own its effects: whoever deletes an effect removes
// it first.
//
// Main thread only.
#pragma once

#include <tessel/qobject.h>

#include <cstdint>

class QDraw;
class QFX;
class QGelList;

class QFXManager : public QObject {
 public:
  enum RunFlags { RUN_NO_PRESENT = 1 };
  typedef void (*StepProc)(QFXManager* m);

  QFXManager();
  ~QFXManager() override;
  const char* ClassName() const override { return "QFXManager"; }

  // At the front of the list.
  void Add(QFX* fx);
  // Warns when it is not in the list.
  void Remove(QFX* fx);
  bool Contains(const QFX* fx) const;
  // True when every effect is done (and for an empty list).
  bool AllDone() const;

  void SetWindow(QDraw* w) { window = w; }
  QDraw* GetWindow() const { return window; }
  void SetGelList(QGelList* l) { gels = l; }
  QGelList* GetGelList() const { return gels; }
  void SetStepProc(StepProc p) { stepProc = p; }

  // One frame: sprite positions saved, every effect stepped in list order,
  // changed sprites repainted, the step procedure called, the window
  // presented (unless RUN_NO_PRESENT or no window).
  void Run(int flags = 0);
  // Runs (always presenting) while any effect is not done.
  void RunUntilDone();
  QFX* GetFirst() const { return first; }

 private:
  QFX* first;
  QDraw* window;
  QGelList* gels;
  StepProc stepProc;
};
