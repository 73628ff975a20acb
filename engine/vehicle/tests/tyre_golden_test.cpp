// Golden values of the four tyre model variants, computed once by an
// independent means: tests/data/tyre_golden.py writes the force formulas out
// again in Python double precision (from the same coefficient sets, rounded to
// float32 as the ini reader rounds them) and printed the table below.
//
// Tolerance: the C++ model rounds every step to float32, the script does not.
// Each value must agree within 1e-5 of the largest magnitude that quantity
// reaches in its coefficient set's rows (measured deviation: below 4e-7).
#include <vehicle/vtiremodel.h>

#include <cmath>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <tessel/qinfo.h>

#include <testkit/reportcapture.h>

namespace {

// One reference case: the inputs of a single Calculate call and the seven values expected from it.
// The five sets share the same eight input rows, from no slip through slip in one direction to
// both combined, so they can be compared row by row. Where slipRatio is not zero, fx has its sign;
// where slipAngle is not zero, fy has the sign of slipAngle.
struct Row {
  const char* set;
  // The inputs in the table are exact in float, so the model starts from the same numbers as the
  // reference, and storing them here adds no rounding error.
  float load, slipRatio, slipAngle, camber;
  double out[7];  // fx, fy, mz, longStiffness, latStiffness, peakFx, peakFy (NAN: not written)
};

// In the order of Row::out and of the got array in the test; a change to one needs the same change
// in the others. The names also form the keys of scale: p89 and fy give "p89fy".
const char* const kOutNames[7] = {"fx", "fy", "mz", "longStiffness", "latStiffness", "peakFx", "peakFy"};

// clang-format off
const Row kRows[] = {
    {"p89", 4.0, 0.0, 0.0, 0.0, {89.3219383, 119.869321, -5.92227529, 863.298409, 1728.68325, 4203, 4476.52824}},
    {"p89", 4.0, 5.0, 0.0, 0.0, {3481.60846, 119.869321, -5.92227529, 863.298409, 1728.68325, 4203, 4476.52824}},
    {"p89", 4.0, -12.5, 0.0, 1.5, {-4144.79393, 592.266203, 1.32799661, 863.298409, 1715.6922, 4203, 4943.784}},
    {"p89", 3.0, 0.0, 3.0, 0.0, {63.9253635, 2826.41914, -33.3145629, 657.163293, 1349.02104, 3211.5, 3458.26618}},
    {"p89", 5.5, 0.0, -6.0, 2.0, {130.025103, -4502.43388, 32.0389351, 1160.82188, 2180.35735, 5615.25, 7049.28928}},
    {"p89", 4.0, 4.0, 4.0, 0.0, {3034.74452, 4059.43961, -34.926135, 863.298409, 1728.68325, 4203, 4476.52824}},
    {"p89", 2.5, -8.0, 7.5, -3.0, {-2634.63778, 2543.16259, -14.5164379, 551.713067, 1125.19024, 2700.75, 2555.17845}},
    {"p89", 6.0, 25.0, -10.0, 1.0, {5200.18352, -5532.79962, -1.91530144, 1256.94365, 2321.82388, 6066, 7006.29531}},
    {"mf52", 4.0, 0.0, 0.0, 0.0, {18.9732586, 38.1448427, 7.18564245, 89211.998, 70118.7533, 4695.64796, 4344.87203}},
    {"mf52", 4.0, 5.0, 0.0, 0.0, {3473.41554, 35.6034604, -29.2853786, 89211.998, 70118.7533, 4695.64796, 4344.87203}},
    {"mf52", 4.0, -12.5, 0.0, 1.5, {-4647.9815, 91.890133, 79.3695251, 89211.998, 70164.2384, 4679.5564, 4318.67459}},
    {"mf52", 3.0, 0.0, 3.0, 0.0, {-3.57850363, 2323.34935, -29.4540527, 63099.0057, 57626.5509, 3644.68428, 3401.43827}},
    {"mf52", 5.5, 0.0, -6.0, 2.0, {43.5692211, -4998.63624, 104.850473, 133935.149, 81918.8741, 6081.13327, 5487.19781}},
    {"mf52", 4.0, 4.0, 4.0, 0.0, {2049.72079, 3271.82333, -52.528191, 89211.998, 70118.7533, 4695.64796, 4344.87203}},
    {"mf52", 2.5, -8.0, 7.5, -3.0, {-1528.52715, 2516.72441, -2.9378259, 51062.8823, 49964.6808, 3046.12952, 2925.04552}},
    {"mf52", 6.0, 25.0, -10.0, 1.0, {4896.49462, -3681.9251, -95.6344704, 150452.551, 84195.0463, 6541.70013, 5880.31819}},
    {"mf52s", 4.0, 0.0, 0.0, 0.0, {8.99375684, 167.862836, 4.10154279, 104796.585, 67916.1983, 4279.74432, 4048.22521}},
    {"mf52s", 4.0, 5.0, 0.0, 0.0, {3563.94983, 158.864218, -24.5346545, 104796.585, 67916.1983, 4279.74432, 4048.22521}},
    {"mf52s", 4.0, -12.5, 0.0, 1.5, {-4272.29606, 170.560043, 61.890683, 104796.585, 67949.2405, 4272.55784, 4033.19352}},
    {"mf52s", 3.0, 0.0, 3.0, 0.0, {-6.40767731, 2283.5646, -26.1254516, 74517.334, 55057.6602, 3310.39882, 3154.3377}},
    {"mf52s", 5.5, 0.0, -6.0, 2.0, {28.3449475, -4786.35062, 100.732858, 156083.211, 81090.927, 5591.2833, 5184.10532}},
    {"mf52s", 4.0, 4.0, 4.0, 0.0, {2014.48552, 3229.23612, -43.1996987, 104796.585, 67916.1983, 4279.74432, 4048.22521}},
    {"mf52s", 2.5, -8.0, 7.5, -3.0, {-1373.84844, 2432.41684, -4.09305036, 60463.9377, 47433.4531, 2781.76754, 2692.14015}},
    {"mf52s", 6.0, 25.0, -10.0, 1.0, {4208.30607, -3719.52401, -72.2258576, 174867.133, 83955.3118, 6012.7635, 5559.84505}},
    {"p2006", 4.0, 0.0, 0.0, 0.0, {18.9253266, 38.1448427, 1.31369872, 89211.998, 70118.7533, NAN, NAN}},
    {"p2006", 4.0, 5.0, 0.0, 0.0, {3473.3676, 35.6034604, 35.9519899, 89211.998, 70118.7533, NAN, NAN}},
    {"p2006", 4.0, -12.5, 0.0, 1.5, {-4662.78383, 91.7725264, -71.2322585, 89211.998, 70119.9438, NAN, NAN}},
    {"p2006", 3.0, 0.0, 3.0, 0.0, {-3.59443403, 2323.34935, 36.5454712, 63099.0057, 57626.5509, NAN, NAN}},
    {"p2006", 5.5, 0.0, -6.0, 2.0, {43.5149087, -4997.40069, -90.2704627, 133935.149, 81850.5525, NAN, NAN}},
    {"p2006", 4.0, 4.0, 4.0, 0.0, {2049.68817, 3271.82333, -12.3531951, 89211.998, 70118.7533, NAN, NAN}},
    {"p2006", 2.5, -8.0, 7.5, -3.0, {-1541.3389, 2516.38664, -13.7548209, 51062.8823, 49903.3286, NAN, NAN}},
    {"p2006", 6.0, 25.0, -10.0, 1.0, {4904.85974, -3681.79306, 119.351818, 150452.551, 84159.2864, NAN, NAN}},
    {"p2006s", 4.0, 0.0, 0.0, 0.0, {8.94572558, 158.409747, 4.11393746, 104796.585, 65373.8757, NAN, NAN}},
    {"p2006s", 4.0, 5.0, 0.0, 0.0, {3563.90179, 149.91048, 28.4339517, 104796.585, 65373.8757, NAN, NAN}},
    {"p2006s", 4.0, -12.5, 0.0, 1.5, {-4279.4928, 168.174827, -53.6085331, 104796.585, 65374.9857, NAN, NAN}},
    {"p2006s", 3.0, 0.0, 3.0, 0.0, {-6.4220499, 2233.03685, 31.092417, 74517.334, 52996.6742, NAN, NAN}},
    {"p2006s", 5.5, 0.0, -6.0, 2.0, {28.2952446, -4726.28324, -74.4071936, 156083.211, 78007.1852, NAN, NAN}},
    {"p2006s", 4.0, 4.0, 4.0, 0.0, {2014.45517, 3175.05114, -11.3705019, 104796.585, 65373.8757, NAN, NAN}},
    {"p2006s", 2.5, -8.0, 7.5, -3.0, {-1380.81949, 2431.66928, -11.63312, 60463.9377, 45616.5782, NAN, NAN}},
    {"p2006s", 6.0, 25.0, -10.0, 1.0, {4211.73264, -3709.7319, 91.9902681, 174867.133, 80787.0006, NAN, NAN}},
};
// clang-format on

TEST(VTireModel_Golden, EveryVariantMatchesTheIndependentReference) {
  ReportCapture quiet;  // the classic set trips the camber sign check
  QInfo info(VT_TEST_DATA "/golden_tyres.ini", 0);
  // Ends the test at once, so that a missing file shows as one clear failure and not as one for
  // nearly every value in the table.
  ASSERT_TRUE(info.FileExists());

  // The table is walked twice, because the tolerance of the first row already needs the largest
  // value of its whole set.
  std::map<std::string, double> scale;  // largest magnitude per set and output
  for (const Row& r : kRows)
    for (int k = 0; k < 7; k++)
      if (!std::isnan(r.out[k])) {
        double& s = scale[std::string(r.set) + kOutNames[k]];
        // The largest fy of p89 is 5532.8, so each fy of that set may be off by 0.055. A limit
        // relative to the value itself would be far too strict for small results: mf52 has an fx
        // of -3.58, whose limit stays at 0.049.
        s = std::max(s, std::fabs(r.out[k]));
      }

  // Each set is loaded once and its model then serves all eight rows. Results carried over from
  // one Calculate call into the next would therefore show up as a mismatch in a later row.
  std::map<std::string, VTireModel> tyres;
  for (const Row& r : kRows) {
    auto it = tyres.find(r.set);
    if (it == tyres.end()) {
      it = tyres.emplace(r.set, VTireModel()).first;
      it->second.Load(&info, r.set);
    }
    VTireModel& t = it->second;
    t.load = r.load;
    t.slipRatio = r.slipRatio;
    t.slipAngle = r.slipAngle;
    t.camber = r.camber;
    // The model is reused, so a peak from an earlier row would otherwise still be there. With NAN
    // set beforehand, a variant that leaves the peaks alone can be told from one that computes
    // them, which the p2006 and p2006s rows rely on.
    t.peakFx = t.peakFy = NAN;
    t.Calculate();
    const float got[7] = {t.fx, t.fy, t.mz, t.longStiffness, t.latStiffness, t.peakFx, t.peakFy};
    for (int k = 0; k < 7; k++) {
      SCOPED_TRACE(testing::Message() << r.set << " load " << r.load << " sr " << r.slipRatio << " sa "
                                      << r.slipAngle << " camber " << r.camber << ": " << kOutNames[k]);
      if (std::isnan(r.out[k])) {
        // EXPECT_NEAR cannot check this case: any difference with NAN is NAN again, and a
        // comparison with it is false.
        EXPECT_TRUE(std::isnan(got[k]));  // not written by this variant
        continue;
      }
      double tol = 1e-5 * scale[std::string(r.set) + kOutNames[k]];
      EXPECT_NEAR(got[k], r.out[k], tol);
    }
  }
  // The sets are p89, mf52, mf52s, p2006 and p2006s. This check has to stay ahead of the next
  // line: if p2006 dropped out of the table, operator[] would add a default model under that name
  // and bring the count back to five.
  EXPECT_EQ(tyres.size(), 5u);
  // Confirms that the model was chosen from the file, so the NAN peaks expected for p2006 were
  // tested on the variant they belong to.
  EXPECT_EQ(tyres["p2006"].model, VTireModel::MODEL_PACEJKA2006);
}

}  // namespace
