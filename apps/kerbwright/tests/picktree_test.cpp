// The triangle tree answers what the plain triangle loop answers.
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <marl/dgeode.h>

#include "edittrack.h"
#include "picking.h"
#include "picktree.h"
#include "support/trackscene.h"

namespace {

TEST(PickTree, SameHitsAsEveryTriangleOverTheSampleTrack) {
  TrackScene scene;
  EditTrack track;
  scene.Hold(track).SetDir(VT_SOURCE_DIR "/data/tracks/ringwood");
  ASSERT_TRUE(track.Load());
  // Rays from a ring of eyes around and above the track, in a fan of
  // directions (down, level, up, and along the axes).
  uint32_t seed = 12345;
  // A fixed seed gives the same rays on every run of the program, so a reported node and ray
  // number can be found again. The shift leaves 24 bits, which a float holds exactly, so the
  // result is at least 0 and below 1.
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1 << 24);
  };
  int hits = 0, rays = 0;
  for (int n = 0; n < track.GetNodeCount(); n++) {
    const DGeode* m = track.GetNode(n)->geode;
    PickTree tree(m);
    for (int i = 0; i < 400; i++, rays++) {
      // The eyes lie within 300 of the origin in x and z, at heights from -5 to 55.
      const DVector3 o(next() * 600 - 300, next() * 60 - 5, next() * 600 - 300);
      DVector3 d(next() * 2 - 1, next() * 2 - 1.2f, next() * 2 - 1);
      // Rays along an axis have zero components, which the random directions hardly ever give. The
      // random values are drawn first all the same, so the rays after these do not shift.
      if (i % 50 == 0) d.Set(0, -1, 0);
      if (i % 50 == 1) d.Set(1, 0, 0);
      // With a unit direction, t is a distance in world units, which the tolerance below relies
      // on.
      d.NormalizeToUnit();
      for (bool snapOn : {false, true}) {
        PickSnap snap;
        snap.toVertex = snapOn;
        DVector3 a(7, 7, 7), b(7, 7, 7);
        float ta = -1, tb = -1;
        const bool ha = RayGeode(d, &a, o, m, &ta, snap), hb = tree.Intersect(d, &b, o, &tb, snap);
        ASSERT_EQ(ha, hb) << "node " << n << " ray " << i;
        if (!ha) continue;
        hits++;
        // The tolerance grows with the distance: 0.001 up to 1 unit, 0.1 at 100 units.
        EXPECT_NEAR(ta, tb, 1e-3f * std::fmax(1.0f, ta)) << "node " << n << " ray " << i;
        if (!snapOn) {
          EXPECT_LT(a.DistanceTo(b), 1e-2f) << "node " << n << " ray " << i;
        }
      }
    }
  }
  // Guards against a pass in which nearly every ray misses. Hits count for both snap settings, so
  // one ray can add two.
  EXPECT_GT(hits, rays / 4);
}

TEST(PickTree, EmptyModelsAndHitsBehindTheEye) {
  DGeode empty("empty");
  PickTree none(&empty);
  EXPECT_EQ(none.GetTriangleCount(), 0);
  DVector3 h;
  float t = 0;
  EXPECT_FALSE(none.Intersect(DVector3(0, -1, 0), &h, DVector3(0, 0, 0), &t));
  // A tree over no model at all is allowed and answers like an empty one.
  PickTree null(nullptr);
  EXPECT_FALSE(null.Intersect(DVector3(0, -1, 0), &h, DVector3(0, 0, 0), &t));

  TrackScene scene;
  EditTrack track;
  scene.Hold(track).SetDir(VT_SOURCE_DIR "/data/tracks/ringwood");
  ASSERT_TRUE(track.Load());
  // Terrain below the eye: looking up finds nothing.
  PickTree terrain(track.GetNode(0)->geode);
  EXPECT_GT(terrain.GetTriangleCount(), 0);
  EXPECT_TRUE(terrain.Intersect(DVector3(0, -1, 0), &h, DVector3(10, 50, 10), &t));
  // This ties the test to the sample track: node 0 must be its terrain, with height -2.1 at x =
  // 10, z = 10.
  EXPECT_NEAR(h.y, -2.1f, 1e-4f);
  EXPECT_FALSE(terrain.Intersect(DVector3(0, 1, 0), &h, DVector3(10, 50, 10), &t));
}

}  // namespace
