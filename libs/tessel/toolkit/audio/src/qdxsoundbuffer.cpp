/*
 * Plays the in-memory 16-bit data of a sample through one platform buffer. The constructor checks
 * the device and then the data before it creates the buffer; after a failure the buffer stays null
 * and playback calls do nothing. Set3D records the parameters in DirectSound's form and passes a
 * converted copy to the platform. The sample is not owned, yet SetFrequency reads it later, so it
 * must outlive this object.
 */
#include <tessel/qdxsoundbuffer.h>

#include <tessel/qdebug.h>
#include <tessel/qdxsound.h>
#include <tessel/qsample.h>

#include <platform/audio.h>

#include <cmath>
#include <cstring>
#include <string>

QDXSoundBuffer::QDXSoundBuffer(QSample* smp, int f, int alg)
    : buffer(nullptr), sample(smp), flags(f), algorithm(alg) {
  std::memset(&params, 0, sizeof(params));
  if (!(flags & IS3D)) {
    qwarn("QDXSoundBuffer; only 3D buffers are supported");
    flags |= IS3D;
  }
  QDXSound* dx = QDXSound::GetInstance();
  const int16_t* data = sample ? sample->GetData() : nullptr;
  if (!dx || !dx->IsOpen()) {
    qerr("QDXSoundBuffer:ctor(smp); Can't create secondary sound buffer (%s)",
         QDXSound::ErrorName(QDXSound::DSERR_UNINITIALIZED));
    return;
  }
  if (!data || sample->GetBits() != 16) {
    qerr("QDXSoundBuffer:ctor(smp); Can't create secondary sound buffer (%s)",
         QDXSound::ErrorName(QDXSound::DSERR_INVALIDPARAM));
    return;
  }
  int rate = int(sample->GetFrequency());
  // Size in bytes: 16-bit mono with 11025 frames gives 2 * 11025 * 1 = 22050.
  int bytes = sample->GetBits() / 8 * sample->GetFrameCount() * sample->GetChannels();
  std::string err;
  buffer = platform::AudioBufferCreate(data, bytes, sample->GetChannels(), rate, sample->GetBits(), &err);
  if (!buffer) {
    qerr("QDXSoundBuffer:ctor(smp); Can't create secondary sound buffer (%s)",
         QDXSound::ErrorName(QDXSound::DSERR_BADFORMAT));
    return;
  }
  // Head-related filtering is the device's choice here, never a buffer's.
  if (algorithm == ALG_HRTF_FULL || algorithm == ALG_HRTF_LIGHT)
    qwarn("QDXSoundBuffer: 3D algorithm requested is not supported on this OS.");
  // A fresh buffer's 3-D parameters, made head-relative at once.
  params.size = sizeof(params);
  params.insideConeAngle = params.outsideConeAngle = 360;
  params.coneOrientation[2] = 1.0f;
  params.minDistance = 1.0f;
  params.maxDistance = 1000000000.0f;
  params.mode = MODE_HEADRELATIVE;
  Set3D(params);
}

QDXSoundBuffer::~QDXSoundBuffer() {
  platform::AudioBufferFree(buffer);
}

void QDXSoundBuffer::Set3D(const QDX3DBuffer& p) {
  params = p;
  // The size field is set here, so whatever the caller left in it does not matter.
  params.size = sizeof(params);
  // The parameters above are recorded even when there is no buffer to apply them to.
  if (!buffer) return;
  // DirectSound's z points away from the listener; OpenAL's towards him.
  float pos[3] = {p.position[0], p.position[1], -p.position[2]};
  float vel[3] = {p.velocity[0], p.velocity[1], -p.velocity[2]};
  platform::AudioBufferSet3D(buffer, pos, vel, p.mode != MODE_NORMAL, p.minDistance, p.maxDistance);
}

void QDXSoundBuffer::Restore() {
  // A buffer held by this device is never lost: there is nothing to refill.
  if (!buffer) qwarn("QDXSoundBuffer:Restore(); can't get status");
}

bool QDXSoundBuffer::Play() {
  if (!buffer) return false;
  Restore();
  if (platform::AudioBufferIsPlaying(buffer)) {
    platform::AudioBufferRewind(buffer);
    return true;
  }
  // The loop flag is passed on at a fresh start; the rewind path above does not apply a changed
  // flag.
  if (!platform::AudioBufferPlay(buffer, (flags & LOOP) != 0)) {
    qwarn("QDXSoundBuffer::Play(); failed to play (%s)", QDXSound::ErrorName(QDXSound::DSERR_GENERIC));
    return false;
  }
  return true;
}

bool QDXSoundBuffer::IsPlaying() const {
  return buffer && platform::AudioBufferIsPlaying(buffer);
}

void QDXSoundBuffer::Stop() {
  if (!buffer) return;
  platform::AudioBufferStop(buffer);
  // Rewinding makes the next Play begin at the first frame.
  platform::AudioBufferRewind(buffer);
}

void QDXSoundBuffer::SetFrequency(int hz) {
  if (!buffer || !sample) return;
  // Zero or a negative rate selects the sample's own rate.
  platform::AudioBufferSetFrequency(buffer, hz > 0 ? float(hz) : float(sample->GetFrequency()));
}

void QDXSoundBuffer::SetVolume(int volume) {
  if (!buffer) return;
  if (volume > 0) volume = 0;
  if (volume < -10000) volume = -10000;
  // The volume is in hundredths of a decibel, so the gain is 10^(volume / 2000): 0 gives 1.0 and
  // -600 gives about 0.5. The lowest value, -10000, becomes exact silence instead of 0.00001.
  platform::AudioBufferSetGain(buffer, volume <= -10000 ? 0.0f : std::pow(10.0f, float(volume) / 2000.0f));
}
