/*
 * Effect that is constructed already done and stays so until SetDone(false) clears it.
 */
#include <tessel/qfx.h>

QFX::QFX(int flags_) : flags(flags_ | DONE), next(nullptr) {}

QFX::~QFX() {}

const char* QFX::ClassName() const {
  return "QFX";
}

void QFX::Iterate() {
  flags |= DONE;
}

void QFX::SetDone(bool done) {
  if (done)
    flags |= DONE;
  else
    flags &= ~DONE;
}
