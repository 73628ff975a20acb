// Driver profiles: the car key, driver.ini written, read and written again
// byte for byte, and the refusals.
#include <engine/session/vdriver.h>
#include <engine/session/vscenecar.h>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <string>

// Digits, spaces, underscores and hyphens drop out, and so do bytes beyond ASCII; the case of the
// letters stays. An id without letters gives an empty key.
TEST(VDriver, CarKeyKeepsOnlyLetters) {
  struct Case {
    const char* id;
    const char* key;
  } cases[] = {{"gt_2000 evo", "gtevo"}, {"gt_2000", "gt"}, {"gt-3000", "gt"}, {"Formula_X1", "FormulaX"},
               {"123_45", ""},           {"", ""},          {"\xe9t\xe9", "t"}};
  for (const Case& c : cases) EXPECT_EQ(VDriver::MakeCarKey(c.id), c.key) << c.id;
  qstring ai;
  // The index counts from 0 but the name from 1.
  MakeAIDriverName(0, ai);
  EXPECT_STREQ(ai.cstr(), "AI-1");
  MakeAIDriverName(9, ai);
  EXPECT_STREQ(ai.cstr(), "AI-10");
}

TEST(VDriver, SaveLoadSaveIsByteForByteWithLapsAndOdometer) {
  testkit::TempDir dir(true);
  testkit::WriteFile("data/drivers/ruud/driver.ini", "misc\n{\n  name=Ruud\n  country=NL\n  age=42\n}\n");
  VDriver d("ruud");
  // The id is set before Load because laps and odometer are stored under the car's key, here
  // "gtevo".
  d.SetCarID("gt_2000 evo");
  ASSERT_TRUE(d.Load());
  EXPECT_FALSE(d.IsOpen()) << "closed after loading";
  EXPECT_STREQ(d.GetName(), "Ruud");
  EXPECT_STREQ(d.GetCountry(), "NL");
  EXPECT_EQ(d.GetAge(), 42);
  // The slower lap goes in first, so finding 81000 at index 0 after the reload shows that the list
  // is ordered by time and not by insertion.
  d.GetBestLaps().Insert(83456, "GT Evo", "gt_2000 evo");
  d.GetBestLaps().Insert(81000, "GT Evo", "gt_2000 evo");
  d.SetOdometer(1234.5f);
  ASSERT_TRUE(d.Save());
  EXPECT_FALSE(d.IsOpen());
  const std::string first = testkit::ReadFile("data/drivers/ruud/driver.ini");
  EXPECT_NE(first.find("odometer=1234.500000"), std::string::npos) << first;
  EXPECT_NE(first.find("gtevo"), std::string::npos) << first;

  VDriver back("ruud");
  back.SetCarID("gt-9 evo");  // same letters: the same key
  ASSERT_TRUE(back.Load());
  EXPECT_EQ(back.GetBestLaps().GetLapTime(0), 81000);
  EXPECT_EQ(back.GetBestLaps().GetLapTime(1), 83456);
  EXPECT_FLOAT_EQ(back.GetOdometer(), 1234.5f);
  ASSERT_TRUE(back.Save());
  // Comparing whole files catches a field that is lost, added or reordered on the way through Load
  // and Save, even one that no getter here reads.
  EXPECT_EQ(testkit::ReadFile("data/drivers/ruud/driver.ini"), first);

  // With a track the name goes under the car's results.
  ASSERT_TRUE(back.SaveWithTrack("Ringwood"));
  EXPECT_NE(testkit::ReadFile("data/drivers/ruud/driver.ini").find("name=Ringwood"), std::string::npos);
  EXPECT_FALSE(back.IsOpen());
}

TEST(VDriver, WithoutUsableCarIdOnlyTheDriverLoadsAndNothingIsSaved) {
  testkit::TempDir dir(true);
  testkit::WriteFile("data/drivers/default/driver.ini",
                     "misc\n{\n  name=Anon\n  age=30\n}\ndriving\n{\n  gt\n  {\n    odometer=5\n  }\n}\n");
  // Compared again after the refused saves of this profile, to show that none of them touched the
  // file.
  const std::string before = testkit::ReadFile("data/drivers/default/driver.ini");
  VDriver d;
  EXPECT_STREQ(d.GetID(), "default");
  // False means that no car results were loaded; the name and age are still filled in. The 5
  // stored under "gt" must not leak into the odometer.
  EXPECT_FALSE(d.Load());
  EXPECT_STREQ(d.GetName(), "Anon");
  EXPECT_EQ(d.GetAge(), 30);
  EXPECT_FLOAT_EQ(d.GetOdometer(), 0) << "no car: no odometer";
  EXPECT_FALSE(d.IsOpen()) << "the file stays closed";
  EXPECT_FALSE(d.Save());

  ReportCapture cap;
  // This id is not empty, but its key is, so it is refused with a warning.
  d.SetCarID("2000_99");
  EXPECT_FALSE(d.Load());
  EXPECT_FALSE(d.Save());
  EXPECT_TRUE(cap.Warned("has no letters")) << cap.All();

  // A profile whose car another machine drives keeps out of the file.
  VSceneCar remote;
  // The id "gt" set below is usable, so the refusal can only come from this flag.
  remote.flags = VSceneCar::FLAG_NETWORK;
  d.SetCarID("gt");
  d.SetCar(&remote);
  EXPECT_FALSE(d.Save());
  EXPECT_EQ(testkit::ReadFile("data/drivers/default/driver.ini"), before);

  // A profile id is a plain folder name.
  VDriver evil("../../etc");
  evil.SetCarID("gt");
  // With an empty file name there is no path for Load or Save to open.
  EXPECT_EQ(evil.GetFileName(), "");
  EXPECT_FALSE(evil.Load());
  EXPECT_FALSE(evil.Save());
  EXPECT_TRUE(cap.Warned("not a plain profile name"));
}
