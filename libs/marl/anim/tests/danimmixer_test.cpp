// Playback: the weight map's arithmetic, the four layer controllers and
// their chains, the mixer's states, and the blended poses of one and several
// states.
#include <marl/danimkey.h>
#include <marl/danimlayergotoweight.h>
#include <marl/danimlayerplay.h>
#include <marl/danimlayerplayreversed.h>
#include <marl/danimlayertimeconstraint.h>
#include <marl/danimmixer.h>
#include <marl/danimsequence.h>
#include <marl/danimstate.h>
#include <marl/danimtrack.h>
#include <marl/danimweightmap.h>
#include <marl/dmatrix4.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const float kPi = 3.14159265f;

// A sequence with one track in slot 0: keys at the given times, turning
// about y by the given angles (degrees) and moving along x.
DAnimSequence* Sequence(float duration, std::vector<float> times, std::vector<float> yaw,
                        std::vector<float> x) {
  DAnimSequence* s = new DAnimSequence("s");
  s->SetDuration(duration);
  DAnimTrack* t = new DAnimTrack();
  for (size_t i = 0; i < times.size(); i++) {
    DAnimKey* k = new DAnimKey();
    k->time = times[i];
    k->rotation.FromAxisAngle(DVector3(0, 1, 0), yaw[i] * kPi / 180);
    k->position.Set(x[i], 0, 0);
    t->AddKey(k);
  }
  s->AddTrack(t, 0);
  return s;
}

// Yaw (degrees) and x of a bone matrix.
void Pose(const DMatrix4& m, float* yaw, float* x) {
  *yaw = std::atan2(m.At(0, 2), m.At(0, 0)) * 180 / kPi;
  *x = m.m[12];
}

}  // namespace

TEST(DAnimWeightMap, EqualSharesAndSetWeight) {
  DAnimWeightMap m;
  int a = m.Add(-1);
  EXPECT_EQ(m.GetWeight(a), 1);
  int b = m.Add(-1);
  EXPECT_FLOAT_EQ(m.GetWeight(a), 0.5f);
  EXPECT_FLOAT_EQ(m.GetWeight(b), 0.5f);
  int c = m.Add(-1);
  for (int id : {a, b, c}) EXPECT_NEAR(m.GetWeight(id), 1.0f / 3, 1e-6f);
  EXPECT_TRUE(a > 0 && b > a && c > b);

  DAnimWeightMap w;
  int x = w.Add(1), y = w.Add(0.6f), z = w.Add(0);
  EXPECT_NEAR(w.GetWeight(x), 0.4f, 1e-6f);
  EXPECT_NEAR(w.GetWeight(y), 0.6f, 1e-6f);
  EXPECT_EQ(w.GetWeight(z), 0);
  // Others at 0.4 and 0.6: 0.25 leaves them 0.3 and 0.45.
  w.SetWeight(z, 0.25f);
  EXPECT_NEAR(w.GetWeight(z), 0.25f, 1e-6f);
  EXPECT_NEAR(w.GetWeight(x), 0.3f, 1e-6f);
  EXPECT_NEAR(w.GetWeight(y), 0.45f, 1e-6f);
  // 1.5: the entry takes everything.
  w.SetWeight(y, 1.5f);
  EXPECT_EQ(w.GetWeight(y), 1);
  EXPECT_EQ(w.GetWeight(x), 0);
  EXPECT_EQ(w.GetWeight(z), 0);
  // All others at 0: they are set to 0.1 each first and share 0.5 equally.
  w.SetWeight(y, 0.5f);
  EXPECT_NEAR(w.GetWeight(y), 0.5f, 1e-6f);
  EXPECT_NEAR(w.GetWeight(x), 0.25f, 1e-6f);
  EXPECT_NEAR(w.GetWeight(z), 0.25f, 1e-6f);
  w.SetWeight(z, -3);
  EXPECT_EQ(w.GetWeight(z), 0);
  EXPECT_NEAR(w.GetWeight(x) + w.GetWeight(y), 1, 1e-6f);
  // Removing renormalises.
  w.Remove(y);
  EXPECT_NEAR(w.GetWeight(x), 1, 1e-6f);
  EXPECT_EQ(w.GetCount(), 2);
  EXPECT_EQ(w.GetWeight(12345), 0);
  // An entry alone holds everything whatever it is set to.
  DAnimWeightMap one;
  int o = one.Add(0.3f);
  EXPECT_EQ(one.GetWeight(o), 1);
  one.SetWeight(o, 0.1f);
  EXPECT_EQ(one.GetWeight(o), 1);
  // Ids are not reused.
  one.Remove(o);
  EXPECT_GT(one.Add(-1), o);
}

TEST(DAnimLayerPlay, RepeatsThenFinishesOnTheLastFrame) {
  DAnimSequence* s = Sequence(1, {0, 1}, {0, 0}, {0, 0});
  DAnimMixer mixer;
  DAnimLayerPlay* play = new DAnimLayerPlay(2, 1, nullptr);
  mixer.AddLayer(s, play, -1);
  DAnimState* st = mixer.GetState(0);
  std::vector<float> times;
  for (int i = 0; i < 6 && st->GetCurrentLayer(); i++) {
    mixer.Update(0.4f);
    times.push_back(st->GetTime());
  }
  // 0.4, 0.8, past 1: restart at 0; 0.4, 0.8, past 1: stop at 1.
  const std::vector<float> want = {0.4f, 0.8f, 0, 0.4f, 0.8f, 1};
  ASSERT_EQ(times.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) EXPECT_NEAR(times[i], want[i], 1e-5f) << i;
  EXPECT_EQ(st->GetCurrentLayer(), nullptr);
  // The finished state goes on the next update, its weight with it.
  mixer.Update(0.4f);
  EXPECT_EQ(mixer.GetStateCount(), 0);
  EXPECT_EQ(mixer.GetWeightMap()->GetCount(), 0);
  delete s;
}

TEST(DAnimLayerPlay, ZeroRepeatsLoopForEver) {
  DAnimSequence* s = Sequence(1, {0, 1}, {0, 0}, {0, 0});
  DAnimMixer mixer;
  mixer.AddLayer(s, new DAnimLayerPlay(0, 2, nullptr), -1);
  for (int i = 0; i < 1000; i++) mixer.Update(0.3f);
  ASSERT_EQ(mixer.GetStateCount(), 1);
  EXPECT_NE(mixer.GetState(0)->GetCurrentLayer(), nullptr);
  EXPECT_LE(mixer.GetState(0)->GetTime(), 1);
  delete s;
}

TEST(DAnimLayerPlayReversed, RunsBackwardAndEndsOnTheFirstFrame) {
  DAnimSequence* s = Sequence(1, {0, 1}, {0, 0}, {0, 0});
  DAnimMixer mixer;
  mixer.AddLayer(s, new DAnimLayerPlayReversed(2, 1, nullptr), -1);
  DAnimState* st = mixer.GetState(0);
  st->SetTime(1);
  std::vector<float> times;
  for (int i = 0; i < 6 && st->GetCurrentLayer(); i++) {
    mixer.Update(0.4f);
    times.push_back(st->GetTime());
  }
  const std::vector<float> want = {0.6f, 0.2f, 1, 0.6f, 0.2f, 0};
  ASSERT_EQ(times.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) EXPECT_NEAR(times[i], want[i], 1e-5f) << i;
  EXPECT_EQ(st->GetCurrentLayer(), nullptr);
  delete s;
}

TEST(DAnimLayerTimeConstraint, HoldsTheTimeWithinTheSequence) {
  DAnimSequence* s = Sequence(2, {0, 2}, {0, 0}, {0, 0});
  DAnimMixer mixer;
  auto* tc = new DAnimLayerTimeConstraint(5, nullptr);
  mixer.AddLayer(s, tc, -1);
  for (int i = 0; i < 3; i++) mixer.Update(0.01f);
  EXPECT_EQ(mixer.GetState(0)->GetTime(), 2);
  tc->SetTimeValue(-3);
  mixer.Update(0.01f);
  EXPECT_EQ(mixer.GetState(0)->GetTime(), 0);
  tc->SetTimeValue(1);
  mixer.Update(0.25f);
  EXPECT_EQ(mixer.GetState(0)->GetTime(), 1.25f);
  EXPECT_EQ(mixer.GetState(0)->GetCurrentLayer(), tc);  // never finishes
  delete s;
}

TEST(DAnimLayerGotoWeight, FadesWhileTheOthersFollowThenHandsOver) {
  DAnimSequence* a = Sequence(1, {0, 1}, {0, 0}, {0, 0});
  DAnimSequence* b = Sequence(1, {0, 1}, {0, 0}, {0, 0});
  DAnimMixer mixer;
  mixer.AddLayer(a, new DAnimLayerTimeConstraint(0, nullptr), -1);
  // B fades in from a small weight to 0.8 at 1 per second, then plays once.
  mixer.AddLayer(b, new DAnimLayerGotoWeight(0.8f, 1, new DAnimLayerPlay(1, 1, nullptr)), 0.1f);
  DAnimState* sa = mixer.GetState(0);
  DAnimState* sb = mixer.GetState(1);
  EXPECT_NEAR(sb->GetWeight(), 0.1f, 1e-6f);
  mixer.Update(0.25f);
  EXPECT_NEAR(sb->GetWeight(), 0.35f, 1e-6f);
  EXPECT_NEAR(sa->GetWeight(), 0.65f, 1e-6f);
  mixer.Update(0.25f);
  mixer.Update(0.25f);  // 0.85 would pass the target: held at 0.8
  EXPECT_NEAR(sb->GetWeight(), 0.8f, 1e-6f);
  EXPECT_NEAR(sa->GetWeight(), 0.2f, 1e-6f);
  // The next layer plays on.
  EXPECT_NE(sb->GetCurrentLayer(), nullptr);
  EXPECT_EQ(sb->GetTime(), 0);
  mixer.Update(0.5f);
  EXPECT_EQ(sb->GetTime(), 0.5f);
  // Fading out, alone: done at once.
  DAnimMixer solo;
  solo.AddLayer(a, new DAnimLayerGotoWeight(0, 1, nullptr), -1);
  solo.Update(0.1f);
  EXPECT_EQ(solo.GetState(0)->GetCurrentLayer(), nullptr);
  EXPECT_EQ(solo.GetState(0)->GetWeight(), 1);
  delete a;
  delete b;
}

TEST(DAnimMixer, FinishedStatesLeaveAndTheRestRenormalise) {
  DAnimSequence* s = Sequence(1, {0, 1}, {0, 0}, {0, 0});
  DAnimMixer mixer;
  EXPECT_FALSE(mixer.IsEnabled());
  mixer.AddLayer(s, new DAnimLayerPlay(1, 10, nullptr), -1);
  mixer.AddLayer(s, new DAnimLayerPlay(0, 1, nullptr), -1);
  mixer.AddLayer(s, new DAnimLayerPlay(0, 1, nullptr), -1);
  EXPECT_NEAR(mixer.GetState(1)->GetWeight(), 1.0f / 3, 1e-6f);
  mixer.Update(0.2f);  // the first runs out
  EXPECT_EQ(mixer.GetStateCount(), 3);
  mixer.Update(0.2f);
  ASSERT_EQ(mixer.GetStateCount(), 2);
  EXPECT_NEAR(mixer.GetState(0)->GetWeight(), 0.5f, 1e-6f);
  EXPECT_NEAR(mixer.GetState(1)->GetWeight(), 0.5f, 1e-6f);
  // A null sequence plays nothing.
  mixer.AddLayer(nullptr, new DAnimLayerPlay(1, 1, nullptr), -1);
  EXPECT_EQ(mixer.GetStateCount(), 2);
  delete s;
}

// Play clears the states before it; their weights go with them, so the new
// state plays at full weight however often Play is called.
TEST(DAnimMixer, PlayAfterPlayHasFullWeight) {
  DAnimSequence* a = Sequence(1, {0, 1}, {0, 90}, {0, 4});
  DAnimMixer mixer;
  for (int i = 0; i < 3; i++) {
    mixer.Play(a, new DAnimLayerPlay(1, 1, nullptr), -1);
    ASSERT_EQ(mixer.GetStateCount(), 1);
    EXPECT_EQ(mixer.GetState(0)->GetWeight(), 1) << i;
    EXPECT_EQ(mixer.GetWeightMap()->GetCount(), 1);
  }
  mixer.GetState(0)->SetTime(1);
  DMatrix4 m;
  mixer.EvaluateTrack(0, &m);
  float yaw, x;
  Pose(m, &yaw, &x);
  EXPECT_NEAR(yaw, 90, 1e-3f);
  EXPECT_NEAR(x, 4, 1e-5f);
  mixer.Clear();
  EXPECT_EQ(mixer.GetWeightMap()->GetCount(), 0);
  delete a;
}

TEST(DAnimMixer, OneStatePoses) {
  DAnimSequence* s = Sequence(2, {0, 1, 2}, {0, 90, 90}, {0, 2, 6});
  DAnimMixer mixer;
  mixer.AddLayer(s, new DAnimLayerTimeConstraint(0, nullptr), -1);
  DAnimState* st = mixer.GetState(0);
  struct {
    float t, yaw, x;
  } cases[] = {
      {0, 0, 0},
      {0.5f, 45, 1},
      {1, 90, 2},
      {1.5f, 90, 4},
      {2, 90, 6},
      // Past the last key the last pose holds (no snap to the rest pose).
      {2.5f, 90, 6},
      {100, 90, 6},
  };
  for (auto c : cases) {
    st->SetTime(c.t);
    DMatrix4 m;
    m.SetAll(9);
    mixer.EvaluateTrack(0, &m);
    float yaw, x;
    Pose(m, &yaw, &x);
    EXPECT_NEAR(yaw, c.yaw, 1e-3f) << c.t;
    EXPECT_NEAR(x, c.x, 1e-5f) << c.t;
    EXPECT_NEAR(m.m[15], 1, 1e-5f);
  }
  // A slot without a track in any state leaves the matrix alone.
  DMatrix4 keep;
  keep.SetAll(3);
  mixer.EvaluateTrack(1, &keep);
  mixer.EvaluateTrack(-1, &keep);
  mixer.EvaluateTrack(500, &keep);
  EXPECT_EQ(keep.m[0], 3);
  delete s;
}

TEST(DAnimMixer, ASingleKeyWithoutDurationHoldsItsPose) {
  DAnimSequence* s = Sequence(0, {0}, {30}, {5});
  DAnimMixer mixer;
  mixer.AddLayer(s, new DAnimLayerPlay(0, 1, nullptr), -1);
  for (int i = 0; i < 3; i++) {
    mixer.Update(0.1f);
    DMatrix4 m;
    mixer.EvaluateTrack(0, &m);
    float yaw, x;
    Pose(m, &yaw, &x);
    EXPECT_NEAR(yaw, 30, 1e-3f);
    EXPECT_NEAR(x, 5, 1e-5f);
  }
  delete s;
}

TEST(DAnimMixer, BlendedStatesAverageByWeight) {
  DAnimSequence* a = Sequence(1, {0, 1}, {0, 0}, {2, 2});
  DAnimSequence* b = Sequence(1, {0, 1}, {90, 90}, {6, 6});
  DAnimSequence* c = Sequence(1, {0, 1}, {120, 120}, {10, 10});
  DAnimMixer mixer;
  mixer.AddLayer(a, new DAnimLayerTimeConstraint(0.5f, nullptr), -1);
  mixer.AddLayer(b, new DAnimLayerTimeConstraint(0.5f, nullptr), -1);
  mixer.Update(0);
  DMatrix4 m;
  float yaw, x;
  mixer.EvaluateTrack(0, &m);
  Pose(m, &yaw, &x);
  EXPECT_NEAR(yaw, 45, 1e-3f);
  EXPECT_NEAR(x, 4, 1e-5f);  // the mean, not the sum
  mixer.GetWeightMap()->SetWeight(mixer.GetState(1)->GetWeightId(), 0.75f);
  mixer.EvaluateTrack(0, &m);
  Pose(m, &yaw, &x);
  EXPECT_NEAR(yaw, 67.5f, 1e-3f);
  EXPECT_NEAR(x, 5, 1e-5f);
  // A state faded out to 0 takes no part.
  mixer.GetWeightMap()->SetWeight(mixer.GetState(1)->GetWeightId(), 0);
  mixer.EvaluateTrack(0, &m);
  Pose(m, &yaw, &x);
  EXPECT_NEAR(yaw, 0, 1e-3f);
  EXPECT_NEAR(x, 2, 1e-5f);
  // Three equal states: each counts a third.
  mixer.Clear();
  for (DAnimSequence* s : {a, b, c}) mixer.AddLayer(s, new DAnimLayerTimeConstraint(0.5f, nullptr), -1);
  mixer.Update(0);
  mixer.EvaluateTrack(0, &m);
  Pose(m, &yaw, &x);
  EXPECT_NEAR(yaw, 70, 1e-3f);
  EXPECT_NEAR(x, 6, 1e-5f);
  delete a;
  delete b;
  delete c;
}

TEST(DAnimLayer, ChainsAreOwnedAndReplacedWhole) {
  // Destruction is checked by the sanitizer runs; here the links.
  auto* last = new DAnimLayerPlay(1, 1, nullptr);
  auto* mid = new DAnimLayerGotoWeight(1, 1, last);
  auto* first = new DAnimLayerPlay(1, 1, mid);
  EXPECT_EQ(first->GetNext(), mid);
  EXPECT_EQ(mid->GetPrevious(), first);
  EXPECT_EQ(last->GetPrevious(), mid);
  DAnimState state(nullptr);
  state.SetLayers(first);
  EXPECT_EQ(state.GetCurrentLayer(), first);
  EXPECT_EQ(last->GetOwner(), &state);
  first->Finish();
  EXPECT_EQ(state.GetCurrentLayer(), mid);
  // Replacing the rest of a chain deletes it.
  auto* other = new DAnimLayerPlay(1, 1, nullptr);
  first->SetNext(other);
  EXPECT_EQ(first->GetNext(), other);
  EXPECT_EQ(other->GetOwner(), &state);
  state.SetCurrentLayer(first);
  state.SetLayers(new DAnimLayerPlay(3, 1, nullptr));
  EXPECT_NE(state.GetCurrentLayer(), first);
}
