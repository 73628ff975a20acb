// Animation data: tracks, sequences and the animation section of the .anim
// file (exact bytes, round trip, passed-over and damaged chunks, capacities)
// and the extraction of a key range into a new sequence.
#include <marl/danimation.h>
#include <marl/danimkey.h>
#include <marl/danimsequence.h>
#include <marl/danimtrack.h>
#include <tessel/qfile.h>

#include <gtest/gtest.h>
#include <testkit/tempdir.h>

#include <vector>

#include "support/animbytes.h"

using testanim::Bytes;

namespace {

// Rotation.Set takes w first, so y is the only negative component and a mixed-up order shows. The
// 7 sits in the middle of the three reserved values for the same reason.
DAnimKey* AnimKey(float t, float px = 0) {
  DAnimKey* k = new DAnimKey();
  k->time = t;
  k->position.Set(px, 2 * px, 3 * px);
  k->rotation.Set(0.5f, 0.5f, -0.5f, 0.5f);
  k->reserved[1] = 7;
  return k;
}

// Uses each time as px too, so a key made for time 3 sits at (3, 6, 9) and can still be recognised
// after its time changes. The track takes over the keys.
DAnimTrack* Track(std::vector<float> times) {
  DAnimTrack* t = new DAnimTrack();
  for (float x : times) t->AddKey(AnimKey(x, x));
  return t;
}

// Appends one key as the file stores it, matching AnimKey(t, px). The rotation has w last here,
// unlike the argument order of Set in AnimKey. Returns b so that calls can be chained.
Bytes& KeyBytes(Bytes& b, float t, float px) {
  b.Chunk("ANKY").F32(t).F32(px).F32(2 * px).F32(3 * px);
  b.F32(0.5f).F32(-0.5f).F32(0.5f).F32(0.5f);  // x, y, z, w
  return b.F32(0).F32(7).F32(0).Chunk("ANKE");
}

}  // namespace

TEST(DAnimTrack, KeysUpToTheCapacityAndTheSearchForAPair) {
  DAnimTrack t;
  DAnimKey *k0, *k1;
  t.FindKeys(1, 0, &k0, &k1);
  EXPECT_EQ(k0, nullptr);
  EXPECT_EQ(k1, nullptr);
  for (int i = 0; i < DAnimTrack::MAX_KEYS; i++) ASSERT_TRUE(t.AddKey(AnimKey(float(i))));
  // Lives on the stack, so a track that kept or deleted the refused key would break the test. A
  // refused key stays with the caller.
  DAnimKey extra;
  EXPECT_FALSE(t.AddKey(&extra));  // refused, not taken
  EXPECT_EQ(t.GetKeyCount(), 500);
  EXPECT_EQ(t.GetLastKey()->time, 499);
  EXPECT_EQ(t.GetKey(500), nullptr);
  // The keys behind the removed one move down, so index 0 now holds time 1.
  t.RemoveKey(0);
  EXPECT_EQ(t.GetKey(0)->time, 1);
  EXPECT_EQ(t.GetKeyCount(), 499);

  DAnimTrack u;
  for (float x : {0.0f, 1.0f, 2.0f, 10.0f}) u.AddKey(AnimKey(x));
  struct {
    float t;
    int start;
    float t0, t1;  // -1: none
  } cases[] = {
      {0.5f, 0, 0, 1},
      {1, 0, 1, 2},
      {-1, 0, 0, 1},
      {5, 1, 2, 10},
      {10, 0, 10, -1},
      {11, 3, 10, -1},
      // A start past the right pair (uneven keys) is moved back.
      {1.5f, 3, 1, 2},
      {0.5f, 9, 0, 1},
  };
  for (auto c : cases) {
    // The first key of the pair is the last one at or before the time, so t = 1 gives 1 and 2
    // rather than 0 and 1. Before the first key the first pair is returned; from the last key on
    // there is no second one.
    u.FindKeys(c.t, c.start, &k0, &k1);
    ASSERT_NE(k0, nullptr) << c.t;
    EXPECT_EQ(k0->time, c.t0) << c.t;
    if (c.t1 < 0)
      EXPECT_EQ(k1, nullptr) << c.t;
    else
      EXPECT_EQ(k1 ? k1->time : -99, c.t1) << c.t;
  }
  DAnimTrack one;
  one.AddKey(AnimKey(2));
  one.FindKeys(1, 0, &k0, &k1);
  EXPECT_EQ(k0->time, 2);
  EXPECT_EQ(k1, nullptr);
}

TEST(DAnimSequence, TrackSlots) {
  DAnimSequence s("walk");
  EXPECT_STREQ(s.GetName(), "walk");
  EXPECT_EQ(s.GetDuration(), 0);
  EXPECT_EQ(s.GetLongestTrack(), nullptr);
  EXPECT_EQ(s.AddTrack(Track({0, 5}), 3), 3);
  // The count is the highest used slot plus one, so empty slots below it are included and GetTrack
  // returns null for them. Loops over the tracks have to check for that.
  EXPECT_EQ(s.GetTrackCount(), 4);
  EXPECT_EQ(s.GetTrack(0), nullptr);
  // The next free slot is the one behind the highest in use; the gaps at 0 to 2 are not filled.
  EXPECT_EQ(s.AddTrack(Track({0, 9}), -1), 4);   // next free slot
  EXPECT_EQ(s.AddTrack(Track({0, 1}), 100), 5);  // outside 0..99: next free
  EXPECT_EQ(s.AddTrack(Track({0, 2}), 1), 1);
  EXPECT_EQ(s.GetTrackCount(), 6);
  EXPECT_EQ(s.GetLongestTrack()->GetLastKey()->time, 9);
  s.AddTrack(Track({0, 3}), 1);  // replaces (and deletes) the track there
  EXPECT_EQ(s.GetTrack(1)->GetLastKey()->time, 3);
  // Only empties the slot; the other tracks keep their numbers. Of the remaining last keys 5, 1
  // and 3, the 5 in slot 3 is now the longest.
  s.DeleteTrack(4);
  EXPECT_EQ(s.GetTrack(4), nullptr);
  EXPECT_EQ(s.GetLongestTrack()->GetLastKey()->time, 5);
  s.DeleteTrack(40);
  EXPECT_EQ(s.GetTrack(-1), nullptr);
  // 99 tracks fill the sequence.
  DAnimSequence full;
  for (int i = 0; i < 99; i++) ASSERT_EQ(full.AddTrack(new DAnimTrack(), -1), i);
  // On the stack, because a sequence must not take ownership of a track it refuses.
  DAnimTrack refused;
  EXPECT_EQ(full.AddTrack(&refused, -1), -1);
  EXPECT_EQ(full.AddTrack(&refused, 99), -1);
}

TEST(DAnimation, SaveWritesTheSectionByteForByte) {
  testkit::TempDir dir;
  const std::string path = dir.file("a.anim");
  DAnimation a;
  EXPECT_FLOAT_EQ(a.GetFrameTime(), 0.033f);
  DAnimSequence* s = new DAnimSequence("wave");
  s->SetDuration(2);
  s->AddTrack(Track({0, 2}), 1);
  ASSERT_TRUE(a.AddSequence(s));
  {
    // The inner scope destroys f before ReadAll opens the same path.
    QFile f(path.c_str(), QFile::WRITE);
    ASSERT_TRUE(a.Save(&f));
  }
  Bytes want;
  want.Chunk("ANIN").Chunk("ANSQ").Str("wave").F32(2);
  // The track's slot is stored with it and the empty slot 0 is not written at all. That is how the
  // loaded sequence gets a track count of 2 with a null track 0.
  want.Chunk("ANTR").I32(1);
  KeyBytes(want, 0, 0);
  KeyBytes(want, 2, 2);
  want.Chunk("ANTE").Chunk("ANSE").Chunk("ANIE");
  EXPECT_EQ(testanim::ReadAll(path), want.data);

  DAnimation back;
  QFile f(path.c_str());
  ASSERT_TRUE(back.Load(&f));
  ASSERT_EQ(back.GetSequenceCount(), 1);
  DAnimSequence* b = back.GetSequence(0);
  EXPECT_STREQ(b->GetName(), "wave");
  EXPECT_EQ(b->GetDuration(), 2);
  ASSERT_EQ(b->GetTrackCount(), 2);
  EXPECT_EQ(b->GetTrack(0), nullptr);
  DAnimKey* k = b->GetTrack(1)->GetKey(1);
  EXPECT_EQ(k->time, 2);
  EXPECT_EQ(k->position, DVector3(2, 4, 6));
  EXPECT_EQ(k->rotation.w, 0.5f);
  EXPECT_EQ(k->rotation.y, -0.5f);
  EXPECT_EQ(k->reserved[1], 7);
}

TEST(DAnimation, LoadPassesOverStrayChunksAndDropsWhatDoesNotFit) {
  Bytes b;
  b.Chunk("ANIN").Chunk("JUNK");
  b.Chunk("ANTR");  // no sequence open: passed over by its header
  b.Chunk("ANKY");  // likewise
  // Offers more sequences than fit; Load drops the surplus and still succeeds. The slot i % 3 puts
  // the track of s2 in slot 2, hence its track count of 3.
  for (int i = 0; i < 21; i++) {
    b.Chunk("ANSQ").Str("s" + std::to_string(i)).F32(1);
    b.Chunk("ANTR").I32(i % 3);
    KeyBytes(b, 0, float(i));
    b.Chunk("ANTE").Chunk("ANSE");
  }
  // An unfinished sequence at the end is dropped.
  b.Chunk("ANSQ").Str("open").F32(1).Chunk("ANTR").I32(0);
  KeyBytes(b, 0, 1);
  DAnimation a;
  ASSERT_TRUE(a.Load(b.File().get()));
  EXPECT_EQ(a.GetSequenceCount(), DAnimation::MAX_SEQUENCES);
  EXPECT_STREQ(a.GetSequence(18)->GetName(), "s18");
  EXPECT_EQ(a.GetSequence(2)->GetTrackCount(), 3);
  EXPECT_EQ(a.GetSequence(2)->GetTrack(2)->GetKey(0)->position.x, 2);
  // A sequence opened twice keeps the second; ANIE ends the section.
  Bytes c;
  // This section starts without ANIN, and "a" still has an open track when "b" begins; both are
  // accepted.
  c.Chunk("ANSQ").Str("a").F32(1).Chunk("ANTR").I32(0);
  c.Chunk("ANSQ").Str("b").F32(3).Chunk("ANSE").Chunk("ANIE");
  c.Chunk("ANSQ").Str("after").F32(1).Chunk("ANSE");
  DAnimation d;
  ASSERT_TRUE(d.Load(c.File().get()));
  ASSERT_EQ(d.GetSequenceCount(), 1);
  EXPECT_STREQ(d.GetSequence(0)->GetName(), "b");
  // Nothing to read.
  Bytes none;
  EXPECT_FALSE(d.Load(none.File().get()));
  EXPECT_FALSE(d.Load(nullptr));
}

TEST(DAnimation, SequencesAreAddedRemovedAndExtracted) {
  DAnimation a;
  DAnimSequence* s = new DAnimSequence("all");
  s->SetDuration(4);
  s->AddTrack(Track({0, 1, 2, 3, 4}), 0);
  s->AddTrack(Track({0, 1, 2, 3}), 2);
  ASSERT_TRUE(a.AddSequence(s));
  // The start of the range is included and its end is not: keys 1, 2 and 3 are copied and shifted
  // to 0, 1 and 2. The duration is the last key's new time, 2, not the range's length of 3. Tracks
  // keep their slots, so slot 1 stays empty.
  ASSERT_TRUE(a.ExtractSequence(0, "middle", 1, 4));
  ASSERT_EQ(a.GetSequenceCount(), 2);
  DAnimSequence* m = a.GetSequence(1);
  EXPECT_STREQ(m->GetName(), "middle");
  ASSERT_EQ(m->GetTrackCount(), 3);
  EXPECT_EQ(m->GetTrack(1), nullptr);
  const DAnimTrack* t = m->GetTrack(0);
  ASSERT_EQ(t->GetKeyCount(), 3);
  EXPECT_EQ(t->GetKey(0)->time, 0);
  EXPECT_EQ(t->GetKey(2)->time, 2);
  EXPECT_EQ(t->GetKey(2)->position.x, 3);  // the key's own values come along
  EXPECT_EQ(m->GetDuration(), 2);
  // A range no track has leaves no tracks: no sequence is added.
  EXPECT_TRUE(a.ExtractSequence(0, "none", 7, 9));
  EXPECT_EQ(a.GetSequenceCount(), 2);
  // A source without tracks, or none at all.
  a.AddSequence(new DAnimSequence("empty"));
  // Index 2 is "empty", since the extraction of "none" added nothing.
  EXPECT_FALSE(a.ExtractSequence(2, "x", 0, 1));
  EXPECT_FALSE(a.ExtractSequence(9, "x", 0, 1));
  // The sequences behind move down, so "middle" becomes index 0; indices held from before the call
  // are stale.
  EXPECT_TRUE(a.RemoveSequence(0));
  EXPECT_STREQ(a.GetSequence(0)->GetName(), "middle");
  EXPECT_FALSE(a.RemoveSequence(5));
  a.Clear();
  EXPECT_EQ(a.GetSequenceCount(), 0);
  // Full: the extraction is refused.
  for (int i = 0; i < DAnimation::MAX_SEQUENCES; i++) {
    DAnimSequence* q = new DAnimSequence("q");
    q->AddTrack(Track({0, 1}), 0);
    ASSERT_TRUE(a.AddSequence(q));
  }
  // Stays with the caller when refused, hence a local object.
  DAnimSequence extra;
  EXPECT_FALSE(a.AddSequence(&extra));
  EXPECT_FALSE(a.ExtractSequence(0, "more", 0, 1));
}
