/*
 * Loads one sound file into a QSample and keeps the reference count that its producers raise and
 * lower.
 */
#include <engine/session/vaudiosample.h>

#include <engine/session/vaudio.h>
#include <engine/session/vmanager.h>

#include <cstring>

#include <tessel/qdebug.h>
#include <tessel/qsample.h>

VAudioSample::~VAudioSample() {
  FreeSound();
}

void VAudioSample::FreeSound() {
  delete sample;
  sample = nullptr;
  flags &= ~uint32_t(LOADED);
}

bool VAudioSample::Load(const char* name) {
  // The name is stored even if loading fails, so the audio manager can still find this entry by
  // name.
  fileName = name ? name : "";
  FreeSound();
  // Helicopter and rain sounds are heard everywhere alike.
  const char* n = fileName.cstr();
  const int dims = (std::strstr(n, "heli") || std::strstr(n, "rain")) ? QSample::IS2D : QSample::IS3D;
  sample = new QSample(n, QSample::LOOP | dims);
  if (sample->IsOK()) {
    sample->SetLoop(true);
    flags |= LOADED;
    return true;
  }
  const bool enabled = vmgr && vmgr->GetAudio() ? vmgr->GetAudio()->IsEnabled() : QSamplesEnabled();
  if (enabled) qwarn("VAudioSample: Can't load sample '%s'\n", n);
  delete sample;
  sample = nullptr;
  return false;
}

bool VAudioSample::Reload() {
  if (!IsLoaded()) return false;
  // A copy is needed because Load assigns to fileName while reading its argument.
  const qstring name = fileName;
  return Load(name.cstr());
}

void VAudioSample::Release() {
  if (refCount <= 0) {
    qwarn("VAudioSample:Release(); reference count underflow");
    return;
  }
  // Reaching 0 deletes nothing here; VAudio::RemoveProducer looks at the count and frees the
  // sample.
  refCount--;
}

void VAudioSample::SetVolume(float) {
  qerr("VAudioSample::SetVolume() not valid for FMod; use a channel");
}

void VAudioSample::SetCurrentSpeed(float speed) {
  if (sample) qerr("VAudioSample::SetCurrentSpeed() not valid for FMod; use channel");
  currentSpeed = speed;
}
