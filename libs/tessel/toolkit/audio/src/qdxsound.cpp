/*
 * Guards the one usable sound device object and opens and closes the platform audio layer for it.
 * The constructor claims the instance pointer or marks the object refused; Open then starts the
 * layer and resets the listener record, and Close ends this object's use of it. Sound buffers look
 * the device up through GetInstance and need it to be open.
 */
#include <tessel/qdxsound.h>

#include <tessel/qdebug.h>

#include <platform/audio.h>

#include <cstdio>
#include <cstring>

namespace {
QDXSound* instance = nullptr;
}

QDXSound::QDXSound() : open(false), refused(false), frequency(22050), bits(16), channels(2), flags(IS3D) {
  std::memset(&listener, 0, sizeof(listener));
  if (instance) {
    // The first object stays in use by its owner; this one stays closed.
    qerr("QDXSound: multiple objects created");
    // Nothing here clears this flag, so Open keeps failing on this object even after the first one
    // is gone.
    refused = true;
    return;
  }
  instance = this;
}

QDXSound::~QDXSound() {
  if (open) Close();
  // A refused object must leave the pointer alone, since it belongs to the first.
  if (instance == this) instance = nullptr;
}

QDXSound* QDXSound::GetInstance() {
  return instance;
}

bool QDXSound::Open() {
  if (refused) {
    qerr("QDXSound: multiple objects created");
    return false;
  }
  // Returning here keeps each AudioOpen matched by the one AudioClose in Close, and keeps the
  // listener settings.
  if (open) return true;
  platform::AudioSettings st;
  st.frequency = frequency;
  if (platform::AudioOpen(st) == platform::AUDIO_CLOSED) {
    qerr("QDXSound:Open(); Can't create DirectSound (%s)", ErrorName(DSERR_NODRIVER));
    return false;
  }
  open = true;
  // The listener as a fresh device has it: at the origin, looking along +z
  // with y up, unit factors.
  std::memset(&listener, 0, sizeof(listener));
  listener.size = sizeof(listener);
  listener.orientFront[2] = 1.0f;
  listener.orientTop[1] = 1.0f;
  listener.distanceFactor = listener.rolloffFactor = listener.dopplerFactor = 1.0f;
  return true;
}

void QDXSound::Close() {
  qinfo("QDXSound:Close(); closing DirectSound/COM\n");
  if (open) platform::AudioClose();
  open = false;
}

const char* QDXSound::ErrorName(uint32_t code) {
  static const struct {
    uint32_t code;
    const char* name;
  } names[] = {
      {DSERR_UNSUPPORTED, "DSERR_UNSUPPORTED"},
      {DSERR_NOINTERFACE, "DSERR_NOINTERFACE"},
      {DSERR_GENERIC, "DSERR_GENERIC"},
      {DSERR_NOAGGREGATION, "DSERR_NOAGGREGATION"},
      {DSERR_ACCESSDENIED, "DSERR_ACCESSDENIED"},
      {DSERR_OUTOFMEMORY, "DSERR_OUTOFMEMORY"},
      {DSERR_INVALIDPARAM, "DSERR_INVALIDPARAM"},
      {DSERR_ALLOCATED, "DSERR_ALLOCATED"},
      {DSERR_CONTROLUNAVAIL, "DSERR_CONTROLUNAVAIL"},
      {DSERR_INVALIDCALL, "DSERR_INVALIDCALL"},
      {DSERR_PRIOLEVELNEEDED, "DSERR_PRIOLEVELNEEDED"},
      {DSERR_BADFORMAT, "DSERR_BADFORMAT"},
      {DSERR_NODRIVER, "DSERR_NODRIVER"},
      {DSERR_ALREADYINITIALIZED, "DSERR_ALREADYINITIALIZED"},
      {DSERR_BUFFERLOST, "DSERR_BUFFERLOST"},
      {DSERR_OTHERAPPHASPRIO, "DSERR_OTHERAPPHASPRIO"},
      {DSERR_UNINITIALIZED, "DSERR_UNINITIALIZED"},
  };
  for (const auto& n : names)
    if (n.code == code) return n.name;
  // Unknown codes share this buffer, so a returned text lasts until the next unknown code is
  // formatted.
  static char buf[32];
  std::snprintf(buf, sizeof(buf), "DSERR 0x%x", code);
  return buf;
}
