/*
 * Adapts the platform layer's error calls to the toolkit's callback table, which passes contexts
 * untyped.
 */
#include "gpuerrors.h"

#include <tessel/qglcontext.h>

#include <platform/gpu.h>

namespace {
// Context must point to a GpuContext, as the cast checks nothing; isCompileError may be null.
const char* TakeError(void* context, bool* isCompileError) {
  int code = platform::GPU_NO_ERROR;
  const char* text = platform::GpuTakeError(static_cast<platform::GpuContext*>(context), &code);
  if (isCompileError) *isCompileError = code == platform::GPU_COMPILER_ERROR;
  return text;
}

const char* LastListing(void* context) {
  return platform::GpuLastListing(static_cast<platform::GpuContext*>(context));
}

const QCgErrorSource kSource = {TakeError, LastListing};
}  // namespace

void marlRegisterGpuErrorSource() {
  QCgSetErrorSource(&kSource);
}
