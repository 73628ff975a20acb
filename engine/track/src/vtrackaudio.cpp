/*
 * Keeps a track's positioned sounds and plays them by the camera's distance. Sources are added up
 * to a fixed limit; each update gives a source its voice when the camera is first inside its
 * radius, then sets volume and position. Releasing drops the voices but keeps the sources, so a
 * later update can ask again.
 */
#include <engine/track/vtrackaudio.h>

#include <engine/track/vtrack.h>
#include <engine/track/vtrackengine.h>

#include <tessel/qdebug.h>

#include <cstring>

VTrackAudio::VTrackAudio(const char* p) : path(p ? p : "") {
  const char* name = p ? p : "";
  const char* slash = std::strrchr(name, '/');
  const char* back = std::strrchr(name, '\\');
  // The later separator wins, so "a/b\c.wav" yields "c.wav".
  if (back && (!slash || back > slash)) slash = back;
  sample = slash ? slash + 1 : name;
}

bool VTrackAudio::Load() {
  qwarn("VTrackAudio:Load() nyi");
  return false;
}

bool VTrack::AddTrackAudio(VTrackAudio&& source) {
  if (int(audioSources.size()) >= MAX_AUDIO) {
    qwarn("VTrack:AddTrackAudio(); max (%d) exceeded", MAX_AUDIO);
    return false;
  }
  audioSources.push_back(std::move(source));
  return true;
}

void VTrack::ReleaseAudio() {
  for (VTrackAudio& a : audioSources) {
    a.producer.reset();
    a.voiceAsked = false;
    a.flags &= ~VTrackAudio::PLAYING;
  }
}

void VTrack::UpdateAudio() {
  float cam[3];
  if (!engine || !engine->GetCameraOrigin(cam)) return;
  UpdateAudio(cam);
}

void VTrack::UpdateAudio(const float cam[3]) {
  static const float kStill[3] = {0, 0, 0};
  for (VTrackAudio& a : audioSources) {
    const float dx = cam[0] - a.pos[0], dy = cam[1] - a.pos[1], dz = cam[2] - a.pos[2];
    const float d2 = dx * dx + dy * dy + dz * dz;
    const float r2 = a.radius * a.radius;
    // A radius of 0 (a missing radius key) is never inside, which also
    // keeps 0/0 out of the volume.
    if (!(r2 > 0) || r2 < d2 || !(d2 == d2)) {
      // Muted rather than stopped: PLAYING stays set, so coming back into range only raises the
      // volume.
      if ((a.flags & VTrackAudio::PLAYING) && a.producer) a.producer->SetVolume(0);
      continue;
    }
    if (!a.producer && !a.voiceAsked && engine) {
      // Set before the attempt, so a voice that can't be created isn't requested again every
      // update.
      a.voiceAsked = true;
      a.producer.reset(engine->CreateAmbientVoice(a.path.cstr()));
    }
    if (!a.producer) continue;
    if (!(a.flags & VTrackAudio::PLAYING)) {
      a.producer->Play();
      a.flags |= VTrackAudio::PLAYING;
    }
    // Falls with the squared distance: 0.75 at half the radius, 0 at the edge.
    a.producer->SetVolume(1 - d2 / r2);
    a.producer->Set3D(a.pos, kStill);
  }
}
