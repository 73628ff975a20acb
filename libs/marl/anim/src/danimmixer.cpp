#include <marl/danimkey.h>
#include <marl/danimlayer.h>
#include <marl/danimmixer.h>
#include <marl/danimsequence.h>
#include <marl/danimstate.h>
#include <marl/danimtrack.h>
#include <marl/danimweightmap.h>
#include <marl/dmatrix4.h>

#include <cmath>

namespace {

bool Equal(const DQuaternion& a, const DQuaternion& b) {
  return a.w == b.w && a.x == b.x && a.y == b.y && a.z == b.z;
}

struct Sample {
  DQuaternion rotation;
  DVector3 position;
  float weight;
};

// The pose of one state's track at the state's time.
Sample SampleTrack(const DAnimState* s, const DAnimTrack* track) {
  Sample out{DQuaternion(), DVector3(), s->GetWeight()};
  int n = track->GetKeyCount();
  float t = s->GetTime(), d = s->GetDuration();
  // Where to start looking: the key that evenly spaced keys put at t. A
  // sequence without duration (a single key) starts at the first key.
  int start = 0;
  if (n > 0 && d > 0) {
    double x = double(n) * double(t) / double(d);
    if (x >= double(n))
      start = n - 1;
    else if (x > 0)
      start = int(x);
  }
  DAnimKey *k0, *k1;
  track->FindKeys(t, start, &k0, &k1);
  if (!k0) return out;
  if (t == k0->time || !k1) {
    // On a key, or past the last one: that key's pose.
    out.rotation = k0->rotation;
    out.position = k0->position;
    return out;
  }
  float span = k1->time - k0->time;
  float f = span != 0 ? (t - k0->time) / span : 0;
  // Before the first key the first key's pose is held.
  if (f < 0) f = 0;
  if (f > 1) f = 1;
  if (Equal(k0->rotation, k1->rotation))
    out.rotation = k0->rotation;
  else
    k0->rotation.Slerp(k1->rotation, f, &out.rotation);
  out.position = k0->position + (k1->position - k0->position) * f;
  return out;
}

}  // namespace

DAnimMixer::DAnimMixer() : weightMap(new DAnimWeightMap()), enabled(0) {}

DAnimMixer::~DAnimMixer() {
  delete weightMap;
  for (DAnimState* s : states) delete s;
}

DAnimState* DAnimMixer::GetState(int n) const {
  return (n >= 0 && n < GetStateCount()) ? states[size_t(n)] : nullptr;
}

void DAnimMixer::AddLayer(DAnimSequence* sequence, DAnimLayer* first, float weight) {
  if (!sequence) {
    marlDeleteAnimLayerChain(first);
    return;
  }
  DAnimState* s = new DAnimState(sequence);
  s->SetWeightMap(weightMap, weightMap->Add(weight));
  s->SetLayers(first);
  states.push_back(s);
}

void DAnimMixer::Play(DAnimSequence* sequence, DAnimLayer* first, float weight) {
  Clear();
  AddLayer(sequence, first, weight);
}

void DAnimMixer::Clear() {
  // The states' weights go with them: left in the map they would keep a
  // share of every later blend.
  for (DAnimState* s : states) {
    weightMap->Remove(s->GetWeightId());
    delete s;
  }
  states.clear();
}

void DAnimMixer::Update(float dt) {
  for (size_t i = 0; i < states.size();) {
    DAnimState* s = states[i];
    if (DAnimLayer* l = s->GetCurrentLayer()) {
      l->Update(dt);
      i++;
    } else {
      weightMap->Remove(s->GetWeightId());
      delete s;
      states.erase(states.begin() + long(i));
    }
  }
}

void DAnimMixer::EvaluateTrack(int slot, DMatrix4* out) const {
  std::vector<Sample> samples;
  for (const DAnimState* s : states) {
    const DAnimSequence* seq = s->GetSequence();
    const DAnimTrack* track = seq ? seq->GetTrack(slot) : nullptr;
    if (track) samples.push_back(SampleTrack(s, track));
  }
  if (samples.empty()) return;

  // States fading in or out may all weigh 0 for this bone: then they count
  // alike.
  float total = 0;
  for (const Sample& s : samples) total += s.weight;
  if (!(total > 0)) {
    for (Sample& s : samples) s.weight = 1;
    total = float(samples.size());
  }

  // Rotations: a running slerp, each sample taking its share of the weight
  // seen so far; positions: the weighted mean.
  DQuaternion r = samples[0].rotation;
  float seen = samples[0].weight;
  DVector3 p = samples[0].position * samples[0].weight;
  for (size_t i = 1; i < samples.size(); i++) {
    const Sample& s = samples[i];
    seen += s.weight;
    if (Equal(r, s.rotation)) {
      r = s.rotation;
    } else if (seen > 0) {
      DQuaternion q;
      r.Slerp(s.rotation, s.weight / seen, &q);
      r = q;
    }
    p += s.position * s.weight;
  }
  p *= 1.0f / total;

  out->FromQuaternion(r);
  out->Translate(p);
}
