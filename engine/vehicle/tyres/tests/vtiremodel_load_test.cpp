// Loading a tyre from a car tree: the coefficient keys per model, the import
// of a tyre property file and its limits, and the sign check's warnings.
#include <engine/vehicle/vtiremodel.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <testkit/reportcapture.h>

namespace {

// A car tree with one tyre subtree "wheel0.pacejka" holding the given lines.
std::string CarIni(const std::string& tyreLines) {
  // The tyre lines go in unchanged, so each must end in its own newline, or the closing brace
  // would share the last key's line. The nesting makes the tyre's path "wheel0.pacejka", the
  // prefix that the tests load.
  return "car\n{\n  name=test\n}\nwheel0\n{\n  pacejka\n  {\n" + tyreLines + "  }\n}\n";
}

// Deliberately sparse: each coefficient section holds a few keys but lacks PKX1, PCY1 and QDZ1,
// which the last test expects to be named as missing. Tests also search this text for "FITTYP =
// 61", "LKZC" and "1.1739" to cut or alter it, so changing those spellings breaks them.
const char kTir[] =
    "[MDI_HEADER]\n"
    "FILE_TYPE = 'tir'\n"
    "[MODEL]\n"
    "FITTYP = 61 $ Magic Formula 6.1\n"
    "[DIMENSION]\n"
    "UNLOADED_RADIUS = 0.3135 $ free radius\n"
    "[VERTICAL]\n"
    "FNOMIN = 4000\n"
    "[SCALING_COEFFICIENTS]\n"
    "LFZO = 1.1\n"
    "LKZC = 0.7\n"
    "[LONGITUDINAL_COEFFICIENTS]\n"
    "PCX1 = 1.6411\n"
    "PDX1 = 1.1739\n"
    "RBX3 = 0.5\n"
    "[LATERAL_COEFFICIENTS]\n"
    "PKY1 = -21.92\n"
    "[ALIGNING_COEFFICIENTS]\n"
    "QBZ1 = 10.904\n"
    "QBZ4 = 0.039211\n";

// Gives each test its own temporary car tree. The car lies in data/cars/test because imports are
// limited to the cars folder: a sibling car's file may be reached, but nothing above data/cars.
class VTireModel_Load : public ::testing::Test {
 protected:
  // Declared first since members initialise in order: carFolder is built from dir, and carIni from
  // carFolder.
  testkit::TempDir dir;
  std::string carFolder = dir.file("data/cars/test");
  std::string carIni = carFolder + "/car.ini";

  // Writes car.ini and loads wheel0's tyre from it into t.
  void LoadTyre(VTireModel& t, const std::string& tyreLines) {
    // The whole file is rewritten on each call, so keys of an earlier call in the same test are
    // gone from the tree. Whatever survives a second load was therefore held in t.
    testkit::WriteFile(carIni, CarIni(tyreLines));
    QInfo info(carIni.c_str(), 0);
    // A failed ASSERT leaves only this helper, not the calling test, which would go on with an
    // unloaded tyre.
    ASSERT_TRUE(info.FileExists());
    // Load must report success even for a missing or refused property file and for unreadable
    // numbers; those cases show in the warnings.
    EXPECT_TRUE(t.Load(&info, "wheel0.pacejka"));
  }
};

TEST_F(VTireModel_Load, ClassicModelReadsOnlyTheClassicSetWithDefaultZero) {
  VTireModel t;
  t.a3 = 77.0f;  // not carried over: the classic keys default to 0
  LoadTyre(t, "model=0\na0=1.5\nb2=1000\nc17=-3\npdx1=2\nr0=0.5\n");
  EXPECT_EQ(t.model, 0);
  EXPECT_FLOAT_EQ(t.a0, 1.5f);
  EXPECT_FLOAT_EQ(t.b2, 1000.0f);
  EXPECT_FLOAT_EQ(t.c17, -3.0f);
  EXPECT_EQ(t.a3, 0.0f);
  EXPECT_EQ(t.pdx1, 0.0f);  // Magic Formula keys are ignored
  // The tree's r0=0.5 is ignored too: under model 0 the radius stays at the constructor's 0.3.
  EXPECT_EQ(t.r0, 0.3f);
}

TEST_F(VTireModel_Load, MagicFormulaKeysDefaultToTheValuesHeld) {
  VTireModel t;
  LoadTyre(t, "model=1\npcx1=1.6\nqbz4=0.04\nssz4=-0.2\nlmux=0.9\nlkyc=0.8\nlkzc=2\nfz0=4000\na0=9\n");
  EXPECT_EQ(t.model, 1);
  EXPECT_FLOAT_EQ(t.pcx1, 1.6f);
  EXPECT_FLOAT_EQ(t.qbz4, 0.04f);
  EXPECT_FLOAT_EQ(t.ssz4, -0.2f);
  EXPECT_FLOAT_EQ(t.lmux, 0.9f);
  EXPECT_FLOAT_EQ(t.lkyc, 0.8f);
  EXPECT_EQ(t.lkzc, 1.0f);  // only a property file sets lkzc
  EXPECT_FLOAT_EQ(t.fz0, 4000.0f);
  EXPECT_EQ(t.r0, 0.3f);    // value before the load
  EXPECT_EQ(t.lcx, 1.0f);   // scaling default
  EXPECT_EQ(t.pdx1, 0.0f);  // coefficient default
  EXPECT_EQ(t.a0, 0.0f);    // classic keys are not read
}

// Under a Magic Formula model a dimension missing from the tree defaults to the value already in
// t, so 0.33 outlives a reload from a file without r0. An import behaves otherwise and puts its
// own defaults in place first.
TEST_F(VTireModel_Load, SecondLoadWithoutDimensionsKeepsTheFirstLoadsValues) {
  VTireModel t;
  LoadTyre(t, "model=1\nr0=0.33\n");
  EXPECT_FLOAT_EQ(t.r0, 0.33f);
  LoadTyre(t, "model=2\n");
  EXPECT_EQ(t.model, 2);
  EXPECT_FLOAT_EQ(t.r0, 0.33f);
}

// The number is kept as given, neither clamped nor replaced, while both coefficient families are
// skipped and stay at 0.
TEST_F(VTireModel_Load, ModelOutsideTheTableReadsNoCoefficients) {
  VTireModel t;
  LoadTyre(t, "model=9\npcx1=5\na0=5\n");
  EXPECT_EQ(t.model, 9);
  EXPECT_EQ(t.pcx1, 0.0f);
  EXPECT_EQ(t.a0, 0.0f);
  EXPECT_STREQ(t.GetModelName(), "<PacejkaModel}");
}

// The property file is applied first and its results become the defaults for the tree's keys. So
// PDX1 = 1.1739 from the file gives way to pdx1=1.5, while PCX1, which the tree does not name,
// stays 1.6411.
TEST_F(VTireModel_Load, PropertyFileFillsTheMagicFormulaValuesAndTheTreeOverridesThem) {
  testkit::WriteFile(carFolder + "/tyre.tir", kTir);
  VTireModel t;
  LoadTyre(t, "import_file=tyre.tir\npdx1=1.5\n");
  EXPECT_EQ(t.model, VTireModel::MODEL_MF61);  // FITTYP 61
  EXPECT_FLOAT_EQ(t.r0, 0.3135f);              // from [DIMENSION]
  EXPECT_FLOAT_EQ(t.fz0, 4000.0f);
  // kTir gives no value for this one, so the default remains.
  EXPECT_EQ(t.longv, 30.0f);
  EXPECT_FLOAT_EQ(t.pcx1, 1.6411f);
  EXPECT_FLOAT_EQ(t.pdx1, 1.5f);  // the car file wins, key by key
  EXPECT_FLOAT_EQ(t.rbx3, 0.5f);
  EXPECT_FLOAT_EQ(t.pky1, -21.92f);
  EXPECT_FLOAT_EQ(t.qbz1, 10.904f);
  EXPECT_EQ(t.qbz4, 0.0f);        // not taken from property files
  EXPECT_FLOAT_EQ(t.lfz0, 1.1f);  // spelt LFZO in the file
  EXPECT_FLOAT_EQ(t.lkzc, 0.7f);
  EXPECT_EQ(t.lmux, 1.0f);
  EXPECT_EQ(t.pdy1, 0.0f);
}

TEST_F(VTireModel_Load, ModelOfTheTreeWinsOverTheModelOfTheFile) {
  testkit::WriteFile(carFolder + "/tyre.tir", kTir);
  VTireModel t;
  LoadTyre(t, "import_file=tyre.tir\nmodel=2\n");
  EXPECT_EQ(t.model, VTireModel::MODEL_PACEJKA2006);
  EXPECT_FLOAT_EQ(t.pcx1, 1.6411f);

  // Model 0 ignores the imported values but they stay stored.
  LoadTyre(t, "import_file=tyre.tir\nmodel=0\nb2=1000\n");
  EXPECT_EQ(t.model, 0);
  EXPECT_FLOAT_EQ(t.pcx1, 1.6411f);
  // Under model 0 the peak friction comes from b2, 1000 / 1000 = 1.0, and not from the imported
  // PDX1 of 1.1739.
  EXPECT_FLOAT_EQ(t.GetPeakFrictionX(), 1.0f);
}

TEST_F(VTireModel_Load, OnlyFitTyp61SelectsMagicFormula61) {
  std::string tir = kTir;
  // Both texts are 11 characters long, the second padded with a blank, so exactly the old entry is
  // replaced and the rest of the line stays in place.
  tir.replace(tir.find("FITTYP = 61"), 11, "FITTYP = 6 ");
  testkit::WriteFile(carFolder + "/tyre.tir", tir);
  VTireModel t;
  LoadTyre(t, "import_file=tyre.tir\n");
  EXPECT_EQ(t.model, VTireModel::MODEL_MF52);
}

TEST_F(VTireModel_Load, DimensionsSectionIsReadBesideTheStandardDimensionSection) {
  testkit::WriteFile(carFolder + "/both.tir",
                     "[DIMENSIONS]\nUNLOADED_RADIUS = 0.31\n[DIMENSION]\nUNLOADED_RADIUS = 0.29\n");
  testkit::WriteFile(carFolder + "/old.tir", "[DIMENSIONS]\nUNLOADED_RADIUS = 0.31\n");
  testkit::WriteFile(carFolder + "/none.tir", "[VERTICAL]\nFNOMIN = 3000\n");
  VTireModel t;
  LoadTyre(t, "import_file=both.tir\n");
  // With both sections present, [DIMENSIONS] wins: 0.31 and not 0.29.
  EXPECT_FLOAT_EQ(t.r0, 0.31f);
  LoadTyre(t, "import_file=old.tir\n");
  EXPECT_FLOAT_EQ(t.r0, 0.31f);
  LoadTyre(t, "import_file=none.tir\n");
  // The same tyre held 0.31 from the previous import. An import whose file has no radius sets 0.3
  // again instead of keeping the held value.
  EXPECT_FLOAT_EQ(t.r0, 0.3f);
  EXPECT_FLOAT_EQ(t.fz0, 3000.0f);
}

TEST_F(VTireModel_Load, ImportingNeverEditsThePropertyFile) {
  testkit::WriteFile(carFolder + "/tyre.tir", kTir);
  // The time stamp is compared as well as the text, because a rewrite with identical contents
  // would pass the text check alone.
  auto before = std::filesystem::last_write_time(carFolder + "/tyre.tir");
  VTireModel t;
  LoadTyre(t, "import_file=tyre.tir\n");
  // The second import covers a file that has been read before.
  LoadTyre(t, "import_file=tyre.tir\n");
  EXPECT_EQ(testkit::ReadFile(carFolder + "/tyre.tir"), kTir);
  EXPECT_EQ(std::filesystem::last_write_time(carFolder + "/tyre.tir"), before);
  EXPECT_FALSE(std::filesystem::exists(carFolder + "/tyre.tir_tempsave_"));
}

TEST_F(VTireModel_Load, PropertyFilesInSubfoldersAndWithBackslashesAreFound) {
  testkit::WriteFile(carFolder + "/tyres/front.tir", kTir);
  VTireModel t;
  LoadTyre(t, "import_file=tyres/front.tir\n");
  EXPECT_FLOAT_EQ(t.fz0, 4000.0f);
  // A fresh tyre, so that the 4000 expected below cannot be left over from the first load.
  VTireModel u;
  LoadTyre(u, "import_file=tyres\\front.tir\n");
  EXPECT_FLOAT_EQ(u.fz0, 4000.0f);
}

TEST_F(VTireModel_Load, MissingPropertyFileGivesTheDefaultsOfAnEmptyFile) {
  ReportCapture reports;
  VTireModel t;
  // Neither value is a default, so finding 0.3 and 1500 afterwards shows that the failed import
  // wrote its defaults over what the tyre held.
  t.r0 = 0.4f;
  t.fz0 = 2000.0f;
  LoadTyre(t, "import_file=nothere.tir\n");
  EXPECT_TRUE(reports.Warned("PTirFile:Load(" + carFolder + "/nothere.tir); can't open file"));
  EXPECT_EQ(t.model, VTireModel::MODEL_MF52);
  EXPECT_EQ(t.r0, 0.3f);
  EXPECT_EQ(t.fz0, 1500.0f);
  EXPECT_EQ(t.lmux, 1.0f);
  // Trying to open the file must not create it, nor leave a temporary copy behind.
  EXPECT_FALSE(std::filesystem::exists(carFolder + "/nothere.tir"));
  EXPECT_FALSE(std::filesystem::exists(carFolder + "/nothere.tir_tempsave_"));
}

TEST_F(VTireModel_Load, PropertyFileMayBeSharedFromAnotherFolderOfTheCarsFolder) {
  testkit::WriteFile(dir.file("data/cars/common/road.tir"), kTir);
  VTireModel t;
  // From data/cars/test this leads to data/cars/common/road.tir. It climbs out of the car's own
  // folder but stays below data/cars, which is the limit.
  LoadTyre(t, "import_file=../common/road.tir\n");
  EXPECT_FLOAT_EQ(t.fz0, 4000.0f);
}

TEST_F(VTireModel_Load, ImportNamesLeavingTheCarsFolderAreRefused) {
  // A property file outside the installation's cars folder that a car must
  // not reach.
  std::string outside = dir.file("secret.tir");
  // The load of 9999 is no default, so it would show up in fz0 if the file were read after all.
  testkit::WriteFile(outside, "[VERTICAL]\nFNOMIN = 9999\n");
  // From data/cars/test, three steps up reach the folder that holds secret.tir. The name with
  // "sub/" needs four, as its first ".." only undoes "sub". Backslashes count as separators,
  // rooted, share and drive names are refused as well, and so is a bare "..", which names the cars
  // folder itself.
  const char* names[] = {"../../../secret.tir",
                         "../../secret.tir",
                         "../../x/y.tir",  // above the cars folder and back down
                         "sub/../../../../secret.tir",
                         "..\\..\\..\\secret.tir",
                         "./../../../secret.tir",
                         "/etc/passwd",
                         "\\\\server\\share\\x.tir",
                         "C:\\tyres\\x.tir",
                         "..",
                         "../"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    ReportCapture reports;
    VTireModel t;
    LoadTyre(t, std::string("import_file=") + name + "\n");
    EXPECT_TRUE(reports.Warned("leaves the cars folder; not imported"));
    EXPECT_FALSE(reports.Warned("PTirFile"));  // nothing was opened
    // A refused import ends like a missing file: the default model and the default rated load.
    EXPECT_EQ(t.model, VTireModel::MODEL_MF52);
    EXPECT_EQ(t.fz0, 1500.0f);
  }
  EXPECT_EQ(testkit::ReadFile(outside), "[VERTICAL]\nFNOMIN = 9999\n");
}

// A name without a folder part must resolve its import against the working folder. The suite has
// its own name because googletest does not allow TEST and TEST_F in one suite.
TEST(VTireModel_LoadBareName, TreeOpenedByABareNameFindsThePropertyFileInTheWorkingFolder) {
  testkit::TempDir dir(true);
  testkit::WriteFile("car.ini", CarIni("import_file=tyre.tir\n"));
  testkit::WriteFile("tyre.tir", kTir);
  ReportCapture reports;
  QInfo info("car.ini", 0);
  VTireModel t;
  t.Load(&info, "wheel0.pacejka");
  EXPECT_FALSE(reports.Warned("PTirFile"));
  EXPECT_EQ(t.model, VTireModel::MODEL_MF61);
  EXPECT_EQ(t.fz0, 4000.0f);
}

TEST_F(VTireModel_Load, SignCheckWarnsWhenCamberRaisesTheLateralForceOrLowersTheMoment) {
  ReportCapture reports;
  VTireModel t;
  // Camber thrust with a positive a112 raises Fy; a negative c15 lowers Mz.
  LoadTyre(t,
           "model=0\na0=1.3\na1=0\na2=1000\na3=1000\na4=10\na7=0.5\na112=10\n"
           "c0=2.3\nc1=0\nc2=5\nc3=-3\nc4=-0.1\nc15=-1\n");
  // The lines below index the list, so a wrong count must end the test here. Each of the two
  // checks reports three lines, force first and moment second.
  ASSERT_EQ(reports.Warnings().size(), 6u);
  EXPECT_NE(reports.Warnings()[0].find("Pacejka warning; with 2 degrees of inclination angle,"),
            std::string::npos);
  // The slip is 0 and no other shift is set, so only the camber term is left: a112 * load * camber
  // = 10 * 1 kN * 2 degrees = 20 N. In the same way c15 gives -1 * 1 * 2 = -2 for the moment.
  EXPECT_NE(reports.Warnings()[1].find("lateral force (Fy) goes UP (unexpected) from 0.000 to 20.000N."),
            std::string::npos);
  EXPECT_NE(reports.Warnings()[2].find("This may indicate a sign error in a5/a8/a111/a112."),
            std::string::npos);
  EXPECT_NE(reports.Warnings()[3].find("Pacejka warning; with 2 degrees of inclination angle,"),
            std::string::npos);
  EXPECT_NE(reports.Warnings()[4].find("aligning moment (Mz) goes DOWN (unexpected) from 0.000 to -2.000N."),
            std::string::npos);
  EXPECT_NE(reports.Warnings()[5].find("This may indicate a sign error in c6/c10/c11/c14/c15."),
            std::string::npos);
  // The check leaves its last operating point behind.
  EXPECT_EQ(t.camber, 2.0f);
  EXPECT_EQ(t.load, 1.0f);
  EXPECT_EQ(t.slipAngle, 0.0f);
  EXPECT_EQ(t.slipRatio, 0.0f);
  EXPECT_FLOAT_EQ(t.fy, 20.0f);
}

TEST_F(VTireModel_Load, SignCheckIsQuietForSaneAndForEmptyTyres) {
  ReportCapture reports;
  VTireModel t;
  // With all coefficients 0 the force and the moment are 0 with and without camber, so nothing
  // moves in the wrong direction.
  LoadTyre(t, "model=0\n");
  // Comparisons with NaN warn nothing.
  LoadTyre(t, "model=0\na0=nan\na2=1000\na112=10\nc0=nan\nc2=5\nc15=-1\n");
  // Shows that the NaN really reached the force, so the silence comes from the comparison and not
  // from a coefficient read as 0.
  EXPECT_TRUE(std::isnan(t.fy));
  // The set of the warning test with a112 and c15 reversed: camber now gives -20 N and +2, the
  // expected directions. The NaN of the load before is gone, as classic keys missing from the tree
  // fall back to 0.
  LoadTyre(t,
           "model=0\na0=1.3\na1=0\na2=1000\na3=1000\na4=10\na7=0.5\na112=-10\n"
           "c0=2.3\nc1=0\nc2=5\nc3=-3\nc4=-0.1\nc15=1\n");
  EXPECT_TRUE(reports.Warnings().empty());
}

TEST_F(VTireModel_Load, TextsThatAreNoNumbersAreNamedWithFileAndKey) {
  struct Case {
    const char* lines;
    const char* key;  // the key the warning names
    const char* text;
  } cases[] = {
      {"model=banana\na0=1\n", "wheel0.pacejka.model", "banana"},
      {"model=0\nb0=abc\n", "wheel0.pacejka.b0", "abc"},
      {"model=0\na2=1,5\n", "wheel0.pacejka.a2", "1,5"},
      {"model=1\npcx1=\n", "wheel0.pacejka.pcx1", ""},
      {"model=2\nlmux=x2\n", "wheel0.pacejka.lmux", "x2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    ReportCapture reports;
    VTireModel t;
    LoadTyre(t, c.lines);
    // Stops before the value that was read, which differs from case to case.
    const std::string expect = carIni + ": " + c.key + "='" + c.text + "' is not a number; read as ";
    EXPECT_EQ(reports.Count(expect), 1) << reports.All();
    // One in total: the other keys of the same tyre must not be reported along with the bad one.
    EXPECT_EQ(reports.Count("is not a number"), 1) << reports.All();
  }
  // Numbers in every form the reader takes say nothing.
  ReportCapture reports;
  VTireModel t;
  // Covers a plain fraction, blanks around a signed number, an exponent, a missing leading digit
  // and an explicit plus sign.
  LoadTyre(t, "model=0\na0=1.5\na1= -2 \na2=1e3\nb0=.5\nb1=+3\n");
  EXPECT_EQ(reports.Count("is not a number"), 0) << reports.All();
  EXPECT_FLOAT_EQ(t.a2, 1000.0f);
}

TEST_F(VTireModel_Load, APropertyFileCutShortOrWithTextForNumbersIsNamed) {
  const std::string tir = carFolder + "/cut.tir";
  // The sample of this file, cut inside its scaling factors: the
  // coefficient sections never come.
  const std::string whole = kTir;
  // Cuts just before LKZC, so the text ends cleanly after "LFZO = 1.1" and the only fault is the
  // absence of the three coefficient sections.
  testkit::WriteFile(tir, whole.substr(0, whole.find("LKZC")));
  {
    ReportCapture reports;
    VTireModel t;
    LoadTyre(t, "import_file=cut.tir\n");
    EXPECT_EQ(reports.Count(tir + ": no [LONGITUDINAL_COEFFICIENTS] section (is the file cut short?)"), 1)
        << reports.All();
    EXPECT_EQ(reports.Count(tir + ": no [LATERAL_COEFFICIENTS] section"), 1);
    EXPECT_EQ(reports.Count(tir + ": no [ALIGNING_COEFFICIENTS] section"), 1);
    // An absent section is reported once as a whole, without a further line for each key it would
    // have held.
    EXPECT_EQ(reports.Count("is missing"), 0) << reports.All();
  }
  // Sections that are there but lack what the curves need, and a value
  // that is no number.
  std::string broken = whole;
  // Only PDX1 has this value in kTir, so the first match is the right one. Reading stops at the
  // second point, which gives the 1.17 named in the warning.
  broken.replace(broken.find("1.1739"), 6, "1.17.39");
  testkit::WriteFile(tir, broken);
  {
    ReportCapture reports;
    VTireModel t;
    LoadTyre(t, "import_file=cut.tir\n");
    EXPECT_EQ(
        reports.Count(tir + ": [LONGITUDINAL_COEFFICIENTS] PDX1='1.17.39' is not a number; read as 1.17"), 1)
        << reports.All();
    // Each section is present but lacks one of the keys the curves need: kTir has PCX1 and PDX1
    // but no PKX1, only PKY1 for the lateral force, and QBZ1 and QBZ4 but no QDZ1.
    EXPECT_EQ(reports.Count(tir + ": [LONGITUDINAL_COEFFICIENTS] PKX1 is missing"), 1) << reports.All();
    EXPECT_EQ(reports.Count(tir + ": [LATERAL_COEFFICIENTS] PCY1 is missing"), 1);
    EXPECT_EQ(reports.Count(tir + ": [ALIGNING_COEFFICIENTS] QDZ1 is missing"), 1);
    EXPECT_EQ(reports.Count("no ["), 0) << reports.All();
  }
}

}  // namespace
