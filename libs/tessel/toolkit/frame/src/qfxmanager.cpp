#include <tessel/qdebug.h>
#include <tessel/qdraw.h>
#include <tessel/qfx.h>
#include <tessel/qfxmanager.h>
#include <tessel/qgellist.h>

QFXManager::QFXManager() : first(nullptr), window(nullptr), gels(nullptr), stepProc(nullptr) {}

QFXManager::~QFXManager() {
  // The effects are not owned; unlink them so none points into a list that
  // is gone.
  while (first) {
    QFX* n = first->GetNext();
    first->SetNext(nullptr);
    first = n;
  }
}

bool QFXManager::Contains(const QFX* fx) const {
  for (QFX* f = first; f; f = f->GetNext())
    if (f == fx) return true;
  return false;
}

void QFXManager::Add(QFX* fx) {
  // Linking an effect twice would close the list into a ring.
  if (!fx || Contains(fx)) return;
  fx->SetNext(first);
  first = fx;
}

void QFXManager::Remove(QFX* fx) {
  for (QFX *f = first, *prev = nullptr; f; prev = f, f = f->GetNext()) {
    if (f != fx) continue;
    if (prev)
      prev->SetNext(f->GetNext());
    else
      first = f->GetNext();
    f->SetNext(nullptr);
    return;
  }
  qwarn("QFXManager:Remove: couldn't find FX");
}

bool QFXManager::AllDone() const {
  for (QFX* f = first; f; f = f->GetNext())
    if (!f->IsDone()) return false;
  return true;
}

void QFXManager::Run(int flags) {
  if (gels) gels->SavePositions();
  for (QFX* f = first; f;) {
    // An effect's callback may take it out of the list.
    QFX* n = f->GetNext();
    f->Iterate();
    f = n;
  }
  if (gels) gels->Paint();
  if (stepProc) stepProc(this);
  if (!(flags & RUN_NO_PRESENT) && window) window->Swap();
}

void QFXManager::RunUntilDone() {
  while (!AllDone()) Run(0);
}
