/*
 * Plays the animation sequences stored with a model on its skeleton. Command or Reset puts a
 * sequence into the mixer and sets the playing flag; Update then advances the mixer, poses the
 * skeleton from it and lastly updates the skin. The mixer is owned here and is replaced whenever a
 * model is attached or loaded.
 */
#include <engine/track/vanimatedanibone.h>

#include <engine/track/vtrackmodel.h>
#include <marl/danimation.h>
#include <marl/danimlayerplay.h>
#include <marl/danimmixer.h>
#include <marl/dgeode.h>
#include <marl/dskeleton.h>

#include <cstring>

namespace {

// The sequence number of a command: the characters from `at` on, all
// decimal digits (at most nine, so that it cannot overflow); -1 otherwise.
int SequenceNumber(const char* text, size_t length, size_t at) {
  // A missing or overlong number gives -1, which PlaySequence ignores.
  if (at >= length || length - at > 9) return -1;
  int n = 0;
  for (size_t i = at; i < length; i++) {
    if (text[i] < '0' || text[i] > '9') return -1;
    n = n * 10 + (text[i] - '0');
  }
  return n;
}

}  // namespace

VAnimatedAniBone::~VAnimatedAniBone() {
  delete mixer;
}

void VAnimatedAniBone::NewMixer() {
  delete mixer;
  mixer = new DAnimMixer();
  playing = false;
}

bool VAnimatedAniBone::AttachModel(VTrackModel* model_, const DVector3* position_) {
  VAnimated::AttachModel(model_, position_);
  NewMixer();
  return true;
}

bool VAnimatedAniBone::LoadOffsets(QInfo& info, const char* prefix, const char* name_) {
  if (!VAnimated::LoadOffsets(info, prefix, name_)) return false;
  const DGeode* g = model->GetGeode();
  // All these parts are needed for playing, so a model lacking one is dropped together with the
  // mixer, and the load fails.
  if (g && g->GetGeobCount() < 2 && model->GetSkeleton() && model->GetSkin() && model->GetAnimation()) {
    NewMixer();
    return true;
  }
  DeleteModel();
  delete mixer;
  mixer = nullptr;
  return false;
}

void VAnimatedAniBone::Stop() {
  playing = false;
  if (mixer) mixer->Clear();
}

void VAnimatedAniBone::PlaySequence(int index, int repeats) {
  DAnimation* a = model ? model->GetAnimation() : nullptr;
  if (mixer && a && index >= 0 && index < a->GetSequenceCount())
    mixer->Play(a->GetSequence(index), new DAnimLayerPlay(repeats, 1, nullptr), 1);
}

void VAnimatedAniBone::Command(const qstring& text) {
  const char* t = text.cstr();
  const size_t n = std::strlen(t);
  if (std::strcmp(t, "stop") == 0) {
    Stop();
  } else if (std::strstr(t, "playloop")) {
    Stop();
    PlaySequence(SequenceNumber(t, n, 9), -1);
    playing = true;
  } else if (std::strstr(t, "play")) {
    Stop();
    PlaySequence(SequenceNumber(t, n, 5), 1);
    playing = true;
  }
}

void VAnimatedAniBone::Reset() {
  Stop();
  PlaySequence(0, 1);
  playing = true;
  // A step of no time poses the model at the start of sequence 0 at once, without waiting for the
  // next frame.
  const int zero = 0;
  Update(&zero);
}

void VAnimatedAniBone::Update(const int* deltaMs) {
  if (!mixer || !playing) return;
  // The mixer takes seconds: 20 ms becomes 0.02. A null delta counts as no time.
  mixer->Update(float(deltaMs ? *deltaMs : 0) / 1000);
  if (DSkeleton* s = model ? model->GetSkeleton() : nullptr) {
    s->ApplyAnimation(mixer);
    model->UpdateSkin();
  }
}

void VAnimatedAniBone::PaintDebug(const QColor* colour) {
  if (DSkeleton* s = model ? model->GetSkeleton() : nullptr) {
    s->UpdatePaintMatrices();
    s->Paint(&matrix, colour);
  }
}
